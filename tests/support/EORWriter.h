// Writes EOR meshes for tests: record encoders for every chunk kind, and EORBuilder,
// which lays them out in the usual tree (FORM REAL > FORM APPR > FORM POLY > ...).
// Tests that need an unusual layout put the record bytes into IFFWriter trees directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

namespace EORRecords {

Bytes verts(const std::vector<std::array<int32_t, 3>>& points);
// kind, three vertex bytes, colour, three unread bytes (written as 0xEE).
Bytes vtri(int kind, std::array<int, 3> vi, int color);
// triangle number, texture index, six one-byte coordinates.
Bytes uvxy(int triangle, int tex, std::array<int, 6> uv);
// kind, colour, 16-bit vertex indices (three or four).
Bytes face(int kind, int color, const std::vector<int>& vi);
// 16-bit face number, 16-bit texture index, 16-bit coordinates (six or eight).
Bytes maps(int face, int tex, const std::vector<int>& uv);
Bytes line(int a, int b, int c, int d);
// Name in eight bytes, 16-bit width and height, then the pixels as given (any count).
Bytes txmp(const std::string& name, int width, int height, const Bytes& pixels);
// Name, width, height, 16-bit frame count, then the frames' bytes one after another.
Bytes txma(const std::string& name, int width, int height, int frameCount, const std::vector<Bytes>& frames);
Bytes lvl0(const std::vector<int>& values);

}  // namespace EORRecords

struct EORBuilder {
    std::vector<std::array<int32_t, 3>> verts;
    Bytes vtri, uvxy;                 // record bytes of the "VTRI" encoding
    Bytes trisFaces, trisMaps;        // "TRIS" face encoding
    Bytes quadFaces, quadMaps;        // "QUAD" face encoding
    Bytes lines;
    std::vector<Bytes> txmp;          // one chunk's data each
    std::vector<Bytes> txma;
    std::vector<int> lvl0;
    Bytes attr;

    // The mesh file. Textures go below POLY/TRIS/TXMS when there are VTRI records,
    // else below POLY/TXMS; empty parts are left out.
    Bytes build() const;
};

}  // namespace quorvane::test
