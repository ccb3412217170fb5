// The options dialog in a running synthetic game, driven only through the world's
// option input operations: loading and saving with the saves folder deciding the
// question, difficulty, audio and gamma reaching the world, the exit, and the credits
// scrolling over the picture while the world runs on.
#include <gtest/gtest.h>

#include <fstream>

#include "core/picture/Framebuffer.h"
#include "core/world/World.h"
#include "support/OptionsWriter.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::OptionsWriter;
using Action = std::optional<std::string>;

// A world on a game with the dialog's files, whose player is GUARD.
struct OptionsWorld : test::ScriptedWorld {
    OptionsWorld() : ScriptedWorld([](test::SyntheticGame& game) { OptionsWriter::write(game.builder); }) {
        world->setPlayerName("GUARD");
        vm->objects["GUARD"][0] = ScriptValue(int64_t(10));
        world->saving.savesDir = saves.path();
    }

    Action click(const std::string& button) {
        const ScreenPoint at = OptionsWriter::centre(button);
        return world->optionClick(at.x, at.y);
    }
    Options& dialog() const { return *world->options(); }
    std::string question() const { return dialog().monitor->element("QSTL")->text; }
    std::string lastAction() const {
        const std::vector<World::OptionAction>& actions = world->monitors.optionActions();
        return actions.empty() ? "" : actions.back().action;
    }

    test::TempDir saves;
};

TEST(WorldOptions, LoadAndSaveThroughTheDialog) {
    OptionsWorld s;
    World& w = *s.world;
    w.openOptions(1);
    ASSERT_TRUE(w.isOptionsOpen());
    EXPECT_EQ(s.dialog().screen, Action("main"));
    const ScreenPoint load = OptionsWriter::centre("LODX");
    EXPECT_EQ(w.optionPointerMove(load.x, load.y), Action("LODX"));
    EXPECT_EQ(s.click("LODX"), Action());
    EXPECT_EQ(s.dialog().screen, Action("load"));
    s.click("SE3X");
    s.click("LOKX");
    EXPECT_EQ(s.question(), "QLOADGAMESTR");
    // Escape on the question goes back to the slots; a right click there leaves.
    EXPECT_EQ(w.optionKey("ESCAPE"), Action());
    EXPECT_EQ(s.dialog().screen, Action("load"));
    EXPECT_EQ(w.optionRightClick(), Action("cancel"));
    EXPECT_FALSE(w.isOptionsOpen());
    EXPECT_EQ(s.lastAction(), "cancel");

    // The save page asks to overwrite exactly the slots the saves folder holds.
    std::ofstream(s.saves.path() / "GAME3.IM1") << "saved";
    struct Case {
        const char* slot;
        const char* question;
        const char* action;
    };
    for (const Case& c : {Case{"SE3X", "QSAVEOVERSTR", "save:3"}, Case{"SE4X", "QSAVEGAMESTR", "save:4"}}) {
        SCOPED_TRACE(c.slot);
        w.openOptions(8);
        ASSERT_TRUE(w.isOptionsOpen());
        EXPECT_EQ(s.dialog().screen, Action("save"));
        s.click(c.slot);
        s.click("LOKX");
        EXPECT_EQ(s.question(), c.question);
        EXPECT_EQ(w.optionActivate("YESX"), Action(c.action));
        EXPECT_EQ(s.lastAction(), c.action);
        EXPECT_FALSE(w.isOptionsOpen());
        ASSERT_TRUE(w.saving.fileError);  // saving itself is carried out by the world
        EXPECT_EQ(w.saving.fileError->slot, c.action[5] - '0');
        w.saving.fileError.reset();
    }
}

TEST(WorldOptions, DifficultyAudioGammaAndExitReachTheWorld) {
    OptionsWorld s;
    World& w = *s.world;
    w.openOptions(512);
    EXPECT_EQ(s.click("MEDX"), Action("difficulty:1"));
    EXPECT_EQ(s.vm->globals["_difficulty_level"], ScriptValue(int64_t(1)));
    EXPECT_FALSE(w.isOptionsOpen());

    w.openOptions(1);
    s.click("AUDX");
    EXPECT_EQ(s.click("SFMX"), Action("audio:90,100"));
    EXPECT_EQ(w.audio.sfxLog.back().volume, 90);
    EXPECT_EQ(s.click("AOKX"), Action("audio:90,100"));
    EXPECT_EQ(w.settings->sound, 90);
    EXPECT_EQ(s.dialog().screen, Action("main"));

    s.click("GMAX");
    EXPECT_EQ(s.click("GMPX"), Action("gamma:40"));
    EXPECT_EQ(w.gamma, 40);
    EXPECT_EQ(w.optionRightClick(), Action("cancel"));
    EXPECT_EQ(w.gamma, 30);
    EXPECT_EQ(s.dialog().screen, Action("main"));

    EXPECT_FALSE(w.exitRequested);
    s.click("EXTX");
    EXPECT_EQ(s.question(), "QEXITTODOSSTR");
    EXPECT_EQ(s.click("YESX"), Action("exit"));
    EXPECT_TRUE(w.exitRequested);
    EXPECT_FALSE(w.isOptionsOpen());
}

TEST(WorldOptions, TheCreditsScrollOverThePictureWhileTheWorldRuns) {
    OptionsWorld s;
    World& w = *s.world;
    w.openOptions(16);
    ASSERT_TRUE(w.isOptionsOpen());
    EXPECT_TRUE(s.dialog().resumed);
    EXPECT_FALSE(w.paused());
    EXPECT_EQ(s.dialog().creditsLines.size(), 40u);
    EXPECT_EQ(w.optionKey("ESCAPE"), Action());  // locked until the first step
    w.stepPointers();
    EXPECT_EQ(w.monitors.creditsState(), 1);
    EXPECT_EQ(s.dialog().creditsPos, 1);

    // The picture is the one under the dialog with the credits lines over it.
    Framebuffer shown;
    w.picture.renderPresentation(shown);
    Framebuffer expected = w.picture.optionsUnderlay();
    const Framebuffer under = expected;
    s.dialog().drawCredits(expected);
    EXPECT_EQ(shown, expected);
    EXPECT_NE(shown, under);
    // The first line "L0" (two glyphs of 4 pixels) stands centred on baseline row 7.
    int ink = 0;
    for (int x = 0; x < Framebuffer::width; ++x) ink += shown.pixels[size_t(7 * Framebuffer::width + x)] == 249;
    EXPECT_EQ(ink, 8);

    EXPECT_EQ(w.optionKey("ESCAPE"), Action("return"));
    EXPECT_FALSE(w.isOptionsOpen());
}

// The dialog's page drawn over the grey
// picture of the game, every button in the colour of its state.
TEST(WorldOptions, TheMainPageIsDrawnOverTheGame) {
    OptionsWorld s;
    World& w = *s.world;
    w.openOptions(1);
    Framebuffer shown;
    w.picture.renderPresentation(shown);
    const auto colourAt = [&](const std::string& button) {
        const ScreenPoint at = OptionsWriter::place(button);
        return shown.pixels[size_t((at.y + 1) * Framebuffer::width + at.x + 1)];
    };
    EXPECT_EQ(colourAt("EXTX"), OptionsWriter::buttonColour(2));
    EXPECT_EQ(colourAt("LODX"), OptionsWriter::buttonColour(1));
    EXPECT_EQ(colourAt("SAVX"), OptionsWriter::buttonColour(1));
    EXPECT_NE(colourAt("EZYX"), OptionsWriter::buttonColour(1));  // not on this page
    w.openOptions(2);
    w.picture.renderPresentation(shown);
    EXPECT_EQ(colourAt("SAVX"), OptionsWriter::buttonColour(5));
}

}  // namespace
}  // namespace quorvane
