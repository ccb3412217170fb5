// The complete game saved in the middle as a player saves it, and loaded and finished
// as the program loads it: the playthrough runs to the save tick, the save key opens
// the options dialog on its save page, the pointer picks a slot, OK and then Yes (mouse
// down and up over each button, a tick between, as the window's pointer gives them);
// the save file is unpacked into a folder of its own and a fresh session continues
// from it, as the shell's load does. Both the game that saved and the game loaded from
// the save then play the rest of the playthrough and must end in the same state as the
// game that was never saved. States are compared without what the save format does
// not keep (the tick counters).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "core/formats/GameFolder.h"
#include "core/replay/Sha256.h"
#include "core/save/Im1.h"
#include "core/world/GameSession.h"
#include "support/CarriedState.h"
#include "support/CompleteGame.h"
#include "support/OptionsWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::CompleteGame;
using test::differences;
using test::withoutTheClock;
using test::OptionsWriter;

constexpr int64_t saveKey = 31;  // S: the options dialog on its save page
constexpr int64_t slot = 3;

// The state text with each figure's frame in its motion taken out: the dialog's last
// ticks, after the save is written, play the figures' motions on.
std::string withoutTheFrames(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("F ", 0) == 0) {
            std::istringstream fields(line);
            std::vector<std::string> words;
            for (std::string word; fields >> word;) words.push_back(word);
            // F name type position heading motion frame phase ...; a position is "-" or three words.
            const size_t frame = words.size() > 3 && words[3] == "-" ? 6 : 8;
            if (words.size() > frame + 1) {
                words[frame] = words[frame + 1] = "*";
                line.clear();
                for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
            }
        }
        out += line + "\n";
    }
    return out;
}

// Whether the dialog takes the pointer: not while a press plays out its pointer's
// animation (the dialog then ignores the pointer).
bool takesThePointer(const World& world) {
    const auto& dialog = world.options();
    return dialog && !dialog->closed && dialog->monitor->inputEnabled && dialog->monitor->pointerState == 0;
}

// Ticks until `done` or for at most three seconds; whether it came.
bool tickUntil(GameSession& session, const std::function<bool()>& done) {
    for (int tick = 0; tick < 90 && !done(); ++tick) session.tick();
    return done();
}

// A button pressed with the pointer, as a player does: once the dialog takes the
// pointer, moved onto the button, pressed, a tick, released, and the ticks until the
// press has played out.
void press(GameSession& session, const std::string& button) {
    World& world = *session.world;
    ASSERT_TRUE(tickUntil(session, [&] { return takesThePointer(world); })) << "the dialog takes no pointer";
    const ScreenPoint at = OptionsWriter::centre(button);
    EXPECT_EQ(world.optionPointerMove(at.x, at.y), std::optional<std::string>(button));
    world.optionMouseDown();
    session.tick();
    world.optionMouseUp();
    tickUntil(session, [&] { return !world.isOptionsOpen() || takesThePointer(world); });
}

struct EndToEndSave : ::testing::Test {
    CompleteGame complete;
    test::TempDir saves;

    void SetUp() override {
        // The dialog's screens are part of the complete game; a game without them gets
        // the test writers' dialog.
        if (!complete.game.folder().resolve("MONITORS/OPTS.CAM")) OptionsWriter::write(complete.game.builder);
    }

    std::shared_ptr<GameSession> newGame() const {
        std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
        session->world->saving.savesDir = saves.path();
        return session;
    }

    // Saves `session` into the slot through the dialog.
    void saveThroughTheDialog(GameSession& session) const {
        World& world = *session.world;
        world.keyDown(saveKey, 0);
        world.keyUp(saveKey, int64_t(0));
        session.tick();
        EXPECT_TRUE(world.isOptionsOpen()) << "the save key opens no dialog";
        EXPECT_EQ(world.options()->screen, std::optional<std::string>("save"));
        press(session, "SE" + std::to_string(slot) + "X");
        press(session, "LOKX");
        // The question of a save into an empty slot, in the complete game's English labels.
        EXPECT_EQ(world.options()->monitor->element("QSTL")->text, "Save the game here?");
        press(session, "YESX");
        EXPECT_FALSE(world.isOptionsOpen());
        EXPECT_FALSE(world.saving.fileError) << world.saving.fileError->reason;
        EXPECT_FALSE(world.monitors.optionActions().empty());
        if (!world.monitors.optionActions().empty()) {
            EXPECT_EQ(world.monitors.optionActions().back().action, "save:" + std::to_string(slot));
        }
    }

    // The save file unpacked and continued by a fresh session, as the shell loads it.
    std::shared_ptr<GameSession> load() const {
        const fs::path file = saves.path() / ("GAME" + std::to_string(slot) + ".IM1");
        const fs::path folder = saves.path() / "loaded.d";
        Im1::unpack(readWholeFile(file), folder);
        std::shared_ptr<GameSession> session = GameSession::fromNativeState(complete.game.resources(), folder);
        session->world->saving.savesDir = saves.path();
        return session;
    }
};

TEST_F(EndToEndSave, AGameSavedMidwayThroughTheDialogAndLoadedEndsAsTheUninterruptedGame) {
    const std::vector<test::PlayStep> steps = CompleteGame::playthrough();
    const int64_t saveTick = CompleteGame::saveTick(), endTick = CompleteGame::endTick();
    ASSERT_LT(saveTick, endTick);

    const std::shared_ptr<GameSession> saving = newGame();
    test::play(*saving, steps, saveTick);
    saveThroughTheDialog(*saving);
    ASSERT_FALSE(HasFailure());

    const std::shared_ptr<GameSession> loaded = load();
    // Loaded, the game is where the game that saved is.
    EXPECT_EQ(withoutTheFrames(withoutTheClock(*loaded->world)), withoutTheFrames(withoutTheClock(*saving->world)))
        << differences(withoutTheClock(*saving->world), withoutTheClock(*loaded->world));

    // The rest of the playthrough, at the ticks that are left of it, for both.
    const auto rest = [&](const GameSession& session) {
        const int64_t shift = session.world->frames - saveTick;
        std::vector<test::PlayStep> out;
        for (const test::PlayStep& step : steps) {
            if (step.tick < saveTick) continue;
            out.push_back(step);
            out.back().tick += shift;
        }
        return std::pair(out, endTick + shift);
    };
    const auto [savingSteps, savingEnd] = rest(*saving);
    const auto [loadedSteps, loadedEnd] = rest(*loaded);
    test::play(*saving, savingSteps, savingEnd);
    test::play(*loaded, loadedSteps, loadedEnd);
    // And as the game that was never saved: the dialog holds the game while it is open.
    const std::shared_ptr<GameSession> whole = newGame();
    test::play(*whole, steps, endTick);
    EXPECT_EQ(Sha256::hex(withoutTheClock(*saving->world)), Sha256::hex(withoutTheClock(*whole->world)))
        << differences(withoutTheClock(*whole->world), withoutTheClock(*saving->world));
    EXPECT_TRUE(CompleteGame::atTheEnd(*saving->world)) << "the game did not reach its end";
    EXPECT_TRUE(CompleteGame::atTheEnd(*loaded->world)) << "the loaded game did not reach its end";
    EXPECT_EQ(Sha256::hex(withoutTheClock(*loaded->world)), Sha256::hex(withoutTheClock(*saving->world)))
        << differences(withoutTheClock(*saving->world), withoutTheClock(*loaded->world));
}

}  // namespace
}  // namespace quorvane
