// The windowed program as a person meets it, under Xvfb with Mesa's software OpenGL:
// it opens the synthetic game folder, runs a new game whose title script plays a
// full-screen movie, and writes the QUORVANE_SHOT picture of its window (as drawn:
// QUORVANE_SHOT_WINDOW) at a tick it holds at (QUORVANE_SHOT_TICK). The picture is
// compared with the CPU reference of the
// view's fragment function applied to the game's own 320 x 200 picture (the same game
// run here to the same tick), so letterbox,
// scale and the sharp-bilinear texel edges are all checked; display scales of 1.1 and
// 1.25 make the picture's scale fractional (3.75 device pixels per game pixel at 1.25),
// so that screen pixels straddle texel edges, and at 1.1 the widget's size in device
// pixels is fractional too, so its rounding must match the toolkit's.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "core/monitor/Settings.h"
#include "core/picture/Framebuffer.h"
#include "core/world/GameSession.h"
#include "host/PaletteShader.h"
#include "support/FLCWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

// A 320 x 200 picture with wide bands, one-pixel stripes and a checkerboard, so that
// texel edges fall everywhere; a palette without black in use.
Bytes moviePicture() {
    Bytes picture(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t c = uint8_t(16 + (x / 20) + 16 * (y / 25));
            if (x >= 200 && x < 240) c = uint8_t(x % 2 ? 200 : 201);
            if (y >= 150 && y < 170 && x < 100) c = uint8_t((x + y) % 2 ? 202 : 203);
            picture[size_t(x + 320 * y)] = c;
        }
    }
    return picture;
}

Bytes movie() {
    Bytes rgb(768);
    for (size_t i = 0; i < 256; ++i) {
        rgb[i * 3] = uint8_t(i);
        rgb[i * 3 + 1] = uint8_t(255 - i);
        rgb[i * 3 + 2] = uint8_t((i * 7) & 255);
    }
    namespace W = test::FLCWriter;
    const Bytes picture = moviePicture();
    return W::movie({1, 320, 200},
                    {W::frame({W::chunk(W::Type::color256, W::palette({{0, rgb}})),
                               W::chunk(W::Type::byteRun, W::encodeByteRun(picture, 320, 200))})});
}

const char* const movieScript =
    "{ GAME\n"
    "  STARTFLIC \"intro\"\n"
    "  RUNFLIC(\"nothing\")\n"
    "  WAIT 100000\n"
    "}\n";

TEST(Window, RunsTheGameAndItsShotMatchesTheReferenceDrawing) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    game.builder.file("SHOW/INTRO.SHO", movie());
    game.script("START.SCP", movieScript);
    test::TempDir home;
    const std::filesystem::path shot = home.path() / "shot.png";

    // The game's own picture after the same script ran to the tick the window holds at:
    // the movie's frame through the presentation with the shell's settings.
    const int64_t shotTick = 30;
    const auto session = GameSession::newGame(game.resources());
    session->world->monitors.configureSettings(std::make_shared<Settings>(Settings::load(game.folder())));
    while (session->world->frames < shotTick) session->tick();
    const ShownPicture picture = test::shownPicture(*session);
    ASSERT_NE(picture.pixels[0], 0) << "the movie does not show";

    for (const char* scaleFactor : {"1.1", "1.25"}) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scaleFactor);
        std::filesystem::remove(shot);
        const test::WindowedRun run = test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY),
                                                        {{"QUORVANE_DATA", game.builder.root().string()},
                                                         {"QUORVANE_SHOT", shot.string()},
                                                         {"QUORVANE_SHOT_AFTER", "0"},
                                                         {"QUORVANE_SHOT_TICK", std::to_string(shotTick)},
                                                         {"QUORVANE_SHOT_WINDOW", "1"},
                                                         {"QT_SCALE_FACTOR", scaleFactor}});
        const std::string& output = run.output;
        ASSERT_TRUE(run.exitedWith(0)) << output;
        const auto actual = test::readShot(shot);
        ASSERT_TRUE(actual) << output;
        ASSERT_GE(actual->width, 640);
        EXPECT_NE(std::fmod(PaletteShader::layout(actual->width, actual->height, true).scale, 1.0), 0.0);
        EXPECT_EQ(output.find("without the shader"), std::string::npos) << output;

        const PaletteShader::Image expected = PaletteShader::render(picture, actual->width, actual->height, true);
        int coloured = 0;
        for (size_t i = 0; i < expected.rgba.size(); i += 4)
            if (expected.rgba[i] + expected.rgba[i + 1] + expected.rgba[i + 2] > 0) ++coloured;
        EXPECT_GT(coloured, actual->width * actual->height / 2);
        const int mismatches = test::shotMismatches(*actual, expected);
        EXPECT_EQ(mismatches, 0);
        if (mismatches != 0) test::keepShots(shot, expected, "WindowTest");
    }
}

TEST(Window, AShotRunThatGetsNoPictureFails) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    test::TempDir home;
    // A shot path that is a folder cannot be written: the shot fails, and so does the run.
    // The shot waits for a tick, so the window has a picture and it is the writing that
    // fails.
    home.mkdir("taken");
    const test::WindowedRun run = test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY),
                                                    {{"QUORVANE_DATA", game.builder.root().string()},
                                                     {"QUORVANE_SHOT", (home.path() / "taken").string()},
                                                     {"QUORVANE_SHOT_AFTER", "0"},
                                                     {"QUORVANE_SHOT_TICK", "1"}});
    const std::string& output = run.output;
    EXPECT_TRUE(run.exitedWith(1)) << output;
    EXPECT_NE(output.find("QUORVANE_SHOT"), std::string::npos) << output;
}

// The player's figure in a picture of the walking game: the pixels that are neither
// the room's grey background nor the black around the picture.
struct FigureArea {
    int64_t pixels = 0;
    int top = -1;  // the rows from the highest to the lowest holding one
    int bottom = -1;
    int left = -1;  // the columns from the leftmost to the rightmost holding one
    int right = -1;
    int width = 0;  // the picture's size
    int heightOfPicture = 0;
    int height() const { return pixels ? bottom - top + 1 : 0; }
    // Clear of the picture's edges: none of the figure is cut off.
    bool whole() const {
        return pixels > 0 && top > 0 && left > 0 && bottom < heightOfPicture - 1 && right < width - 1;
    }
};

FigureArea figureIn(const PaletteShader::Image& image) {
    FigureArea area;
    area.width = image.width;
    area.heightOfPicture = image.height;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            const bool black = p[0] < 8 && p[1] < 8 && p[2] < 8;
            const bool grey = std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8 && p[0] > 100 && p[0] < 160;
            if (black || grey) continue;
            if (area.pixels++ == 0) area.top = y;
            area.bottom = y;
            area.left = area.left < 0 ? x : std::min(area.left, x);
            area.right = std::max(area.right, x);
        }
    }
    return area;
}

// The game's own picture after `ticks` ticks of a new game, Up held from tick `from`
// to tick `to` (none: never).
ShownPicture playedPicture(const test::SyntheticGame& game, int ticks, int from = -1, int to = -1) {
    const auto session = GameSession::newGame(game.resources());
    session->world->monitors.configureSettings(std::make_shared<Settings>(Settings::load(game.folder())));
    for (int i = 0; i < ticks; ++i) {
        if (i == from) session->world->keyDown(72, 0);
        if (i == to) session->world->keyUp(72, int64_t(0));
        session->tick();
    }
    return test::shownPicture(*session);
}

// Real key presses reach the game through the window: xdotool types into the window
// under Xvfb while it runs. The player walks towards the camera while Up is held, so
// its figure in the window's picture grows. Ctrl, Alt and Shift with a letter are game
// controls and must never fire a menu command: pressed after the walk, a new game
// would put the player back, a quit would end the run before its picture and the mute
// toggle would be stored at once; only Super+Alt+M mutes.
//
// The script paces itself by the game's tick in the window's title, never by the
// clock: Up is held for 60 ticks, and the game runs on for a while after each group of
// keys, so that the window has handled them before the next step. Once the mute is in
// the settings file the script makes the file that the shot waits for
// (QUORVANE_SHOT_WHEN). Each wait has a generous bound that only stops a hang, and says
// what it waited for.
TEST(Window, KeyPressesWalkThePlayerAndGameControlsNeverFireMenuCommands) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    for (const char* tool : {"xdotool", "xprop"})
        ASSERT_TRUE(test::haveCommand(tool)) << tool << " is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    game.walkingPlayer();
    test::TempDir home;
    const std::filesystem::path shot = home.path() / "shot.png";

    // The game itself: standing, and after walking for 20 ticks.
    const ShownPicture standing = playedPicture(game, 60);
    const ShownPicture walked = playedPicture(game, 60, 10, 30);
    const auto figurePixels = [](const ShownPicture& p) { return std::count_if(p.pixels.begin(), p.pixels.end(), [](uint8_t c) { return c != 1; }); };
    ASSERT_GT(figurePixels(standing), 8) << "the player does not show";
    ASSERT_GT(figurePixels(walked), figurePixels(standing) * 3 / 2) << "the player does not walk";
    // Held far longer than the script holds it (the key-up may reach the window late),
    // Up presses the player against the wall in front of him: as close as the window's
    // picture must show him, and still whole in the picture.
    const FigureArea before = figureIn(PaletteShader::exportImage(standing, true));
    const FigureArea pressed = figureIn(PaletteShader::exportImage(playedPicture(game, 230, 10, 210), true));
    ASSERT_TRUE(before.whole());
    EXPECT_GT(pressed.pixels, before.pixels * 3 / 2) << "the player did not come closer";
    EXPECT_GT(pressed.height(), before.height() * 5 / 4) << "the player did not come closer";
    EXPECT_TRUE(pressed.whole()) << "the player walked out of the picture: rows " << pressed.top << " to "
                                 << pressed.bottom << ", columns " << pressed.left << " to " << pressed.right;

    // Every wait gives up after two minutes, which only a hang takes.
    const std::string keys = R"sh(
fail() { echo "keys: $1" >&2; exit 1; }
deadline() { echo $(($(date +%s) + 120)); }
# The game's tick in the window's title (empty before the game runs); fails when the
# window is gone.
tick() {
  t=$(xdotool getwindowname "$w" 2>/dev/null) || fail 'the window is gone'
  n=${t##*tick }
  [ "$n" != "$t" ] && echo "$n"
  true
}
# Waits until the game has run to tick $1.
until_tick() {
  end=$(deadline)
  while n=$(tick) || exit 1; [ -z "$n" ] || [ "$n" -lt "$1" ]; do
    [ "$(date +%s)" -lt "$end" ] || fail "waited for tick $1 in the window's title (last: ${n:-none})"
    sleep 0.02
  done
}
# Lets the game run on by $1 ticks.
ticks() { n=$(tick) || exit 1; until_tick $((${n:-0} + $1)); }

end=$(deadline)
until w=$(xdotool search --onlyvisible --name '^Quorvane' 2>/dev/null | head -1); [ -n "$w" ]; do
  [ "$(date +%s)" -lt "$end" ] || fail 'waited for the window'
  sleep 0.1
done
timeout 120 xdotool mousemove --window "$w" 5 5 windowfocus --sync "$w" || fail 'waited for the focus'
until_tick 30
# Up held for 60 ticks: the player reaches the wall in front of him after about 20 and
# stays there, clearly closer and whole in the picture, however late the key press or
# the key-up reaches the game. xprop follows the title as it changes; the first title
# it prints is the one at the key press.
xdotool keydown Up
timeout 120 xprop -spy -id "$w" WM_NAME | {
  while read -r line; do
    n=${line##*tick }; n=${n%\"}
    [ "$n" != "$line" ] || continue
    from=${from:-$n}
    if [ "$n" -ge $((from + 60)) ]; then
      xdotool keyup Up
      echo "keys: walked from tick $from, let go at $n"
      exit 0
    fi
  done
  exit 1
} || fail 'waited for 60 ticks of walking in the window title'
ticks 10
echo 'keys: game controls'
xdotool key --delay 60 ctrl+n alt+n shift+n ctrl+alt+n ctrl+q alt+q shift+q ctrl+alt+q ctrl+w alt+w ctrl+m \
  alt+m shift+m ctrl+alt+m ctrl+shift+m
ticks 15
cp config/Quorvane/settings.json before-super.json 2>/dev/null
echo 'keys: mute'
xdotool key super+alt+m
end=$(deadline)
until grep -q '"Muted": true' config/Quorvane/settings.json 2>/dev/null; do
  [ "$(date +%s)" -lt "$end" ] || fail 'waited for "Muted": true in the settings file'
  sleep 0.1
done
echo 'keys: done'
touch shoot
)sh";
    std::ofstream(home.path() / "keys.sh") << keys;
    // The program ends with its shot; a script that fails first stops it.
    std::ofstream(home.path() / "run.sh") << "'" QUORVANE_BINARY "' & p=$!\nsh keys.sh || kill $p\nwait $p\n";
    const test::WindowedRun run = test::runWindowed(home.path(), "sh run.sh",
                                                    {{"QUORVANE_DATA", game.builder.root().string()},
                                                     {"QUORVANE_SHOT", shot.string()},
                                                     {"QUORVANE_SHOT_AFTER", "0"},
                                                     {"QUORVANE_SHOT_WHEN", (home.path() / "shoot").string()},
                                                     {"QUORVANE_TICK_TITLE", "1"},
                                                     {"QUORVANE_NO_ART_OFFER", "1"}},
                                                    240);
    const std::string& output = run.output;
    ASSERT_TRUE(run.exitedWith(0)) << output;
    const auto actual = test::readShot(shot);
    ASSERT_TRUE(actual) << "no picture: a game control fired a menu command that ended the run\n" << output;

    // The shot against the standing player in the exported picture, as the shot is.
    ASSERT_EQ(actual->width, 1280);
    ASSERT_EQ(actual->height, 960);
    const FigureArea after = figureIn(*actual);
    ASSERT_GT(before.pixels, 0);
    EXPECT_GT(after.pixels, before.pixels * 3 / 2) << "the player did not come closer";
    EXPECT_GT(after.height(), before.height() * 5 / 4) << "the player did not come closer";
    EXPECT_TRUE(after.whole()) << "the player walked out of the picture";
    if (after.pixels <= before.pixels * 3 / 2 || !after.whole()) {
        const std::filesystem::path out = std::filesystem::current_path();
        std::filesystem::copy_file(shot, out / "WindowTest.walk.png", std::filesystem::copy_options::overwrite_existing);
        ADD_FAILURE() << "picture written to " << out;
    }

    // Only the Super shortcut muted.
    const auto text = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string early = text(home.path() / "before-super.json");
    const std::string settings = text(home.path() / "config" / "Quorvane" / "settings.json");
    EXPECT_EQ(early.find("\"Muted\""), std::string::npos) << early;
    EXPECT_NE(settings.find("\"Muted\": true"), std::string::npos) << settings;
}

// The window with no game folder shows its empty state, with and without a problem
// line, and the toolkit has nothing to warn about: its warnings ("QWidget::...: ...",
// "qt.<category>: ...") on standard error would tell of a layout given sizes it cannot
// take. The run ends on SIGTERM once the window is up, as Quit ends it.
TEST(Window, TheEmptyStateShowsWithoutToolkitWarnings) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_TRUE(test::haveCommand("xdotool")) << "xdotool is not installed (scripts/setup installs it)";
    const std::regex toolkitWarning("^(Q[A-Za-z]+(::[A-Za-z]+)?|qt\\.[a-z.]+): .*");
    struct Case {
        const char* name;
        std::optional<std::string> data;  // QUORVANE_DATA; none: no folder at all
    };
    for (const Case& c : {Case{"no folder", std::nullopt}, Case{"a folder that is gone", "/nonexistent/Quorvane"}}) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        // A desktop session's runtime folder, so that the toolkit does not warn of its absence.
        const std::filesystem::path runtime = home.path() / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // Waits for the window (two minutes only stop a hang), then quits it.
        std::ofstream(home.path() / "run.sh")
            << "'" QUORVANE_BINARY "' & p=$!\n"
               "end=$(($(date +%s) + 120))\n"
               "until w=$(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null | head -1); [ -n \"$w\" ]; do\n"
               "  kill -0 $p 2>/dev/null || { echo 'run: the program ended before its window showed'; exit 1; }\n"
               "  [ \"$(date +%s)\" -lt \"$end\" ] || { echo 'run: waited for the window'; kill $p; exit 1; }\n"
               "  sleep 0.1\n"
               "done\n"
               "kill -TERM $p\n"
               "wait $p\n"
               "echo \"run: ended with $?\"\n";
        std::vector<std::pair<std::string, std::string>> environment = {{"XDG_RUNTIME_DIR", runtime.string()}};
        if (c.data) environment.emplace_back("QUORVANE_DATA", *c.data);
        const test::WindowedRun run = test::runWindowed(home.path(), "sh run.sh", environment);
        ASSERT_TRUE(run.exitedWith(0)) << run.output;
        EXPECT_NE(run.output.find("run: ended with 143"), std::string::npos) << run.output;  // 128 + SIGTERM
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(std::regex_match(line, toolkitWarning)) << line;
    }
}

// Runs the game of `game` in the window while a shell script drives it: once the game
// ticks in the window (as $w), `work` runs (fail() and the deadline $end at hand), then
// the script waits `ticks` ticks, when the window has long been laid out again, runs
// `after`, and lets the shot of the window's picture view be taken into "shot.png" in
// `home`. Each wait gives up after two minutes, which only a hang takes.
test::WindowedRun runDriven(const test::TempDir& home, const test::SyntheticGame& game, const std::string& what,
                            const std::string& work, int ticks, const std::string& after = "") {
    std::ofstream(home.path() / "drive.sh")
        << "fail() { echo \"" << what << ": $1\" >&2; exit 1; }\n"
           "end=$(($(date +%s) + 120))\n"
           "until w=$(xdotool search --onlyvisible --name 'tick [0-9]' 2>/dev/null | head -1); [ -n \"$w\" ]; do\n"
           "  [ \"$(date +%s)\" -lt \"$end\" ] || fail 'waited for the game in the window'\n"
           "  sleep 0.1\n"
           "done\n"
        << work
        << "t=$(xdotool getwindowname \"$w\"); t=${t##*tick }\n"
           "until n=$(xdotool getwindowname \"$w\") && [ \"${n##*tick }\" -gt $((t + "
        << ticks
        << ")) ]; do\n"
           "  [ \"$(date +%s)\" -lt \"$end\" ] || fail 'waited for ticks after it'\n"
           "  sleep 0.05\n"
           "done\n"
        << after << "touch shoot\n";
    std::ofstream(home.path() / "run.sh") << "'" QUORVANE_BINARY "' & p=$!\nsh drive.sh || kill $p\nwait $p\n";
    return test::runWindowed(home.path(), "sh run.sh",
                             {{"QUORVANE_DATA", game.builder.root().string()},
                              {"QUORVANE_SHOT", (home.path() / "shot.png").string()},
                              {"QUORVANE_SHOT_AFTER", "0"},
                              {"QUORVANE_SHOT_WHEN", (home.path() / "shoot").string()},
                              {"QUORVANE_SHOT_WINDOW", "1"},
                              {"QUORVANE_TICK_TITLE", "1"},
                              {"QUORVANE_NO_ART_OFFER", "1"},
                              {"QT_SCALE_FACTOR", "1"}});
}

// The picture's area keeps the shape of the aspect setting (4:3, or the picture's own
// 16:10 without correction) from the start, also when the window opens at the 4:3 size,
// and when the window is resized, whichever side changed more: the
// window's own picture view (QUORVANE_SHOT_WINDOW) is shot after xdotool resized it.
TEST(Window, ThePictureAreaKeepsItsShapeWhenTheWindowIsResized) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_TRUE(test::haveCommand("xdotool")) << "xdotool is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    struct Case {
        bool correctAspect;
        int width, height;  // the window's size asked of xdotool
        int ratioWidth, ratioHeight;
        bool widthStays;  // the side that changed more: the width, else the height
    };
    const Case cases[] = {
        {true, 1200, 740, 4, 3, true},
        {true, 980, 1000, 4, 3, false},
        {false, 1200, 500, 16, 10, true},
        {false, 900, 1000, 16, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratioWidth) + ":" + std::to_string(c.ratioHeight) + " resized to " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        test::TempDir home;
        const std::filesystem::path shot = home.path() / "shot.png";
        std::filesystem::create_directories(home.path() / "config" / "Quorvane");
        std::ofstream(home.path() / "config" / "Quorvane" / "settings.json")
            << "{\"CorrectAspect\": " << (c.correctAspect ? "true" : "false") << "}\n";
        std::ostringstream work;
        work << "xdotool windowsize --sync \"$w\" " << c.width << " " << c.height << " || fail 'the resize'\n"
                // On a busy machine the window takes its new size some turns of its loop
                // later: wait for the side that stays as asked before counting ticks.
                "until g=$(xdotool getwindowgeometry \"$w\" | sed -n 's/.*Geometry: //p') && "
             << (c.widthStays ? "[ \"${g%x*}\" = " + std::to_string(c.width) + " ]"
                              : "[ \"${g#*x}\" = " + std::to_string(c.height) + " ]")
             << "; do\n"
                "  [ \"$(date +%s)\" -lt \"$end\" ] || fail \"waited for the window to take its new size (last: $g)\"\n"
                "  sleep 0.05\n"
                "done\n";
        const test::WindowedRun run = runDriven(home, game, "resize", work.str(), 5);
        const std::string& output = run.output;
        ASSERT_TRUE(run.exitedWith(0)) << output;
        const auto actual = test::readShot(shot);
        ASSERT_TRUE(actual) << output;
        // The view's size in the ratio, to a pixel's rounding.
        EXPECT_LE(std::abs(actual->width * c.ratioHeight - actual->height * c.ratioWidth), c.ratioWidth)
            << actual->width << " x " << actual->height;
        if (c.widthStays) EXPECT_EQ(actual->width, c.width);
        else EXPECT_LT(actual->height, c.height);  // the menu bar is above the picture's area
        EXPECT_GT(actual->width, 640);
    }
}

// F11 switches full screen, which is the picture alone: the menu bar hides, so the
// window's picture view, shot after the key, is as tall as the window. (Under Xvfb no
// window manager enlarges the window, so its size stays; the menu bar is what tells.)
TEST(Window, FullScreenIsThePictureAloneAndF11TogglesIt) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_TRUE(test::haveCommand("xdotool")) << "xdotool is not installed (scripts/setup installs it)";
    test::SyntheticGame game;
    test::TempDir home;
    const std::filesystem::path shot = home.path() / "shot.png";
    const test::WindowedRun run =
        runDriven(home, game, "full screen",
                  "xdotool windowfocus --sync \"$w\" || fail 'the focus'\n"
                  "xdotool key --window \"$w\" F11\n",
                  10, "xdotool getwindowgeometry \"$w\" | sed -n 's/.*Geometry: //p' > geometry.txt\n");
    ASSERT_TRUE(run.exitedWith(0)) << run.output;
    std::ifstream geometry(home.path() / "geometry.txt");
    std::string size;
    geometry >> size;
    ASSERT_NE(size.find('x'), std::string::npos) << run.output;
    const auto actual = test::readShot(shot);
    ASSERT_TRUE(actual) << run.output;
    EXPECT_EQ(actual->height, std::stoi(size.substr(size.find('x') + 1))) << size;  // no menu bar above it
    EXPECT_EQ(actual->width, std::stoi(size.substr(0, size.find('x')))) << size;
}

}  // namespace
}  // namespace quorvane
