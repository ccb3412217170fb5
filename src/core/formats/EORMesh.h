// EOR meshes: the 3-D bodies of figures (BODY) and items (ITEMS). An EOR file is an IFF
// tree whose leaf chunks are found by their path ("/REAL/APPR/POLY/TRIS/VTRI"), so
// files of different layouts load alike. The mesh is a flat vertex list, a flat
// polygon list indexing into it, line records, textures, texture animation frames, a
// detail list and attribute bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/Mat3.h"

namespace quorvane {

struct EORPoly {
    int kind = 0;                         // drawing kind byte, passed to the renderer as read
    int color = 0;                        // palette colour
    std::vector<int> vi;                  // vertex indices: three or four corners
    std::optional<int> tex;               // texture index, when the polygon is mapped
    std::optional<std::vector<int>> uv;   // u then v per corner; present exactly when tex is

    bool operator==(const EORPoly&) const = default;
};

struct EORTexture {
    std::string name;  // up to eight Latin-1 characters
    int width = 0;
    int height = 0;
    // Palette indices row by row; 255 is transparent. Fewer than width * height when
    // the file ends early, so read texels through texel().
    Bytes pixels;

    // The texel at (s, t) of a width x height pixel array (the texture's own pixels or
    // one of its animation frames): s and t are clamped to the texture's edges; a texel
    // past the end of a short array, or any texel of an empty texture, is 255.
    static uint8_t texel(ByteView pixels, int64_t width, int64_t height, int64_t s, int64_t t);

    bool operator==(const EORTexture&) const = default;
};

struct EORMesh {
    std::vector<Vec3> verts;                  // engine units, file order
    std::vector<EORPoly> polys;               // VTRI triangles, then TRIS faces, then QUAD faces
    std::vector<std::array<int, 4>> lines;    // byte 0, byte 1, two 16-bit values
    std::vector<EORTexture> textures;         // still textures, then animated ones
    std::map<int, std::vector<Bytes>> frames; // animated texture index -> its frames
    std::vector<int> lvl0;                    // detail list, unsigned 16-bit values
    Bytes attr;                               // attribute chunk as it stands

    EORMesh() = default;

    // Reads an EOR file. Fails with FormatError "EOR without VERT", "TXMA without
    // frames", the byte readers' bounds message (the size being the whole file's), or
    // the IFF parser's failures.
    //
    // Every polygon is kept in file order, so that a polygon's index is its position in
    // the file. Its vertex and texture indices are as read and not checked here: whoever
    // uses a polygon checks them (drawing leaves out a polygon with a corner outside
    // `verts`, and gives a mapping whose texture does not exist its flat colour).
    explicit EORMesh(ByteView data);

    // A mesh with the given vertices and polygons and the other fields of `piecesOf`.
    EORMesh(const EORMesh& piecesOf, std::vector<EORPoly> polys, std::vector<Vec3> verts);

    bool operator==(const EORMesh&) const = default;

    // The bytes the mesh holds, its vectors' elements and heap blocks counted, for the
    // budget of figure assets.
    int64_t heldBytes() const;

    // Upper bound on the pixel bytes one file may produce, a guard against chunks that
    // declare textures overlapping each other many times: textures are copied from the
    // file, so a sound file never comes near it. Every texture and animation frame
    // counts `frameCost` bytes besides its pixels.
    static int64_t textureByteLimit(int64_t fileSize) { return 8 * fileSize + (int64_t(1) << 22); }
    static constexpr int64_t frameCost = 24;
};

}  // namespace quorvane
