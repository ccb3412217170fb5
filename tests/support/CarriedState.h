// The world's state text less what a save in the DOS format does not carry, kept in
// this one place for every test that compares a loaded game with the game that saved:
// the world's frame and tick counters (a loaded game counts from 0 again), each
// process's wake tick (a save keeps the ticks it still waits) and each figure's frame
// and phase in its motion (a figure's record names its motion, not how far into it the
// figure is).
#pragma once

#include <string>

#include "core/world/World.h"

namespace quorvane::test {

// The state text of `world` without those fields.
std::string withoutTheClock(const World& world);

// The lines of two state texts that only one of them has (shortened), for a failure a
// person can read.
std::string differences(const std::string& expected, const std::string& actual);

}  // namespace quorvane::test
