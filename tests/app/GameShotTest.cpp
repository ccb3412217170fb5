// The complete game in the windowed program under Xvfb: a new game plays its first
// ticks and holds at a known tick (QUORVANE_SHOT_TICK), and the window's shot (the
// exported picture, 1280 x 960 with aspect correction) must be the game's own picture
// of that tick, drawn headless from a session ticked as far and exported the same way.
// A game whose picture fades shows that the shot is of the tick asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/monitor/Settings.h"
#include "core/picture/Framebuffer.h"
#include "core/world/GameSession.h"
#include "host/PaletteShader.h"
#include "support/CompleteGame.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

using test::CompleteGame;

// The picture of a new game after `ticks` ticks without input, with the settings and
// session set as the program starts a game.
ShownPicture pictureAfter(const test::SyntheticGame& game, int64_t ticks) {
    const auto session = GameSession::newGame(game.resources());
    session->world->monitors.configureSettings(std::make_shared<Settings>(Settings::load(game.folder())));
    session->autoDifficulty = false;
    while (session->world->frames < ticks) session->tick();
    return test::shownPicture(*session);
}

// Runs the program on `game` held at `shotTick` and compares its shot with the game's
// picture of that tick; when the picture of a later tick differs, the shot must not
// match that one.
void checkShot(const test::SyntheticGame& game, int64_t shotTick, const std::string& name) {
    const ShownPicture picture = pictureAfter(game, shotTick);
    const ShownPicture later = pictureAfter(game, shotTick + 15);

    test::TempDir home;
    const std::filesystem::path shot = home.path() / "shot.png";
    const test::WindowedRun run = test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY),
                                                    {{"QUORVANE_DATA", game.builder.root().string()},
                                                     {"QUORVANE_SHOT", shot.string()},
                                                     {"QUORVANE_SHOT_AFTER", "0"},
                                                     {"QUORVANE_SHOT_TICK", std::to_string(shotTick)},
                                                     {"QUORVANE_NO_ART_OFFER", "1"}});
    const std::string& output = run.output;
    ASSERT_TRUE(run.exitedWith(0)) << output;
    const auto actual = test::readShot(shot);
    ASSERT_TRUE(actual) << output;
    ASSERT_EQ(actual->width, 1280);
    ASSERT_EQ(actual->height, 960);

    const PaletteShader::Image expected = PaletteShader::exportImage(picture, true);
    const int mismatches = test::shotMismatches(*actual, expected);
    EXPECT_EQ(mismatches, 0);
    if (mismatches != 0) test::keepShots(shot, expected, name);
    if (later.pixels != picture.pixels || later.palette != picture.palette) {
        const PaletteShader::Image other = PaletteShader::exportImage(later, true);
        EXPECT_GT(test::shotMismatches(*actual, other), 0) << "the shot is not of its own tick";
    }
}

TEST(GameShot, TheWindowShowsTheCompleteGamesPictureOfTheTickItHoldsAt) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    const CompleteGame complete;
    // Three seconds of a new game; the window gets no input, nor does the game drawn here.
    const int64_t shotTick = 90;
    checkShot(complete.game, shotTick, "GameShotTest");
}

// A game whose picture changes with every few ticks (a slow fade to black): the shot
// is the picture of the tick asked for, not of one the window happened to show.
TEST(GameShot, AShotOfATickIsThePictureOfThatTickWhileThePictureChanges) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    game.scripts.variable("_fading", "0");
    game.writeLists();
    game.walkingPlayer("  _fading = FADE(\"down\", 300)\n");
    ASSERT_NE(pictureAfter(game, 40).palette, pictureAfter(game, 46).palette) << "the picture does not fade";
    checkShot(game, 40, "GameShotFadeTest");
}

}  // namespace
}  // namespace quorvane
