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

#include <sys/wait.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/MonitorScreen.h"
#include "core/save/Im1.h"
#include "core/picture/PixelPackBuilder.h"
#include "host/BugReport.h"
#include "host/BuildInfo.h"
#include "host/CrashNote.h"
#include "host/FileSettingsStore.h"
#include "host/MemoryStore.h"
#include "support/ArtPack.h"
#include "support/MainQueue.h"
#include "support/Python.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WindowedRun.h"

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
    bool writeShot(const std::string& path, bool ofWindow) override {
        calls.push_back((ofWindow ? "window shot:" : "shot:") + path);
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

    // Dialogs and open panels stay up until the test ends them.
    std::vector<ShellDialog> dialogs;
    std::vector<std::function<void(int, const std::string&)>> dialogsOpen;
    std::vector<FileChoice> panels;
    std::vector<std::function<void(const std::optional<std::filesystem::path>&)>> panelsOpen;
    std::vector<std::filesystem::path> revealed;
    void askDialog(const ShellDialog& dialog, std::function<void(int, const std::string&)> done) override {
        calls.push_back("dialog:" + dialog.message);
        dialogs.push_back(dialog);
        dialogsOpen.push_back(std::move(done));
    }
    void chooseFile(const FileChoice& choice,
                    std::function<void(const std::optional<std::filesystem::path>&)> done) override {
        calls.push_back("panel:" + choice.message);
        panels.push_back(choice);
        panelsOpen.push_back(std::move(done));
    }
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
};

class FakeAudio final : public HostAudio {
public:
    Calls calls;
    bool muted() const override { return false; }
    void setMuted(bool) override {}
    void newGame(const GameFolder&, int level, std::optional<MusicArrangement>, World&) override {
        calls.push_back("newGame " + std::to_string(level));
    }
    void setMusicDevice(std::optional<MusicArrangement>, World*) override {}
    void sync(World&) override {}
    void setPaused(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void stop() override { calls.push_back("stop"); }
    bool tapsWritten = true;
    bool tapsFinished() const override { return tapsWritten; }
    std::optional<std::string> failure;
    std::optional<std::string> startFailure() const override { return failure; }
};

class FakeLog final : public HostLog {
public:
    Calls lines;
    void debug(const std::string& category, const std::string& message) override {
        lines.push_back("debug " + category + ": " + message);
    }
    void info(const std::string& category, const std::string& message) override {
        lines.push_back("info " + category + ": " + message);
    }
    void error(const std::string& category, const std::string& message) override {
        lines.push_back("error " + category + ": " + message);
    }
};

class AppShellTest : public ::testing::Test {
protected:
    // A shell on the test's window, store and environment; its folders are `paths`, else
    // "support", "logs" and "config" in the home folder.
    void make(AppShell::Seams seams = {}, std::optional<HostPaths> paths = std::nullopt) {
        shell = std::make_shared<AppShell>(
            window, store,
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = environment.find(name);
                return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
            },
            paths.value_or(HostPaths(home.path() / "support", home.path() / "logs", home.path() / "config")), log,
            audio, std::move(seams));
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

TEST(ShellAutomation, ReadsTheShotTheKeysTheTickTheFileAndTheCrashTime) {
    struct Case {
        std::map<std::string, std::string> env;
        ShellAutomation expected;
    };
    const std::vector<Case> cases = {
        {{}, {std::nullopt, 5.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT", ""}, {"QUORVANE_SHOT_AFTER", "1"}}, {std::nullopt, 1.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT", "/t/a.png"}, {"QUORVANE_SHOT_AFTER", "soon"}}, {"/t/a.png", 5.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT", "a.png"}, {"QUORVANE_SHOT_AFTER", "2.5"}, {"QUORVANE_SHOT_KEYS", ",1c,zz,39"}},
         {"a.png", 2.5, {0x1c, 0x39}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT_KEYS", "1C,,-1,0x10,ff"}}, {std::nullopt, 5.0, {0x1c, 0xff}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_CRASH_AFTER", "3"}}, {std::nullopt, 5.0, {}, 3.0, std::nullopt, std::nullopt}},
        {{{"QUORVANE_CRASH_AFTER", "3s"}}, {std::nullopt, 5.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_CRASH_AFTER", "nan"}}, {std::nullopt, 5.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT", "a.png"}, {"QUORVANE_SHOT_TICK", "90"}}, {"a.png", 5.0, {}, std::nullopt, 90, std::nullopt}},
        {{{"QUORVANE_SHOT_TICK", "0"}}, {std::nullopt, 5.0, {}, std::nullopt, 0, std::nullopt}},
        {{{"QUORVANE_SHOT", "a.png"}, {"QUORVANE_SHOT_WHEN", "/t/go"}}, {"a.png", 5.0, {}, std::nullopt, std::nullopt, "/t/go"}},
        {{{"QUORVANE_SHOT_WHEN", ""}}, {std::nullopt, 5.0, {}, std::nullopt, std::nullopt, std::nullopt}},
        {{{"QUORVANE_SHOT", "a.png"}, {"QUORVANE_SHOT_WINDOW", ""}},
         {"a.png", 5.0, {}, std::nullopt, std::nullopt, std::nullopt, true}},
    };
    // A tick count is a whole number from 0; anything else is no tick.
    for (const char* notATick : {"", "-1", "1.5", "9x", "0x10", " 3", "99999999999999999999"}) {
        SCOPED_TRACE(notATick);
        const auto env = [&](const std::string& name) -> std::optional<std::string> {
            return name == "QUORVANE_SHOT_TICK" ? std::optional<std::string>(notATick) : std::nullopt;
        };
        EXPECT_EQ(ShellAutomation::read(env).shotTick, std::nullopt);
    }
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

TEST(WindowShape, AResizedContentKeepsTheRatioFollowingTheSideThatChangedMore) {
    struct Case {
        bool correctAspect;
        std::pair<int, int> before, after, expected;
    };
    const std::vector<Case> cases = {
        {true, {960, 720}, {1200, 730}, {1200, 900}},   // wider: the height follows
        {true, {960, 720}, {970, 900}, {1200, 900}},    // taller: the width follows
        {true, {960, 720}, {960, 400}, {640, 480}},     // never below the minimum
        {true, {960, 720}, {500, 720}, {640, 480}},
        {false, {960, 600}, {1280, 600}, {1280, 800}},
        {false, {960, 600}, {960, 801}, {1282, 801}},   // 1281.6 rounds
        {false, {960, 600}, {960, 600}, {960, 600}},
        {true, {960, 600}, {960, 600}, {960, 720}},     // the shape just switched: the width stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.after));
        EXPECT_EQ(WindowShape::of(c.correctAspect).fit(c.before, c.after), c.expected);
    }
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
    const std::filesystem::path saves = home.path() / "support" / "Saves" / shell->resources()->identity().folderName();
    EXPECT_EQ(world.saving.savesDir, saves);
    EXPECT_TRUE(std::filesystem::is_directory(saves));
    EXPECT_TRUE(world.readableText());
    EXPECT_FALSE(session->autoDifficulty);
    EXPECT_EQ(world.saving.autosavedLevel, std::optional<std::string>("TITLE"));
    EXPECT_EQ(audio->calls, (Calls{"newGame 100", "resume"}));
    EXPECT_EQ(shell->mode(), AppShell::Mode::game);
    EXPECT_EQ(window.presents, 1);  // the first picture
    EXPECT_EQ(window.linkPaused, std::optional<bool>(false));
    EXPECT_EQ(shell->lastStamp(), 0);
    EXPECT_TRUE(window.timers.empty());  // no automation asked for
}

// Without a sound device the window says so once, where the player looks, and the game
// waits behind the notice; an unattended run only logs it.
TEST_F(AppShellTest, ASilentGameIsNoticedOnce) {
    audio->failure = "no audio device";
    launchGame();
    const std::string notice = "notice:Quorvane can’t play sound.";
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), notice), 1) << ::testing::PrintToString(window.calls);
    EXPECT_TRUE(shell->suspended());
    window.noticesOpen.back()();
    EXPECT_FALSE(shell->suspended());
    shell->newGame();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), notice), 1);

    shell->willTerminate();  // a clean end: no crash offer at the next start
    window = FakeWindow{};
    shell.reset();
    environment["QUORVANE_SHOT"] = (home.path() / "shot.png").string();
    launchGame();
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), notice), 0);
    EXPECT_FALSE(shell->suspended()) << ::testing::PrintToString(window.calls);
}

// Saves killed before their rename at the last run left temporary files, and loads
// killed before their new session stood left a slot's earlier unpacked folder moved
// aside; the program's start clears them from its saves and autosaves folders, and
// leaves the user's own files and folders alone.
TEST_F(AppShellTest, LaunchRemovesWhatKilledSavesAndLoadsLeft) {
    const std::filesystem::path saves = home.write("support/Saves/.GAME3.IM1.a1B2c3", "left behind");
    const std::filesystem::path autosaves = home.write("support/Autosaves/.GAME1.IM1.Zz9Yy8", "left behind");
    const std::filesystem::path aside = home.write("support/Saves/GAME12.d.old/MISC.DAT", "left behind").parent_path();
    const std::filesystem::path kept = home.write("support/Saves/.hidden", "the user's");
    const std::filesystem::path unpacked = home.write("support/Saves/GAME12.d/MISC.DAT", "the slot's").parent_path();
    const std::filesystem::path keptFolders[] = {
        home.write("support/Saves/GAME.d.old/a", "the user's").parent_path(),
        home.write("support/Saves/GAMEx.d.old/a", "the user's").parent_path(),
        home.write("support/Saves/MYGAME1.d.old/a", "the user's").parent_path(),
    };
    const std::filesystem::path keptFile = home.write("support/Saves/GAME4.d.old", "a file");
    launchGame();
    EXPECT_FALSE(std::filesystem::exists(saves));
    EXPECT_FALSE(std::filesystem::exists(autosaves));
    EXPECT_FALSE(std::filesystem::exists(aside));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(unpacked));
    for (const auto& folder : keptFolders) EXPECT_TRUE(std::filesystem::exists(folder)) << folder;
    EXPECT_TRUE(std::filesystem::exists(keptFile));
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
    const std::string logged = "error game: QUORVANE_LOAD /nowhere/GAME3.IM1: ";
    EXPECT_EQ(log->lines.front().substr(0, logged.size()), logged);
    const auto started = shell->host().session;
    shell->loadSave("/nowhere/GAME3.IM1", false);
    const std::string alert = "alert:The save couldn’t be opened.|";
    EXPECT_EQ(window.calls.back().substr(0, alert.size()), alert);
    EXPECT_EQ(shell->host().session, started);  // the running game goes on
}

// The host writes a level autosave through the world's own save writer once the world
// says one is due (here: a level the game has not autosaved), and the play log notes it.
TEST_F(AppShellTest, AReachedLevelIsAutosavedIntoTheAutosaveFolder) {
    game.walkingPlayer();
    game.startingSaves();
    launchGame();
    const auto session = shell->host().session;
    ASSERT_TRUE(session);
    for (int i = 0; i < 10; ++i) shell->host().advance(1.0 / 30);
    const std::filesystem::path folder =
        home.path() / "support" / "Autosaves" / shell->resources()->identity().folderName();
    EXPECT_FALSE(std::filesystem::exists(folder));  // the starting level is not autosaved
    session->world->saving.autosavedLevel.reset();
    for (int i = 0; i < 10; ++i) shell->host().advance(1.0 / 30);
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(shell->playLog().lines());
    EXPECT_EQ(names[0].substr(names[0].size() - 10), " TITLE.IM1");
    const auto& lines = shell->playLog().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find("autosave " + names[0]) != std::string::npos; }))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(session->world->saving.autosavedLevel, std::optional<std::string>("TITLE"));
}

// A game folder without its starting saves cannot be saved: the failed autosave's line
// in the system log names the autosave file and the save set that is missing, and the
// play log says the autosave failed and why.
TEST_F(AppShellTest, AnAutosaveWithoutTheStartingSavesSaysWhichAndWhatIsMissing) {
    game.walkingPlayer();
    launchGame();
    const auto session = shell->host().session;
    ASSERT_TRUE(session);
    session->world->saving.autosavedLevel.reset();
    log->lines.clear();
    for (int i = 0; i < 10; ++i) shell->host().advance(1.0 / 30);
    const std::string why = "the starting save set every save is built from is missing: GAMEDAT not found next to " +
                            game.folder().displayPath();
    std::vector<std::string> autosaves;
    for (const std::string& line : log->lines)
        if (line.find("autosave") != std::string::npos) autosaves.push_back(line);
    ASSERT_EQ(autosaves.size(), 1u) << ::testing::PrintToString(log->lines);
    const std::string prefix = "error game: save: autosave ";
    EXPECT_EQ(autosaves[0].rfind(prefix, 0), 0u) << autosaves[0];
    EXPECT_TRUE(autosaves[0].ends_with(" TITLE.IM1: " + why)) << autosaves[0];
    const auto& lines = shell->playLog().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.ends_with("autosave failed: " + why); }))
        << ::testing::PrintToString(lines);
}

// A save written by a running game opens again from its file (unpacked into the shell's
// own folder, fresh each time) and from an unpacked folder, at the level it was saved in.
TEST_F(AppShellTest, ASavedGameOpensFromItsFileAndFromItsFolder) {
    game.startingSaves();
    test::TempDir saves;
    {
        const auto running = GameSession::newGame(game.resources());
        running->world->saving.savesDir = saves.path();
        for (int i = 0; i < 5; ++i) running->tick();
        ASSERT_TRUE(running->world->saving.saveNative(3)) << running->world->saving.fileError->reason;
    }
    const std::filesystem::path file = saves.path() / "GAME3.IM1";
    launchGame();
    const std::filesystem::path unpacked = shell->unpackFolder(file);
    std::filesystem::create_directories(unpacked);
    std::ofstream(unpacked / "STALE.IFF") << "from an older save";
    for (const std::filesystem::path& save : {file, saves.path() / "GAME3.d"}) {
        if (save.extension() == ".d") Im1::unpack(readWholeFile(file), save);
        const auto before = shell->host().session;
        shell->loadSave(save, false);
        ASSERT_NE(shell->host().session, before) << save << ": " << ::testing::PrintToString(log->lines);
        EXPECT_EQ(shell->host().session->world->level, "TITLE") << save;
        EXPECT_EQ(log->lines.back(), "info game: loaded " + save.string());
    }
    EXPECT_FALSE(std::filesystem::exists(unpacked / "STALE.IFF"));
}

// Two games side by side, each with its own saves and autosaves: saving, loading a
// slot, the question whether a slot holds a save and the pruning of autosaves see only
// the open game's files; the open panel for autosaves starts among them.
TEST_F(AppShellTest, EachGameKeepsItsSavesAndAutosavesApart) {
    game.walkingPlayer();
    game.startingSaves();
    test::SyntheticGame other;
    other.walkingPlayer();
    other.startingSaves();
    other.builder.file("SCRIPT/NOTES.DEF", "another game");
    launchGame();
    const GameIdentity first = shell->resources()->identity();
    World* world = shell->host().session->world.get();
    ASSERT_TRUE(world->saving.saveNative(1)) << world->saving.fileError->reason;
    const std::filesystem::path firstSave = *world->saving.savesDir / "GAME1.IM1";
    const Bytes firstBytes = readWholeFile(firstSave);
    // Five autosaves of the first game, older than any the second makes.
    const std::filesystem::path firstAutosaves = home.path() / "support" / "Autosaves" / first.folderName();
    for (int i = 1; i <= 5; ++i) home.write("support/Autosaves/" + first.folderName() + "/2020-01-0" + std::to_string(i) + " 10.00.00 TITLE.IM1", "x");

    shell->open(other.folder());
    window.runQueue();
    const GameIdentity second = shell->resources()->identity();
    ASSERT_NE(second.id, first.id);
    world = shell->host().session->world.get();
    EXPECT_EQ(world->saving.savesDir, home.path() / "support" / "Saves" / second.folderName());
    // The second game sees no save in slot 1, and its own save there leaves the first
    // game's as it was.
    EXPECT_FALSE(world->saving.loadNative(1));
    EXPECT_EQ(world->saving.fileError->reason, "There is no saved game in this slot.");
    world->saving.fileError.reset();
    ASSERT_TRUE(world->saving.saveNative(1)) << world->saving.fileError->reason;
    EXPECT_EQ(readWholeFile(firstSave), firstBytes);
    // Its autosaves are pruned among its own: five older ones there, one more made.
    for (int i = 1; i <= 5; ++i) home.write("support/Autosaves/" + second.folderName() + "/2020-01-0" + std::to_string(i) + " 09.00.00 TITLE.IM1", "x");
    world->saving.autosavedLevel.reset();
    for (int i = 0; i < 3; ++i) shell->host().advance(1.0 / 30);
    const auto names = [](const std::filesystem::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    };
    const std::set<std::string> secondNames = names(home.path() / "support" / "Autosaves" / second.folderName());
    EXPECT_EQ(secondNames.size(), 5u) << ::testing::PrintToString(secondNames);
    EXPECT_FALSE(secondNames.count("2020-01-01 09.00.00 TITLE.IM1"));
    EXPECT_EQ(names(firstAutosaves).size(), 5u);
    shell->openAutosave();
    ASSERT_FALSE(window.panels.empty());
    EXPECT_EQ(window.panels.back().directory, home.path() / "support" / "Autosaves" / second.folderName());

    // Back in the first game, its save is where it was; a game folder renamed since
    // keeps finding its saves by its id.
    const test::TempDir moved;
    std::filesystem::copy(game.builder.root(), moved.path() / "Renamed", std::filesystem::copy_options::recursive);
    std::filesystem::copy(game.builder.root().parent_path() / "GAMEDAT", moved.path() / "GAMEDAT",
                          std::filesystem::copy_options::recursive);
    shell->open(GameFolder(moved.path() / "Renamed"));
    window.runQueue();
    world = shell->host().session->world.get();
    EXPECT_EQ(world->saving.savesDir, firstSave.parent_path());
    EXPECT_TRUE(world->saving.loadNative(1));
}

// A save of one game opened in another is refused before anything changes, naming both
// games, in the window and in the play log: from the game's own load page and from a file.
TEST_F(AppShellTest, ASaveOfAnotherGameIsRefusedNamingBoth) {
    game.startingSaves();
    test::SyntheticGame other;
    other.startingSaves();
    other.builder.file("SCRIPT/NOTES.DEF", "another game");
    test::TempDir saves;
    {
        const auto running = GameSession::newGame(other.resources());
        running->world->saving.savesDir = saves.path();
        running->tick();
        ASSERT_TRUE(running->world->saving.saveNative(4)) << running->world->saving.fileError->reason;
    }
    launchGame();
    const std::string refusal = "this save was made in the game " + other.resources()->identity().shown() +
                                ", not in the open game " + shell->resources()->identity().shown();
    // The game's own load page: the file copied among this game's saves.
    World& world = *shell->host().session->world;
    std::filesystem::copy_file(saves.path() / "GAME4.IM1", *world.saving.savesDir / "GAME4.IM1");
    const auto running = shell->host().session;
    window.take();
    EXPECT_FALSE(world.saving.loadNative(4));
    shell->quitIfRequested();
    EXPECT_EQ(window.take(), (Calls{"alert:The saved game couldn’t be loaded.|Slot 4: " + refusal}));
    EXPECT_FALSE(std::filesystem::exists(*world.saving.savesDir / "GAME4.d"));
    shell->host().advance(1.0 / 30);
    const auto& lines = shell->playLog().lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.ends_with("warning: load: slot 4: " + refusal);
    })) << ::testing::PrintToString(lines);
    // A save file opened from the menu, and the same unpacked.
    const std::filesystem::path unpacked = saves.path() / "GAME4.d";
    Im1::unpack(readWholeFile(saves.path() / "GAME4.IM1"), unpacked);
    for (const std::filesystem::path& save : {saves.path() / "GAME4.IM1", unpacked}) {
        SCOPED_TRACE(save);
        shell->loadSave(save, false);
        EXPECT_EQ(window.take(), (Calls{"alert:The save couldn’t be opened.|" + refusal}));
        EXPECT_EQ(shell->host().session, running);
        EXPECT_TRUE(shell->playLog().lines().back().ends_with("load failed: " + save.filename().string() + ": " + refusal))
            << shell->playLog().lines().back();
    }
    EXPECT_FALSE(std::filesystem::exists(shell->unpackFolder(saves.path() / "GAME4.IM1")));
}

// An unattended run (a scripted picture or a crash test) saves and autosaves in a
// folder of its own, never among the player's, and removes it when it ends.
TEST_F(AppShellTest, AnUnattendedRunNeverTouchesThePlayersSaves) {
    for (const char* variable : {"QUORVANE_SHOT", "QUORVANE_CRASH_AFTER"}) {
        SCOPED_TRACE(variable);
        environment = {{variable, std::string(variable) == "QUORVANE_SHOT" ? (home.path() / "shot.png").string() : "60"}};
        shell.reset();
        launchGame();
        const std::optional<std::filesystem::path> saves = shell->host().session->world->saving.savesDir;
        ASSERT_TRUE(saves);
        const std::filesystem::path own = saves->parent_path().parent_path();
        EXPECT_FALSE(saves->string().starts_with(home.path().string())) << *saves;
        EXPECT_EQ(shell->autosavesDirectory()->parent_path().parent_path(), own);
        shell.reset();
        EXPECT_FALSE(std::filesystem::exists(own)) << own;
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / "support" / "Saves"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "support" / "Autosaves"));
}

// Each game folder whose game loads is remembered by the game's id, for a replay of its
// recordings.
TEST_F(AppShellTest, EachGameOpenedIsRememberedByItsId) {
    launchGame();
    const auto known = store.dictionary(AppShell::knownGameFolders);
    ASSERT_TRUE(known);
    const auto entry = known->find(shell->resources()->identity().id);
    ASSERT_NE(entry, known->end());
    EXPECT_EQ(std::get<std::string>(entry->second.value), game.builder.root().lexically_normal().string());
}

TEST_F(AppShellTest, SaveFilesUnpackBesideTheSavesFolderOrInTheUsersCache) {
    make();
    EXPECT_EQ(shell->unpackFolder("/x/GAME3.IM1"), home.path() / "support" / "Debug" / "GAME3.d");
    // A support folder that cannot be made: never the file system's root.
    home.write("blocked", "a file");
    environment["HOME"] = home.path().string();
    make({}, HostPaths(home.path() / "blocked" / "support", home.path() / "logs", home.path() / "config"));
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
    world.motion.keyMods = 99;
    window.runTimers();
    EXPECT_EQ(world.motion.keyMods, 0);  // pressed without modifiers...
    EXPECT_TRUE(world.motion.keysHeld.empty());  // ...and released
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

// QUORVANE_SHOT_TICK: the game stops after that tick and the shot, due earlier, waits
// for it; a game replaced before it gets there fails the run.
TEST_F(AppShellTest, AShotOfATickWaitsForTheTickAndTheGameHoldsThere) {
    environment["QUORVANE_SHOT"] = (home.path() / "shot.png").string();
    environment["QUORVANE_SHOT_TICK"] = "12";
    launchGame();
    const World& world = *shell->host().session->world;
    window.runTimers();
    EXPECT_FALSE(window.quitCode);
    ASSERT_EQ(window.timers.size(), 1u);  // the shot again, shortly
    EXPECT_EQ(window.timers[0].first, 0.1);
    shell->displayTick(100.0);
    for (int i = 1; i <= 10; ++i) shell->displayTick(100.0 + 0.25 * i);
    EXPECT_EQ(world.frames, 12);
    window.runTimers();
    EXPECT_EQ(window.calls.back(), "shot:" + (home.path() / "shot.png").string());
    EXPECT_EQ(window.quitCode, std::optional<int>(0));

    window.quitCode.reset();
    window.timers.clear();
    shell->newGame();
    const std::shared_ptr<GameSession> first = shell->host().session;
    window.runTimers();
    shell->newGame();
    const size_t logged = log->lines.size();
    window.runTimers();  // the first game's shot, due again, finds it replaced
    EXPECT_EQ(window.quitCode, std::optional<int>(1));
    EXPECT_EQ(first->world->frames, 0);
    // (The second game's shot, due in the same turn, says that it waits for its tick.)
    Calls errors;
    for (size_t i = logged; i < log->lines.size(); ++i)
        if (log->lines[i].rfind("error ", 0) == 0) errors.push_back(log->lines[i]);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log->lines);
    EXPECT_NE(errors[0].find("did not stay at tick 12"), std::string::npos) << errors[0];
}

// The shot also waits for the audio taps to be written and for the file of
// QUORVANE_SHOT_WHEN, and the log names each wait once, as it begins.
TEST_F(AppShellTest, AShotWaitsForTheAudioTapsAndForItsFile) {
    const std::string shot = (home.path() / "shot.png").string();
    const std::string go = (home.path() / "go").string();
    environment["QUORVANE_SHOT"] = shot;
    environment["QUORVANE_SHOT_WHEN"] = go;
    audio->tapsWritten = false;
    launchGame();
    for (int i = 0; i < 3; ++i) window.runTimers();
    EXPECT_FALSE(window.quitCode);
    audio->tapsWritten = true;
    for (int i = 0; i < 3; ++i) window.runTimers();
    EXPECT_FALSE(window.quitCode);
    home.write("go", "");
    window.runTimers();
    EXPECT_EQ(window.calls.back(), "shot:" + shot);
    EXPECT_EQ(window.quitCode, std::optional<int>(0));
    Calls waits;
    for (const std::string& line : log->lines)
        if (line.find(" waits for ") != std::string::npos) waits.push_back(line);
    EXPECT_EQ(waits, (Calls{"info game: QUORVANE_SHOT " + shot + " waits for the audio taps to be written",
                            "info game: QUORVANE_SHOT " + shot + " waits for " + go + " to exist"}));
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

TEST_F(AppShellTest, TheTitleNamesTheCameraOrTheMonitorScreenAndIsSetOnlyWhenItChanges) {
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

    // A monitor screen showing: its name, whatever the camera; gone: the camera again.
    ASSERT_TRUE(world.currentCamera());
    world.setMonitor(std::make_shared<MonitorScreen>("terminal", game.folder()));
    shell->redrawGame();
    EXPECT_EQ(window.currentTitle, "Quorvane — TERMINAL");
    world.setMonitor(nullptr);
    shell->redrawGame();
    EXPECT_EQ(window.currentTitle, "Quorvane — " + *world.currentCamera());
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
    first->world->saving.fileError = World::FileError{true, 3, "damaged"};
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

// Bindings changed in the controls window reach the router at once and the settings
// file, and the next run reads them back; a controller button pressed while its slot
// waits is taken even though no game runs (the game's own input is gated then).
TEST_F(AppShellTest, BindingsChangedInTheControlsWindowPersistAndLoadAtTheNextLaunch) {
    const auto file = home.path() / "config" / "settings.json";
    const auto noErrors = [](const std::string& category, const std::string& message) {
        ADD_FAILURE() << category << ": " << message;
    };
    {
        FileSettingsStore fileStore(file, noErrors);
        auto first = std::make_shared<AppShell>(window, fileStore, [](const std::string&) { return std::nullopt; },
                                                HostPaths(home.path() / "s", home.path() / "l", home.path() / "c"), log,
                                                audio);
        first->launch();
        EXPECT_FALSE(first->hasControls());
        ControlsModel& controls = first->controls();
        controls.beginCapture("combat", 1);
        EXPECT_EQ(controls.capture({9, true, false, false}), ControlsModel::Outcome::bound);
        controls.beginCapture("use", 0);
        EXPECT_EQ(controls.capture({42, true, false, false}), ControlsModel::Outcome::cleared);
        EXPECT_EQ(first->input()->bindings().key("combat", 1), 9);
        EXPECT_EQ(first->input()->bindings().key("use", 0), std::nullopt);

        controls.beginCapture("use", ControlsModel::padSlot);
        first->shellInput().handlePad(PadTracker::Event::press(PadButton::leftTrigger, true));
        EXPECT_FALSE(controls.capturing());
        EXPECT_EQ(first->input()->padBindings().button("use"), PadButton::leftTrigger);
        // Without a capture a button is the game's (and dropped here: no game runs).
        first->shellInput().handlePad(PadTracker::Event::press(PadButton::x, true));
        EXPECT_EQ(first->input()->padBindings().button("shoot"), PadButton::x);
    }
    FileSettingsStore again(file, noErrors);
    const auto keys = again.dictionary("KeyBindingsHID");
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->at("combat"), SettingsValue(SettingsValue::List{int64_t(6), int64_t(9)}));
    EXPECT_EQ(keys->at("use"), SettingsValue(SettingsValue::List{int64_t(-1), int64_t(-1)}));
    auto second = std::make_shared<AppShell>(window, again, [](const std::string&) { return std::nullopt; },
                                             HostPaths(home.path() / "s", home.path() / "l", home.path() / "c"), log,
                                             audio);
    second->launch();
    EXPECT_EQ(second->input()->bindings().key("combat", 1), 9);
    EXPECT_EQ(second->input()->bindings().key("use", 0), std::nullopt);
    EXPECT_EQ(second->input()->padBindings().button("use"), PadButton::leftTrigger);
    // The model of a new run starts from what was loaded.
    EXPECT_EQ(second->controls().bindings(), second->input()->bindings());

    // Restore Defaults is stored too.
    second->controls().restoreDefaults();
    EXPECT_EQ(second->input()->bindings(), KeyBindings());
    EXPECT_EQ(second->input()->padBindings(), PadBindings());
    FileSettingsStore third(file, noErrors);
    EXPECT_EQ(BindingsMigration::load(third), KeyBindings());
    EXPECT_EQ(third.dictionary("PadBindings")->at("use"), SettingsValue("a"));
}

TEST_F(AppShellTest, StoredControllerBindingsLoadOnlyInTheirForm) {
    struct Case {
        const char* what;
        std::optional<SettingsValue> stored;
        std::optional<PadButton> use;  // afterwards
        std::optional<PadButton> shoot;
    };
    const std::vector<Case> cases = {
        {"none stored: defaults", std::nullopt, PadButton::a, PadButton::x},
        {"texts to texts", SettingsValue(SettingsValue::Dictionary{{"use", "y"}}), PadButton::y, std::nullopt},
        {"a value that is no text: defaults", SettingsValue(SettingsValue::Dictionary{{"use", "y"}, {"shoot", 3}}),
         PadButton::a, PadButton::x},
        {"not a map: defaults", SettingsValue("y"), PadButton::a, PadButton::x},
    };
    for (const Case& c : cases) {
        MemoryStore s;
        s.set(c.stored, "PadBindings");
        auto sh = std::make_shared<AppShell>(window, s, [](const std::string&) { return std::nullopt; },
                                             HostPaths(home.path() / "s", home.path() / "l", home.path() / "c"), log,
                                             audio);
        sh->launch();
        EXPECT_EQ(sh->input()->padBindings().button("use"), c.use) << c.what;
        EXPECT_EQ(sh->input()->padBindings().button("shoot"), c.shoot) << c.what;
    }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

MenuItem menuCommand(const std::string& action) {
    MenuItem item;
    item.menu = "File";
    item.title = action;
    item.action = action;
    return item;
}

TEST_F(AppShellTest, ThePlayLogNotesTheBuildAndSessionsAndEndsWithQuit) {
    launchGame();
    const std::vector<std::string>& lines = shell->playLog().lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" Quorvane " + BuildInfo::buildStamp()), std::string::npos) << lines[0];
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.ends_with(" game started: level TITLE"); }),
              lines.end());
    // The host's ticks are observed: the first one notes the level.
    shell->displayTick(1.0);
    shell->displayTick(1.1);
    EXPECT_TRUE(std::any_of(shell->playLog().lines().begin(), shell->playLog().lines().end(), [](const std::string& l) {
        return l.ends_with(" level TITLE") && l.size() > 21 && l[21] == 't';  // "<time> t<tick> level TITLE"
    })) << ::testing::PrintToString(shell->playLog().lines());
    // The session is recorded in the logs folder.
    EXPECT_TRUE(fs::is_regular_file(home.path() / "logs" / "Session" / "session.jsonl"));
    EXPECT_TRUE(shell->host().session->world->recorder);
    shell->willTerminate();
    EXPECT_TRUE(readText(home.path() / "logs" / "Quorvane.log").ends_with(" quit\n"));

    // The next run finds a clean end: no offer, the recording stays where it is.
    window = FakeWindow{};
    shell.reset();
    launchGame();
    EXPECT_FALSE(shell->playLog().previousEndedUnexpectedly());
    EXPECT_TRUE(window.dialogs.empty());
    EXPECT_FALSE(fs::exists(home.path() / "logs" / "Session.crashed"));
}

TEST_F(AppShellTest, AfterACrashTheRecordingIsKeptAndTheOfferComesOverTheFirstGame) {
    home.write("logs/Quorvane.log", "2026-12-16T10:00:00Z t30 level TITLE\n\n");
    home.write("logs/Session/session.jsonl", "{\"version\":1}\n");
    launchGame();
    EXPECT_EQ(readText(home.path() / "logs" / "Session.crashed" / "session.jsonl"), "{\"version\":1}\n");
    // The offer is the last thing the launch queued: after the first game started.
    const Calls calls = window.take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "dialog:Quorvane quit unexpectedly last time.");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "link"), 1);
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].buttons, (std::vector<std::string>{"Make a Bug Report…", "Not Now"}));
    EXPECT_FALSE(window.dialogs[0].commentPlaceholder);
    EXPECT_TRUE(shell->suspended());

    // "Not Now": nothing made, the game runs on.
    window.dialogsOpen[0](1, "");
    window.runQueue();
    EXPECT_FALSE(shell->suspended());
    EXPECT_EQ(window.dialogs.size(), 1u);

    // Offered again, "Make a Bug Report…" opens the report dialog as a new sheet.
    shell->offerCrashReport();
    window.dialogsOpen[1](0, "");
    EXPECT_EQ(window.dialogs.size(), 2u);  // only once the offer has gone
    window.runQueue();
    ASSERT_EQ(window.dialogs.size(), 3u);
    EXPECT_EQ(window.dialogs[2].message, "Report a Bug");
    EXPECT_EQ(window.dialogs[2].buttons, (std::vector<std::string>{"Create Report", "Cancel"}));
    EXPECT_EQ(window.dialogs[2].commentPlaceholder, std::optional<std::string>("What happened?"));
    EXPECT_TRUE(shell->suspended());
    window.dialogsOpen[2](1, "never mind");  // Cancel
    EXPECT_FALSE(shell->suspended());
    EXPECT_FALSE(fs::exists(home.path() / "logs" / "Reports"));
}

TEST_F(AppShellTest, ABugReportFromARunningGame) {
    launchGame();
    for (double t = 1.0; t < 2.0; t += 0.1) shell->displayTick(t);
    World& world = *shell->host().session->world;
    // Whether this world can save at all decides whether the report holds its save.
    test::TempDir saves;
    const auto savesDir = world.saving.savesDir;
    world.saving.savesDir = saves.path();
    const bool saving = world.saving.saveNative(1).has_value();
    world.saving.savesDir = savesDir;
    world.saving.fileError.reset();

    home.write("logs/Session.previous/session.jsonl", "{}\n");
    home.write("logs/Crashes/Quorvane 2026-12-16T10.00.00Z 7.crash", "Signal 11\n");
    window.take();
    ASSERT_TRUE(shell->perform(menuCommand("reportBug")));
    ASSERT_EQ(window.dialogsOpen.size(), 1u);
    window.dialogsOpen[0](0, "the door stuck");
    EXPECT_FALSE(shell->suspended());
    ASSERT_EQ(window.revealed.size(), 1u) << ::testing::PrintToString(window.calls);
    const fs::path zip = window.revealed[0];
    EXPECT_EQ(zip.parent_path(), home.path() / "logs" / "Reports");
    // The window says where the report is, also where no file manager opens its folder.
    EXPECT_EQ(window.calls.back(), "alert:The bug report is ready.|It was written to " + zip.string() +
                                       ". Attach that file to your message; nothing has been sent.");
    const std::string top = zip.stem().string();
    EXPECT_TRUE(top.starts_with("Quorvane Report ")) << top;
    // The save of the moment leaves the world as it was.
    EXPECT_EQ(world.saving.savesDir, savesDir);
    EXPECT_FALSE(world.saving.fileError);

    const std::string quoted = "'" + zip.string() + "'";
    const auto [tested, clean] = test::commandOutput("unzip -t " + quoted);
    EXPECT_TRUE(clean) << tested;
    const auto [listing, listed] = test::commandOutput("zipinfo -1 " + quoted);
    ASSERT_TRUE(listed) << listing;
    std::istringstream lines(listing);
    std::set<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with(top + "/")) << line;  // the folder is the single top-level entry
        names.insert(line.substr(top.size() + 1));
    }
    for (const char* name : {"report.txt", "Session/session.jsonl", "Session.previous/session.jsonl",
                             "Quorvane 2026-12-16T10.00.00Z 7.crash"}) {
        EXPECT_TRUE(names.count(name)) << name << "\n" << listing;
    }
    // GAME1.IM1 is there exactly when the world can save; a failed save leaves it out
    // and the report is still made.
    EXPECT_EQ(names.count("GAME1.IM1"), saving ? 1u : 0u) << "saving works: " << saving << "\n" << listing;

    const auto [report, read] = test::commandOutput("unzip -p " + quoted + " '" + top + "/report.txt'");
    ASSERT_TRUE(read);
    EXPECT_TRUE(report.starts_with("Quorvane bug report\nApp " + BuildInfo::buildStamp() + ", Linux ")) << report;
    EXPECT_NE(report.find(", game " + shell->resources()->identity().id + "\n"), std::string::npos) << report;
    // A report made from the menu is about this session's recording, and names the game.
    const auto [about, aboutRead] = test::commandOutput("unzip -p " + quoted + " '" + top + "/report.json'");
    const auto said = BugReport::readAbout(about);
    ASSERT_TRUE(said) << about;
    EXPECT_EQ(said->replay, "Session");
    ASSERT_TRUE(said->game);
    EXPECT_EQ(said->game->name, game.builder.root().filename().string());
    EXPECT_NE(report.find("What happened:\nthe door stuck\n"), std::string::npos) << report;
    EXPECT_NE(report.find("WHERE YOU WERE\nLevel TITLE"), std::string::npos) << report;
    // The recording in the report ends with a checkpoint of the moment.
    const auto [recording, got] = test::commandOutput("unzip -p " + quoted + " '" + top + "/Session/session.jsonl' | tail -n 1");
    EXPECT_NE(recording.find("\"digest\""), std::string::npos) << recording;
}

TEST_F(AppShellTest, AReportWithoutAGameAndAReportThatFails) {
    make();
    shell->launch();
    const fs::path zip = shell->writeReport("");
    const auto [report, read] = test::commandOutput("unzip -p '" + zip.string() + "' '" + zip.stem().string() + "/report.txt'");
    ASSERT_TRUE(read);
    EXPECT_NE(report.find("\nNo game was running.\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("What happened:"), std::string::npos);
    const auto [listing, listed] = test::commandOutput("zipinfo -1 '" + zip.string() + "'");
    EXPECT_EQ(listing.find("GAME1.IM1"), std::string::npos) << listing;

    // The reports folder cannot be made: the failure is shown and the game goes on.
    fs::remove_all(home.path() / "logs" / "Reports");
    home.write("logs/Reports", "a file");
    window.take();
    shell->reportBug();
    window.dialogsOpen.back()(0, "");
    const Calls calls = window.take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].rfind("alert:The report couldn’t be created.|", 0), 0u) << calls[1];
    EXPECT_TRUE(window.revealed.empty());
    EXPECT_FALSE(shell->suspended());
}

TEST_F(AppShellTest, OpenPanelsForSavesAndAutosaves) {
    AppShell::Seams seams;
    std::vector<fs::path> loaded;
    seams.loadSave = [&](const std::shared_ptr<GameResources>&, const fs::path& save,
                         const fs::path&) -> std::shared_ptr<GameSession> {
        loaded.push_back(save);
        throw FormatError("not a save");
    };
    make(seams);
    launchGame();
    window.take();

    // Every letter case of ".IM1" can be chosen, nothing else.
    const std::vector<std::string> patterns = AppShell::saveFilePatterns();
    for (const char* name : {"GAME1.IM1", "game1.im1", "Game1.Im1", "GAME1.iM1"}) {
        EXPECT_TRUE(AppShell::isSaveFileName(name)) << name;
        const std::string extension = fs::path(name).extension().string();
        EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*" + extension), patterns.end()) << name;
    }
    for (const char* name : {"GAME1.IM2", "GAME1.IM1.bak", "GAME1", ".IM1", "IM1"}) {
        EXPECT_FALSE(AppShell::isSaveFileName(name)) << name;
    }

    struct Case {
        const char* action;
        std::string message;
        std::optional<fs::path> directory;
        std::optional<fs::path> chosen;
        std::vector<std::string> notes;  // the play log's new lines end with them
        bool loads;
    };
    const fs::path save = home.path() / "GAME3.IM1";
    const std::string failed = "load failed: GAME3.IM1: not a save";
    const std::vector<Case> cases = {
        {"openSaveFile", "Choose a save file (.IM1) to open.", std::nullopt, save,
         {"debug: open save file GAME3.IM1", failed}, true},
        {"openSaveFile", "Choose a save file (.IM1) to open.", std::nullopt, std::nullopt, {}, false},
        {"openSaveFile", "Choose a save file (.IM1) to open.", std::nullopt, home.path() / "notes.txt", {}, false},
        {"openAutosave", "Choose an autosave to continue from.", home.path() / "support" / "Autosaves", save,
         {failed}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.chosen.value_or("cancel").string());
        const size_t lines = shell->playLog().lines().size();
        const auto session = shell->host().session;
        loaded.clear();
        ASSERT_TRUE(shell->perform(menuCommand(c.action)));
        ASSERT_FALSE(window.panels.empty());
        EXPECT_EQ(window.panels.back().message, c.message);
        EXPECT_EQ(window.panels.back().prompt, "Open");
        EXPECT_EQ(window.panels.back().directory, c.directory);
        EXPECT_EQ(window.panels.back().patterns, patterns);
        window.panelsOpen.back()(c.chosen);
        EXPECT_EQ(loaded, c.loads ? std::vector<fs::path>{*c.chosen} : std::vector<fs::path>{});
        const auto& logged = shell->playLog().lines();
        ASSERT_EQ(logged.size(), lines + c.notes.size()) << ::testing::PrintToString(logged);
        for (size_t i = 0; i < c.notes.size(); ++i) EXPECT_TRUE(logged[lines + i].ends_with(c.notes[i])) << logged[lines + i];
        // A save that does not load is shown, without a new game in its place.
        const Calls calls = window.take();
        EXPECT_EQ(calls.back(), c.loads ? "alert:The save couldn’t be opened.|not a save" : "panel:" + c.message);
        EXPECT_EQ(shell->host().session, session);
    }
}

TEST_F(AppShellTest, TheOlderArtLayoutMovesOnlyInTheDefaultFolder) {
    home.write("support/HD/rooms/A.png", "png");
    home.write("chosen/rooms/A.png", "png");
    environment["QUORVANE_HD_PACK"] = (home.path() / "chosen").string();
    make();
    shell->launch();
    EXPECT_TRUE(fs::exists(home.path() / "chosen" / "rooms" / "A.png"));
    EXPECT_FALSE(fs::exists(home.path() / "chosen" / "2x"));
    EXPECT_TRUE(fs::exists(home.path() / "support" / "HD" / "rooms" / "A.png"));

    environment.erase("QUORVANE_HD_PACK");
    make();
    shell->launch();
    EXPECT_TRUE(fs::exists(home.path() / "support" / "HD" / "2x" / "rooms" / "A.png"));
}

// The program itself, ended by QUORVANE_CRASH_AFTER under Xvfb, leaves its crash note
// and a play log without the clean-exit line; the next start offers the report, which
// carries the note and the crashed session's recording.
TEST_F(AppShellTest, ADeliberateCrashIsFoundAndOfferedOnTheNextStart) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    const fs::path state = home.path() / "state";
    const test::WindowedRun run = test::runWindowed(
        home.path(), test::shellQuoted(QUORVANE_BINARY),
        {{"XDG_STATE_HOME", state.string()}, {"QUORVANE_DATA", game.builder.root().string()}, {"QUORVANE_CRASH_AFTER", "2"}});
    const std::string& output = run.output;
    // The program's own status comes back: ended by SIGABRT, not a clean exit.
    ASSERT_FALSE(run.exitedWith(0)) << output;
    EXPECT_NE(output.find("QUORVANE_CRASH_AFTER"), std::string::npos) << output;
    const fs::path logs = state / "Quorvane";
    const auto note = CrashNote::newest(logs / "Crashes", std::chrono::system_clock::now());
    ASSERT_TRUE(note) << output;
    EXPECT_NE(readText(*note).find("Signal 6\nBacktrace:\n"), std::string::npos) << readText(*note);
    EXPECT_FALSE(readText(logs / "Quorvane.log").ends_with(" quit\n"));
    EXPECT_TRUE(fs::is_regular_file(logs / "Session" / "session.jsonl"));

    make({}, HostPaths(home.path() / "data" / "Quorvane", logs, home.path() / "config" / "Quorvane"));
    launchGame();
    ASSERT_EQ(window.dialogs.size(), 1u);
    EXPECT_EQ(window.dialogs[0].message, "Quorvane quit unexpectedly last time.");
    window.dialogsOpen[0](0, "");
    window.runQueue();
    ASSERT_EQ(window.dialogs.size(), 2u);
    window.dialogsOpen[1](0, "it crashed");
    ASSERT_EQ(window.revealed.size(), 1u) << ::testing::PrintToString(window.calls);
    const fs::path zip = window.revealed[0];
    const auto [listing, listed] = test::commandOutput("zipinfo -1 '" + zip.string() + "'");
    ASSERT_TRUE(listed);
    const std::string top = zip.stem().string();
    EXPECT_NE(listing.find(top + "/" + note->filename().string() + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(top + "/Session.crashed/session.jsonl\n"), std::string::npos) << listing;
    const auto [report, read] = test::commandOutput("unzip -p '" + zip.string() + "' '" + top + "/report.txt'");
    EXPECT_NE(report.find("PREVIOUS SESSION"), std::string::npos) << report;
    // The report offered after the crash is about the crashed game's recording.
    const auto [about, aboutRead] = test::commandOutput("unzip -p '" + zip.string() + "' '" + top + "/report.json'");
    const auto said = BugReport::readAbout(about);
    ASSERT_TRUE(said) << about;
    EXPECT_EQ(said->replay, "Session.crashed");
    ASSERT_TRUE(said->game);
    EXPECT_EQ(said->game->id, shell->resources()->identity().id);
}

// The program itself, asked to end by SIGTERM (kill, a logout), SIGINT (Ctrl+C) or SIGHUP
// (its terminal gone) once its game runs, ends as Quit ends it: the play log gets its
// clean-exit line, and the next start neither offers a crash report nor moves the
// session's recording aside. The process still dies of the signal, as its sender expects.
TEST_F(AppShellTest, AQuitSignalEndsTheProgramCleanly) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    struct Case {
        const char* signal;
        int status;  // as the shell gives it: 128 + the signal's number
    };
    for (const Case c : {Case{"TERM", 128 + SIGTERM}, Case{"INT", 128 + SIGINT}, Case{"HUP", 128 + SIGHUP}}) {
        SCOPED_TRACE(c.signal);
        const fs::path state = home.path() / c.signal;
        const fs::path logs = state / "Quorvane";
        // The signal goes once the game has started (its line in the play log); the wait
        // gives up after two minutes, which only a hang takes.
        std::ofstream(home.path() / "run.sh")
            << "'" QUORVANE_BINARY "' & p=$!\n"
               "end=$(($(date +%s) + 120))\n"
               "until grep -q 'game started' '" << (logs / "Quorvane.log").string() << "' 2>/dev/null; do\n"
               "  [ \"$(date +%s)\" -lt \"$end\" ] || { echo 'waited for the game to start'; kill -KILL $p; exit 1; }\n"
               "  sleep 0.05\n"
               "done\n"
               "kill -" << c.signal << " $p\n"
               "wait $p\n"
               "echo \"status $?\"\n";
        const test::WindowedRun run = test::runWindowed(
            home.path(), "sh run.sh",
            {{"XDG_STATE_HOME", state.string()}, {"QUORVANE_DATA", game.builder.root().string()}});
        const std::string& output = run.output;
        ASSERT_TRUE(run.exitedWith(0)) << output;
        EXPECT_NE(output.find(std::string("SIG") + c.signal + ": quitting"), std::string::npos) << output;
        EXPECT_NE(output.find("status " + std::to_string(c.status) + "\n"), std::string::npos) << output;
        EXPECT_TRUE(readText(logs / "Quorvane.log").ends_with(" quit\n")) << readText(logs / "Quorvane.log");
        EXPECT_FALSE(CrashNote::newest(logs / "Crashes", std::chrono::system_clock::now()));

        // The next start, on the same logs folder.
        window.dialogs.clear();
        make({}, HostPaths(home.path() / "data" / "Quorvane", logs, home.path() / "config" / "Quorvane"));
        launchGame();
        window.runQueue();
        EXPECT_FALSE(shell->playLog().previousEndedUnexpectedly());
        EXPECT_TRUE(window.dialogs.empty()) << window.dialogs[0].message;
        EXPECT_FALSE(fs::exists(logs / "Session.crashed"));
    }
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
    test::MainQueue queue;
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
