// quorvane_log_count [TICKS]: how many lines a session leaves in the system log at the
// default level. The desktop shell's logic (AppShell, its game host, input routing and
// sound output) runs the complete synthetic game headless at full speed, a new game
// each time one ends, for TICKS game ticks (54,000 by default: 30 minutes at 30 ticks a
// second). The playthrough's inputs go to the world as the program's router gives them,
// and each key action is offered to the log as a key press in play offers it. The sound
// device is a stand-in that starts, pauses and stops but plays nothing; the window is
// one that draws nothing. The log counts its lines by level, as the program's system
// log sink receives them (debug lines are dropped there unless QUORVANE_LOG_DEBUG is
// set), and the report lists every message written at info or error level, most
// frequent first, so that a routine event written above debug shows at once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/world/World.h"
#include "host/AppShell.h"
#include "host/MIDIOutput.h"
#include "host/MemoryStore.h"
#include "host/SoundOutput.h"
#include "support/CompleteGame.h"
#include "support/TempDir.h"

namespace {

using namespace quorvane;

// The log's lines by level; info and error lines by their text with digits blanked,
// so that lines differing only in a number count as one kind.
class CountingLog final : public HostLog {
public:
    int64_t debugLines = 0;
    int64_t infoLines = 0;
    int64_t errorLines = 0;
    std::map<std::string, int64_t> kinds;

    void debug(const std::string&, const std::string&) override { ++debugLines; }
    void info(const std::string& category, const std::string& message) override {
        ++infoLines;
        ++kinds["info " + category + ": " + kind(message)];
    }
    void error(const std::string& category, const std::string& message) override {
        ++errorLines;
        ++kinds["error " + category + ": " + kind(message)];
    }

private:
    static std::string kind(const std::string& message) {
        std::string out;
        for (char c : message) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit) out += c;
            else if (out.empty() || out.back() != '#') out += '#';
        }
        return out;
    }
};

// A device that runs when started and plays nothing.
class SilentDevice final : public AudioDevice {
public:
    bool start(std::string&) override {
        running_ = true;
        return true;
    }
    void pause() override { running_ = false; }
    void stop() override { running_ = false; }
    bool running() const override { return running_; }
    double outputRate() const override { return 48000; }
    void setVolume(float) override {}

private:
    bool running_ = false;
};

// A window that shows nothing; its clock is the game's, one tick a frame.
class HeadlessWindow final : public ShellWindow {
public:
    std::deque<std::function<void()>> queued;
    bool quitAsked = false;
    double clock = 1.0;

    void showEmptyState(const std::optional<std::string>&) override {}
    void showView() override {}
    std::string title() const override { return title_; }
    void setTitle(const std::string& title) override { title_ = title; }
    void showAlert(const HostAlert& alert) override {
        std::printf("log_count: an alert: %s %s\n", alert.message.c_str(), alert.info.c_str());
    }
    void showNotice(const HostAlert&, std::function<void()> done) override { done(); }
    void beep() override {}
    void queue(std::function<void()> work) override { queued.push_back(std::move(work)); }
    void after(double, std::function<void()>) override {}
    void present(const Framebuffer&) override {}
    int drawableWidth() const override { return 960; }
    int drawableHeight() const override { return 720; }
    bool correctAspect() const override { return true; }
    bool writeShot(const std::string&, bool) override { return false; }
    void startDisplayLink() override {}
    void setDisplayLinkPaused(bool) override {}
    void quit(int) override { quitAsked = true; }
    [[noreturn]] void crash(const std::string& reason) override {
        std::fprintf(stderr, "log_count: crash asked for: %s\n", reason.c_str());
        std::exit(1);
    }
    double now() const override { return clock; }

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

int count(int64_t ticks) {
    const test::CompleteGame complete;
    const test::TempDir home;
    const std::vector<test::PlayStep> steps = test::CompleteGame::playthrough();
    HeadlessWindow window;
    MemoryStore store;
    auto log = std::make_shared<CountingLog>();
    auto midi = std::make_shared<MIDIOutput>();
    auto sound = std::make_shared<SoundOutput>(midi, log, [](AudioScheduler&) { return std::make_unique<SilentDevice>(); });
    const std::string folder = complete.game.builder.root().string();
    auto shell = std::make_shared<AppShell>(
        window, store,
        [&folder](const std::string& name) -> std::optional<std::string> {
            if (name == "QUORVANE_DATA") return folder;
            return std::nullopt;
        },
        HostPaths(home.path() / "support", home.path() / "logs", home.path() / "config"), log, sound);
    shell->launch();
    window.runQueue();

    int64_t ran = 0;
    int64_t games = 0;
    int64_t ended = 0;
    const auto started = std::chrono::steady_clock::now();
    while (ran < ticks) {
        const std::shared_ptr<GameSession> session = shell->host().session;
        if (!session) {
            std::fprintf(stderr, "log_count: no game runs\n");
            return 1;
        }
        ++games;
        size_t next = 0;
        window.quitAsked = false;
        // A game runs to its last scene (which stays until the player leaves it), or a
        // while past the playthrough's last tick when it does not get there.
        while (ran < ticks && !window.quitAsked && !test::CompleteGame::atTheEnd(*session->world) &&
               session->world->frames < test::CompleteGame::endTick() + 300) {
            World& world = *session->world;
            bool acted = false;
            while (next < steps.size() && steps[next].tick == world.frames) {
                steps[next++].act(world);
                acted = true;
            }
            // The router offers the key log to the log after every key press in play.
            if (acted) shell->shellInput().logNewKeys();
            const int64_t before = world.frames;
            window.clock += 1.0 / 30;
            shell->host().advance(1.0 / 30);
            ran += world.frames - before;
            window.runQueue();
        }
        if (test::CompleteGame::atTheEnd(*session->world)) ++ended;
        shell->newGame();
        window.runQueue();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("log_count: %lld ticks (%.1f minutes of play) in %lld games (%lld played to their end), %.1f s\n",
                (long long)ran, double(ran) / 30 / 60, (long long)games, (long long)ended, seconds);
    std::printf("log_count: system log lines at the default level: %lld (info %lld, error %lld); debug, dropped "
                "unless asked for: %lld\n",
                (long long)(log->infoLines + log->errorLines), (long long)log->infoLines, (long long)log->errorLines,
                (long long)log->debugLines);
    std::vector<std::pair<int64_t, std::string>> kinds;
    for (const auto& [text, n] : log->kinds) kinds.emplace_back(n, text);
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [n, text] : kinds) std::printf("%8lld  %s\n", (long long)n, text.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int64_t ticks = 54000;
    if (argc > 2) {
        std::fprintf(stderr, "usage: quorvane_log_count [TICKS]\n");
        return 2;
    }
    if (argc == 2) {
        char* rest = nullptr;
        const long long n = std::strtoll(argv[1], &rest, 10);
        if (rest == argv[1] || *rest != '\0' || n <= 0) {
            std::fprintf(stderr, "quorvane_log_count: TICKS must be a positive whole number, not \"%s\"\n", argv[1]);
            return 2;
        }
        ticks = n;
    }
    try {
        return count(ticks);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane_log_count: %s\n", error.what());
        return 1;
    }
}
