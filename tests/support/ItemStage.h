// Items for tests: a figure type with two hands, box-shaped item meshes, and a scripted
// world with such a figure, a room of physics boxes and the properties of item types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/Skeleton.h"
#include "support/BodyWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/LevelWriter.h"
#include "support/ScriptedWorld.h"

namespace quorvane::test::ItemStage {

inline constexpr const char* holderType = "HOLDER";
inline constexpr int32_t handLength = 100;
// Height of the room's floor top; the free space above it reaches 20000.
inline constexpr int32_t floorTop = 0;

// BODY (a root turned to point up), RTHAND and LTHAND: root-like, unturned (pointing
// along y), handLength long.
std::vector<Limb> holderLimbs();
// `count` frames with the root at height 0 and every limb unturned; loops when asked.
BodyWriter::MotionPlan holderMotion(const std::string& name, int count, bool loops);
// Writes the figure type: STAND (looping) and the four pick-up and put-down motions.
void addHolder(GameFolderBuilder& game, const std::string& type = holderType);
// ITEMS/<type>.IFF: a box from (-half, -half, 0) to (half, half, height), its six faces
// in colours colour ... colour + 5.
void addBoxItem(GameFolderBuilder& game, const std::string& type, int32_t half, int32_t height, int colour);
// ROOMS/CAM1.CAM: a wall (colour 1) over a floor (colour 2) and a palette of varied colours.
Bytes roomPicture();
// The room: free space from (-20000, -20000, floorTop) to (20000, 20000, 20000), a solid
// floor below it, a solid wall at x from 5000 to 6000 and a reflecting one at x from
// -6000 to -5000, a way point "SPOT" at (700, 800, 0); a camera "CAM1" at
// (0, -6000, 1000) looking along +y.
LevelWriter room();

// A scripted world on a game with the holder, box items "BOX" and "KEY" and the room as
// its level, with the item type blocks given loaded.
struct Stage {
    explicit Stage(const std::string& blocks = "");

    ScriptedWorld s;
    // A figure of the holder type made by CREATEFIGURE and put at the point.
    std::shared_ptr<Figure> holder(const std::string& name, const Vec3& at, double heading = 0);
    // An item registered under a unique key.
    std::shared_ptr<Item> item(const std::string& name, const std::string& type);
    std::shared_ptr<Item> lying(const std::string& name, const std::string& type, const Vec3& at);
    std::shared_ptr<Item> held(const std::string& name, const std::string& type, const Figure& owner,
                               const std::string& slot);
};

}  // namespace quorvane::test::ItemStage
