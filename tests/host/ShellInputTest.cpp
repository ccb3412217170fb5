// The shell's input routing: platform keys into the router's events, controller gating,
// the pointer sync of pointer-driven screens, missed modifier releases and focus loss;
// run on a shell with a synthetic game and a window whose pointer and focus the test
// sets.
#include "host/ShellInput.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <deque>

#include "core/world/World.h"
#include "host/AppShell.h"
#include "host/HostTexts.h"
#include "host/LinuxKeyCodes.h"
#include "host/MemoryStore.h"
#include "support/CAMWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// The XKB code of a usage, as the window system reports it.
uint32_t xkb(uint16_t usage) { return uint32_t(*LinuxKeyCodes::keyCode(usage)) + LinuxKeyCodes::xkbOffset; }

// Stands in for the real window: a test sets the public fields as its input and reads back what
// the shell did to them. Overrides with empty bodies are calls whose effect these tests do not
// look at.
class InputWindow final : public ShellWindow {
public:
    // Work the shell posts waits here until runQueue. A test that starts a new game or opens the
    // camera viewer must drain it before looking at the new mode or session.
    std::deque<std::function<void()>> queued;
    bool key = true;
    WindowPoint pointer{100, 100};
    bool hidden = false;
    std::vector<WindowPoint> warps;
    // Unset stands for a platform that cannot tell which modifiers are down. That differs from a
    // map of all false, which says that each one is up.
    std::optional<std::map<uint16_t, bool>> modifiers;
    bool aspect = true;

    void showEmptyState(const std::optional<std::string>&) override {}
    void showView() override {}
    std::string title() const override { return title_; }
    void setTitle(const std::string& t) override { title_ = t; }
    void showAlert(const HostAlert& alert) override { alerts.push_back(alert.message + "|" + alert.info); }
    // The notice counts as dismissed at once, so whatever the shell does afterwards runs inside
    // this same call.
    void showNotice(const HostAlert&, std::function<void()> done) override { done(); }
    void beep() override {}
    void queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    // Delayed work is dropped, not queued: nothing put off through this call ever runs, not even
    // in runQueue.
    void after(double, std::function<void()>) override {}
    void present(const Framebuffer&) override {}
    int drawableWidth() const override { return 640; }
    int drawableHeight() const override { return 400; }
    bool correctAspect() const override { return aspect; }
    void setCorrectAspect(bool on) override { aspect = on; }
    bool writeShot(const std::string&, bool) override { return false; }
    void startDisplayLink() override {}
    void setDisplayLinkPaused(bool) override {}
    void quit(int code) override { quitCode = code; }
    // Throwing keeps the promise of noreturn and lets the test framework report the reason as a
    // failure of the running test.
    [[noreturn]] void crash(const std::string& reason) override { throw std::runtime_error(reason); }
    double now() const override { return 10; }
    std::optional<int> quitCode;
    std::vector<std::string> alerts;

    // A 640 x 400 picture at the window's origin: two window units a game pixel.
    bool windowIsKey() const override { return key; }
    WindowPoint pointerPosition() const override { return pointer; }
    std::optional<InputRouter::Point> gamePoint(WindowPoint w) const override {
        // The bounds are checked before the division, because int() cuts towards zero and would
        // turn -1 / 2 into pixel 0. The far edges are outside: x = 639 gives pixel 319, x = 640
        // gives no point.
        if (w.x < 0 || w.y < 0 || w.x >= 640 || w.y >= 400) return std::nullopt;
        return InputRouter::Point{int(w.x / 2), int(w.y / 2)};
    }
    std::optional<WindowPoint> windowPoint(InputRouter::Point g) const override {
        // Adding 1 aims at the middle of the two-unit pixel, so the trip back lands on the same
        // one: game x 20 becomes 41, and 41 / 2 cut to an int is 20 again.
        return WindowPoint{g.x * 2 + 1.0, g.y * 2 + 1.0};
    }
    WindowPoint warpMouse(WindowPoint to) override {
        // A warp is recorded and also moves the pointer, so a later pointerPosition agrees with
        // it. A test can then tell a warp by the shell from a position it set itself.
        warps.push_back(to);
        pointer = to;
        return to;
    }
    void setPointerHidden(bool h) override { hidden = h; }
    std::optional<std::map<uint16_t, bool>> modifiersDown() const override { return modifiers; }

    // Each piece of work is moved out and popped before it runs, because it may queue more and
    // change the deque. The loop also runs what was added meanwhile, so work that kept queueing
    // itself would never let it end.
    void runQueue() {
        while (!queued.empty()) {
            auto work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }

private:
    std::string title_ = "Quorvane";
};

class QuietAudio final : public HostAudio {
public:
    bool muted() const override { return muted_; }
    void setMuted(bool m) override { muted_ = m; }
    void newGame(const GameFolder&, int, std::optional<MusicArrangement>, World&) override {}
    void setMusicDevice(std::optional<MusicArrangement> device, World* world) override {
        devices.emplace_back(device, world);
    }
    void sync(World&) override {}
    void setPaused(bool) override {}
    void stop() override {}
    // Each change of music device with the world it was meant for. The pointers do not own their
    // world, which a new game may replace, so compare them but do not follow them.
    std::vector<std::pair<std::optional<MusicArrangement>, World*>> devices;

private:
    bool muted_ = false;
};

// Flattens each entry into one string of category, level and message, so that tests can compare
// whole lines: debug("keys", "key kick 3") is kept as "keys debug: key kick 3". Info lines carry
// no level word.
class KeyLogSink final : public HostLog {
public:
    std::vector<std::string> lines;
    void debug(const std::string& c, const std::string& m) override { lines.push_back(c + " debug: " + m); }
    void info(const std::string& c, const std::string& m) override { lines.push_back(c + ": " + m); }
    void error(const std::string& c, const std::string& m) override { lines.push_back(c + " error: " + m); }
};

// A shell with the synthetic game running.
class ShellInputTest : public ::testing::Test {
protected:
    // The art and the script are put into the synthetic game before launch, which opens its
    // folder. The launch leaves work in the window's queue, so the session is checked after
    // draining it; if the check fails, the framework skips the test body.
    void SetUp() override {
        // The options dialog's art, for the pointer-driven screen.
        game.builder.file("MONITORS/OPTS.CAM", test::monitorFile({"opts"}));
        game.builder.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW"}));
        game.builder.file("SCRIPT/PIMM.SCP", "<OKSTR = \"OK\">");
        shell = std::make_shared<AppShell>(
            window, store,
            [this](const std::string& name) -> std::optional<std::string> {
                // Only this name is answered. All others read as unset, so the settings of the
                // machine running the tests do not reach the shell through this lookup.
                if (name == "QUORVANE_DATA") return game.builder.root().string();
                return std::nullopt;
            },
            HostPaths(home.path() / "support", home.path() / "logs", home.path() / "config"), log, audio);
        shell->launch();
        window.runQueue();
        ASSERT_TRUE(shell->host().session);
    }
    // Needs a running session. A new game brings a new session, so call this again afterwards
    // rather than keep the reference.
    World& world() { return *shell->host().session->world; }
    InputRouter& router() { return *shell->input(); }
    // Sends a key the way the platform does, as an XKB code and never as a repeat, so the
    // translation to a usage is part of what each test runs through.
    void press(uint16_t usage, bool down = true, bool menu = false) {
        shell->shellInput().handleKey(PlatformKey{xkb(usage), down, false, menu});
    }

    test::TempDir home;
    test::SyntheticGame game;
    InputWindow window;
    MemoryStore store;
    std::shared_ptr<KeyLogSink> log = std::make_shared<KeyLogSink>();
    std::shared_ptr<QuietAudio> audio = std::make_shared<QuietAudio>();
    // Declared last, so the fixture drops its hold on the shell first, while the window, store and
    // folders handed to it still exist.
    std::shared_ptr<AppShell> shell;
};

TEST(ShellKeys, PlatformKeysBecomeRouterEvents) {
    using K = KeyEvent::Kind;
    struct Case {
        const char* name;
        PlatformKey key;
        std::optional<KeyEvent> expected;
    };
    // A modifier gives an event of its own kind, whose last flag says whether it went down or up.
    // Repeats of a modifier and releases marked as repeats give no event at all, while a code
    // without a usage still gives one, with usage 0.
    const std::vector<Case> cases = {
        {"letter down", {xkb(4), true, false, false}, KeyEvent(4, K::down)},
        {"letter up", {xkb(4), false, false, false}, KeyEvent(4, K::up)},
        {"repeat down", {xkb(4), true, true, false}, KeyEvent(4, K::down, true)},
        {"repeat's release is no release", {xkb(4), false, true, false}, std::nullopt},
        {"menu shortcut", {xkb(17), true, false, true}, KeyEvent(17, K::down, false, true)},
        {"left shift down", {xkb(225), true, false, false}, KeyEvent(225, K::modifiers, false, false, true)},
        {"right shift up", {xkb(229), false, false, false}, KeyEvent(229, K::modifiers, false, false, false)},
        {"left control down", {xkb(224), true, false, false}, KeyEvent(224, K::modifiers, false, false, true)},
        {"right alt down", {xkb(230), true, false, false}, KeyEvent(230, K::modifiers, false, false, true)},
        {"modifier repeat ignored", {xkb(225), true, true, false}, std::nullopt},
        {"super with the menu modifier", {xkb(227), true, false, true}, KeyEvent(227, K::modifiers, false, true, true)},
        {"arrow", {xkb(82), true, false, false}, KeyEvent(82, K::down)},
        {"code without usage", {3, true, false, false}, KeyEvent(0, K::down)},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellInput::keyEvent(c.key), c.expected) << c.name;
}

TEST(ShellKeys, ModifierFlagsCoverBothSides) {
    const auto m = ShellInput::modifiersDown(true, false, true);
    // The arguments are shift, control and alt in that order. Each flag fills the left and the
    // right key alike: true for shift sets both 225 and 229, false for control clears 224 and 228.
    EXPECT_EQ(m, (std::map<uint16_t, bool>{{224, false}, {225, true}, {226, true}, {228, false}, {229, true},
                                           {230, true}}));
    // Each usage the shell treats as a modifier needs an entry, whether true or false.
    for (uint16_t usage : ShellInput::modifierUsages) EXPECT_TRUE(m.count(usage));
}

TEST_F(ShellInputTest, KeysReachTheRouterAndTypingHidesThePointer) {
    press(4);
    EXPECT_TRUE(router().heldKeys().count(4));
    EXPECT_TRUE(window.hidden);
    // Moving the mouse brings the pointer back while the key is still held, so its showing does
    // not depend on the release.
    shell->shellInput().mouseMoved();
    EXPECT_FALSE(window.hidden);
    press(4, false);
    EXPECT_FALSE(router().heldKeys().count(4));

    // A menu shortcut neither reaches the game nor hides the pointer.
    press(17, true, true);
    EXPECT_FALSE(router().heldKeys().count(17));
    EXPECT_FALSE(window.hidden);
}

TEST_F(ShellInputTest, FocusLossReleasesEverything) {
    press(225);
    press(4);
    press(82);
    ASSERT_EQ(router().heldKeys().size(), 3u);
    // Releases that happen while another window has the focus may not arrive here, so the held
    // letter, arrow and shift must all go now. The keys also hid the pointer, which has to show
    // again.
    shell->shellInput().focusLost();
    EXPECT_TRUE(router().heldKeys().empty());
    EXPECT_FALSE(window.hidden);
    EXPECT_EQ(router().pcMods(), 0);
}

TEST_F(ShellInputTest, ShiftReleasedOutsideTheWindowIsDroppedAfterTheTicks) {
    press(225);
    press(82);
    ASSERT_NE(router().pcMods(), 0);
    // No platform state: nothing is dropped.
    shell->afterTicks(world());
    EXPECT_TRUE(router().heldKeys().count(225));
    // The platform now reports every modifier as up, although no release event came. Only
    // modifiers are compared with this report: the map has no entry for the arrow, 82, so that key
    // must stay held.
    window.modifiers = ShellInput::modifiersDown(false, false, false);
    shell->afterTicks(world());
    EXPECT_FALSE(router().heldKeys().count(225));
    EXPECT_TRUE(router().heldKeys().count(82));
    EXPECT_EQ(router().pcMods(), 0);
}

TEST_F(ShellInputTest, ControllerInputIsGated) {
    // The right trigger runs: its modifier bits show whether the press got through.
    const PadTracker::Event runDown = PadTracker::Event::press(PadButton::rightTrigger, true);
    const PadTracker::Event runUp = PadTracker::Event::press(PadButton::rightTrigger, false);
    struct Case {
        const char* name;
        bool key;
        bool suspended;
        bool viewer;
        bool reaches;
    };
    const std::vector<Case> cases = {
        {"playing", true, false, false, true},
        {"window not focused", false, false, false, false},
        {"suspended", true, true, false, false},
        {"camera viewer", true, false, true, false},
    };
    for (const Case& c : cases) {
        window.key = c.key;
        shell->setSuspended(c.suspended);
        if (c.viewer) shell->showCameraViewer();
        // The viewer opens through queued work, so the queue is drained before the press.
        // Otherwise that row would still be tested in the running game.
        window.runQueue();
        shell->shellInput().handlePad(runDown);
        EXPECT_EQ(router().padMods() != 0, c.reaches) << c.name;
        // The focus is given back before the release and the suspension lifted after it, so a
        // release may itself be held back. The clearHeld at the end of the round keeps any
        // leftover from reaching the next row.
        window.key = true;
        shell->shellInput().handlePad(runUp);
        shell->setSuspended(false);
        if (c.viewer) {
            shell->newGame();
            window.runQueue();
        }
        router().clearHeld();
    }
}

// Whatever the options dialog asked for is done as its Escape, secondary click or
// controller B is handled, without waiting for a tick: the program quits, a failed
// save is shown, the new game starts.
TEST_F(ShellInputTest, AnOptionsActionIsAnsweredAtOnce) {
    constexpr uint16_t escape = 41;
    struct Case {
        const char* name;
        std::function<void(World&)> ask;
        std::function<void()> act;
        bool quits;
        bool alerts;
        bool newSession;
    };
    // Built from the same three values as the file error in the second row, so the test follows
    // the wording of HostText instead of repeating it.
    const HostAlert failed = HostText::fileError(false, 2, "disk full");
    const std::vector<Case> cases = {
        {"Escape after quit", [](World& w) { w.exitRequested = true; }, [this] { press(escape); }, true, false,
         false},
        {"secondary click after a failed save",
         [](World& w) { w.saving.fileError = World::FileError{false, 2, "disk full"}; },
         [this] { shell->shellInput().handlePointer(10, 10, PointerPhase::rightDown); }, false, true, false},
        {"controller B after a new game", [](World& w) { w.newGameRequested = true; },
         [this] { shell->shellInput().handlePad(PadTracker::Event::press(PadButton::b, true)); }, false, false,
         true},
    };
    for (const Case& c : cases) {
        // Holding the old session keeps it alive, so a new one cannot be given the same address
        // and pass for it in the comparison below.
        const std::shared_ptr<GameSession> before = shell->host().session;
        world().openOptions(1);
        ASSERT_TRUE(world().isOptionsOpen()) << c.name;
        // The request is set while the dialog is open and before the closing input, as if the
        // player had just chosen it there.
        c.ask(world());
        window.quitCode.reset();
        window.alerts.clear();
        // Neither afterTicks nor runQueue is called between this and the checks, so the answer has
        // to come from handling the input itself.
        c.act();
        EXPECT_EQ(window.quitCode == std::optional<int>(0), c.quits) << c.name;
        EXPECT_EQ(window.alerts == std::vector<std::string>{failed.message + "|" + failed.info}, c.alerts) << c.name;
        EXPECT_EQ(shell->host().session != before, c.newSession) << c.name;
        // An error that has been shown must be cleared, or it could be shown again. The world is
        // fetched anew here because the third row has replaced it.
        EXPECT_FALSE(world().saving.fileError) << c.name;
        // Each row starts from a new game, so that a request or a dialog left by one row does not
        // answer for the next.
        shell->newGame();
        window.runQueue();
    }
}

TEST_F(ShellInputTest, TheKeyLogReachesTheLogOnceAndAgainForANewSession) {
    world().keyLog.push_back({1, "forward", LogValue(std::string("down"))});
    world().keyLog.push_back({2, "kick", LogValue(int64_t(3))});
    log->lines.clear();
    // The second call must add nothing: the shell remembers which entries it has already passed
    // on, while the world keeps its log.
    shell->shellInput().logNewKeys();
    shell->shellInput().logNewKeys();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"keys debug: key forward down", "keys debug: key kick 3"}));
    shell->newGame();
    window.runQueue();
    // The new world has a log of its own. Had the shell kept its place after the old two entries,
    // this single one would be taken as already logged.
    world().keyLog.push_back({0, "use", LogValue(true)});
    log->lines.clear();
    shell->shellInput().logNewKeys();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"keys debug: key use true"}));
}

TEST_F(ShellInputTest, PointerSyncFollowsTheOptionsDialog) {
    // No pointer-driven screen: nothing hidden, no position kept.
    shell->afterTicks(world());
    EXPECT_FALSE(window.hidden);
    EXPECT_FALSE(shell->shellInput().lastMouse());

    world().openOptions(1);
    ASSERT_TRUE(world().isOptionsOpen());
    window.pointer = {41, 21};
    shell->afterTicks(world());
    EXPECT_TRUE(window.hidden);
    // The position is kept in window units, but the router gets game pixels: 41 / 2 and 21 / 2 are
    // cut to 20 and 10.
    EXPECT_EQ(shell->shellInput().lastMouse(), (WindowPoint{41, 21}));
    EXPECT_EQ(router().pointerPosition(), (InputRouter::Point{20, 10}));

    // Outside the picture the system pointer shows and the game's stays.
    window.pointer = {700, 21};
    // At x = 700 the pointer is beyond the 640 units of the picture, so gamePoint has no answer
    // and the router keeps its last position.
    shell->afterTicks(world());
    EXPECT_FALSE(window.hidden);
    EXPECT_EQ(router().pointerPosition(), (InputRouter::Point{20, 10}));

    // The window losing focus ends the sync.
    window.pointer = {81, 41};
    window.key = false;
    shell->afterTicks(world());
    EXPECT_FALSE(shell->shellInput().lastMouse());
    EXPECT_FALSE(window.hidden);
    // The pointer now stands at 81, 41, which would be pixel 40, 20. The old 20, 10 shows that
    // nothing was passed on without focus.
    EXPECT_EQ(router().pointerPosition(), (InputRouter::Point{20, 10}));
    // Following the pointer must not move it: none of the steps above may warp the system pointer.
    EXPECT_TRUE(window.warps.empty());
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using ShellCommandsTest = ShellInputTest;

// Looks for an exact pair of action and tag, so leaving out the tag finds untagged items only. The
// fatal checks of the test framework cannot be used in a function that returns a value, hence the
// recorded failure and the empty item.
MenuItem findItem(const std::string& action, const std::string& tag = "") {
    for (const MenuItem& i : ShellMenus::standard())
        if (i.action == action && i.tag == tag) return i;
    ADD_FAILURE() << "no item " << action;
    return {};
}

TEST_F(ShellCommandsTest, EachShellCommandReachesItsAction) {
    // Kept to the end so that the session made by the later new game can be told from this one;
    // while it is held, its address cannot be used again.
    const std::shared_ptr<GameSession> first = shell->host().session;
    World* running = &world();
    // perform returns true when the command is one the shell handles, not when it changed
    // something: the pause further down returns true in a game and does nothing. For the window's
    // commands it returns false, so the caller must carry them out.
    ASSERT_TRUE(shell->perform(findItem("toggleMute")));
    EXPECT_TRUE(audio->muted());
    EXPECT_TRUE(store.boolean("Muted"));
    EXPECT_TRUE(shell->menuState().muted);

    ASSERT_TRUE(shell->perform(findItem("chooseMusicDevice", "adlib")));
    EXPECT_EQ(shell->settings()->musicDevice, MusicArrangement::adlib);
    // One choice makes one call to the audio, and it carries the running world, so the change
    // reaches the game being played and not only the settings.
    ASSERT_EQ(audio->devices.size(), 1u);
    EXPECT_EQ(audio->devices[0].second, running);
    EXPECT_EQ(shell->menuState().musicDevice, "adlib");

    ASSERT_TRUE(shell->perform(findItem("chooseLanguage", "G")));
    EXPECT_EQ(shell->settings()->language, "G");

    ASSERT_TRUE(shell->perform(findItem("toggleReadableText")));
    EXPECT_TRUE(store.boolean("ReadableText"));
    EXPECT_TRUE(world().readableText());

    ASSERT_TRUE(shell->perform(findItem("toggleAspect")));
    EXPECT_FALSE(window.aspect);
    // Tells a stored false from no entry at all: switching the correction off has to be written
    // down.
    EXPECT_EQ(store.object("CorrectAspect").has_value(), true);
    EXPECT_FALSE(store.boolean("CorrectAspect"));

    ASSERT_TRUE(shell->perform(findItem("toggleGodMode")));
    EXPECT_TRUE(world().godMode());
    EXPECT_TRUE(shell->menuState().godMode);
    ASSERT_TRUE(shell->perform(findItem("refillHealth")));

    ASSERT_TRUE(shell->perform(findItem("toggleEditorCursor")));
    EXPECT_TRUE(shell->editorCursor());
    ASSERT_TRUE(shell->perform(findItem("toggleTickTitle")));
    EXPECT_TRUE(shell->showTick());

    // Disabled in a game: the viewer's pause does nothing.
    ASSERT_TRUE(shell->perform(findItem("togglePause")));
    EXPECT_FALSE(shell->paused());

    ASSERT_TRUE(shell->perform(findItem("showCameraViewer")));
    window.runQueue();
    EXPECT_EQ(shell->mode(), AppShell::Mode::viewer);
    EXPECT_FALSE(shell->menuState().session);
    ASSERT_TRUE(shell->perform(findItem("togglePause")));
    EXPECT_TRUE(shell->paused());
    ASSERT_TRUE(shell->perform(findItem("newGame")));
    window.runQueue();
    EXPECT_EQ(shell->mode(), AppShell::Mode::game);
    EXPECT_NE(shell->host().session, first);

    // The window's own commands are left to the toolkit.
    for (const char* a : {"terminate", "openGameFolder", "performClose", "toggleFullScreen", "saveFrame",
                          "performMiniaturize", "performZoom", "arrangeInFront", "hide"})
        EXPECT_FALSE(shell->perform(findItem(a))) << a;
}

TEST_F(ShellCommandsTest, LanguageWithoutASessionAndStoredMute) {
    store.set(SettingsValue(true), "Muted");
    // A stored mute reaches the audio only once the stored state is applied, so the test calls
    // this itself after changing the store.
    shell->applyStoredMenuState();
    EXPECT_TRUE(audio->muted());
    shell->showCameraViewer();
    window.runQueue();
    ASSERT_TRUE(shell->perform(findItem("chooseLanguage", "F")));
    EXPECT_EQ(shell->settings()->language, "F");
    EXPECT_TRUE(ShellMenus::checked(findItem("chooseLanguage", "F"), shell->menuState()));
    EXPECT_FALSE(ShellMenus::checked(findItem("chooseLanguage", "E"), shell->menuState()));
}

TEST_F(ShellCommandsTest, SavedFrameNames) {
    const std::string level = world().level;
    // Seconds since 1970 read as UTC, with the time written without colons: 12:09:13 becomes
    // 120913. The next two try a leap day in a century year and a time too large for a signed
    // 32-bit number.
    EXPECT_EQ(shell->frameFileName(1714997353), level + " 2024-05-06T120913.png");
    EXPECT_EQ(shell->frameFileName(951782400), level + " 2000-02-29T000000.png");
    EXPECT_EQ(shell->frameFileName(4102444799), level + " 2099-12-31T235959.png");
    shell->showCameraViewer();
    window.runQueue();
    // With no session there is no level to name the frame after, so the program's name takes its
    // place.
    shell->host().session.reset();
    EXPECT_EQ(shell->frameFileName(0), "Quorvane 1970-01-01T000000.png");
}

}  // namespace
}  // namespace quorvane
