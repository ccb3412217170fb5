// The program without a window ("quorvane --headless [FOLDER]"), for servers and
// tests. It opens the game folder (the argument, else QUORVANE_DATA), tests that it is
// a game folder and prints the data check; then it builds the game's resources, starts
// a new game and runs it at 30 ticks a second until it is asked to stop (an interrupt
// or termination signal, or the game's own request to quit), printing each warning of
// the session as it comes.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/formats/GameData.h"
#include "core/formats/GameFolder.h"
#include "core/text/Text.h"
#include "core/world/GameResources.h"
#include "core/world/GameSession.h"
#include "app/Programs.h"

using namespace quorvane;

namespace {

// Why a path given as the game folder cannot be one before its contents are looked at,
// or the empty text when it is a folder.
std::string pathProblem(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return path.string() + ": no such file or folder.";
    if (std::filesystem::is_directory(status)) return {};
    if (caseInsensitiveEqual(path.filename().string(), "QUORVANE.EXE")) {
        const std::filesystem::path parent = std::filesystem::absolute(path, error).parent_path();
        return path.string() + " is the game's program; give the folder that holds it: " + parent.string();
    }
    return path.string() + " is a file, not a folder.";
}

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

// Prints the warnings of the world and of the script machine that came since the last
// call; `seen` counts those already printed.
void printNewWarnings(const GameSession& session, size_t& worldSeen, size_t& machineSeen) {
    for (; worldSeen < session.world->warnings.size(); ++worldSeen) {
        std::printf("warning: %s\n", session.world->warnings[worldSeen].c_str());
    }
    for (; machineSeen < session.vm->warnings.size(); ++machineSeen) {
        std::printf("warning: %s\n", session.vm->warnings[machineSeen].c_str());
    }
    std::fflush(stdout);
}

}  // namespace

namespace quorvane {

int runHeadless(const std::string& first) {
    std::optional<GameFolder> folder;
    if (!first.empty()) {
        folder = GameFolder(first);
    } else {
        folder = GameFolder::fromEnvironment();
    }
    if (!folder) {
        std::fprintf(stderr,
                     "quorvane: no game folder given. Name the folder that holds QUORVANE.EXE and ROOMS as the "
                     "argument or in QUORVANE_DATA.\n%s",
                     programUsage);
        return 2;
    }
    if (const std::string problem = pathProblem(folder->url); !problem.empty()) {
        std::fprintf(stderr, "quorvane: %s\n", problem.c_str());
        return 2;
    }
    if (const std::string problem = folder->problem(); !problem.empty()) {
        std::fprintf(stderr, "quorvane: %s is not a game folder: %s.\n", folder->displayPath().c_str(), problem.c_str());
        return 2;
    }
    for (const std::string& line : GameData::check(*folder).lines()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);

    std::shared_ptr<GameResources> resources;
    try {
        resources = std::make_shared<GameResources>(*folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: cannot read the game: %s\n", error.what());
        return 1;
    }
    std::shared_ptr<GameSession> session;
    try {
        session = GameSession::newGame(resources);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: cannot start a new game: %s\n", error.what());
        return 1;
    }

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::printf("new game at level %s, running without a window; interrupt to stop\n",
                session->world->level.c_str());
    size_t worldSeen = 0;
    size_t machineSeen = 0;
    printNewWarnings(*session, worldSeen, machineSeen);

    // One tick every 1/30 s; a machine that falls more than a few ticks behind drops the
    // time it lost instead of hurrying.
    using Clock = std::chrono::steady_clock;
    const auto tickLength = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30));
    auto next = Clock::now();
    int64_t ticks = 0;
    while (!stopRequested && !session->world->exitRequested) {
        session->tick();
        ++ticks;
        printNewWarnings(*session, worldSeen, machineSeen);
        next += tickLength;
        const auto now = Clock::now();
        if (now - next > 8 * tickLength) next = now;
        std::this_thread::sleep_until(next);
    }
    std::printf("stopped after %lld ticks\n", static_cast<long long>(ticks));
    return 0;
}

}  // namespace quorvane
