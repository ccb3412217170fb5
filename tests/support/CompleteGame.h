// A small complete game that touches every subsystem, grown from SyntheticGame and
// written in code (no game data is committed). New game: the level TITLE, then a
// LOADLEVEL into the later levels. The game shows a movie, speaks with captions and
// subtitles, plays General MIDI and AdLib music with a transition, has ambient sounds,
// trigger boxes, a moving floor, a monitor with buttons and a list, an item to pick up
// and use, an enemy that fights (hits, blocks, dies), a missile and an explosion, the
// options dialog with its save slots and the starting saves, and ends when its script
// quits. `playthrough` is the timeline of inputs that plays it to the end; the tests
// check the world's logs against `expectedEvents`, record and replay it, save and load
// it in the middle, and the program quorvane_write_game writes it to a folder for the
// program to play.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/world/GameSession.h"
#include "support/SyntheticGame.h"

namespace quorvane::test {

// One input of the playthrough: before tick `tick` runs (the world's tick count), `act` is
// called on the world through its input operations (keyDown/keyUp/setPlayerInput/...).
struct PlayStep {
    int64_t tick;
    std::string what;
    std::function<void(World&)> act;
};

class CompleteGame {
public:
    CompleteGame();                                            // in a temporary folder
    explicit CompleteGame(const std::filesystem::path& root);  // written into `root` (the writer program)
    SyntheticGame game;                                        // its folder, resources(), builder
    static std::vector<PlayStep> playthrough();
    static int64_t endTick();   // the game has ended by this tick when played through
    static int64_t saveTick();  // a tick mid-way (a later level, nothing in flight) to save at
    static std::vector<std::string> expectedEvents();  // what the log must show, per subsystem
    // The events of `world` in the form `expectedEvents` lists them: one line per
    // logged happening ("event TITLE_LOAD", "level DOCK", "hit ...", "music ...", ...).
    static std::vector<std::string> observedEvents(const World& world);
    // What shows at this moment that no log keeps ("movie INTRO", "monitor", "options",
    // "missile BOLT", "fragments", "player lifted"), for a watcher of every tick.
    static std::vector<std::string> watch(const World& world);
};

// Ticks `session` up to tick `until`, giving each step its input when its tick comes;
// `afterTick`, when given, sees the world after every tick.
void play(GameSession& session, const std::vector<PlayStep>& steps, int64_t until,
          const std::function<void(World&)>& afterTick = {});

// As `play`, for a session whose tick 0 is the playthrough's tick `origin`: one loaded
// from a save made at that tick counts its ticks from 0 again.
void playFrom(GameSession& session, const std::vector<PlayStep>& steps, int64_t origin, int64_t until,
              const std::function<void(World&)>& afterTick = {});

// A new game of `complete` played through to its end tick while a session recorder
// writes it into `folder`, with a digest checkpoint every `checkpointEvery` ticks and
// at the end; returns the session, left at its last tick.
std::shared_ptr<GameSession> recordPlaythrough(const CompleteGame& complete, const std::filesystem::path& folder,
                                               int64_t checkpointEvery = 30);

}  // namespace quorvane::test
