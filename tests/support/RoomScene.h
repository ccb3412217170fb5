// The room view that the compositor's benchmark draws: the room's layers plus posed
// figures of 280 polygons each (a ball of quadrilaterals closed by triangles, every
// other quadrilateral textured), spread over the picture at depths between the layers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/picture/Compositor.h"
#include "support/GameFolderBuilder.h"
#include "support/LevelWriter.h"
#include "support/RoomShapes.h"

namespace quorvane::test::RoomScene {

// The room: a full background and two layers in front of parts of it.
Compositor room();
// The room as a CAM file.
Bytes roomFile();
// Writes figure type `type` into a game folder: the sample figure's skeleton and
// motions with the ball as its mesh, every vertex on the pelvis.
void addBallFigure(GameFolderBuilder& game, const std::string& type);
// The camera the scene is seen through.
Camera camera();
// `count` balls placed and turned by a random generator seeded with `seed`.
std::vector<DrawFigure> figures(int64_t count, uint32_t seed = 7);
// Level VIEW's records: camera ROOM at the origin looking along y, and `count` figures of
// type BALL spread between the room's layers as `figures` spreads them.
LevelWriter ballLevel(int64_t count);
// The flat sprite standing in the room.
std::vector<FlatCel> flats();

}  // namespace quorvane::test::RoomScene
