// Compositor: one camera view of a room, drawn the way the DOS game drew it. The room's
// pre-drawn layers (each at a depth), the flat sprites standing in the room and the
// polygons of posed figures are ordered back to front by depth and painted over each
// other; there is no depth buffer. One compositor is built per camera view from that
// view's CAM file and reused for every picture of the view.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/EORMesh.h"
#include "core/formats/Camera.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HDCel.h"
#include "core/picture/Scene.h"

namespace quorvane {

class PicturePool;

// One posed model handed to the compositor: a figure, an item or a fragment.
// The mesh is shared with whoever keeps it (the figure type's assets, the item types'
// meshes, a fragment): its polygons and textures do not change from picture to picture,
// so a picture holds them by pointer and only the posed vertices are made for it.
struct DrawFigure {
    std::string name;                      // the figure's name, or "SHRAPNEL" for fragments
    std::shared_ptr<const EORMesh> mesh;   // null draws nothing, as an empty mesh
    std::vector<Scene::Point> world;       // the mesh's vertices posed and placed, same order
    std::map<std::string, int> anim;       // texture key -> animation frame to show
    // The least and the greatest of each coordinate of `world` (Scene::bounds), when its
    // maker worked them out: a band of the picture passes over a figure whose box
    // reaches none of its rows without projecting its vertices.
    std::optional<std::array<Scene::Point, 2>> bounds;

    // The mesh, or an empty one when there is none.
    const EORMesh& shape() const {
        static const EORMesh none;
        return mesh ? *mesh : none;
    }
};

// A flat image placed in the view.
struct FlatCel {
    double depth = 0;  // distance from the camera, as the projection's depth
    CAMFrame frame;
    int x = 0;         // screen position of the frame's hot spot
    int y = 0;
};

// How polygons are coloured and which texture pixels they show.
namespace Shading {

// The palette's colour ramps as (first colour, length): a ramp covers the colours
// first to first + length inclusive.
inline constexpr std::array<std::pair<int, int>, 8> ramps{
    {{112, 9}, {122, 5}, {128, 31}, {160, 31}, {192, 15}, {208, 15}, {224, 15}, {240, 14}}};

// One fill colour per polygon: a textured polygon keeps its colour; any other takes
// the first colour of the first ramp that holds its colour (a colour in no ramp stays).
std::vector<int> colors(const EORMesh& mesh);

// One pixel array per texture: for a texture with animation frames, the frame that
// `anim` gives for its key (its name upper-cased, first 8 characters), limited to the
// frames there are; else (or when its frame list is empty) its own pixels.
std::vector<Bytes> texturePixels(const EORMesh& mesh, const std::map<std::string, int>& anim);

// The key of a texture in a model's `anim` map.
std::string textureKey(std::string_view name);

}  // namespace Shading

struct Compositor {
    struct Sprite {
        int depth = 99999;             // larger is farther
        std::string name;              // the image entry's name, upper-cased
        // Never null nor empty; shared by the sprites of records naming the same entry.
        std::shared_ptr<const std::vector<CAMFrame>> frames;
    };

    // One drawing step of a view.
    struct Cel {
        double depth = 0;  // larger draws first
        int kind = 0;      // 0 a room sprite or a flat, 1 a figure polygon
        int64_t order = 0; // sprite index; 1,000,000 + flat index; figure * 100,000 + polygon
        int fig = 0;       // figure index of a figure polygon, else 0
        int poly = 0;      // sprite, flat or polygon index
        bool flat = false;
    };

    // A view ready to draw: the cels in drawing order and, per figure, its projected
    // vertices (screen x, screen y, depth), its polygon colours and its texture pixels.
    // Without a camera the per-figure lists are empty.
    struct Layout {
        std::vector<Cel> cels;
        std::vector<std::vector<Scene::Point>> screen;
        std::vector<std::vector<int>> colors;
        std::vector<std::vector<Bytes>> textures;
    };

    std::vector<Sprite> sprites;       // in the order of the CAM file's image entries
    std::array<uint8_t, 768> palette{}; // the room's palette; a short one is padded with 0

    // Decodes every frame of every image entry of the room (CAMFile::allFrames: an
    // entry listed many times is decoded once and the file's pixels are bounded). Fails
    // with the frame reader's FormatError; entries without frames are left out.
    explicit Compositor(const CAMFile& room);

    std::vector<std::string> spriteNames() const;
    // The frames of the first sprite named exactly `named` (names are upper-case), or null.
    const std::vector<CAMFrame>* frames(std::string_view named) const;

    // The frame a sprite shows for a wanted frame number: limited to the last frame,
    // negative numbers counting from the end, and frame 0 for any reaching before it.
    static size_t frameIndex(const Sprite& sprite, int64_t wanted);

    // Sorts the room sprites, the flats and (with a camera) every drawable figure
    // polygon back to front. Polygons with a vertex index outside `world`, with no
    // vertices or with a depth that is not finite get no cel; so do flats whose depth
    // is not a number, which have no place in the order.
    Layout layout(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                  const std::vector<FlatCel>& flats) const;

    // Draws the view into `into`: the room's palette, every pixel cleared to 0, then
    // every cel back to front. `spriteFrames` chooses the frame of a sprite by name
    // (frame 0 for sprites not in it).
    void render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                Framebuffer& into) const;
    // The same, its bands of rows drawn on `pool`'s threads (the one above uses the
    // process's PicturePool::shared()); the picture is the same with any pool.
    void render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                Framebuffer& into, PicturePool& pool) const;

    // The same view as high-resolution draw commands, in drawing order: a flat becomes
    // its frame at its top-left corner; a room sprite its chosen frame, with the art
    // key "rooms/" + room + "/" + sprite name + "." + frame index (no key when the
    // room or the name could leave the pack folder); a figure polygon its triangles, as
    // the fill splits it, each but those with a corner off the screen numbers or not in
    // front of the camera (and textured ones short of texture coordinates). `room` is
    // used as given.
    std::vector<HDCel> hdCels(std::string_view room, const std::optional<Camera>& camera,
                              const std::vector<DrawFigure>& figures,
                              const std::map<std::string, int64_t>& spriteFrames,
                              const std::vector<FlatCel>& flats) const;

    // Fills one polygon of a mesh: split into the triangles (0, 1, 2) and, from four
    // corners on, (0, 2, 3); each triangle is drawn only when all its corners are on
    // screen numbers with a depth above 0, and covers the pixels whose centres lie
    // inside it or on its edges, in `color` or with its texture mapped linearly on the
    // screen (texel 255 leaves the pixel). `textures` are the mesh's texture pixels as
    // Shading::texturePixels gives them and `screen` the projected vertices. Nothing is
    // read outside the arrays and nothing written outside the picture: a polygon with a
    // vertex index outside `screen` is left out, and a textured triangle whose corners
    // lack texture coordinates is left out.
    static void draw(const EORPoly& poly, const EORMesh& mesh, int color, const std::vector<Bytes>& textures,
                     const std::vector<Scene::Point>& screen, Framebuffer& into);
};

}  // namespace quorvane
