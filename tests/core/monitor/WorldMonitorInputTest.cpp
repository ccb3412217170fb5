// A monitor screen worked through the world: a script of the synthetic game opens the
// rig's screen PANEL (support/MonitorRig.h) and waits for its events, while the test
// clicks and types through the world's input operations; MON_SIMULATE; and the
// screen in the world's picture, 8-bit and high-resolution.
#include <gtest/gtest.h>

#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"
#include "core/world/World.h"
#include "support/MonitorRig.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

// Counts each event it is given: ~0 OKAB_HIGHLIGHT, ~1 OKAB_BUTTON, ~2 OKAB_RELEASED,
// ~3 FARB_BUTTON, ~4 FARB_RELEASED, ~5 ESCAPE_BUTTON.
const char* const panelScript = R"(MON_START "panel"
MON_DEFINEBUTTON "okab" "OK"
MON_DEFINEBUTTON "togb" "" 0 1
MON_DEFINEBUTTON "farb" ""
: POLL
MON_JUMP
WAIT 1
JUMP POLL
: OKAB_HIGHLIGHT
~0 = ~0 + 1
JUMP POLL
: OKAB_BUTTON
~1 = ~1 + 1
JUMP POLL
: OKAB_RELEASED
~2 = ~2 + 1
JUMP POLL
: FARB_BUTTON
~3 = ~3 + 1
JUMP POLL
: FARB_RELEASED
~4 = ~4 + 1
JUMP POLL
: ESCAPE_BUTTON
~5 = ~5 + 1
JUMP POLL
)";

struct PanelWorld : ScriptedWorld {
    PanelWorld() : ScriptedWorld([](test::SyntheticGame& game) { test::MonitorRig::addFiles(game.builder); }) {
        process = run(panelScript);
    }
    // Game ticks as a session runs them: the scripts, then the world.
    void tick(int count) {
        for (int i = 0; i < count; ++i) {
            vm->tickOnce();
            world->step();
        }
    }
    int64_t count(size_t local) const { return process->locals[local].isInt() ? process->locals[local].asInt() : 0; }

    ScriptProcessPtr process;
};

TEST(WorldMonitorInput, AScriptSeesAClickMadeThroughTheWorld) {
    PanelWorld s;
    ASSERT_TRUE(s.world->monitor());
    s.tick(2);
    s.world->monitorPointerMove(120, 60);
    s.world->monitorMouseDown();
    s.world->monitorMouseUp();
    s.tick(30);
    EXPECT_FALSE(s.process->done);
    EXPECT_EQ(s.count(0), 1);
    EXPECT_EQ(s.count(1), 1);
    EXPECT_EQ(s.count(2), 1);
    EXPECT_EQ(s.world->takeMouseWarp(), (ScreenPoint{120, 60}));
    // While the press animates, moves and clicks are refused.
    s.world->monitorMouseDown();
    s.world->monitorPointerMove(5, 190);
    EXPECT_EQ(s.world->monitor()->pointer, (ScreenPoint{120, 60}));
}

TEST(WorldMonitorInput, ShiftTabThenReturnPressesAButtonByKeyboard) {
    PanelWorld s;
    s.world->keyDown(15, 4);  // Shift-Tab: from the first button back to the last
    s.world->keyUp(15, 0);
    EXPECT_EQ(s.world->monitor()->focus, "FARB");
    s.tick(40);
    EXPECT_EQ(s.world->monitor()->pointer, (ScreenPoint{120, 160}));
    s.world->keyDown(28, 0);
    s.tick(3);
    s.world->keyUp(28, 0);  // the pointer shows the press: let go
    s.tick(30);
    EXPECT_EQ(s.count(3), 1);
    EXPECT_EQ(s.count(4), 1);

    // Escape presses "ESCAPE" until its key goes up.
    s.world->keyDown(1, 0);
    s.tick(3);
    EXPECT_EQ(s.count(5), 1);
    s.world->keyUp(1, 0);
}

TEST(WorldMonitorInput, SimulatedKeysWorkWhileInputIsOff) {
    PanelWorld s;
    s.run("MON_ENABLEINPUT 0\n");
    s.world->keyDown(15, 0);  // refused
    s.world->keyUp(15, 0);
    EXPECT_EQ(s.world->monitor()->focus, std::nullopt);
    s.run("MON_SIMULATE 265\n");  // the low byte: 9, Tab
    EXPECT_EQ(s.world->monitor()->focus, "TOGB");
    s.run("MON_SIMULATE 143\n");
    EXPECT_EQ(s.world->monitor()->focus, "OKAB");
}

TEST(WorldMonitorInput, TheWorldsPictureShowsTheRunningScreen) {
    PanelWorld s;
    s.world->monitorPointerMove(120, 60);
    MonitorScreen& screen = *s.world->monitor();
    Framebuffer shown;
    s.world->picture.renderPresentation(shown);
    Framebuffer expected;
    screen.render(expected, nullptr);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.pixels[60 * 320 + 110], 12);  // OKAB highlighted

    const test::TempDir packFolder;
    HiResPack pack(packFolder.path(), 2);
    const std::optional<HiResFrame> hi = s.world->picture.hiResFrame(shown, pack);
    ASSERT_TRUE(hi);
    EXPECT_EQ(*hi, HiResFrame(expected, 2));
}

}  // namespace
}  // namespace quorvane
