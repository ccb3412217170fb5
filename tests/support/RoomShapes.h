// The shapes of the compositor's benchmark room: its layer frames and the ball its
// figures are made of (see RoomScene.h for the room itself).
#pragma once

#include <cstdint>

#include "core/formats/CAMImage.h"
#include "core/formats/EORMesh.h"

namespace quorvane::test::RoomScene {

// A layer frame of w x h at (left, top) with bands of colour and some noise.
CAMFrame frame(int w, int h, int left, int top, uint32_t seed);
// A ball of radius 160 units: `slices` by `stacks`, one side x side texture on every
// other quadrilateral. The room's figures are the default: 20 by 14, 16 x 16.
EORMesh ball(int slices = 20, int stacks = 14, int side = 16);

}  // namespace quorvane::test::RoomScene
