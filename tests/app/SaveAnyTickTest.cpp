// Saving at any moment: the complete game saved at every tick of its playthrough (a
// walk and a counted LOOP on the title level, a monitor and a lift on the dock, a fight
// with its blows, wounds and death in the arena), each save loaded and played on with
// the rest of the inputs. The loaded game must end as the game that never saved, with
// the same happenings, and its state, less what the save format does not carry, must
// agree with the uninterrupted game's tick by tick.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/world/GameSession.h"
#include "support/CarriedState.h"
#include "support/CompleteGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CompleteGame;

struct Played {
    std::vector<std::string> states;  // carried state after each tick, from tick 1
    std::vector<std::string> events;
};

// Not yet true, so not run: a loaded game starts its camera's ambient loops afresh under
// new handles while the saved loops' handles live on, and a figure's frame in its
// motion, a walk's progress and the waits of walks, motions and pauses (issued again
// after a load) are not kept, so positions drift from the first motion on.
TEST(SaveAnyTick, DISABLED_EverySaveOfThePlaythroughLoadsIntoTheSameGame) {
    const CompleteGame complete;
    const std::vector<test::PlayStep> steps = CompleteGame::playthrough();
    const int64_t end = CompleteGame::endTick();

    Played whole;
    {
        const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
        test::play(*session, steps, end,
                   [&](World& world) { whole.states.push_back(test::withoutTheClock(world)); });
        whole.events = CompleteGame::observedEvents(*session->world);
    }

    const test::TempDir saves;
    int failures = 0;
    for (int64_t at = 1; at < end && failures < 5; ++at) {
        SCOPED_TRACE("saved at tick " + std::to_string(at));
        const std::shared_ptr<GameSession> saving = GameSession::newGame(complete.game.resources());
        saving->world->savesDir = saves.path();
        test::play(*saving, steps, at);
        if (!saving->world->saveNative(1)) {
            ADD_FAILURE() << "no save: " << (saving->world->fileError ? saving->world->fileError->reason : "");
            ++failures;
            continue;
        }
        const std::shared_ptr<GameSession> loaded = saving->world->loadNative(1);
        if (!loaded) {
            ADD_FAILURE() << "no load";
            ++failures;
            continue;
        }
        int64_t agreed = 0;
        std::string first;
        test::playFrom(*loaded, steps, at, end, [&](World& world) {
            const size_t index = size_t(at + world.frames - 1);
            if (!first.empty() || index >= whole.states.size()) return;
            const std::string state = test::withoutTheClock(world);
            if (state == whole.states[index]) {
                ++agreed;
            } else {
                first = "tick " + std::to_string(at + world.frames) + ":\n" +
                        test::differences(whole.states[index], state);
            }
        });
        if (!first.empty()) {
            ADD_FAILURE() << "agreed for " << agreed << " ticks, then at " << first;
            ++failures;
        }
        EXPECT_EQ(CompleteGame::observedEvents(*loaded->world), whole.events);
    }
}

}  // namespace
}  // namespace quorvane
