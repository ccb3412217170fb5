// A small complete game that touches every subsystem, grown from SyntheticGame and
// written in code (no game data is committed). Two figure types, HERO and OGRE (the
// fighters' body with a walk, a run, walking back, stepping aside, turns, stances, the
// combat keys' blows, recoils, death and item motions; each a person of boxes in its own
// colours, whose fist, trunk and legs show the blows, recoils and fall), drawn rooms
// under one palette where the figures stand out (CompleteGameArt), and three levels:
//
//   TITLE, the hall (cameras HALL and YARD, both facing ALEX). The GAME block makes
//     ALEX the player, starts song 1, shows the movie INTRO, puts up a caption and speaks a subtitled
//     line; HALL has its own ambient loop. Walking forward, ALEX crosses the box TOYARD
//     (camera YARD) and the trigger box GATE, whose block notes the diary, plays a
//     door, asks for song 2 and LOADLEVELs to the dock.
//   DOCK (camera QUAY): a key lies in front of the arrival point, on the lift. ALEX
//     picks it up (ALEX_KEY_TAKE) and uses it (KEY_USE): a monitor opens with the
//     button OKAB and the list LSTT of the diary; pressing OK closes it, raises the
//     lift's floor twice, lifting ALEX, and LOADLEVELs to the arena.
//   ARENA (camera RING, from the side): song 3 and a humming loop; the enemy BRUTE
//     punches ALEX, then punches again while ALEX stands in his guarded combat stance (blocked);
//     ALEX's two forward attacks kill BRUTE (BRUTE_DEATH); a BOLT flies from the
//     tower into the wall (BOLT_HIT_WALL), BRUTE's body explodes, and the last scene
//     stays: a caption saying the game is over, put up again before it goes, until the player
//     quits or starts a new game from the options dialog.
//
// The music archive holds the songs in both arrangements with a transition
// between each pair; the game folder also holds the shell's pointer shapes, the options
// dialog's files with readable labels and credits (opened and closed at the start of the
// playthrough), the install options at the settings' defaults and the starting saves, so
// the game can be saved. `playthrough` is the
// timeline of inputs that plays it to the end; the tests check the world's logs against
// `expectedEvents`, record and replay it, save and load it in the middle, and the
// program quorvane_write_game writes it to a folder for the program to play (scripts/demo).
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
    static int64_t endTick();   // the last scene shows by this tick when played through
    // The last scene's caption, and whether it shows in `world` at its tick.
    static std::string endCaption();
    static bool atTheEnd(const World& world);
    static int64_t saveTick();  // a tick mid-way (a later level, nothing in flight) to save at
    static std::vector<std::string> expectedEvents();  // what the log must show, per subsystem
    // The events of `world` in the form `expectedEvents` lists them: one line per
    // logged happening, a caption put up again after itself once ("event GATE", "level
    // DOCK", "hit BRUTE>ALEX PUNCH", "music 2", "log DIARY KEY", "warning ...", "exit", ...).
    static std::vector<std::string> observedEvents(const World& world);
    // What shows at this moment that no log keeps ("movie INTRO", "monitor", "monitor list
    // GATE DOCK KEY USED", "options", "missile BOLT", "fragments", "player lifted"), for a
    // watcher of every tick.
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
