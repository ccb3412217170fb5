// Projectiles and effects the scripts launch: the missile item (Missile) with what it
// drags along (Carried), the sprite animations placed by scripts (FlatObject) and the
// pieces of an exploded figure (Fragment). The world holds missiles among its items,
// flat objects and fragments in lists of their own; none of the last two is saved.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/EORMesh.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

// Integer rotation rows of a missile: row k is the image of axis k, 256 = 1.
using MissileRows = std::array<Int3L, 3>;

// A flying missile: an item that may drag a figure or another item along its path.
class Missile final : public Item {
public:
    // What a carrier drags: exactly one of the two is set.
    struct Carried {
        std::shared_ptr<Figure> figure;
        std::shared_ptr<Item> item;
    };

    // A missile of the type with no owner, no gravity, at (0, 0, 0), unturned.
    Missile(std::string name, std::string missileType) : Item(std::move(name), std::move(missileType), std::nullopt) {
        gravity = false;
        pos = Vec3{0, 0, 0};
        setRows(rows);
    }

    MissileRows rows{Int3L{256, 0, 0}, Int3L{0, 256, 0}, Int3L{0, 0, 256}};
    // Travel left in engine units; `startedInWall` marks one that began inside a wall.
    int64_t dist = 0;
    std::array<int64_t, 3> spin{};  // degrees per tick about x, y and z
    std::shared_ptr<Figure> ownerFig;
    int64_t handle = 0;             // its script handle
    int64_t sound = 0;              // handle of its looping travel sound, 0 for none
    std::optional<Carried> carried;
    std::shared_ptr<Figure> hit;    // the figure touched during this tick's move
    bool dead = false;

    static constexpr int64_t startedInWall = -9999999;

    // Stores the rows and the item's matrix, the same rows divided by 256.
    void setRows(const MissileRows& value) {
        rows = value;
        Mat3 m;
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) m.r[i][j] = double(value[i][j]) / 256.0;
        }
        matrix = m;
    }
};

// One flying piece of an exploded figure.
class Fragment final {
public:
    EORMesh mesh;                          // the piece as a mesh of its own
    std::vector<Vec3> rel;                 // vertices relative to the centre
    std::array<int64_t, 3> pos{};          // centre, world units
    std::array<int64_t, 3> vel{};          // velocity
    int64_t end = 0;                       // end of life in half-ticks; 0 = finished
    int64_t angle = 0;                     // rotation about x, degrees
    std::optional<int64_t> area;           // confining physics box index
};

// A sprite animation placed by a script, in the level or on the screen.
class FlatObject final {
public:
    struct ScreenAnchor {
        int64_t x = 0;
        int64_t y = 0;
        int64_t depth = 0;

        bool operator==(const ScreenAnchor&) const = default;
    };

    std::string cam;                               // room name, upper-cased
    std::vector<CAMFrame> frames;                  // never empty
    std::optional<std::array<int64_t, 3>> point;   // a level object's world point
    std::optional<ScreenAnchor> screen;            // a screen object's anchor
    int64_t frame = 0;                             // frame shown
    int64_t w = 0;                                 // widest frame after the first
    int64_t h = 0;                                 // tallest frame after the first

    // Stores the four values; shows frame 0 of a one-frame sequence and frame 1 of a
    // longer one; w and h measure every frame but the first.
    FlatObject(std::string cam, std::vector<CAMFrame> frames, std::optional<std::array<int64_t, 3>> point,
               std::optional<ScreenAnchor> screen)
        : cam(std::move(cam)), frames(std::move(frames)), point(point), screen(screen) {
        frame = int64_t(std::min<size_t>(this->frames.size(), 2)) - 1;
        for (size_t i = 1; i < this->frames.size(); ++i) {
            w = std::max<int64_t>(w, this->frames[i].width);
            h = std::max<int64_t>(h, this->frames[i].height);
        }
    }
};

}  // namespace quorvane
