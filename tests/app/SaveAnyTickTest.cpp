// Saving at any moment: the complete game saved at every tick of its playthrough (a
// walk on the title level, a monitor and a lift on the dock, a fight with its blows,
// wounds and death in the arena), and a script that waits in a caption's pause, counts
// a LOOP, walks and plays a motion, each save loaded and played on with the rest of the
// inputs. The loaded game must end as the game that never saved, with
// the same happenings, and its state, less what the save format does not carry, must
// agree with the uninterrupted game's tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>

#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "support/CarriedState.h"
#include "support/CompleteGame.h"
#include "support/PausedWalk.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CompleteGame;

struct Played {
    std::vector<std::string> states;  // carried state after each tick, from tick 1
    std::vector<std::string> events;
};

// The rest of the game is played for this many ticks past each save (past the end of
// the playthrough the game stands, with nothing more to press).
constexpr int64_t horizon = 300;

// A loaded save saved again gives the same file: its members (the DOS files and the
// engine's own) and its thumbnail, byte for byte.
void expectSameSave(const Bytes& first, const Bytes& again) {
    const Im1::Unpacked a = Im1::unpack(first), b = Im1::unpack(again);
    EXPECT_EQ(b.thumbnail, a.thumbnail);
    ASSERT_EQ(b.names, a.names);
    for (const auto& [name, bytes] : a.files) {
        const Bytes& other = b.files.at(name);
        if (name == SaveExtras::member) {
            EXPECT_EQ(std::string(other.begin(), other.end()), std::string(bytes.begin(), bytes.end()))
                << name << " differs when the loaded save is saved again";
        } else {
            EXPECT_TRUE(other == bytes) << name << " differs when the loaded save is saved again";
        }
    }
}

// A game to save at every tick: how to start it, the inputs of its play, the tick it
// ends at, and what it logs as having happened (none: only states are compared).
struct Scenario {
    std::function<std::shared_ptr<GameSession>()> newGame;
    std::vector<test::PlayStep> steps;
    int64_t end = 0;
    std::function<std::vector<std::string>(const World&)> events;
};

// Saves the game at every tick before its end at which a player can save; each save is
// loaded, saved again to the same bytes and played on for `horizon` ticks in step with
// the game that never saved. The saves are taken from one game played straight through,
// which must itself stay in step with the game that never saved: saving changes nothing.
// Returns how many ticks were saved at.
int everySaveLoadsIntoTheSameGame(const Scenario& game) {
    Played whole;
    {
        const std::shared_ptr<GameSession> session = game.newGame();
        test::play(*session, game.steps, game.end + horizon,
                   [&](World& world) { whole.states.push_back(test::withoutTheClock(world)); });
        if (game.events) whole.events = game.events(*session->world);
    }

    const test::TempDir saves;
    int failures = 0;
    int saved = 0;
    const std::shared_ptr<GameSession> saving = game.newGame();
    saving->world->saving.savesDir = saves.path();
    for (int64_t at = 1; at < game.end && failures < 5; ++at) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        test::play(*saving, game.steps, at);
        if (test::withoutTheClock(*saving->world) != whole.states.at(size_t(at - 1))) {
            ADD_FAILURE() << "the game that saved left the game that never saved at tick " << at << ":\n"
                          << test::differences(whole.states[size_t(at - 1)], test::withoutTheClock(*saving->world));
            break;
        }
        // Where the player can save: not while the options dialog holds the game (a save
        // taken from it loads into the game without the dialog, which runs on at once),
        // a monitor screen or a movie takes the keys, or the game refuses a save.
        const World& world = *saving->world;
        if (world.paused() || world.monitor() || world.flicOpen() || !world.saveSafe()) continue;
        ++saved;
        if (!saving->world->saving.saveNative(1)) {
            const auto& error = saving->world->saving.fileError;
            ADD_FAILURE() << "no save: " << (error ? error->reason : "");
            ++failures;
            continue;
        }
        const Bytes file = readWholeFile(saves.path() / "GAME1.IM1");
        // What happened before the save, before the load below adds to nothing of it.
        const std::vector<std::string> before = game.events ? game.events(*saving->world) : std::vector<std::string>{};
        const std::shared_ptr<GameSession> loaded = saving->world->saving.loadNative(1);
        if (!loaded) {
            ADD_FAILURE() << "no load";
            ++failures;
            continue;
        }
        // The host would take the load and end the game that saved; here that game plays on.
        saving->world->pendingLoad.reset();
        // What the save carried into the loaded world's logs (the music's history and the
        // lines still showing) did not happen again after the load.
        std::multiset<std::string> carried;
        if (game.events) {
            for (const std::string& event : game.events(*loaded->world)) {
                if (event.rfind("music ", 0) == 0 || event.rfind("subtitle ", 0) == 0) carried.insert(event);
            }
        }
        loaded->world->saving.savesDir = saves.path();
        EXPECT_TRUE(loaded->world->saving.saveNative(1));
        expectSameSave(file, readWholeFile(saves.path() / "GAME1.IM1"));

        int64_t agreed = 0;
        std::string first;
        test::playFrom(*loaded, game.steps, at, at + horizon, [&](World& w) {
            const size_t index = size_t(at + w.frames - 1);
            if (!first.empty()) return;
            const std::string state = test::withoutTheClock(w);
            if (state == whole.states.at(index)) {
                ++agreed;
            } else {
                first = "tick " + std::to_string(at + w.frames) + ":\n" + test::differences(whole.states[index], state);
            }
        });
        if (!first.empty()) {
            ADD_FAILURE() << "agreed for " << agreed << " ticks, then at " << first;
            ++failures;
        }
        if (!game.events) continue;
        // What happened before the save and what happened after the load, together, is
        // what happened in the game that never saved (sounds aside: a loaded game hands
        // the sounds playing to the mixer again; their handles are in the states compared
        // above).
        // The diary is carried by the save, so the loaded game's is the whole diary.
        std::multiset<std::string> happened, expected;
        for (const auto& [events, diaryToo] : {std::pair{before, false}, std::pair{game.events(*loaded->world), true}}) {
            for (const std::string& event : events) {
                const bool diary = event.rfind("log ", 0) == 0;
                if (diaryToo) {
                    if (const auto again = carried.find(event); again != carried.end()) {
                        carried.erase(again);
                        continue;
                    }
                }
                if (event.rfind("sound ", 0) != 0 && (!diary || diaryToo)) happened.insert(event);
            }
        }
        for (const std::string& event : whole.events) {
            if (event.rfind("sound ", 0) != 0) expected.insert(event);
        }
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), happened.begin(), happened.end(),
                            std::back_inserter(missing));
        std::set_difference(happened.begin(), happened.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_TRUE(missing.empty() && extra.empty()) << "missing " << ::testing::PrintToString(missing) << ", extra "
                                                      << ::testing::PrintToString(extra);
    }
    return saved;
}

TEST(SaveAnyTick, EverySaveOfThePlaythroughLoadsIntoTheSameGame) {
    const CompleteGame complete;
    Scenario game;
    game.newGame = [&] { return GameSession::newGame(complete.game.resources()); };
    game.steps = CompleteGame::playthrough();
    game.end = CompleteGame::endTick();
    game.events = CompleteGame::observedEvents;
    // Most ticks of the playthrough are ticks a player can save at: the walk, the lift,
    // the fight and the bolt.
    EXPECT_GT(everySaveLoadsIntoTheSameGame(game), game.end / 2);
}

// A script that waits in a caption's pause, counts a LOOP, walks the player to a point
// and plays a motion, saved at every tick of it.
TEST(SaveAnyTick, EverySaveOfAPauseACountedLoopAWalkAndAMotionLoadsIntoTheSameGame) {
    test::SyntheticGame synthetic;
    test::writePausedWalk(synthetic);
    const std::shared_ptr<GameResources> resources = synthetic.resources();

    // The script gets through all of it well before the end.
    const std::shared_ptr<GameSession> check = GameSession::newGame(resources);
    int64_t done = 0;
    for (; done < 400 && check->vm->globals.at("_done").intOrZero() == 0; ++done) check->tick();
    ASSERT_EQ(check->vm->globals.at("_done").intOrZero(), 1) << ::testing::PrintToString(check->world->warnings);
    ASSERT_EQ(check->vm->globals.at("_count").intOrZero(), 4);

    Scenario game;
    game.newGame = [&] { return GameSession::newGame(resources); };
    game.end = done + 5;
    EXPECT_GT(everySaveLoadsIntoTheSameGame(game), game.end / 2);
}

}  // namespace
}  // namespace quorvane
