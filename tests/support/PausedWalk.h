// A small game for save tests: a script that waits in a caption's pause, counts a LOOP,
// walks the player to a point and plays a motion, in a hall where the player ALEX has
// the DOS game's full figure record layout, which the save writer patches. The script
// sets _count to 4 and _done to 1 by the time it is through.
#pragma once

#include <string>

#include "support/LevelWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

// Writes that game into `synthetic` (its scripts, the hall TITLE, the lists and the
// starting saves).
void writePausedWalk(SyntheticGame& synthetic);

// The walking player's hall HALL with ALEX, of figure type `type`, in the DOS game's full
// figure record layout, which the save writer patches.
LevelWriter hallWithAlex(const std::string& type = "HERO");

}  // namespace quorvane::test
