// High-resolution art in the window as a person meets it, under Xvfb with Mesa's
// software OpenGL: a 2x pack of the synthetic game is built with the Scale2x upscaler,
// the program runs with 2x chosen (QUORVANE_HD) and that pack (QUORVANE_HD_PACK), and its
// QUORVANE_SHOT picture of a tick it holds at (QUORVANE_SHOT_TICK) is compared with the
// game's 2x picture of that tick drawn from the same pack: the window as drawn
// (QUORVANE_SHOT_WINDOW) with the CPU reference of the view's fragment function, and
// the exported picture with the export of the 2x picture. The same shot compared with
// the 1x picture must not match, so the window really drew the pack.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/monitor/Settings.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/world/GameSession.h"
#include "host/PaletteShader.h"
#include "support/ArtPack.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

TEST(ArtWindow, TheWindowDrawsTheTwoTimesPackOfTheGame) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    test::patternedHall(game);
    test::TempDir home;
    const std::filesystem::path packs = home.path() / "packs";
    const std::filesystem::path pack = test::buildScale2xPack(game.folder(), packs, 2);
    const std::filesystem::path shot = home.path() / "shot.png";

    // The game's own pictures after the same script ran to the tick the window holds
    // at: 1x, and 2x from the pack.
    const int64_t shotTick = 30;
    const auto session = GameSession::newGame(game.resources());
    session->world->monitors.configureSettings(std::make_shared<Settings>(Settings::load(game.folder())));
    while (session->world->frames < shotTick) session->tick();
    Framebuffer frame;
    session->world->picture.renderPresentation(frame);
    HiResPack reader(pack, 2);
    HiResFrame hiRes(2);
    ASSERT_TRUE(session->world->picture.hiResFrame(frame, reader, hiRes));
    ASSERT_NE(hiRes.pixels, HiResFrame(frame, 2).pixels) << "the pack's art is the frame enlarged";
    session->world->picture.applyPresentation(frame, &hiRes);
    ShownPicture twice;
    twice.pixels = hiRes.pixels;
    twice.width = hiRes.width();
    twice.height = hiRes.height();
    twice.palette = frame.palette;
    ShownPicture once;
    once.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    once.palette = frame.palette;

    for (const bool ofWindow : {true, false}) {
        SCOPED_TRACE(ofWindow ? "the window as drawn" : "the exported picture");
        std::filesystem::remove(shot);
        std::vector<std::pair<std::string, std::string>> environment = {
            {"QUORVANE_DATA", game.builder.root().string()},
            {"QUORVANE_HD", "1"},
            {"QUORVANE_HD_PACK", packs.string()},
            {"QUORVANE_NO_ART_OFFER", "1"},
            {"QUORVANE_SHOT", shot.string()},
            {"QUORVANE_SHOT_AFTER", "0"},
            {"QUORVANE_SHOT_TICK", std::to_string(shotTick)},
            {"QT_SCALE_FACTOR", "1"}};
        if (ofWindow) environment.emplace_back("QUORVANE_SHOT_WINDOW", "1");
        const test::WindowedRun run = test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY), environment);
        const std::string& output = run.output;
        ASSERT_TRUE(run.exitedWith(0)) << output;
        const auto actual = test::readShot(shot);
        ASSERT_TRUE(actual) << output;
        EXPECT_EQ(output.find("without the shader"), std::string::npos) << output;
        const auto draw = [&](const ShownPicture& picture) {
            return ofWindow ? PaletteShader::render(picture, actual->width, actual->height, true)
                            : PaletteShader::exportImage(picture, true);
        };
        if (ofWindow) {
            // 2x fits: at least two screen pixels per game pixel.
            ASSERT_EQ(PaletteShader::fittingArtScale(actual->width, actual->height, true, 2), 2)
                << actual->width << " x " << actual->height;
        } else {
            ASSERT_EQ(actual->width, 1280);
            ASSERT_EQ(actual->height, 960);
        }

        const PaletteShader::Image expected = draw(twice);
        const int wrong = test::shotMismatches(*actual, expected);
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(test::shotMismatches(*actual, draw(once)), 1000) << "the window shows the 1x picture";
        if (wrong != 0) test::keepShots(shot, expected, ofWindow ? "ArtWindowTest" : "ArtWindowTest.export");
    }
}

}  // namespace
}  // namespace quorvane
