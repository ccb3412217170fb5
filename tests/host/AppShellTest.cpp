// The desktop shell's logic on a fake window that records every call: the folder choice
// at launch, the refusal rules, the resource load, session starts and the unattended
// runs, frame pacing, suspension, the window title and the camera viewer.
#include "host/AppShell.h"

// g++ 12 at -O1 takes the moves of a SettingsValue's variant for reads of uninitialised
// members; a known false warning of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "core/picture/PixelPackBuilder.h"
#include "host/MemoryStore.h"
#include "support/ArtPack.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using Calls = std::vector<std::string>;

struct CrashCalled {
    std::string reason;
};

class FakeWindow final : public ShellWindow {
public:
    Calls calls;
    std::string currentTitle = "Quorvane";
    int titleSets = 0;
    std::deque<std::function<void()>> queued;
    std::vector<std::pair<double, std::function<void()>>> timers;
    std::vector<std::function<void()>> noticesOpen;
    std::optional<Framebuffer> presented;
    int presents = 0;
    bool shotWrites = true;
    std::optional<int> quitCode;
    double clock = 10.0;
    std::optional<bool> linkPaused;

    void showEmptyState(const std::optional<std::string>& problem) override {
        calls.push_back("empty:" + problem.value_or("<none>"));
    }
    void showView() override { calls.push_back("view"); }
    std::string title() const override { return currentTitle; }
    void setTitle(const std::string& title) override {
        currentTitle = title;
        ++titleSets;
    }
    void showAlert(const HostAlert& alert) override { calls.push_back("alert:" + alert.message + "|" + alert.info); }
    void showNotice(const HostAlert& alert, std::function<void()> done) override {
        calls.push_back("notice:" + alert.message);
        noticesOpen.push_back(std::move(done));
    }
    void beep() override { calls.push_back("beep"); }
    void queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    void after(double seconds, std::function<void()> work) override { timers.emplace_back(seconds, std::move(work)); }
    void present(const Framebuffer& frame) override {
        presented = frame;
        presentedHiRes.reset();
        ++presents;
    }
    void presentHiRes(const Framebuffer& frame, const HiResFrame& hiRes) override {
        presented = frame;
        presentedHiRes = hiRes;
        ++presents;
    }
    std::optional<HiResFrame> presentedHiRes;
    int drawableWidth() const override { return 960; }
    int drawableHeight() const override { return 720; }
    bool correctAspect() const override { return true; }
    bool writeShot(const std::string& path) override {
        calls.push_back("shot:" + path);
        return shotWrites;
    }
    void startDisplayLink() override { calls.push_back("link"); }
    void setDisplayLinkPaused(bool paused) override { linkPaused = paused; }
    void quit(int code) override { quitCode = code; }
    [[noreturn]] void crash(const std::string& reason) override { throw CrashCalled{reason}; }
    double now() const override { return clock; }

    void runQueue() {
        while (!queued.empty()) {
            auto work = std::move(queued.front());
            queued.pop_front();
            work();
        }
    }
    // Runs the timers in the order of their times (stable for equal ones).
    void runTimers() {
        auto due = std::exchange(timers, {});
        std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [seconds, work] : due) work();
    }
    Calls take() { return std::exchange(calls, {}); }
};

class FakeAudio final : public HostAudio {
public:
    Calls calls;
    bool muted() const override { return false; }
    void setMuted(bool) override {}
    void newGame(const GameFolder&, int level, std::optional<MusicArrangement>) override {
        calls.push_back("newGame " + std::to_string(level));
    }
    void setMusicDevice(std::optional<MusicArrangement>, World*) override {}
    void sync(World&) override {}
    void setPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void stop() override { calls.push_back("stop"); }
};

class FakeLog final : public HostLog {
public:
    Calls lines;
    void info(const std::string& category, const std::string& message) override {
        lines.push_back("info " + category + ": " + message);
    }
    void error(const std::string& category, const std::string& message) override {
        lines.push_back("error " + category + ": " + message);
    }
};

class AppShellTest : public ::testing::Test {
protected:
    void make(AppShell::Seams seams = {}) {
        shell = std::make_shared<AppShell>(
            window, store,
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = environment.find(name);
                return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            HostPaths(home.path() / "support", home.path() / "logs", home.path() / "config"), log, audio,
            std::move(seams));
    }
    // Launches and runs the queued resource load.
    void launchGame() {
        if (!shell) make();
        environment["QUORVANE_DATA"] = game.builder.root().string();
        shell->launch();
        window.runQueue();
    }

    test::TempDir home;
    test::SyntheticGame game;
    FakeWindow window;
    MemoryStore store;
    std::map<std::string, std::string> environment;
    std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<AppShell> shell;
};

TEST(ShellAutomation, ReadsTheShotTheKeysAndTheCrashTime) {
    struct Case {
        std::map<std::string, std::string> env;
        ShellAutomation expected;
    };
    const std::vector<Case> cases = {
        {{}, {std::nullopt, 5.0, {}, std::nullopt}},
        {{{"QUORVANE_SHOT", ""}, {"QUORVANE_SHOT_AFTER", "1"}}, {std::nullopt, 1.0, {}, std::nullopt}},
        {{{"QUORVANE_SHOT", "/t/a.png"}, {"QUORVANE_SHOT_AFTER", "soon"}}, {"/t/a.png", 5.0, {}, std::nullopt}},
        {{{"QUORVANE_SHOT", "a.png"}, {"QUORVANE_SHOT_AFTER", "2.5"}, {"QUORVANE_SHOT_KEYS", ",1c,zz,39"}},
         {"a.png", 2.5, {0x1c, 0x39}, std::nullopt}},
        {{{"QUORVANE_SHOT_KEYS", "1C,,-1,0x10,ff"}}, {std::nullopt, 5.0, {0x1c, 0xff}, std::nullopt}},
        {{{"QUORVANE_CRASH_AFTER", "3"}}, {std::nullopt, 5.0, {}, 3.0}},
        {{{"QUORVANE_CRASH_AFTER", "3s"}}, {std::nullopt, 5.0, {}, std::nullopt}},
        {{{"QUORVANE_CRASH_AFTER", "nan"}}, {std::nullopt, 5.0, {}, std::nullopt}},
    };
    for (const Case& c : cases) {
        const auto env = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(ShellAutomation::read(env), c.expected);
    }
}

TEST(WindowShape, RatioMinimumAndHeight) {
    EXPECT_EQ(WindowShape::of(true), (WindowShape{4, 3, 640, 480}));
    EXPECT_EQ(WindowShape::of(false), (WindowShape{16, 10, 640, 400}));
    EXPECT_EQ(WindowShape::of(true).heightFor(960), 720);
    EXPECT_EQ(WindowShape::of(false).heightFor(960), 600);
    EXPECT_EQ(WindowShape::of(true).heightFor(641), 481);  // 480.75 rounds
}

TEST_F(AppShellTest, FolderChoiceAtLaunch) {
    const std::string good = game.builder.root().string();
    const std::string gone = (home.path() / "gone").string();
    const std::string other = (home.path() / "other").string();
    struct Case {
        const char* name;
        std::optional<std::string> env;
        std::optional<std::string> stored;
        std::string expected;  // the first call of the window
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, "empty:<none>"},
        {"empty variable counts as unset", std::string(), std::nullopt, "empty:<none>"},
        {"environment", good, std::nullopt, "view"},
        {"stored", std::nullopt, good, "view"},
        {"environment wins over stored", good, gone, "view"},
        {"stored gone", std::nullopt, gone, "empty:" + HostText::folderGone(gone)},
        // A bad environment folder does not hide a good stored one...
        {"bad environment, good stored", other, good, "view"},
        // ...and when both fail, the folder named is the one the environment gave.
        {"bad environment, stored gone", other, gone, "empty:" + HostText::folderGone(other)},
        {"bad environment, nothing stored", other, std::nullopt, "empty:" + HostText::folderGone(other)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = FakeWindow{};
        store = MemoryStore{};
        environment.clear();
        if (c.env) environment["QUORVANE_DATA"] = *c.env;
        if (c.stored) store.set(SettingsValue(*c.stored), "GameFolderPath");
        make();
        shell->launch();
        ASSERT_FALSE(window.calls.empty());
        EXPECT_EQ(window.calls.front(), c.expected);
        EXPECT_EQ(window.currentTitle, c.expected == "view" ? "Quorvane — Loading…" : "Quorvane");
    }
}

TEST_F(AppShellTest, TheCommandLineFolderComesFirst) {
    environment["QUORVANE_DATA"] = (home.path() / "other").string();
    make();
    shell->launch(game.builder.root());
    EXPECT_EQ(window.take(), (Calls{"view"}));
    ASSERT_TRUE(shell->game());
    EXPECT_EQ(shell->game()->url, game.builder.root());
}

TEST_F(AppShellTest, RefusedFolderEmptyStateFirstThenAlertKeepingTheOpenFolder) {
    AppShell::Seams seams;
    bool incomplete = true;
    seams.checkData = [&](const GameFolder&) {
        GameDataReport report;
        if (incomplete) report.missing = {"QUORVANE.EXE", "ROOMS/HALL.CAM"};
        return report;
    };
    make(seams);
    const std::string name = game.builder.root().filename().string();
    shell->open(game.folder());
    EXPECT_EQ(window.take(),
              (Calls{"empty:" + HostText::incompleteEmptyState(name, {"QUORVANE.EXE", "ROOMS/HALL.CAM"})}));
    EXPECT_FALSE(shell->game());

    incomplete = false;
    shell->open(game.folder());
    window.runQueue();
    ASSERT_TRUE(shell->host().session);
    const auto running = shell->host().session;
    window.take();

    incomplete = true;
    shell->open(GameFolder(home.path()));
    const HostAlert alert = HostText::incompleteAlert(home.path().filename().string(), {"QUORVANE.EXE", "ROOMS/HALL.CAM"});
    EXPECT_EQ(window.take(), (Calls{"alert:" + alert.message + "|" + alert.info}));
    EXPECT_EQ(shell->game()->url, game.builder.root());
    EXPECT_EQ(shell->host().session, running);
}

TEST_F(AppShellTest, TheFolderDialogFindsTheGameBelowAndStoresIt) {
    make();
    shell->openChosenFolder(std::nullopt);
    EXPECT_TRUE(window.take().empty());

    const HostAlert alert = HostText::notAGameFolder(home.path().filename().string());
    shell->openChosenFolder(home.path());
    EXPECT_EQ(window.take(), (Calls{"alert:" + alert.message + "|" + alert.info}));
    EXPECT_FALSE(store.string("GameFolderPath"));

    shell->openChosenFolder(game.builder.temp().path());  // the parent of the game folder
    EXPECT_EQ(store.string("GameFolderPath"), game.builder.root().string());
    EXPECT_EQ(window.take(), (Calls{"view"}));
}

TEST_F(AppShellTest, UnknownDataNoticeOncePerFingerprintAndSuspendsWhileUp) {
    std::vector<std::string> unknown = {"DATA/1.FNT"};
    AppShell::Seams seams;
    seams.checkData = [&](const GameFolder&) {
        GameDataReport report;
        report.unknown = unknown;
        return report;
    };
    make(seams);
    const std::string notice = "notice:" + HostText::unknownDataNotice(unknown).message;
    launchGame();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), notice), 1);
    EXPECT_TRUE(shell->suspended());
    ASSERT_EQ(window.noticesOpen.size(), 1u);
    window.noticesOpen[0]();
    EXPECT_FALSE(shell->suspended());

    window.take();
    shell->open(game.folder());  // the same folder and files: no notice
    window.runQueue();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), notice), 0);

    unknown.push_back("SOUND/ESAMPLES.FLX");
    shell->open(game.folder());
    window.runQueue();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(),
                         "notice:" + HostText::unknownDataNotice(unknown).message),
              1);
    EXPECT_EQ(store.string("DataNoticeShown"),
              HostText::unknownDataFingerprint(game.builder.root().string(), unknown));
}

TEST_F(AppShellTest, StartingANewGame) {
    store.set(SettingsValue(int64_t(1)), "ReadableText");
    launchGame();
    EXPECT_EQ(window.take(), (Calls{"view", "link"}));
    const auto session = shell->host().session;
    ASSERT_TRUE(session);
    const World& world = *session->world;
    EXPECT_FALSE(world.recordLog);
    EXPECT_EQ(world.savesDir, home.path() / "support" / "Saves");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "support" / "Saves"));
    EXPECT_TRUE(world.readableText());
    EXPECT_FALSE(session->autoDifficulty);
    EXPECT_EQ(world.autosavedLevel, std::optional<std::string>("TITLE"));
    EXPECT_EQ(audio->calls, (Calls{"newGame 100", "resume"}));
    EXPECT_EQ(shell->mode(), AppShell::Mode::game);
    EXPECT_EQ(window.presents, 1);  // the first picture
    EXPECT_EQ(window.linkPaused, std::optional<bool>(false));
    EXPECT_EQ(shell->lastStamp(), 0);
    EXPECT_TRUE(window.timers.empty());  // no automation asked for
}

TEST_F(AppShellTest, NewGameWithoutResourcesBeepsAndUnreadableDataShowsWhy) {
    make();
    shell->newGame();
    EXPECT_EQ(window.take(), (Calls{"beep"}));

    game.builder.file("SCRIPT/VARS.DEF", "");
    std::filesystem::remove(game.builder.root() / "SCRIPT" / "VARS.DEF");
    launchGame();
    const Calls calls = window.take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "empty:" + HostText::unreadableData(game.builder.root().filename().string()));
    EXPECT_EQ(calls[2].substr(0, 6), "alert:");
    EXPECT_FALSE(shell->resources());
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().substr(0, 24), "error game: game data: S");
}

TEST_F(AppShellTest, QuorvaneLoadFallsBackToANewGameWithTheErrorLogged) {
    environment["QUORVANE_LOAD"] = "/nowhere/GAME3.IM1";
    launchGame();
    EXPECT_TRUE(shell->host().session);
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.front(), "error game: QUORVANE_LOAD /nowhere/GAME3.IM1: saved games cannot be loaded yet");
    shell->loadSave("/nowhere/GAME3.IM1", false);
    EXPECT_EQ(window.calls.back(), "alert:The save couldn’t be opened.|saved games cannot be loaded yet");
}

TEST_F(AppShellTest, SaveFilesUnpackBesideTheSavesFolderOrInTheUsersCache) {
    make();
    EXPECT_EQ(shell->unpackFolder("/x/GAME3.IM1"), home.path() / "support" / "Debug" / "GAME3.d");
    // A support folder that cannot be made: never the file system's root.
    home.write("blocked", "a file");
    environment["HOME"] = home.path().string();
    shell = std::make_shared<AppShell>(
        window, store,
        [this](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        HostPaths(home.path() / "blocked" / "support", home.path() / "logs", home.path() / "config"), log, audio);
    EXPECT_FALSE(shell->savesDirectory());
    EXPECT_EQ(shell->unpackFolder("/x/GAME3.IM1"), home.path() / ".cache" / "Quorvane" / "Debug" / "GAME3.d");
    environment["XDG_CACHE_HOME"] = (home.path() / "cache").string();
    EXPECT_EQ(shell->unpackFolder("/x/GAME3.IM1"), home.path() / "cache" / "Quorvane" / "Debug" / "GAME3.d");
}

TEST_F(AppShellTest, ScreenshotRunPressesKeysMovesThePointerWritesAndQuits) {
    environment["QUORVANE_SHOT"] = (home.path() / "shot.png").string();
    environment["QUORVANE_SHOT_AFTER"] = "1";
    environment["QUORVANE_SHOT_KEYS"] = ",1c,zz,39";
    launchGame();
    ASSERT_EQ(window.timers.size(), 3u);
    EXPECT_EQ(window.timers[0].first, 0.0);
    EXPECT_EQ(window.timers[1].first, 0.0);
    EXPECT_EQ(window.timers[2].first, 1.0);
    World& world = *shell->host().session->world;
    world.keyMods = 99;
    window.runTimers();
    EXPECT_EQ(world.keyMods, 0);  // pressed without modifiers...
    EXPECT_TRUE(world.keysHeld.empty());  // ...and released
    EXPECT_EQ(shell->input()->pointerPosition(), (InputRouter::Point{319, 199}));
    EXPECT_EQ(window.calls.back(), "shot:" + (home.path() / "shot.png").string());
    EXPECT_EQ(window.quitCode, std::optional<int>(0));
}

TEST_F(AppShellTest, AScreenshotRunWithoutAPictureFails) {
    environment["QUORVANE_SHOT"] = "/unwritable/shot.png";
    launchGame();
    window.shotWrites = false;
    window.runTimers();
    EXPECT_EQ(window.quitCode, std::optional<int>(1));
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().substr(0, 45), "error game: QUORVANE_SHOT /unwritable/shot.pn");
}

TEST_F(AppShellTest, CrashAutomationOnlyForTheSessionStillRunning) {
    environment["QUORVANE_CRASH_AFTER"] = "2";
    launchGame();
    ASSERT_EQ(window.timers.size(), 1u);
    auto first = std::move(window.timers[0].second);
    window.timers.clear();
    shell->newGame();  // replaces the session before the first block fires
    first();           // nothing
    ASSERT_EQ(window.timers.size(), 1u);
    try {
        window.timers[0].second();
        FAIL() << "no crash";
    } catch (const CrashCalled& crash) {
        EXPECT_EQ(crash.reason, "QUORVANE_CRASH_AFTER");
    }
}

TEST_F(AppShellTest, DisplayTicksFirstTakeTheStampThenAdvanceAtMostAQuarterSecond) {
    launchGame();
    const World& world = *shell->host().session->world;
    const auto& vm = *shell->host().session->vm;
    shell->displayTick(100.0);
    EXPECT_EQ(vm.tick, 0);
    EXPECT_EQ(shell->lastStamp(), 100.0);
    shell->displayTick(101.0);  // a stalled second counts as a quarter
    EXPECT_EQ(vm.tick, 7);
    EXPECT_EQ(shell->lastStamp(), 101.0);
    (void)world;

    // After a pause of the link the first frame runs nothing.
    shell->setActive(false);
    EXPECT_EQ(window.linkPaused, std::optional<bool>(true));
    shell->setActive(true);
    EXPECT_EQ(window.linkPaused, std::optional<bool>(false));
    shell->displayTick(200.0);
    EXPECT_EQ(vm.tick, 7);
    shell->displayTick(200.1);
    EXPECT_EQ(vm.tick, 10);
}

TEST_F(AppShellTest, SuspensionWeighsEveryReason) {
    launchGame();
    audio->calls.clear();
    EXPECT_FALSE(shell->suspended());
    shell->setSettingsOpen(true);
    EXPECT_TRUE(shell->suspended());
    shell->setActive(false);
    shell->setActive(true);  // still suspended: the controls window is open
    EXPECT_TRUE(shell->suspended());
    shell->setSettingsOpen(false);
    EXPECT_FALSE(shell->suspended());
    EXPECT_EQ(audio->calls, (Calls{"pause", "resume"}));  // once each: unchanged values do nothing

    struct Case {
        std::function<void(AppShell&, bool)> set;
    };
    const std::vector<Case> reasons = {
        {[](AppShell& s, bool on) { s.setActive(!on); }},       {[](AppShell& s, bool on) { s.setMinimized(on); }},
        {[](AppShell& s, bool on) { s.setSettingsOpen(on); }},  {[](AppShell& s, bool on) { s.setReportOpen(on); }},
        {[](AppShell& s, bool on) { s.setBuildSheetOpen(on); }},
    };
    for (const Case& c : reasons) {
        c.set(*shell, true);
        EXPECT_TRUE(shell->shouldSuspend());
        EXPECT_TRUE(shell->suspended());
        EXPECT_EQ(window.linkPaused, std::optional<bool>(true));
        c.set(*shell, false);
        EXPECT_FALSE(shell->suspended());
        EXPECT_EQ(window.linkPaused, std::optional<bool>(false));
    }
}

TEST_F(AppShellTest, TheTitleNamesTheCameraAndIsSetOnlyWhenItChanges) {
    environment["QUORVANE_TICK_TITLE"] = "";
    make();
    launchGame();
    auto& world = *shell->host().session->world;
    EXPECT_EQ(window.currentTitle, "Quorvane — " + world.currentCamera().value_or("—") + " · tick 0");
    const int sets = window.titleSets;
    shell->updateGameTitle();
    shell->redrawGame();
    EXPECT_EQ(window.titleSets, sets);
    shell->toggleTickTitle();
    EXPECT_EQ(window.currentTitle, "Quorvane — " + world.currentCamera().value_or("—"));
    EXPECT_EQ(window.titleSets, sets + 1);
}

TEST_F(AppShellTest, OpeningAnotherFolderEndsTheGameAndAStaleLoadDoesNothing) {
    launchGame();
    ASSERT_TRUE(shell->host().session);
    shell->open(game.folder());
    EXPECT_FALSE(shell->host().session);
    EXPECT_FALSE(shell->resources());
    shell->open(game.folder());
    EXPECT_EQ(window.queued.size(), 2u);
    window.runQueue();
    EXPECT_TRUE(shell->host().session);
    EXPECT_EQ(audio->calls, (Calls{"newGame 100", "resume", "newGame 100", "resume"}));  // one game per load that ran
}

TEST_F(AppShellTest, CameraViewerStepsThroughTheRooms) {
    game.room("ATTIC");
    game.builder.file("ROOMS/BROKEN.CAM", "not a picture");
    environment["QUORVANE_CAMERA"] = "hall";
    launchGame();
    EXPECT_EQ(shell->mode(), AppShell::Mode::viewer);
    EXPECT_FALSE(shell->host().session);
    EXPECT_EQ(shell->cams(), (std::vector<std::string>{"ATTIC.CAM", "BROKEN.CAM", "HALL.CAM"}));
    EXPECT_EQ(shell->current(), 2u);
    EXPECT_EQ(window.currentTitle, "Quorvane — HALL");
    EXPECT_TRUE(shell->hasRoom());
    EXPECT_EQ(window.presented->palette[0], 80);  // the room's own palette (6-bit 20)

    shell->nextCamera();  // wraps to the first
    EXPECT_EQ(shell->current(), 0u);
    EXPECT_EQ(window.currentTitle, "Quorvane — ATTIC");
    window.take();
    shell->nextCamera();  // a damaged picture: black and a beep
    EXPECT_EQ(window.take(), (Calls{"beep"}));
    EXPECT_FALSE(shell->hasRoom());
    EXPECT_EQ(*window.presented, Framebuffer{});
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back().substr(0, 42), "info game: camera viewer: ROOMS/BROKEN.CAM");
    shell->previousCamera();
    shell->previousCamera();  // wraps to the last
    EXPECT_EQ(shell->current(), 2u);

    // The animation clock runs with the display and stops while paused.
    shell->displayTick(50.0);
    shell->displayTick(50.1);
    EXPECT_NEAR(shell->animTime(), 0.1, 1e-9);
    shell->togglePause();
    EXPECT_EQ(window.linkPaused, std::optional<bool>(true));
    shell->displayTick(51.0);
    EXPECT_NEAR(shell->animTime(), 0.1, 1e-9);
    shell->togglePause();
    shell->displayTick(52.0);
    shell->displayTick(52.5);  // capped
    EXPECT_NEAR(shell->animTime(), 0.35, 1e-9);

    // A new game leaves the viewer.
    shell->newGame();
    EXPECT_EQ(shell->mode(), AppShell::Mode::game);
}

TEST_F(AppShellTest, TheViewerStartsEvenWhenTheResourcesCannotBeRead) {
    std::filesystem::remove(game.builder.root() / "SCRIPT" / "VARS.DEF");
    environment["QUORVANE_CAMERA"] = "nosuchroom";
    launchGame();
    EXPECT_EQ(shell->mode(), AppShell::Mode::viewer);
    EXPECT_EQ(shell->current(), 0u);
    EXPECT_TRUE(shell->hasRoom());
}

TEST_F(AppShellTest, AnOptionsActionQuitsReportsOrStartsTheNewGameFirst) {
    launchGame();
    auto first = shell->host().session;
    first->world->fileError = World::FileError{true, 3, "damaged"};
    first->world->newGameRequested = true;
    first->world->pendingLoad = GameSession::newGame(shell->resources());
    shell->quitIfRequested();
    const HostAlert alert = HostText::fileError(true, 3, "damaged");
    EXPECT_EQ(window.calls.back(), "alert:" + alert.message + "|" + alert.info);
    EXPECT_NE(shell->host().session, first);
    EXPECT_NE(shell->host().session, first->world->pendingLoad);  // the new game wins
    EXPECT_FALSE(window.quitCode);

    shell->host().session->world->exitRequested = true;
    shell->quitIfRequested();
    EXPECT_EQ(window.quitCode, std::optional<int>(0));
}

TEST(AppShellArt, TheStoredScaleIsArtScaleElseTheOlderSettingElseTheEnvironment) {
    struct Case {
        const char* what;
        std::optional<SettingsValue> artScale;
        bool older;
        bool environment;
        int scale;
    };
    const std::vector<Case> cases{
        {"nothing", std::nullopt, false, false, 0},
        {"ArtScale 4 wins", SettingsValue(int64_t(4)), true, true, 4},
        {"ArtScale 0 wins", SettingsValue(int64_t(0)), true, true, 0},
        {"HighResolutionArt", std::nullopt, true, false, 2},
        {"QUORVANE_HD", std::nullopt, false, true, 2},
        {"ArtScale not an integer", SettingsValue("4"), false, true, 2},
        {"ArtScale of no scale", SettingsValue(int64_t(3)), false, false, 0},
    };
    for (const Case& c : cases) {
        MemoryStore store;
        store.set(c.artScale, "ArtScale");
        store.set(SettingsValue(c.older), "HighResolutionArt");
        const bool env = c.environment;
        const auto environment = [env](const std::string& name) -> std::optional<std::string> {
            if (env && name == "QUORVANE_HD") return "";
            return std::nullopt;
        };
        EXPECT_EQ(AppShell::storedArtScale(store, environment), c.scale) << c.what;
    }
}

// The art builds' main queue: posts from the build's thread, run by the test.
class ArtQueue {
public:
    void post(std::function<void()> work) {
        const std::lock_guard guard(lock_);
        work_.push_back(std::move(work));
        ready_.notify_all();
    }
    void runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::unique_lock guard(lock_);
            ready_.wait_for(guard, std::chrono::milliseconds(50), [&] { return !work_.empty(); });
            while (!work_.empty()) {
                auto step = std::move(work_.front());
                work_.pop_front();
                guard.unlock();
                step();
                guard.lock();
            }
        }
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> work_;
};

class AppShellArtTest : public AppShellTest {
protected:
    // The shell with its art builds on the packs folder; `load` gives the upscaler.
    void makeWithArt() {
        make();
        ArtBuilds::Seams seams;
        seams.ask = [this](const ArtAlert& alert) -> std::optional<size_t> {
            alerts.push_back(alert.message);
            return answer;
        };
        seams.post = [this](std::function<void()> work) { queue.post(std::move(work)); };
        seams.note = [this](const std::string& note) { notes.push_back(note); };
        seams.hasModel = [] { return true; };
        seams.loadUpscaler = [this] { return load(); };
        seams.showScale = [this](int scale) { shell->setArtScale(scale); };
        art = std::make_unique<ArtBuilds>(store, packs, seams);
        shell->setArt(art.get());
    }
    void choose(const std::string& tag) {
        const ShellMenus menus;
        for (const MenuItem& item : menus.items()) {
            if (item.action == "chooseArtScale" && item.tag == tag) {
                ASSERT_TRUE(shell->perform(item));
            }
        }
    }
    bool perform(const std::string& action) {
        const ShellMenus menus;
        for (const MenuItem& item : menus.items())
            if (item.action == action) return shell->perform(item);
        return false;
    }
    void TearDown() override {
        if (shell) shell->setArt(nullptr);
        art.reset();  // stops and waits for a running build
    }

    std::filesystem::path packs = home.path() / "HD";
    std::unique_ptr<ArtBuilds> art;
    ArtQueue queue;
    Calls alerts;
    Calls notes;
    std::optional<size_t> answer;
    std::function<std::unique_ptr<Upscaler>()> load = [] { return std::make_unique<Scale2xUpscaler>(); };
};

TEST_F(AppShellArtTest, TheArtMenuRedrawsTheGameAtTheChosenScale) {
    test::patternedHall(game);
    test::buildScale2xPack(game.folder(), packs, 2);
    makeWithArt();
    launchGame();
    ASSERT_TRUE(window.presented);
    EXPECT_FALSE(window.presentedHiRes);  // nothing chosen: 1x
    const uint8_t hall = window.presented->pixels[0];
    EXPECT_EQ(hall, 16) << "the room does not show";

    // 2x: the game is redrawn at once from the pack; Scale2x rounds the disc's and the
    // bands' steps, so the picture is the pack's art and not the frame enlarged.
    const int presents = window.presents;
    choose("2");
    EXPECT_EQ(window.presents, presents + 1);
    ASSERT_TRUE(window.presentedHiRes);
    EXPECT_EQ(window.presentedHiRes->scale, 2);
    EXPECT_NE(window.presentedHiRes->pixels, HiResFrame(*window.presented, 2).pixels);
    EXPECT_EQ(store.integer("ArtScale"), 2);
    EXPECT_EQ(shell->menuState().artScale, 2);
    EXPECT_TRUE(alerts.empty());  // the pack is complete: no offer

    // 4x in a 960 x 720 window: it does not fit, so 2x is drawn; the missing pack is
    // offered ("Not Now").
    choose("4");
    ASSERT_TRUE(window.presentedHiRes);
    EXPECT_EQ(window.presentedHiRes->scale, 2);
    EXPECT_EQ(alerts, Calls{"Build 4x art?"});
    EXPECT_EQ(shell->menuState().artScale, 4);
    EXPECT_FALSE(art->building());

    // The editor's pointer is drawn at 1x only.
    shell->toggleEditorCursor();
    EXPECT_FALSE(window.presentedHiRes);
    shell->toggleEditorCursor();
    EXPECT_TRUE(window.presentedHiRes);

    // Off: 1x again.
    choose("0");
    EXPECT_FALSE(window.presentedHiRes);
    EXPECT_EQ(shell->menuState().artScale, 0);
}

TEST_F(AppShellArtTest, TheMenuShowsABuildItsProgressSheetAndStopsIt) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    load = [released] {
        released.wait();
        return std::make_unique<Scale2xUpscaler>();
    };
    test::patternedHall(game);
    makeWithArt();
    launchGame();
    EXPECT_FALSE(shell->menuState().building);
    perform("stopBuilding");  // disabled while idle: nothing happens
    EXPECT_TRUE(notes.empty());
    answer = 0;  // "Build"
    choose("2");
    MenuState state = shell->menuState();
    EXPECT_TRUE(state.building);
    EXPECT_EQ(state.buildStatus, "Preparing 2x Art…");
    // The progress sheet comes up on the next turn; "Play Now" closes it, the menu item
    // brings it back.
    queue.runUntil([&] { return art->sheetOpen(); });
    ASSERT_TRUE(art->sheetOpen());
    art->closeBuildSheet();
    EXPECT_TRUE(perform("showBuildSheet"));
    EXPECT_TRUE(art->sheetOpen());
    // "Stop Building": the build ends at its next check, unfinished.
    EXPECT_TRUE(perform("stopBuilding"));
    release.set_value();
    queue.runUntil([&] { return !art->building(); });
    EXPECT_FALSE(shell->menuState().building);
    EXPECT_EQ(shell->menuState().buildStatus, "");
    EXPECT_FALSE(art->sheetOpen());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), "art build 2x stopped at 0%");
    EXPECT_FALSE(PixelPackBuilder::isComplete(packs / "2x"));
}

}  // namespace
}  // namespace quorvane
