// The input router: the call sequences each route sends to the game (each release
// once, down to the session recording), command shortcuts, the pointer, the
// controller's buttons and directions, and pointer mode.
#include "host/InputRouter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/replay/SessionRecorder.h"
#include "core/world/GameSession.h"
#include "support/FakeGameInput.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::FakeGameInput;
using Calls = std::vector<std::string>;

// These are the key usages the router receives. The game gets other numbers: up arrives as 72, Q
// as 16 and L as 38, so the two sets must not be mixed in the tables below.
constexpr uint16_t up = 82, escape = 41, leftShift = 225, keyA = 4, keyL = 15, keyQ = 20, f1 = 58, f5 = 62,
                   leftMeta = 227;

KeyEvent press(uint16_t usage) { return {usage, KeyEvent::Kind::down}; }
// A repeat is a further down event with the repeat flag set, and no release comes before it.
KeyEvent repeat(uint16_t usage) { return {usage, KeyEvent::Kind::down, true}; }
KeyEvent release(uint16_t usage) { return {usage, KeyEvent::Kind::up}; }
// The state is optional because a modifiers event may come without saying whether the key is down.
// The cases below expect such an event to leave the modifier not held.
KeyEvent modifier(uint16_t usage, std::optional<bool> down) {
    return {usage, KeyEvent::Kind::modifiers, false, false, down};
}
// Works on a copy, so it can wrap any of the builders above.
KeyEvent withCommand(KeyEvent e) {
    e.command = true;
    return e;
}

// Combined states such as capturedOptions and monitorMovie are there to show which route wins when
// two conditions hold at once.
enum class State { play, captured, options, capturedOptions, movie, monitor, monitorMovie };

// Sets all four flags on every call, so one world can be taken through several states without
// anything left from the one before. Recorded calls are not cleared.
void enter(FakeGameInput& world, State state) {
    world.captured = state == State::captured || state == State::capturedOptions;
    world.optionsOpen = state == State::options || state == State::capturedOptions;
    world.monitorRunning = state == State::monitor || state == State::monitorMovie;
    world.movie = state == State::movie || state == State::monitorMovie;
}

struct KeyCase {
    // Also becomes the name of the generated test, so it must be unique and made of letters,
    // digits and underscores only.
    const char* name;
    State state;
    std::vector<KeyEvent> events;
    Calls expected;
};

class RouterKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(RouterKeys, SendTheCallsOfTheRoute) {
    const auto& c = GetParam();
    FakeGameInput world;
    enter(world, c.state);
    InputRouter router;
    // All events of a case go through the same router, so a key held by one event affects the
    // next.
    for (const auto& e : c.events) router.handleKey(e, &world);
    // The whole list is compared, so an extra call fails as much as a missing one. An empty list
    // means that nothing may be sent.
    EXPECT_EQ(world.calls, c.expected);
}

// An expected call is its name, the game's key code and the modifier bits: with Shift held, up
// gives "keyDown 72 12". Shift counts as 12 and the kick control as 48. Escape depends on the
// route: 24 in play, 1 under raw key reading and on a monitor screen, and "optionKey ESCAPE" in
// the options dialog. There its release still arrives as "keyUp 1 0".
INSTANTIATE_TEST_SUITE_P(
    Routes, RouterKeys,
    testing::Values(
        // Play: a bound key's release reaches the world once; repeats send nothing.
        KeyCase{"PlayBoundKey", State::play, {press(up), repeat(up), release(up)},
                {"keyDown 72 0", "keyUp 72 0"}},
        KeyCase{"PlayEscapeIsScanCode24", State::play, {press(escape), repeat(escape), release(escape)},
                {"keyDown 24 0", "keyUp 24 0"}},
        KeyCase{"PlayShiftRuns", State::play, {modifier(leftShift, true), modifier(leftShift, false)},
                {"setKeyMods 12", "setKeyMods 0"}},
        KeyCase{"PlayKeysCarryHeldModifiers", State::play, {modifier(leftShift, true), press(up), release(up)},
                {"setKeyMods 12", "keyDown 72 12", "keyUp 72 12"}},
        // A is bound to kick, a modifier control: a plain key that acts as Control.
        KeyCase{"PlayKeyOnModifierControl", State::play, {press(keyA), release(keyA)},
                {"setKeyMods 48", "setKeyMods 0"}},
        KeyCase{"PlayModifiersEventWithoutState", State::play, {modifier(leftShift, std::nullopt)}, {"setKeyMods 0"}},
        KeyCase{"PlayUnboundKey", State::play, {press(f1), release(f1)}, {}},
        // Raw key reading by a script.
        KeyCase{"CapturedEscape", State::captured, {press(escape), repeat(escape), release(escape)},
                {"keyEvent 1 0", "keyUp 1 0"}},
        KeyCase{"CapturedBoundKey", State::captured, {press(up), repeat(up), release(up)},
                {"keyEvent 72 0", "keyUp 72 0"}},
        KeyCase{"CapturedModifierSendsNothing", State::captured,
                {modifier(leftShift, true), press(keyA), release(keyA)}, {}},
        KeyCase{"CapturedUnboundKey", State::captured, {press(f1)}, {}},
        // The options dialog wins over raw key reading.
        KeyCase{"OptionsKeys", State::capturedOptions,
                {press(escape), repeat(up), press(up), release(up), press(f1), press(keyQ)},
                {"optionKey ESCAPE", "keyDown 72 0", "keyUp 72 0", "keyDown 16 0"}},
        KeyCase{"OptionsEscapeRelease", State::options, {release(escape)}, {"keyUp 1 0"}},
        // A movie: only the releases of bound keys get through.
        KeyCase{"MovieKeys", State::movie, {press(up), release(up), press(escape)}, {"keyUp 72 0"}},
        KeyCase{"MovieOverMonitor", State::monitorMovie, {press(keyQ), release(up)}, {"keyUp 72 0"}},
        // A monitor screen: keys through the monitor table, L (load) and X (exit)
        // through the bindings too.
        KeyCase{"MonitorKeys", State::monitor, {press(escape), release(escape), press(keyQ), press(f1)},
                {"keyDown 1 0", "keyUp 1 0", "keyDown 16 0"}},
        KeyCase{"MonitorLoadKey", State::monitor, {press(keyL), release(keyL)},
                {"keyDown 38 0", "keyUp 38 0"}},
        KeyCase{"MonitorBoundKeyNotPassed", State::monitor, {press(up), release(up)},
                {"keyDown 72 0", "keyUp 72 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputRouter, TheSessionRecordingHoldsEachKeyOnceEachWay) {
    test::SyntheticGame game;
    // A real session takes the place of the fake here, so the test covers the way from the router
    // through the world to the recorder.
    const std::shared_ptr<GameSession> session = GameSession::newGame(game.resources());
    World& world = *session->world;
    world.recorder = std::make_shared<SessionRecorder>("recording");
    InputRouter router;
    for (const KeyEvent& e : {press(up), repeat(up), release(up), press(keyL), release(keyL)}) router.handleKey(e, &world);
    std::vector<std::string> recorded;
    for (const SessionRecorder::Line& line : world.recorder->lines) {
        // A line without arguments becomes an empty list, and at(0) then throws, so such a line
        // fails the test instead of reading past the end.
        recorded.push_back(line.e.value_or("") + " " + std::to_string(line.a.value_or(std::vector<int64_t>{}).at(0)));
    }
    // The repeat leaves no line, and L is recorded under its code 38, once for each direction.
    EXPECT_EQ(recorded, (std::vector<std::string>{"keyDown 72", "keyUp 72", "keyDown 38", "keyUp 38"}));
}

TEST(InputRouter, RoutedKeyDownsCallTheirCallbacks) {
    FakeGameInput world;
    InputRouter router;
    int play = 0, options = 0;
    router.onPlayKeyDown = [&] { ++play; };
    router.onOptionsAction = [&] { ++options; };
    // Of these five events only the first counts as a play key: the repeat, Escape, the modifier
    // and the unbound F1 leave the counter alone.
    for (auto e : {press(up), repeat(up), press(escape), modifier(leftShift, true), press(f1)}) router.handleKey(e, &world);
    EXPECT_EQ(play, 1);
    EXPECT_EQ(options, 0);
    world.optionsOpen = true;
    router.handleKey(press(escape), &world);
    router.handleKey(press(up), &world);
    // With the dialog open a bound key no longer counts as a play key. The two presses together
    // make one options action.
    EXPECT_EQ(play, 1);
    EXPECT_EQ(options, 1);
}

TEST(InputRouter, MonitorTakesTheRebindingOfLoadAndTheFixedTable) {
    FakeGameInput world;
    world.monitorRunning = true;
    InputRouter router;
    KeyBindings b;
    b.bind(f5, "load", 0);
    router.setBindings(b, &world);
    // Changing the bindings sends a release to the world, which has to be cleared away before the
    // calls of the key itself are compared.
    world.take();
    router.handleKey(press(f5), &world);
    router.handleKey(release(f5), &world);
    // F5 reaches the monitor as 38, the code L has by default, so the monitor sees the load key
    // and not the key that was pressed.
    EXPECT_EQ(world.take(), (Calls{"keyDown 38 0", "keyUp 38 0"}));
    // L is no longer bound: the monitor table still makes it 38, once each way.
    router.handleKey(press(keyL), &world);
    router.handleKey(release(keyL), &world);
    EXPECT_EQ(world.take(), (Calls{"keyDown 38 0", "keyUp 38 0"}));
}

TEST(InputRouter, CommandShortcutsReleaseGameKeysAndNeverReachTheGame) {
    FakeGameInput world;
    InputRouter router;
    router.handleKey(modifier(leftShift, true), &world);
    router.handleKey(press(up), &world);
    router.handleKey(press(escape), &world);
    // Drops the calls of the set-up. Shift, up and Escape are held from here on.
    world.take();
    // The Meta key goes down: the held game keys are let go, the modifiers stay.
    router.handleKey(withCommand(modifier(leftMeta, true)), &world);
    auto calls = world.take();
    // The sort below touches the first two entries, so the size must be certain first.
    ASSERT_EQ(calls.size(), 4u);
    // The two releases come in no particular order.
    std::sort(calls.begin(), calls.begin() + 2);
    // The releases, their modifier update, then the modifiers event itself in play.
    EXPECT_EQ(calls, (Calls{"keyUp 1 12", "keyUp 72 12", "setKeyMods 12", "setKeyMods 12"}));
    // Up and Escape are gone from the held keys. Meta is listed although it adds no bits to the
    // game's modifiers, which stay at 12 for Shift.
    EXPECT_EQ(router.heldKeys(), (std::set<uint16_t>{leftShift, leftMeta}));
    // Meta+Q: the press is the platform's; its release is an ordinary release.
    router.handleKey(withCommand(press(keyQ)), &world);
    EXPECT_TRUE(world.take().empty());
    // The press must not be remembered either, or Q would count as held after the shortcut.
    EXPECT_FALSE(router.heldKeys().count(keyQ));
    router.handleKey(withCommand(release(up)), &world);
    // Up was already let go when Meta went down, and its real release is sent all the same: a
    // release is passed on without asking whether the key is still held.
    EXPECT_EQ(world.take(), (Calls{"keyUp 72 12"}));
    // Meta is no game modifier: a later command modifier event drops it like a game
    // key (no key code to release, one modifier update), then routes as usual.
    router.handleKey(withCommand(modifier(leftMeta, false)), &world);
    EXPECT_EQ(world.take(), (Calls{"setKeyMods 12", "setKeyMods 12"}));
    EXPECT_EQ(router.heldKeys(), (std::set<uint16_t>{leftShift}));
    // With only modifiers held, nothing is released.
    router.handleKey(withCommand(modifier(leftMeta, std::nullopt)), &world);
    // The one call comes from the event itself. Without a key to drop there is no additional
    // modifier update.
    EXPECT_EQ(world.take(), (Calls{"setKeyMods 12"}));
}

TEST(InputRouter, HeldKeysAreKeptWithoutAWorld) {
    InputRouter router;
    // Without a world there is nothing to send to, but the router must still keep track, so that
    // the held keys are right once a world is there.
    router.handleKey(press(up), nullptr);
    router.handleKey(modifier(leftShift, true), nullptr);
    EXPECT_EQ(router.pcMods(), 12);
    router.handleKey(release(up), nullptr);
    router.handleKey(modifier(leftShift, false), nullptr);
    // The releases have to be tracked as well, otherwise a key let go without a world would stay
    // held.
    EXPECT_TRUE(router.heldKeys().empty());
}

TEST(InputRouter, ReleasingAndRebindingClearWhatTheyOwn) {
    FakeGameInput world;
    InputRouter router;
    router.handleKey(modifier(leftShift, true), &world);
    router.handlePad(PadTracker::Event::press(PadButton::leftShoulder, true), world);  // kick, 48
    // The bits of the keyboard and the controller are kept apart and joined on reading: 12 and 48
    // give 60.
    EXPECT_EQ(router.pcMods(), 12 | 48);
    world.take();

    // New key bindings let go of the keyboard's keys only, so the controller's 48 stays. New
    // controller bindings below do the reverse: they clear the 48 and keep Shift.
    router.setBindings(KeyBindings(), &world);
    EXPECT_TRUE(router.heldKeys().empty());
    EXPECT_EQ(router.padMods(), 48);
    router.handleKey(modifier(leftShift, true), &world);
    router.setPadBindings(PadBindings(), &world);
    EXPECT_EQ(router.heldKeys(), (std::set<uint16_t>{leftShift}));
    EXPECT_EQ(router.padMods(), 0);
    router.releaseAll(&world);
    EXPECT_TRUE(router.heldKeys().empty());
    // In order: the new key bindings, Shift pressed again while the controller still holds 48 (12
    // and 48 make 60), the new controller bindings, and the final release of everything.
    EXPECT_EQ(world.take(), (Calls{"releaseKeys", "setKeyMods 60", "releaseKeys", "releaseKeys"}));
    // Must also work without a world, and with nothing held.
    router.releaseAll(nullptr);
}

TEST(InputRouter, DropReleasedModifiers) {
    FakeGameInput world;
    InputRouter router;
    router.handleKey(modifier(leftShift, true), &world);
    router.handleKey(modifier(230, true), &world);  // Right Alt: punch
    // Both modifiers are held now, 12 for Shift and 192 for punch.
    world.take();
    // Not held: nothing; absent from the map: stays held.
    router.dropReleasedModifiers({{224, false}, {230, true}}, world);
    // No held key changed, so no modifier update may go out.
    EXPECT_TRUE(world.take().empty());
    router.dropReleasedModifiers({{leftShift, false}}, world);
    // Right Alt isn't in the map and stays held, so its 192 is what remains once Shift's 12 is
    // gone.
    EXPECT_EQ(world.take(), (Calls{"setKeyMods 192"}));
    EXPECT_EQ(router.heldKeys(), (std::set<uint16_t>{230}));
}

struct PointerCase {
    const char* name;
    State state;
    // The same series of pointer events runs for every screen, so a case needs only its state and
    // the calls.
    Calls expected;
};

class RouterPointer : public testing::TestWithParam<PointerCase> {};

// A move, a press and release at a point, a press without a point, a secondary click.
TEST_P(RouterPointer, SendsTheCallsOfTheScreen) {
    const auto& c = GetParam();
    FakeGameInput world;
    enter(world, c.state);
    InputRouter router;
    int actions = 0;
    router.onOptionsAction = [&] { ++actions; };
    // A move without a button held is passed on too, so the dialog can follow the pointer.
    router.handlePointer(10, 20, PointerPhase::move, &world);
    router.handlePointer(5, 6, PointerPhase::down, &world);
    EXPECT_TRUE(router.pointerHeld());
    // A release needs no point. It applies where the pointer was last, and no move is sent before
    // it.
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::up, &world);
    EXPECT_FALSE(router.pointerHeld());
    // One missing coordinate makes the whole point missing. Such a press counts as held but sends
    // no call, and the move without a point after it sends none either.
    router.handlePointer(std::nullopt, 7, PointerPhase::down, &world);
    EXPECT_TRUE(router.pointerHeld());
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::move, &world);
    router.handlePointer(1, 2, PointerPhase::rightDown, &world);
    EXPECT_EQ(world.calls, c.expected);
    // Only one of the presses counts as an options action, and only with the dialog open.
    EXPECT_EQ(actions, c.state == State::options ? 1 : 0);
    // The position is updated in play as well, where no call is sent, so it is already right when
    // a screen opens.
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{1, 2}));
}

// Options and monitor expect the same pattern under different call names. The secondary click
// sends no move before it, although the router takes over its point. Play expects nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Screens, RouterPointer,
    testing::Values(PointerCase{"Options",
                                State::options,
                                {"optionPointerMove 10 20", "optionPointerMove 5 6", "optionMouseDown", "optionMouseUp",
                                 "optionRightClick"}},
                    PointerCase{"Monitor",
                                State::monitor,
                                {"monitorPointerMove 10 20", "monitorPointerMove 5 6", "monitorMouseDown",
                                 "monitorMouseUp", "monitorRightClick"}},
                    PointerCase{"Play", State::play, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputRouter, ReleasePointerOnlyWhenHeld) {
    FakeGameInput world;
    world.optionsOpen = true;
    InputRouter router;
    // Nothing is held yet, so no release may reach the dialog.
    router.releasePointer(&world);
    EXPECT_TRUE(world.calls.empty());
    // A press without a world still marks the pointer as held, which is what makes the release
    // below go out.
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::down, nullptr);
    EXPECT_TRUE(router.pointerHeld());
    router.releasePointer(&world);
    // The first call ended the hold, so the second must stay silent. One "optionMouseUp" is
    // expected for the two.
    router.releasePointer(&world);
    EXPECT_EQ(world.take(), (Calls{"optionMouseUp"}));
    // The screen open at the time of the release decides which call is sent, so the same steps now
    // end in the monitor's.
    world.optionsOpen = false;
    world.monitorRunning = true;
    router.handlePointer(std::nullopt, std::nullopt, PointerPhase::down, &world);
    router.releasePointer(&world);
    EXPECT_EQ(world.take(), (Calls{"monitorMouseUp"}));
}

using Event = PadTracker::Event;

struct PadCase {
    const char* name;
    State state;
    // One case is a series of button presses, releases and changes of direction. A turn names the
    // direction left and the one entered, with nullopt for the centre.
    std::vector<Event> events;
    Calls expected;
};

class RouterPad : public testing::TestWithParam<PadCase> {};

TEST_P(RouterPad, SendsTheCallsOfTheControls) {
    const auto& c = GetParam();
    FakeGameInput world;
    enter(world, c.state);
    InputRouter router;
    int actions = 0;
    router.onOptionsAction = [&] { ++actions; };
    // One router takes the whole series, so a modifier button held early in it shows up in the
    // calls that follow.
    for (const auto& e : c.events) router.handlePad(e, world);
    EXPECT_EQ(world.calls, c.expected);
}

// Right trigger acts as Run, so X pressed with it gives "keyDown 76 12". A turn releases the old
// direction before pressing the new one: from forward to forwardRight it sends "keyUp 72" and then
// "keyDown 73". In pointer mode letting go of A sends both the mouse release and "keyUp 57", so a
// control pressed before the dialog opened can't stay down. For the same reason the turn from back
// to forward sends only "keyUp 80".
INSTANTIATE_TEST_SUITE_P(
    Controls, RouterPad,
    testing::Values(
        PadCase{"PlayButtons",
                State::play,
                {Event::press(PadButton::rightTrigger, true), Event::press(PadButton::x, true),
                 Event::press(PadButton::x, false), Event::press(PadButton::rightTrigger, false),
                 Event::press(PadButton::leftTrigger, true)},
                {"setKeyMods 12", "keyDown 76 12", "keyUp 76 12", "setKeyMods 0"}},
        PadCase{"PlayDirections",
                State::play,
                {Event::turn(std::nullopt, "forward"), Event::turn("forward", "forwardRight"),
                 Event::turn("forwardRight", std::nullopt)},
                {"keyDown 72 0", "keyUp 72 0", "keyDown 73 0", "keyUp 73 0"}},
        PadCase{"CapturedButtons",
                State::captured,
                {Event::press(PadButton::x, true), Event::press(PadButton::x, false)},
                {"keyEvent 76 0", "keyUp 76 0"}},
        PadCase{"MovieButtons",
                State::movie,
                {Event::press(PadButton::x, true), Event::press(PadButton::x, false), Event::press(PadButton::a, true)},
                {"keyUp 76 0"}},
        // Pointer mode: A clicks at the pointer (never moved: the centre), B is Escape,
        // other presses do nothing, and every release still releases its control.
        PadCase{"OptionsPointerMode",
                State::options,
                {Event::press(PadButton::a, true), Event::press(PadButton::a, false), Event::press(PadButton::b, true),
                 Event::press(PadButton::x, true), Event::press(PadButton::x, false),
                 Event::turn(std::nullopt, "forward"), Event::turn("back", "forward")},
                {"optionPointerMove 160 100", "optionMouseDown", "optionMouseUp", "keyUp 57 0", "optionKey ESCAPE",
                 "keyUp 76 0", "keyUp 80 0"}},
        PadCase{"MonitorPointerMode",
                State::monitor,
                {Event::press(PadButton::a, true), Event::press(PadButton::b, true), Event::press(PadButton::b, false)},
                {"monitorPointerMove 160 100", "monitorMouseDown", "monitorKey ESCAPE", "keyUp 28 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputRouter, PadModifiersJoinTheKeyboardsAndEscapeActsOnTheDialog) {
    FakeGameInput world;
    InputRouter router;
    int actions = 0;
    router.onOptionsAction = [&] { ++actions; };
    router.handlePad(Event::press(PadButton::leftShoulder, true), world);
    router.handleKey(press(up), &world);
    // The key comes from the keyboard and the 48 from the controller's shoulder button, so a key
    // call carries the bits of both devices.
    EXPECT_EQ(world.take(), (Calls{"setKeyMods 48", "keyDown 72 48"}));
    world.optionsOpen = true;
    router.handlePad(Event::press(PadButton::b, true), world);
    // B acts as Escape in the dialog, and the callback must be told of it just as for the
    // keyboard.
    EXPECT_EQ(actions, 1);
}

TEST(InputRouter, PadMovesThePointerWithTheRemainderAndWithinThePicture) {
    FakeGameInput world;
    InputRouter router;
    // Not over a dialog or monitor screen: nothing.
    router.movePointerWithPad(1, 0, world);
    world.optionsOpen = true;
    // The dialog is open now, but a running movie still keeps the pointer from moving.
    world.movie = true;
    router.movePointerWithPad(1, 0, world);
    world.movie = false;
    EXPECT_TRUE(world.take().empty());
    // Inside the dead zone: nothing.
    router.movePointerWithPad(0.3, 0, world);
    // Each axis is below 0.35, and so is the length of the two together, about 0.28.
    router.movePointerWithPad(0.2, -0.2, world);
    EXPECT_TRUE(world.take().empty());
    // Full deflection right, three polls: 4 pixels each.
    for (int i = 0; i < 3; ++i) router.movePointerWithPad(1, 0, world);
    // The pointer starts at the centre, 160 across and 100 down, and each poll sends its own move.
    EXPECT_EQ(world.take(), (Calls{"optionPointerMove 164 100", "optionPointerMove 168 100", "optionPointerMove 172 100"}));
    // 0.6 is 2.4 pixels a poll: 2, then 2 (0.8 kept), then 3.
    for (int i = 0; i < 3; ++i) router.movePointerWithPad(0.6, 0, world);
    // Three polls add 7.2 pixels to 172. Seven whole ones are moved, giving 179, and 0.2 is kept
    // for the next poll. Without the remainder each poll would move 2, ending at 178.
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{179, 100}));
    EXPECT_NEAR(router.pointerRemainder().x, 0.2, 1e-9);
    // Exactly the dead zone moves; stick up moves the pointer up; left subtracts and
    // keeps a negative remainder.
    router.movePointerWithPad(0, 0.35, world);
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{179, 99}));
    // 0.35 of 4 pixels is 1.4: the pointer goes up by 1, from 100 to 99, and -0.4 is left because
    // up is negative in the picture.
    EXPECT_NEAR(router.pointerRemainder().y, -0.4, 1e-9);
    router.movePointerWithPad(-0.6, 0, world);
    // The 0.2 kept from before is used up first: 0.2 - 2.4 is -2.2, so the pointer goes back by 2
    // to 177 and keeps -0.2.
    EXPECT_EQ(router.pointerPosition().x, 177);
    EXPECT_NEAR(router.pointerRemainder().x, -0.2, 1e-9);
    // Clamped to the picture, over a monitor screen too.
    world.optionsOpen = false;
    world.monitorRunning = true;
    world.take();
    // A hundred polls of 4 pixels make 400, more than the picture's 320 by 200, so the edges are
    // reached from any starting point. The last pixel is 319 by 199, not 320 by 200.
    for (int i = 0; i < 100; ++i) router.movePointerWithPad(1, -1, world);
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{319, 199}));
    EXPECT_EQ(world.calls.back(), "monitorPointerMove 319 199");
    for (int i = 0; i < 100; ++i) router.movePointerWithPad(-1, 1, world);
    EXPECT_EQ(router.pointerPosition(), (InputRouter::Point{0, 0}));
    // A click then lands where the pad left the pointer.
    world.take();
    router.handlePad(Event::press(PadButton::a, true), world);
    // The click sends the position first, even though the pointer hasn't moved since, so the
    // screen can't act on an older one.
    EXPECT_EQ(world.take(), (Calls{"monitorPointerMove 0 0", "monitorMouseDown"}));
}

TEST(InputRouter, PadDrivesPointerOverDialogsWithoutMovie) {
    FakeGameInput world;
    // Raw key reading alone and plain play leave the stick to the game. A movie does the same,
    // even over a monitor screen.
    for (State s : {State::play, State::captured, State::movie, State::monitorMovie}) {
        enter(world, s);
        EXPECT_FALSE(InputRouter::padDrivesPointer(world));
    }
    // The open dialog wins over raw key reading here as well, in line with the key routes above.
    for (State s : {State::options, State::capturedOptions, State::monitor}) {
        enter(world, s);
        EXPECT_TRUE(InputRouter::padDrivesPointer(world));
    }
}

}  // namespace
}  // namespace quorvane
