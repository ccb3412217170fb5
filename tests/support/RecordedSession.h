// A recorded new-game session of the synthetic game: a title script that makes the
// placed guard the player and draws a random number every few ticks, played for a
// number of ticks with keyboard input (held movement keys, raw key events, modifier
// changes) chosen by a fixed seed, with a digest checkpoint every 300 ticks and at
// the end. Shared by the replay tests and by the seed writer, which records it in the
// g++ build for the clang build to replay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/world/GameSession.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

// The synthetic game with the recorded session's title script.
void addRecordedSessionScripts(SyntheticGame& game);

// Records `ticks` ticks of a new game of `game` into the recording folder `folder`;
// returns the session, left at its last frame.
std::shared_ptr<GameSession> recordSession(const SyntheticGame& game, const std::filesystem::path& folder,
                                           int64_t ticks);

}  // namespace quorvane::test
