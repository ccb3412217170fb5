// The world's state text less what a save does not carry, kept in this one place for
// every test that compares a loaded game with the game that saved: the world's frame
// and tick counters (a loaded game counts from 0 again) and each process's wake tick,
// which becomes the ticks it still waits (a save keeps that). Everything else a loaded
// game must have as the saved one had it: what the DOS files have no room for (each
// figure's frame in its motion, exact places, waits) travels in the engine's own member.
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
