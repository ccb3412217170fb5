// The keyboard of a monitor screen: key codes of DOS scan codes, Tab and Shift-Tab,
// the choice of a button in a direction, the settling of Return, Space and Escape,
// refusal while input is off, and letter shortcuts. Screens are the rig's PANEL
// (support/MonitorRig.h) and, for directions, a screen of buttons around a focus.
#include <gtest/gtest.h>

#include "core/monitor/MonitorScreen.h"
#include "support/GameFolderBuilder.h"
#include "support/MonitorRig.h"
#include "support/MonitorWriter.h"

namespace quorvane {
namespace {

using test::MonitorRig;
using State = MonitorScreen::State;
using Event = MonitorScreen::Event;
using Events = std::vector<Event>;
using Strings = std::vector<std::string>;

// A null label stands for a poll that brings no event. Such a poll still carries a wait, which in
// the cases below is 10 while a press is held and 0 once it has been let go.
Event K(const char* label, int64_t wait) { return {label ? std::optional<std::string>(label) : std::nullopt, wait}; }

// The key pad rows follow one sum: the key code is the scan code plus 128, so 72 gives 200 and 81
// gives 209, while 74 and 78 in the same range give nothing. A 200 passes through unchanged. Shift
// matters to Tab alone among the shifted rows: 15 becomes 143, but 30 stays a lower-case 'a'.
TEST(MonitorKeys, ScanCodesBecomeKeyCodes) {
    const struct {
        int64_t scan;
        bool shift;
        // An empty code means the scan code has no key code. The last two rows guard against
        // cutting the number to a byte: -56 would turn into 200 and 328 into 72, both of which are
        // real keys.
        std::optional<int64_t> code;
    } cases[] = {
        {1, false, 27},    {15, false, 9},    {15, true, 143},  {28, false, 13},   {28, true, 13},
        {57, false, 32},   {16, false, 'q'},  {25, false, 'p'}, {30, true, 'a'},   {38, false, 'l'},
        {44, false, 'z'},  {50, false, 'm'},  {2, false, '1'},  {11, false, '0'},  {71, false, 199},
        {72, false, 200},  {73, false, 201},  {75, false, 203}, {76, false, 204},  {77, false, 205},
        {79, false, 207},  {80, false, 208},  {81, false, 209}, {200, false, 200}, {74, false, std::nullopt},
        {78, false, std::nullopt}, {12, false, std::nullopt}, {39, false, std::nullopt}, {51, false, std::nullopt},
        {59, false, std::nullopt}, {0, false, std::nullopt},  {-56, false, std::nullopt}, {328, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorScreen::keyCode(c.scan, c.shift), c.code) << c.scan << (c.shift ? " shifted" : "");
    }
}

// The step is counted from the focused button, or from the first focusable one when the focus is
// missing, unknown or disabled. That start is itself stepped over: with OKAB disabled the list is
// TOGB, FARB, the start is TOGB and Tab lands on FARB.
TEST(MonitorKeys, TabAndShiftTabStepThroughTheButtonsInDrawingOrder) {
    // Focusable: OKAB, TOGB, FARB (the label and the list are no buttons).
    const struct {
        const char* what;
        std::optional<std::string> focus;
        int64_t key;
        const char* disabled;
        std::string after;
    } cases[] = {
        {"no focus: the first button, then on", std::nullopt, 9, nullptr, "TOGB"},
        {"from the middle", "TOGB", 9, nullptr, "FARB"},
        {"wraps forward", "FARB", 9, nullptr, "OKAB"},
        {"wraps back", "OKAB", 143, nullptr, "FARB"},
        {"back", "FARB", 143, nullptr, "TOGB"},
        {"an unknown focus starts at the first", "GONE", 9, nullptr, "TOGB"},
        {"a disabled focus starts at the first", "TOGB", 9, "TOGB", "FARB"},
        {"the first disabled: the first focusable", std::nullopt, 9, "OKAB", "FARB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig;
        // This has to come before the key, because the list of focusable buttons that the key
        // walks depends on it.
        if (c.disabled) rig.element(c.disabled).state = State::disabled;
        rig.screen->focus = c.focus;
        // Set by hand so that the check below shows the key clearing it, not a flag that was false
        // all along.
        rig.screen->mouseMoved = true;
        EXPECT_TRUE(rig.screen->keyEvent(c.key, std::nullopt, false));
        EXPECT_EQ(rig.screen->focus, c.after);
        EXPECT_FALSE(rig.screen->mouseMoved);
        // The pointer glides to the button's centre, and the hover follows it there.
        const MonitorScreen::Element& target = rig.element(c.after);
        // An assertion that stops the test, since the next line reads through the optional.
        ASSERT_TRUE(rig.screen->glide);
        EXPECT_EQ(rig.screen->glide->target, (ScreenPoint{target.x + target.width / 2, target.y + target.height / 2}));
        // Enough ticks for the glide to arrive. Hover and highlight come from the pointer reaching
        // the button, so checking them earlier could fail.
        rig.ticks(40);
        EXPECT_EQ(rig.screen->hovered, c.after);
        EXPECT_EQ(rig.element(c.after).state, State::highlight);
    }
}

// Buttons around F (centre (160, 100)), in this order in the file:
//   U1 above, across F's column (centre (160, 50));  U2 above, closer (160, 70);
//   R1 right, on F's row (260, 100);  UL up-left (70, 50);  DR down-right (260, 170).
std::shared_ptr<MonitorScreen> compass(test::GameFolderBuilder& game) {
    // The names end in B because the last letter of a four-letter name gives the element its kind.
    // The order of the boxes matters as much as their places: a direction that finds nothing falls
    // back to the next or previous button in this order.
    test::MonitorWriter file;
    file.box("FFFB", 140, 90, 40, 20)
        .box("U1_B", 140, 40, 40, 20)
        .box("U2_B", 150, 60, 20, 20)
        .box("R1_B", 250, 95, 20, 10)
        .box("ULXB", 60, 40, 20, 20)
        .box("DRXB", 250, 160, 20, 20);
    game.file("MONITORS/ROSE.CAM", file.build());
    std::shared_ptr<MonitorScreen> screen = MonitorScreen::open("ROSE", game.folder());
    // Elements come out of a file inactive, and an inactive button cannot take the focus.
    for (const std::string& name : screen->order) screen->element(name)->active = true;
    return screen;
}

// The expected buttons follow from the centres. Up from F finds U2 30 pixels away and U1 50 away,
// so U2 wins although U1 stands first in the file. The keypad centre passes over U1, U2 and R1,
// which share F's column or row, and compares UL, 90 across and 50 up, with DR, 100 across and 70
// down. End finds nothing and steps back from the first button, which wraps to the last, DRXB.
TEST(MonitorKeys, DirectionKeysChooseTheClosestButtonTheyLookFor) {
    const struct {
        const char* what;
        const char* from;
        int64_t key;
        const char* to;
    } cases[] = {
        {"Up: of two straight above, the closer", "FFFB", 200, "U2_B"},
        {"Left: none left or down-left, so up-left", "FFFB", 203, "ULXB"},
        {"Down: none below or down-left, so down-right", "FFFB", 208, "DRXB"},
        {"Right: on the row", "FFFB", 205, "R1_B"},
        {"Home: up-left", "FFFB", 199, "ULXB"},
        {"Page Up: none up-right, so right", "FFFB", 201, "R1_B"},
        {"Page Down: down-right", "FFFB", 209, "DRXB"},
        {"End: none of three, the previous button", "FFFB", 207, "DRXB"},
        {"keypad centre: the nearest off both lines", "FFFB", 204, "ULXB"},
        {"l: the nearest, as the keypad centre", "FFFB", 'l', "ULXB"},
        {"L: the same", "FFFB", 'L', "ULXB"},
        {"Right with nothing there: the next button", "R1_B", 205, "ULXB"},
        {"Up with nothing there: the previous button", "U1_B", 200, "FFFB"},
        {"Down from above: straight down, closer first", "U1_B", 208, "U2_B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameFolderBuilder game;
        const std::shared_ptr<MonitorScreen> screen = compass(game);
        screen->focus = c.from;
        // The key counts as used even when the focus only moved by the fallback to a neighbour in
        // the order.
        EXPECT_TRUE(screen->keyEvent(c.key, std::nullopt, false));
        EXPECT_EQ(screen->focus, c.to);
    }
}

// Navigation keys are taken even when there is no button to go to, while letters and digits are
// taken only if some button has them as its shortcut. The '!' and '{' rows lie outside the span
// from '0' to 'z'.
TEST(MonitorKeys, KeysWithoutButtonsOrUseAreTakenOrRefused) {
    const struct {
        const char* what;
        int64_t key;
        bool buttons;
        bool used;
    } cases[] = {
        {"Tab without buttons", 9, false, true},
        {"Up without buttons", 200, false, true},
        {"l without buttons", 'l', false, true},
        {"a letter without buttons", 'q', false, false},
        {"a letter without a shortcut", 'q', true, false},
        {"a digit without a shortcut", '5', true, false},
        {"below '0'", '!', true, false},
        {"above 'z'", '{', true, false},
        {"a code above 127 that navigates nowhere", 150, true, false},
        {"Escape", 27, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig;
        if (!c.buttons) {
            // These three are all the focusable buttons of the rig, so with them inactive a
            // navigation key has an empty list to walk.
            for (const char* name : {"OKAB", "TOGB", "FARB"}) rig.element(name).active = false;
        }
        EXPECT_EQ(rig.screen->keyEvent(c.key, std::nullopt, false), c.used);
        EXPECT_FALSE(rig.screen->shortcut);
    }
}

// Both keys press the button under the pointer, but the release comes under different conditions.
// Return needs its key to go up, Space does not, and neither lets go before the pointer's press
// animation has reached frame 2.
TEST(MonitorKeys, ReturnLetsGoAtItsKeyUpAndSpaceOnceThePressShows) {
    const struct {
        const char* what;
        int64_t code, scan;
        bool releaseKey;  // the key goes up before the pointer shows the press
        bool released;    // the first input call after the press showed lets go
    } cases[] = {
        {"Return released", 13, 28, true, true},
        {"Return held", 13, 28, false, false},
        {"Space held", 32, 57, false, true},
        {"Space released", 32, 57, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Five pointer frames make the press an animation, which leaves time between the key and
        // the moment the press shows.
        MonitorRig rig(5);
        // Arriving on the button queues a highlight event. The poll that follows takes it away, so
        // that the polls at the end start with the press.
        rig.pointAt("OKAB");
        (void)rig.screen->poll();
        EXPECT_TRUE(rig.screen->keyEvent(c.code, c.scan, false));
        // Space is held under Return's scan code 28, not under its own 57.
        EXPECT_EQ(rig.screen->heldKey, 28);
        EXPECT_EQ(rig.screen->pointerState, 1);
        // An early key up is remembered, not acted on: the checks that follow still find the key
        // held.
        if (c.releaseKey) rig.screen->keyRelease(c.scan);
        EXPECT_FALSE(rig.screen->releasePending);  // frame 1: not yet
        EXPECT_EQ(rig.screen->heldKey, 28);
        rig.ticks(2);
        ASSERT_EQ(rig.screen->pointerFrame, 2);
        rig.screen->pointerMove(0, 0);  // any input call settles the key
        EXPECT_EQ(rig.screen->releasePending, c.released);
        EXPECT_EQ(rig.screen->heldKey, c.released ? 0 : 28);
        rig.ticks(20);
        // The braces matter: an initialiser list is evaluated from left to right, so the first
        // poll is the first element.
        const Events polled{rig.screen->poll(), rig.screen->poll()};
        EXPECT_EQ(polled, c.released ? (Events{K("OKAB_BUTTON", 1), K("OKAB_RELEASED", 0)})
                                     : (Events{K("OKAB_BUTTON", 1), K(nullptr, 10)}));
    }
}

TEST(MonitorKeys, EscapePressesTheEscapeButtonUntilItsKeyGoesUp) {
    MonitorRig rig;
    // The return value is false although the press was queued, so a caller cannot read false as
    // "nothing happened".
    EXPECT_FALSE(rig.screen->keyEvent(27, 1, false));
    EXPECT_EQ(rig.screen->poll(), K("ESCAPE_BUTTON", 1));
    EXPECT_EQ(rig.screen->poll(), K(nullptr, 10));
    // Each input call made while Escape is held can bring a repeat; polling alone gave none.
    rig.screen->pointerMove(10, 20);  // still held
    EXPECT_EQ(rig.screen->poll(), K("ESCAPE_REPEAT", 1));
    rig.screen->keyRelease(1);
    EXPECT_EQ(rig.screen->poll(), K("ESCAPE_RELEASED", 0));
    EXPECT_EQ(rig.screen->poll(), K(nullptr, 0));
    EXPECT_EQ(rig.screen->heldKey, 0);
}

TEST(MonitorKeys, KeysAreRefusedWhileInputIsOffUnlessForced) {
    MonitorRig rig;
    rig.screen->focus = "OKAB";
    rig.screen->inputEnabled = false;
    // The scan code is passed along here so that the set of held keys can be checked for it
    // afterwards.
    EXPECT_FALSE(rig.screen->keyEvent(9, 15, false));
    EXPECT_EQ(rig.screen->focus, "OKAB");
    EXPECT_TRUE(rig.screen->keysDown.contains(15));  // held keys are still counted
    // The last argument forces the key through, and Tab then steps from OKAB to TOGB as usual.
    EXPECT_TRUE(rig.screen->keyEvent(9, std::nullopt, true));
    EXPECT_EQ(rig.screen->focus, "TOGB");
}

// The chosen button's name waits in the shortcut field until the pointer arrives, and the press
// follows from there. When the pointer already stands on the button the field stays empty and the
// press starts within the key call.
TEST(MonitorKeys, AShortcutGlidesToItsButtonAndPressesItOnArrival) {
    const struct {
        const char* what;
        int pointerFrames;
        bool startOnIt;
        int64_t key;
    } cases[] = {
        {"glides, then an animated press", 5, false, 't'},
        {"upper case works too", 2, false, 'T'},
        {"already on it: at once", 5, true, 't'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig(c.pointerFrames);
        // The shortcut is stored in lower case, and the 'T' row shows that the key is matched
        // without regard to case.
        rig.element("TOGB").shortcut = 't';
        if (c.startOnIt) {
            rig.pointAt("TOGB");
            (void)rig.screen->poll();
        }
        EXPECT_TRUE(rig.screen->keyEvent(c.key, std::nullopt, false));
        if (c.startOnIt) {
            EXPECT_FALSE(rig.screen->shortcut);
        } else {
            EXPECT_EQ(rig.screen->shortcut, "TOGB");
        }
        rig.ticks(60);
        EXPECT_FALSE(rig.screen->shortcut);
        Events polled;
        for (int i = 0; i < 3; ++i) polled.push_back(rig.screen->poll());
        // Without a glide there is no highlight event, as it was polled before the key, so the
        // third poll comes back empty.
        EXPECT_EQ(polled, c.startOnIt ? (Events{K("TOGB_BUTTON", 1), K("TOGB_RELEASED", 0), K(nullptr, 0)})
                                      : (Events{K("TOGB_HIGHLIGHT", 0), K("TOGB_BUTTON", 1), K("TOGB_RELEASED", 0)}));
        EXPECT_EQ(rig.element("TOGB").state, State::selected);  // a toggle stays on
    }

    // A letter that no button has clears a chosen shortcut.
    MonitorRig rig;
    rig.element("TOGB").shortcut = 't';
    rig.screen->keyEvent('t', std::nullopt, false);
    // The refused key still has an effect: it cancels the glide's pending press on TOGB.
    EXPECT_FALSE(rig.screen->keyEvent('x', std::nullopt, false));
    EXPECT_FALSE(rig.screen->shortcut);
}

}  // namespace
}  // namespace quorvane
