// The game host over a real session on a synthetic game, with a fake platform, sound
// output and log that write every call into one list, so the order shows.
#include "host/GameHost.h"

#include <gtest/gtest.h>

#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using Calls = std::vector<std::string>;

// Drives the game host with chosen time steps and compares the exact order of the calls it makes.
// The fakes for platform, sound and log hold a reference to one shared recorder, and the fixture's
// tick hooks add to it too. A test advances the host, takes the list and matches it with lists
// built from the calls of a tick and of the steps after a batch. Time comes only from the test:
// the step given to advance feeds ticks of a thirtieth of a second, and the fake platform's clock
// decides when a picture hold ends.
struct Recorder {
    Calls calls;
    // Hands over the list and leaves an empty one, so each check sees only the calls made since
    // the last take.
    Calls take() { return std::exchange(calls, {}); }
};

class FakePlatform final : public HostPlatform {
public:
    explicit FakePlatform(Recorder& r) : r_(r) {}
    // Stands still until a test sets it, apart from the steps passed to advance.
    double time = 100.0;
    void terminate() override { r_.calls.push_back("terminate"); }
    void startNewGame() override { r_.calls.push_back("startNewGame"); }
    void startPendingLoad() override { r_.calls.push_back("startPendingLoad"); }
    void reportFileError(World&) override { r_.calls.push_back("reportFileError"); }
    void afterTicks(World&) override { r_.calls.push_back("afterTicks"); }
    void redrawGame() override { r_.calls.push_back("redraw"); }
    double now() override { return time; }

private:
    Recorder& r_;
};

// Only sync and setPaused are recorded; the other calls do nothing, so they never show up in the
// expected lists.
class FakeAudio final : public HostAudio {
public:
    explicit FakeAudio(Recorder& r) : r_(r) {}
    bool muted() const override { return false; }
    void setMuted(bool) override {}
    void newGame(const GameFolder&, int, std::optional<MusicArrangement>, World&) override {}
    void setMusicDevice(std::optional<MusicArrangement>, World*) override {}
    void sync(World&) override { r_.calls.push_back("sync"); }
    void setPaused(bool paused) override { r_.calls.push_back(paused ? "setPaused true" : "setPaused false"); }
    void stop() override {}

private:
    Recorder& r_;
};

class FakeLog final : public HostLog {
public:
    explicit FakeLog(Recorder& r) : r_(r) {}
    void debug(const std::string& c, const std::string& m) override { r_.calls.push_back("debug " + c + " " + m); }
    void info(const std::string& c, const std::string& m) override { r_.calls.push_back("info " + c + " " + m); }
    void error(const std::string& c, const std::string& m) override { r_.calls.push_back("error " + c + " " + m); }

private:
    Recorder& r_;
};

class GameHostTest : public testing::Test {
protected:
    // The hooks go in before gameStarted, and the members are already built when this body runs.
    GameHostTest() {
        host.session = GameSession::newGame(game.resources());
        host.platform = platform;
        host.observePlay = [this](World&) {
            // Counted before duringTick is called, so the hook sees 1 in the first tick. Tests set
            // ticks back to 0 to number the ticks of a new step.
            ++ticks;
            r.calls.push_back("observe");
            if (duringTick) duringTick(ticks, *host.session->world);
        };
        host.autosave = [this](World&, const std::filesystem::path& folder) {
            r.calls.push_back("autosave " + folder.string());
        };
        host.gameStarted();
    }
    ~GameHostTest() override {
        // A test may have dropped the session, hence the check; otherwise a load still waiting in
        // the world is released before the members go.
        if (host.session) host.session->world->pendingLoad.reset();
    }
    World& world() { return *host.session->world; }
    // The calls one tick makes.
    static Calls tick() { return {"observe", "autosave /saves", "sync"}; }
    // The steps that close a batch, in order. They run even when the time was too short for a
    // tick; the redraw comes only when at least one tick ran.
    static Calls afterBatch(bool redraw) {
        Calls c{"setPaused false", "reportFileError", "afterTicks"};
        if (redraw) c.push_back("redraw");
        return c;
    }
    static Calls join(std::initializer_list<Calls> parts) {
        Calls all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    test::SyntheticGame game;
    // Declared before the platform and the host, whose fakes refer to it, so it is destroyed after
    // them.
    Recorder r;
    // The host does not keep the platform alive: once this pointer is reset, the host acts as if
    // it had none.
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(r);
    std::shared_ptr<InputRouter> router = std::make_shared<InputRouter>();
    GameHost host{router, std::make_shared<FakeAudio>(r), "/saves"};
    int ticks = 0;
    std::function<void(int, World&)> duringTick;
};

TEST_F(GameHostTest, AdvanceRunsTicksThenTheBatchSteps) {
    // 0.02 s is less than one tick of 1/30 s, so the time is only saved up.
    host.advance(0.02);
    EXPECT_EQ(r.take(), afterBatch(false));
    EXPECT_DOUBLE_EQ(host.clock().gameClock, 0.02);
    const int64_t before = world().frames;
    host.advance(0.02);
    EXPECT_EQ(r.take(), join({tick(), afterBatch(true)}));
    // The two steps add up to 0.04 s; one tick takes about 0.0333 and about 0.0067 stays for the
    // next call.
    EXPECT_NEAR(host.clock().gameClock, 0.04 - 1.0 / 30, 1e-12);
    EXPECT_EQ(world().frames, before + 1);
    // A long stall: eight ticks and the rest dropped.
    host.advance(0.5);
    // About 0.507 s is waiting, enough for 15 ticks, but a batch stops at eight: 1 + 8 = 9. The
    // leftover time is thrown away so the game does not race to catch up.
    EXPECT_EQ(ticks, 9);
    EXPECT_EQ(host.clock().gameClock, 0);
    EXPECT_EQ(r.calls.back(), "redraw");
}

TEST_F(GameHostTest, HoldDueBeforeTheFirstTickAfterTheOptionsDialogClosed) {
    // A picture alone holds nothing: the game runs on under it.
    world().shownPicture = "hall";
    platform->time = 40;
    host.advance(0.1);
    EXPECT_EQ(r.take(), join({tick(), tick(), tick(), afterBatch(true)}));
    EXPECT_FALSE(host.clock().holding());

    // The dialog over the picture closes in the second tick: the hold begins before
    // the third, so the key that closed the dialog does not also skip the picture.
    auto dialog = std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTIONS", world().resources->game()),
                                            world().settings, 0, nullptr, nullptr, nullptr);
    dialog->closed = false;
    world().setOptions(dialog);
    ticks = 0;
    // Runs inside the tick, through observePlay, so the dialog closes while the batch is under
    // way.
    duringTick = [dialog](int n, World&) {
        if (n == 2) dialog->closed = true;
    };
    platform->time = 50;
    host.advance(0.2);
    // 0.2 s would hold six ticks; the hold ends the batch after two and empties the clock.
    EXPECT_EQ(r.take(), join({tick(), tick(), afterBatch(true)}));
    EXPECT_EQ(host.clock().gameClock, 0);
    // Two seconds from the platform's time of 50.
    EXPECT_EQ(host.clock().pictureHoldUntil, 52.0);
    // During the hold only redraws; at its end the clock starts from that call's dt.
    platform->time = 51.9;
    host.advance(0.2);
    EXPECT_EQ(r.take(), (Calls{"redraw"}));
    platform->time = 52.0;
    host.advance(0.04);
    // One tick from 0.04 s. Had the 0.2 s spent in the hold been saved up, there would be seven.
    EXPECT_EQ(r.take(), join({tick(), afterBatch(true)}));
    EXPECT_FALSE(host.clock().holding());
}

// When several requests are set at once, exit wins over a new game and a new game over a load. The
// call to the platform replaces the usual steps after a batch, so there is no pause update and no
// redraw.
TEST_F(GameHostTest, RequestsEndTheBatchAndGoToThePlatform) {
    struct Case {
        bool exit, newGame, load;
        std::string call;
    };
    const std::vector<Case> cases{
        {true, true, true, "terminate"},
        {false, true, true, "startNewGame"},
        {false, false, true, "startPendingLoad"},
    };
    const auto other = GameSession::newGame(game.resources());
    for (const auto& c : cases) {
        host.session = GameSession::newGame(game.resources());
        host.gameStarted();
        ticks = 0;
        duringTick = [&](int n, World& w) {
            // Asking in the second of six possible ticks shows that the batch stops at once.
            if (n != 2) return;
            w.exitRequested = c.exit;
            w.newGameRequested = c.newGame;
            if (c.load) w.pendingLoad = other;
        };
        host.advance(0.2);
        EXPECT_EQ(r.take(), join({tick(), tick(), {c.call}})) << c.call;
        // The time not used stays in the clock here, unlike after a hold or a stall: 0.2 less two
        // ticks is about 0.133 s.
        EXPECT_NEAR(host.clock().gameClock, 0.2 - 2.0 / 30, 1e-12);
        EXPECT_EQ(ticks, 2);
        // The fake platform only records the call and loads nothing, so the test clears the
        // request itself.
        host.session->world->pendingLoad.reset();
    }
}

// The unattended shot of a tick: the batch that reaches the last tick stops there and
// is drawn, even when its time held more ticks; later calls run nothing.
TEST_F(GameHostTest, NoTickRunsPastTheLastTick) {
    const int64_t start = world().frames;
    // The limit is compared with the world's frame count, so it is set relative to where the game
    // starts.
    host.lastTick = start + 2;
    host.advance(0.02);
    EXPECT_EQ(r.take(), afterBatch(false));
    host.advance(0.5);
    EXPECT_EQ(r.take(), join({tick(), tick(), afterBatch(true)}));
    EXPECT_EQ(world().frames, start + 2);
    host.advance(0.5);
    // Once the last tick is reached even the steps after a batch are left out.
    EXPECT_TRUE(r.take().empty());
    EXPECT_EQ(world().frames, start + 2);
    EXPECT_EQ(ticks, 2);
}

TEST_F(GameHostTest, WarningsAreLoggedOnceAtTheStartOfTheNextCall) {
    // Added directly to the world, outside a tick, so they are already waiting when advance is
    // called.
    for (int i = 0; i < 5; ++i) world().warnings.push_back("w" + std::to_string(i));
    // Without a platform nothing happens, not even the counting.
    host.platform.reset();
    host.advance(0.1);
    EXPECT_TRUE(r.take().empty());
    EXPECT_EQ(host.loggedWarnings(), 0u);
    // Without a log they are counted but not written.
    host.platform = platform;
    host.advance(0.01);
    EXPECT_EQ(host.loggedWarnings(), 5u);
    EXPECT_EQ(r.take(), afterBatch(false));
    // Resets the count but not the world's list, so the same five warnings are due again once a
    // log is there.
    host.gameStarted();
    EXPECT_EQ(host.loggedWarnings(), 0u);

    host.log = std::make_shared<FakeLog>(r);
    duringTick = [](int, World& w) { w.warnings.push_back("from a tick"); };
    // One tick's worth of time. The old warnings come before it; the one added during the tick has
    // missed this call's check and waits for the next.
    host.advance(0.04);
    auto calls = r.take();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 6),
              (Calls{"error game w0", "error game w1", "error game w2", "error game w3", "error game w4", "observe"}));
    host.advance(0.01);
    // Too little time for a tick, so only the waiting warning is written, and the first five are
    // not repeated.
    EXPECT_EQ(r.take(), join({{"error game from a tick"}, afterBatch(false)}));
}

TEST_F(GameHostTest, NothingWithoutASessionOrAReleasedPlatform) {
    host.session.reset();
    host.advance(1.0);
    EXPECT_TRUE(r.take().empty());
    host.session = GameSession::newGame(game.resources());
    // Releases the only owner of the fake. The full second passed to advance must not be saved up
    // either, so the clock stays at 0.
    platform.reset();
    host.advance(1.0);
    EXPECT_TRUE(r.take().empty());
    EXPECT_EQ(host.clock().gameClock, 0);
}

// The world and the caller share the dialog, so a test can close or resume it later through the
// returned pointer.
std::shared_ptr<Options> openDialog(World& world) {
    auto dialog = std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTIONS", world.resources->game()),
                                            world.settings, 0, nullptr, nullptr, nullptr);
    dialog->closed = false;
    world.setOptions(dialog);
    return dialog;
}

TEST_F(GameHostTest, AudioPausesOverTheOptionsDialog) {
    const auto dialog = openDialog(world());
    host.advance(0.01);
    // 0.01 s runs no tick, so the pause update is the first call of the batch.
    EXPECT_EQ(r.take().front(), "setPaused true");
    // Resuming is enough to bring the sound back, although closed is still false.
    dialog->resumed = true;
    host.advance(0.01);
    EXPECT_EQ(r.take().front(), "setPaused false");
}

TEST_F(GameHostTest, SetSuspendedReleasesKeysAndPausesAudio) {
    const auto dialog = openDialog(world());
    struct Case {
        bool suspended, inGame;
        Calls expected;
    };
    // With the dialog open, sound stays paused whether or not the host is suspended. Coming back
    // outside the game makes no sound call at all.
    const std::vector<Case> cases{
        {true, false, {"setPaused true"}},
        {true, true, {"setPaused true"}},
        {false, true, {"setPaused true"}},  // back to an open dialog: still paused
        {false, false, {}},
    };
    for (const auto& c : cases) {
        // A key and a trigger are pressed anew for each case, so the release is checked on the way
        // back as well as on suspending.
        router->handleKey({82, KeyEvent::Kind::down}, nullptr);
        router->handlePad(PadTracker::Event::press(PadButton::rightTrigger, true), world());
        host.setSuspended(c.suspended, c.inGame);
        EXPECT_TRUE(router->heldKeys().empty());
        EXPECT_EQ(router->padMods(), 0);
        EXPECT_EQ(r.take(), c.expected);
    }
    dialog->closed = true;
    host.setSuspended(false, true);
    EXPECT_EQ(r.take(), (Calls{"setPaused false"}));
    host.session.reset();
    // With no session there is no dialog to keep the sound paused, so it starts again.
    host.setSuspended(false, true);
    EXPECT_EQ(r.take(), (Calls{"setPaused false"}));
}

}  // namespace
}  // namespace quorvane
