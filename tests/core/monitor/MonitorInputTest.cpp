// The pointer side of a monitor screen: pointer moves and their limits, the press,
// hold and release animation tick by tick, the events the scripts poll, button and
// toggle states, list row picking, glides, and the hooks that replace the press and
// release actions. The screen is the rig's PANEL (support/MonitorRig.h).
#include <gtest/gtest.h>

#include <functional>

#include "core/monitor/MonitorScreen.h"
#include "support/MonitorRig.h"

namespace quorvane {
namespace {

using test::MonitorRig;
using State = MonitorScreen::State;
using Event = MonitorScreen::Event;
using Events = std::vector<Event>;

// A null label has to become nullopt explicitly: building a std::string from a null pointer is
// undefined behaviour.
Event E(const char* label, int64_t wait) { return {label ? std::optional<std::string>(label) : std::nullopt, wait}; }

// Points outside are held to the nearest edge, not refused. Columns run from 0 to 319 and rows
// from 14 to 199, so (400, 250) becomes (319, 199) and (0, 13) becomes (0, 14).
TEST(MonitorPointer, MovesKeepThePointerInsideTheRowsItCanReach) {
    const struct {
        int64_t x, y;
        ScreenPoint at;
    } cases[] = {
        {-5, 3, {0, 14}}, {400, 250, {319, 199}}, {10, 20, {10, 20}}, {0, 13, {0, 14}}, {319, 14, {319, 14}},
    };
    for (const auto& c : cases) {
        MonitorRig rig;
        rig.screen->pointerMove(c.x, c.y);
        EXPECT_EQ(rig.screen->pointer, c.at) << c.x << "," << c.y;
    }
}

TEST(MonitorPointer, MovesAreRefusedWhileInputIsOffOrThePointerAnimates) {
    const struct {
        const char* what;
        bool inputEnabled;
        int64_t pointerState;
        bool moves;
        // Tells the two refusals apart. With input off the move leaves the glide alone; with input
        // on it ends the glide first and is then refused because of the animation. Swapping those
        // steps would change the third case.
        bool glideKept;
    } cases[] = {
        {"idle", true, 0, true, false},
        {"input off", false, 0, false, true},
        {"animating with input on", true, -1, false, false},
        {"animating with input off", false, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig;
        // The target does not matter here; the call gives the move a glide that it can keep or
        // end.
        rig.screen->glideTo(0, 14);
        rig.screen->inputEnabled = c.inputEnabled;
        rig.screen->pointerState = c.pointerState;
        rig.screen->pointerMove(20, 30);
        EXPECT_EQ(rig.screen->pointer == (ScreenPoint{20, 30}), c.moves);
        EXPECT_EQ(rig.screen->glide.has_value(), c.glideKept);
    }
}

// A tick adds 2 clock units, as the 26 after 13 ticks show. An interval of 3 units is therefore
// passed on the second tick, and the pointer shows each frame for two ticks. The hold of 1 unit is
// over after a single tick.
TEST(MonitorPointer, AClickAnimatesPressesHoldsAndReleasesTickByTick) {
    MonitorRig rig(5);
    rig.pointAt("OKAB");
    EXPECT_EQ(rig.element("OKAB").state, State::highlight);
    EXPECT_TRUE(rig.screen->mouseDown());  // a button is under the pointer
    rig.screen->mouseUp();                 // early: kept until the hold ends
    EXPECT_TRUE(rig.screen->releasePending);
    EXPECT_FALSE(rig.screen->inputEnabled);

    // Press interval (14 + 2) / 5 = 3 clock units, hold (5 + 2) / 5 = 1, release 3.
    const struct {
        int64_t frame;
        // 1 while the press animates, 2 during the hold, -1 while the release animates and 0 at
        // rest. Input comes back when the release starts, not when it ends.
        int64_t pointerState;
        bool inputEnabled;
        State button;
    } ticks[] = {
        {1, 1, false, State::highlight},  {2, 1, false, State::highlight}, {2, 1, false, State::highlight},
        {3, 1, false, State::highlight},  {3, 1, false, State::highlight}, {4, 1, false, State::highlight},
        {4, 2, false, State::selected},   // the press action on the first tick at the last frame
        {3, -1, true, State::normal},     // the hold ended: the early release starts at once
        {3, -1, true, State::normal},     {2, -1, true, State::normal},     {2, -1, true, State::normal},
        {1, -1, true, State::normal},     {1, 0, true, State::normal},
    };
    int tick = 0;
    for (const auto& t : ticks) {
        rig.ticks(1);
        SCOPED_TRACE("tick " + std::to_string(++tick));
        EXPECT_EQ(rig.screen->pointerFrame, t.frame);
        EXPECT_EQ(rig.screen->pointerState, t.pointerState);
        EXPECT_EQ(rig.screen->inputEnabled, t.inputEnabled);
        EXPECT_EQ(rig.element("OKAB").state, t.button);
        EXPECT_EQ(rig.element("OKAL").state, t.button);  // the label follows
    }
    EXPECT_EQ(rig.screen->mouseWarp, (ScreenPoint{120, 60}));
    EXPECT_EQ(rig.screen->pointerClock, 26);
    // Elements of a braced list are evaluated from left to right, so the four polls run in the
    // order written.
    const Events polled{rig.screen->poll(), rig.screen->poll(), rig.screen->poll(), rig.screen->poll()};
    // Nothing was polled during the click, yet the events come out in order and the release does
    // not swallow the press.
    EXPECT_EQ(polled, (Events{E("OKAB_HIGHLIGHT", 0), E("OKAB_BUTTON", 1), E("OKAB_RELEASED", 0), E(nullptr, 0)}));

    // The press left the button unhovered: the next hover update highlights it again.
    rig.pointAt("OKAB");
    EXPECT_EQ(rig.element("OKAB").state, State::highlight);
    EXPECT_EQ(rig.screen->poll(), E("OKAB_HIGHLIGHT", 0));
}

TEST(MonitorPointer, ARestingPressedPointerPressesAgainAtOnce) {
    // Without a release the pointer rests on its last frame; the next press acts at once.
    MonitorRig rig(5);
    rig.pointAt("TOGB");
    rig.screen->mouseDown();
    // The press acts on the seventh tick, as in the click above, and the eighth ends the hold.
    // With no release pending the state returns to 0 while the frame stays at 4.
    rig.ticks(8);
    EXPECT_EQ(rig.screen->pointerFrame, 4);
    EXPECT_EQ(rig.screen->pointerState, 0);
    EXPECT_EQ(rig.element("TOGB").state, State::selected);
    EXPECT_FALSE(rig.screen->inputEnabled);  // until a release: a mouse press is refused
    // mouseDown checks that input is enabled and pointerDown does not. That difference is what
    // lets the second press through two lines below.
    EXPECT_FALSE(rig.screen->mouseDown());
    EXPECT_EQ(rig.element("TOGB").state, State::selected);
    EXPECT_TRUE(rig.screen->pointerDown());  // a forced key's press acts at once
    EXPECT_EQ(rig.element("TOGB").state, State::normal);  // a toggle's second press
    // A hidden pointer of several frames refuses presses and releases.
    rig.screen->pointerFrame = 0;
    // Frame 0 is the hidden pointer, which must not start an animation.
    EXPECT_FALSE(rig.screen->pointerDown());
    rig.screen->mouseUp();
    EXPECT_EQ(rig.screen->pointerState, 0);
}

TEST(MonitorPointer, PointersOfFewerThanThreeFramesPressAndReleaseAtOnce) {
    for (const int frames : {0, 1, 2}) {
        SCOPED_TRACE(frames);
        MonitorRig rig(frames);
        // Stops here if the rig did not build the pointer asked for, since the checks below would
        // then say nothing about short pointers.
        ASSERT_EQ(rig.screen->pointerFrames.size(), size_t(frames));
        rig.pointAt("OKAB");
        EXPECT_TRUE(rig.screen->mouseDown());
        EXPECT_EQ(rig.element("OKAB").state, State::selected);
        // With no press to animate, input is not switched off, so the release can follow without a
        // tick in between.
        EXPECT_TRUE(rig.screen->inputEnabled);
        rig.screen->mouseUp();
        EXPECT_EQ(rig.element("OKAB").state, State::normal);
        EXPECT_EQ(rig.screen->released, "OKAB");
    }
}

// Steps: d mouseDown, u mouseUp, r rightClick, x input off, p poll (the result kept).
Events play(MonitorScreen& screen, std::string_view steps) {
    // Empty events are kept as well, so a case can also state that a poll reported nothing.
    Events polled;
    for (const char step : steps) {
        switch (step) {
            case 'd': screen.mouseDown(); break;
            case 'u': screen.mouseUp(); break;
            case 'r': screen.rightClick(); break;
            case 'x': screen.inputEnabled = false; break;
            case 'p': polled.push_back(screen.poll()); break;
            default: break;
        }
    }
    return polled;
}

// A press gives its _BUTTON event, then one empty event with the longer wait of 10, and after that
// a _REPEAT on each poll until the release. A right click has no release step here and goes on
// repeating; a later click takes its place, and no ESCAPE_RELEASED appears. A click made and ended
// before the first poll still reports both its press and its release.
TEST(MonitorPointer, PollGivesTheScriptsOneEventAtATime) {
    const struct {
        const char* what;
        const char* pointAt;  // none: the pointer stays off every button
        const char* steps;
        Events polled;
    } cases[] = {
        {"a click", "OKAB", "dupppp",
         {E("OKAB_HIGHLIGHT", 0), E("OKAB_BUTTON", 1), E("OKAB_RELEASED", 0), E(nullptr, 0)}},
        {"a held button", "OKAB", "dppppp",
         {E("OKAB_HIGHLIGHT", 0), E("OKAB_BUTTON", 1), E(nullptr, 10), E("OKAB_REPEAT", 1), E("OKAB_REPEAT", 1)}},
        {"released after repeating", "OKAB", "dppppupp",
         {E("OKAB_HIGHLIGHT", 0), E("OKAB_BUTTON", 1), E(nullptr, 10), E("OKAB_REPEAT", 1), E("OKAB_RELEASED", 0),
          E(nullptr, 0)}},
        {"a right click", nullptr, "rpppp",
         {E("ESCAPE_BUTTON", 1), E(nullptr, 10), E("ESCAPE_REPEAT", 1), E("ESCAPE_REPEAT", 1)}},
        {"a click replaces the right click", "OKAB", "prppdupp",
         {E("OKAB_HIGHLIGHT", 0), E("ESCAPE_BUTTON", 1), E(nullptr, 10), E("OKAB_BUTTON", 1), E("OKAB_RELEASED", 0)}},
        {"a click off every button", nullptr, "dupp", {E(nullptr, 0), E(nullptr, 0)}},
        {"input off", nullptr, "xdrpp", {E(nullptr, 0), E(nullptr, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With two frames presses act at once, so the steps need no ticks between them.
        MonitorRig rig(2);
        if (c.pointAt) rig.pointAt(c.pointAt);
        EXPECT_EQ(play(*rig.screen, c.steps), c.polled);
    }
}

// A push button is selected just while it is held. A toggle changes on the press and the release
// leaves it alone: the first press turns it on, the second turns it off. Hovering a toggle that is
// on gives selectedHighlight, so its setting is not lost under the highlight.
TEST(MonitorPointer, PushButtonsComeBackAndTogglesStay) {
    const struct {
        const char* button;
        std::vector<State> states;  // after: hover, press, release, hover again, press, release
    } cases[] = {
        {"OKAB", {State::highlight, State::selected, State::normal, State::highlight, State::selected, State::normal}},
        {"TOGB",
         {State::highlight, State::selected, State::selected, State::selectedHighlight, State::normal, State::normal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        MonitorRig rig(2);
        std::vector<State> seen;
        const std::function<void()> steps[] = {
            [&] { rig.pointAt(c.button); },    [&] { rig.screen->mouseDown(); }, [&] { rig.screen->mouseUp(); },
            [&] { rig.screen->updateHover(); }, [&] { rig.screen->mouseDown(); }, [&] { rig.screen->mouseUp(); },
        };
        for (const auto& step : steps) {
            step();
            rig.ticks(1);  // a release ends in the next tick
            seen.push_back(rig.element(c.button).state);
        }
        EXPECT_EQ(seen, c.states);
    }
}

TEST(MonitorPointer, LeavingAButtonTakesItsHighlightAway) {
    MonitorRig rig(2);
    rig.pointAt("TOGB");
    // One full click turns the toggle on, which gives the later checks a selected state to
    // preserve.
    rig.screen->mouseDown();
    rig.screen->mouseUp();
    rig.screen->pointerMove(220, 61);  // refused while the release animates
    EXPECT_EQ(rig.screen->pointer, (ScreenPoint{220, 60}));
    // Ends the release animation. Without this tick the moves below would be refused like the one
    // above.
    rig.ticks(1);
    rig.screen->updateHover();
    EXPECT_EQ(rig.element("TOGB").state, State::selectedHighlight);
    rig.pointAt("OKAB");
    // Leaving removes the highlight part and no more: selectedHighlight falls back to selected,
    // not to normal.
    EXPECT_EQ(rig.element("TOGB").state, State::selected);
    EXPECT_EQ(rig.element("OKAB").state, State::highlight);
    EXPECT_EQ(rig.element("OKAL").state, State::highlight);
    EXPECT_EQ(rig.screen->focus, "OKAB");
    rig.screen->pointerMove(5, 190);
    EXPECT_EQ(rig.element("OKAB").state, State::normal);
    EXPECT_EQ(rig.screen->hovered, std::nullopt);
    EXPECT_EQ(rig.screen->focus, "OKAB");  // the focus stays where the pointer left it
}

// The row is the distance from the top divided by 8, plus the first line shown. For y 110 that is
// 10 / 8 = 1, so TWO; for y 109 scrolled by one it is 9 / 8 + 1 = 2, so THREE. For y 130 it is row
// 3, which has no entry. Picking the row already selected reports nothing.
TEST(MonitorPointer, AClickOnAListRowSelectsItAndReportsItsKey) {
    // Rows are the font's height + 1 = 8 pixels apart from the list's top (y 100).
    const struct {
        const char* what;
        int64_t top, selected, y;
        int64_t font;
        int64_t selectedAfter;
        Events polled;
    } cases[] = {
        {"second row", 0, 0, 110, 7, 1, {E("TWO_HIGHLIGHT", 0)}},
        {"the selected row", 0, 0, 103, 7, 0, {E(nullptr, 0)}},
        {"scrolled by one", 1, 0, 109, 7, 2, {E("THREE_HIGHLIGHT", 0)}},
        {"below the last entry", 0, 0, 130, 7, 0, {E(nullptr, 0)}},
        {"font not loaded", 0, 0, 110, 9, 0, {E(nullptr, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRig rig(2);
        MonitorScreen::Element& list = rig.element("LSTT");
        list.top = c.top;
        list.selected = c.selected;
        // The row height comes from this font, so with one that is not loaded no row can be found
        // and the selection stays.
        list.style->font = c.font;
        rig.screen->pointerMove(40, c.y);
        // The result says whether a button was pressed, so it is false even when a row is picked.
        EXPECT_FALSE(rig.screen->mouseDown());
        rig.screen->mouseUp();
        EXPECT_EQ(list.selected, c.selectedAfter);
        EXPECT_EQ(play(*rig.screen, "p"), c.polled);
    }
}

// A hook runs in place of the built-in action, and mouseDown passes on what the press hook
// returns. That is why it is true here although no button is under the pointer.
TEST(MonitorPointer, HooksReplaceThePressAndReleaseActions) {
    MonitorRig rig(2);
    std::vector<std::string> calls;
    rig.screen->pressAction = [&] {
        calls.push_back("press");
        return true;
    };
    rig.screen->releaseAction = [&] {
        calls.push_back("release");
        return false;
    };
    rig.screen->pointerMove(5, 190);  // off every button: the hook decides
    EXPECT_TRUE(rig.screen->mouseDown());
    rig.screen->mouseUp();
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    // The built-in actions did not run, so no press or release event was queued.
    EXPECT_EQ(rig.screen->poll(), E(nullptr, 0));
    // Ends the release, which would otherwise refuse the move made by pointAt.
    rig.ticks(1);

    bool hovered = false;
    // The override takes over the hover handling too: OKAB is under the pointer but keeps its
    // normal state.
    rig.screen->hoverOverride = [&] { hovered = true; };
    rig.pointAt("OKAB");
    EXPECT_TRUE(hovered);
    EXPECT_EQ(rig.element("OKAB").state, State::normal);
}

// The steps are 1, 1, 2, 2 and so on up to 6, 6, then four of 7, then 6, 6, 5, 5, 4, 4. That is 42
// + 28 + 30 = 100 pixels in 22 ticks.
TEST(MonitorGlide, AStraightGlideAcceleratesThenBrakesOver22Ticks) {
    MonitorRig rig;
    rig.screen->pointer = {0, 14};
    rig.screen->glideTo(100, 14);
    std::vector<int64_t> xs;
    // The limit of 40 ends the loop if the glide never arrives; the comparison of the positions
    // then fails instead of the test hanging.
    for (int i = 0; i < 40 && rig.screen->pointer.x != 100; ++i) {
        rig.ticks(1);
        xs.push_back(rig.screen->pointer.x);
        EXPECT_EQ(rig.screen->pointer.y, 14);
        EXPECT_TRUE(rig.screen->gliding);
    }
    EXPECT_EQ(xs, (std::vector<int64_t>{1, 2, 4, 6, 9, 12, 16, 20, 25, 30, 36, 42, 49, 56, 63, 70, 76, 82, 87, 92, 96,
                                        100}));
    // The tick that reaches the target still counts as gliding, so it takes one more to see the
    // flag drop. The glide itself stays stored.
    rig.ticks(1);
    EXPECT_FALSE(rig.screen->gliding);  // on its target the glide no longer steps
    EXPECT_TRUE(rig.screen->glide);
}

// The length is the rounded root of width times height, not of the sum of squares: 10 x 12 = 120
// gives 11. A straight line would make the product 0, so its length is the one difference that is
// not 0. A product above 32767 turns negative in 16 bits and gives length 0.
TEST(MonitorGlide, TheLengthOfADiagonalIsTheRootOfA16BitProduct) {
    const struct {
        ScreenPoint from, to;
        int64_t dist;
        // 50 with the sign of the direction on that axis; no movement counts as positive, as the
        // first two cases show.
        ScreenPoint rounding;
    } cases[] = {
        {{0, 14}, {100, 14}, 100, {50, 50}},
        {{50, 100}, {50, 40}, 60, {50, -50}},
        {{10, 20}, {13, 23}, 3, {50, 50}},     // 9
        {{10, 20}, {0, 32}, 11, {-50, 50}},    // 120: rounded up
        {{0, 14}, {181, 195}, 181, {50, 50}},  // 32761, the largest that fits
        {{10, 20}, {310, 190}, 0, {50, 50}},   // 51000 wraps negative
        {{0, 14}, {256, 142}, 0, {50, 50}},    // 32768 wraps to -32768
        {{5, 20}, {-40, 300}, 30, {-50, 50}},  // clamped to (0, 199): 5 x 179 = 895
    };
    for (const auto& c : cases) {
        MonitorRig rig;
        rig.screen->pointer = c.from;
        rig.screen->glideTo(c.to.x, c.to.y);
        ASSERT_TRUE(rig.screen->glide);
        const MonitorScreen::Glide& g = *rig.screen->glide;
        // Glide targets are held to the same limits as pointer moves, and the length is measured
        // to the held point. That is why the last case uses 5 x 179 and not 45 x 280.
        const ScreenPoint target{std::clamp<int64_t>(c.to.x, 0, 319), std::clamp<int64_t>(c.to.y, 14, 199)};
        EXPECT_EQ(g.target, target);
        EXPECT_EQ(g.dist, c.dist) << c.to.x << "," << c.to.y;
        EXPECT_EQ(g.rounding, c.rounding);
        EXPECT_EQ(g.half, g.dist / 2);
        EXPECT_EQ((std::array<int64_t, 4>{g.t, g.s, g.a, g.p}), (std::array<int64_t, 4>{0, 0, 2, 2}));
    }
}

// 300 x 170 wraps and leaves a length of 0, so there is no distance to spread over ticks and the
// pointer goes straight to its target.
TEST(MonitorGlide, AWrappedDiagonalLandsInItsFirstTick) {
    MonitorRig rig;
    rig.screen->pointer = {10, 20};
    rig.screen->glideTo(310, 190);
    EXPECT_EQ(rig.screen->glide->dist, 0);
    rig.ticks(1);
    EXPECT_EQ(rig.screen->pointer, (ScreenPoint{310, 190}));
}

TEST(MonitorGlide, TheHighlightFollowsTheGlidingPointerAndAMoveEndsTheGlide) {
    MonitorRig rig;
    rig.screen->pointer = {20, 60};
    rig.screen->glideTo(220, 60);  // across OKAB to TOGB
    Events polled;
    // Polling after each tick keeps the two highlights apart. The pointer spends several ticks
    // over a button, yet each button is reported once, when the pointer enters it.
    for (int i = 0; i < 60; ++i) {
        rig.ticks(1);
        if (const Event e = rig.screen->poll(); e.label) polled.push_back(e);
    }
    EXPECT_EQ(rig.screen->pointer, (ScreenPoint{220, 60}));
    EXPECT_EQ(polled, (Events{E("OKAB_HIGHLIGHT", 0), E("TOGB_HIGHLIGHT", 0)}));
    EXPECT_EQ(rig.element("OKAB").state, State::normal);

    rig.screen->glideTo(20, 60);
    rig.ticks(3);
    rig.screen->pointerMove(300, 100);
    EXPECT_FALSE(rig.screen->glide);
    // Further ticks must leave the pointer where the move put it; a glide still running would pull
    // it back towards x 20.
    rig.ticks(3);
    EXPECT_EQ(rig.screen->pointer, (ScreenPoint{300, 100}));
}

}  // namespace
}  // namespace quorvane
