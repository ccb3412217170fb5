// The controls and help windows as a person meets them, in the real program under Xvfb:
// the menu shortcuts open them, the keyboard rebinds a control in the controls window
// (the first slot has the focus; Space starts its capture and the next key binds), Super+W
// closes each, and the new binding is in the settings file after the program quits.
// Pictures of both windows are kept in the build folder (ControlsWindow.png,
// HelpWindow.png) for a person to look at.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "support/TempDir.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number of distinct colours of a PNG picture and its size; none when it cannot
// be read.
struct Picture {
    int width = 0, height = 0;
    size_t colours = 0;
};
std::optional<Picture> readPicture(const std::filesystem::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return std::nullopt;
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return Picture{int(png.width), int(png.height), seen.size()};
}

// The script run on the virtual display: each step prints a line, a failed step ends it
// with the step's name. Nothing waits for a number of seconds: each step waits for what
// the one before it brought about (a window shown, focused, drawn or gone), the keys
// of one window reach it in the order they were pressed, and every wait gives up after
// two minutes, which only a hang takes.
const char* const script = R"sh(
fail() { echo "FAILED: $1"; kill $pid 2>/dev/null; exit 1; }
deadline() { echo $(($(date +%s) + 120)); }
# Waits for a visible window titled exactly $1; prints its id.
window() {
  end=$(deadline)
  until id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1); [ -n "$id" ]; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
  echo "$id"
}
# Waits for the window titled $1 to be gone.
gone() {
  end=$(deadline)
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
}
# Gives the window $1 the keyboard focus (without a window manager no one else does)
# and waits until it has it: the keys pressed next go to it.
focus() {
  end=$(deadline)
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    xdotool windowfocus "$1" 2>/dev/null
    sleep 0.2
  done
}
# The number of colours of a picture.
colours() { ffmpeg -loglevel error -i "$1" -f rawvideo -pix_fmt rgb24 - | od -An -v -tx1 -w3 | sort -u | wc -l; }
# A picture of one window, once it has drawn itself (more than 8 colours).
shoot() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  end=$(deadline)
  while :; do
    ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" -frames:v 1 "$2" || fail "picture $2"
    [ "$(colours "$2")" -gt 8 ] && return 0
    [ "$(date +%s)" -lt "$end" ] || fail "picture $2: the window did not draw itself"
    sleep 0.2
  done
}
"$QUORVANE" & pid=$!
main=$(window Quorvane) || fail "main window"
focus "$main" || fail "main window focus"
xdotool key super+comma
controls=$(window Controls) || fail "controls window opens"
echo "controls open"
focus "$controls" || fail "controls window focus"
shoot "$controls" "$OUT/ControlsWindow.png"
xdotool key space k super+w
gone Controls || fail "controls window closes"
echo "controls closed"
focus "$main" || fail "main window focus again"
xdotool key super+shift+slash
help=$(window "Quorvane Help") || fail "help window opens"
echo "help open"
focus "$help" || fail "help window focus"
shoot "$help" "$OUT/HelpWindow.png"
xdotool key super+w
gone "Quorvane Help" || fail "help window closes"
echo "help closed"
focus "$main" || fail "main window focus at the end"
xdotool key super+q
end=$(deadline)
while kill -0 $pid 2>/dev/null; do
  [ "$(date +%s)" -lt "$end" ] || fail "quit"
  sleep 0.2
done
wait $pid
echo "quit $?"
)sh";

TEST(ControlsWindow, OpensRebindsClosesAndTheHelpWindowToo) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    for (const char* tool : {"xdotool", "ffmpeg"})
        if (!test::haveCommand(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    test::TempDir home;
    const std::filesystem::path out = std::filesystem::current_path();
    for (const char* name : {"ControlsWindow.png", "HelpWindow.png"}) std::filesystem::remove(out / name);
    {
        std::ofstream(home.path() / "steps.sh") << script;
    }
    // No game folder: the windows work from the empty state as well as in a game.
    const test::WindowedRun run = test::runWindowed(home.path(), "sh " + test::shellQuoted((home.path() / "steps.sh").string()),
                                                    {{"QUORVANE", QUORVANE_BINARY}, {"OUT", out.string()}}, 240);
    const std::string& output = run.output;
    ASSERT_TRUE(run.exitedWith(0)) << output;
    for (const char* step : {"controls open", "controls closed", "help open", "help closed", "quit 0"})
        EXPECT_NE(output.find(step), std::string::npos) << step << "\n" << output;

    // K (usage 14) went into the first slot of the first control; its other key stayed.
    const auto settings = home.path() / "config" / "Quorvane" / "settings.json";
    ASSERT_TRUE(std::filesystem::exists(settings)) << output;
    const auto json = nlohmann::json::parse(readText(settings), nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << readText(settings);
    ASSERT_TRUE(json.contains("KeyBindingsHID")) << json.dump();
    EXPECT_EQ(json["KeyBindingsHID"]["forward"], nlohmann::json::array({14, 96})) << json.dump();

    // Both pictures are of windows with content (not one flat colour), at least as big
    // as their minimum sizes.
    const auto controls = readPicture(out / "ControlsWindow.png");
    ASSERT_TRUE(controls) << output;
    EXPECT_GE(controls->width, 730);
    EXPECT_GE(controls->height, 320);
    EXPECT_GT(controls->colours, 8u);
    const auto help = readPicture(out / "HelpWindow.png");
    ASSERT_TRUE(help) << output;
    EXPECT_GE(help->width, 420);
    EXPECT_GE(help->height, 320);
    EXPECT_GT(help->colours, 8u);
}

}  // namespace
}  // namespace quorvane
