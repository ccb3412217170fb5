// A figure type for tests of the world tick, written into a synthetic game folder: the
// sample figure's skeleton, mesh, skin and collision volumes (SampleFigure.h) with a set
// of motions the tick treats differently — idle motions, a walk with root movement, a
// motion that plays once, an engine one-shot, turning motions, and a motion whose frame
// time is 0.
#pragma once

#include <string>
#include <vector>

#include "support/BodyWriter.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test::MotionFigure {

inline constexpr const char* defaultType = "MOVER";

// STAND and ATK_STAND (looping, 2 frames, frame time 4); WALK (looping, 4 frames, frame
// time 1, the root 20 units further along -y each frame); WAVE and LAND_SOFT (once, 3
// frames, frame time 1); TURN_LEFT, TURN_RIGHT, ATK_M4 and ATK_M6 (turning motions:
// flags bit 0, the first limb's third angle 0, 8, 16 for the left turns and 0, -8, -16
// for the right ones, frame time 1); STILL (looping, 3 frames, frame time 0).
std::vector<BodyWriter::MotionPlan> motions();

// Writes BODY/<type>.BED and the body files of the type with these motions.
void addTo(GameFolderBuilder& game, const std::string& type = defaultType,
           const std::vector<BodyWriter::MotionPlan>& plans = motions());

}  // namespace quorvane::test::MotionFigure
