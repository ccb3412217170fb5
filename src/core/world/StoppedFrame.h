// The one frame a figure keeps when it stops on a frame of its motion
// (Figure::stopMotion), made the same way by a load that brings such a figure back.
#pragma once

#include <cstddef>
#include <vector>

#include "core/formats/Motion.h"

namespace quorvane {

// Frame k of `frames` as a figure stopped on it keeps it: with `turning` the first limb's
// turn taken back to the first frame's (the heading holds the turn), with `lowered` the
// root's height taken out (the position holds it).
MotionFrame stoppedFrame(const std::vector<MotionFrame>& frames, size_t k, bool turning, bool lowered);

}  // namespace quorvane
