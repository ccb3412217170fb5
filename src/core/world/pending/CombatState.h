// Waiting for items, missiles and effects: explosion fragments (Fragment), flat sprite
// objects (FlatObject) and missiles (Missile, reduced to what the tick reads) with
// their fields and first values. Their statements and per-tick steps come with that
// code; until then the tick's calls into it are in CombatState.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/combat/CombatState.h"
#include "core/formats/CAMImage.h"
#include "core/formats/EORMesh.h"
#include "core/world/WorldTypes.h"

namespace quorvane {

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

// A flying missile: an item that may carry a figure or another item.
class Missile final : public Item {
public:
    struct Carried {
        std::shared_ptr<Figure> figure;
        std::shared_ptr<Item> item;
    };

    using Item::Item;

    std::optional<Carried> carried;
    bool dead = false;
};

}  // namespace quorvane
