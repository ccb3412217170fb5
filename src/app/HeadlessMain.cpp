// The program without a window ("quorvane --headless [FOLDER]"), for servers and
// tests. It opens the game folder (the argument, else QUORVANE_DATA), tests that it is
// a game folder and prints the data check; then it builds the game's resources, starts
// a new game and runs it at 30 ticks a second until it is asked to stop (an interrupt
// or termination signal, or the game's own request to quit).
//
// It keeps a play log as the window does, in its own file beside the window's
// ("Quorvane-headless.log" in the logs folder, the previous run's kept as
// "Quorvane-headless.previous.log"), and prints every line of it as it is noted: the
// session start, level and camera changes, the world's and the script machine's
// warnings, hit points, the player's position every ten seconds, level autosaves and
// the clean stop. Its autosaves go into the game's own folder inside "Headless/Autosaves"
// in the support folder, never among the window's; it saves nothing else.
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
#include "core/replay/PlayLog.h"
#include "core/text/Text.h"
#include "core/world/GameResources.h"
#include "core/world/GameSession.h"
#include "host/Autosave.h"
#include "host/BuildInfo.h"
#include "host/GameFolderSearch.h"
#include "host/HostPaths.h"
#include "host/SavingWorld.h"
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

// Notes the script machine's warnings that came since the last call (the play log's
// observation notes the world's own); `seen` counts those already noted.
void noteMachineWarnings(const GameSession& session, PlayLog& log, size_t& seen) {
    for (; seen < session.vm->warnings.size(); ++seen) log.note("warning: " + session.vm->warnings[seen]);
}

}  // namespace

namespace quorvane {

std::optional<GameFolder> checkedGameFolder(const std::string& argument, const std::optional<std::string>& stored) {
    std::optional<GameFolder> folder;
    if (!argument.empty()) {
        folder = GameFolder(argument);
    } else {
        folder = GameFolder::fromEnvironment();
        if (!folder && stored && !stored->empty()) folder = GameFolder(*stored);
    }
    if (!folder) {
        std::fprintf(stderr,
                     "quorvane: no game folder given. Name the folder that holds QUORVANE.EXE and ROOMS as the "
                     "argument or in QUORVANE_DATA.\n%s",
                     programUsage);
        return std::nullopt;
    }
    if (const std::string problem = pathProblem(folder->url); !problem.empty()) {
        std::fprintf(stderr, "quorvane: %s\n", problem.c_str());
        return std::nullopt;
    }
    if (const std::string problem = folder->problem(); !problem.empty()) {
        // As the window does with a chosen folder: a game folder inside it serves.
        if (const std::optional<GameFolder> inside = GameFolderSearch::find(folder->url)) {
            std::printf("game folder: %s\n", inside->displayPath().c_str());
            return inside;
        }
        std::fprintf(stderr, "quorvane: %s is not a game folder: %s.\n", folder->displayPath().c_str(), problem.c_str());
        return std::nullopt;
    }
    return folder;
}

int runHeadless(const std::string& first) {
    const std::optional<GameFolder> folder = checkedGameFolder(first);
    if (!folder) return 2;
    const GameDataReport dataReport = GameData::check(*folder);
    for (const std::string& line : dataReport.lines()) std::printf("%s\n", line.c_str());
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
    World& world = *session->world;
    std::printf("new game at level %s, running without a window; interrupt to stop\n", world.level.c_str());

    // The play log, as the window keeps it: the build and the data check first (the
    // check is printed above), then every line printed as it is noted.
    const HostPaths paths = HostPaths::linuxForThisProcess();
    PlayLog log(paths.headlessLogFile(), 2000);
    log.note("Quorvane " + BuildInfo::buildStamp());
    log.note(dataReport.summary());
    if (log.writesFile()) {
        std::printf("play log: %s\n", paths.headlessLogFile().c_str());
    } else {
        std::printf("play log: kept in memory only; %s cannot be written\n", paths.headlessLogFile().c_str());
    }
    log.echo = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    // The session as the window starts one: no call log kept for the whole run, and
    // the starting level counts as autosaved, so the first autosave is of the next.
    world.recordLog = false;
    world.saving.autosavedLevel = world.level;
    log.restart();
    log.note("game started: level " + world.level);
    size_t machineSeen = 0;
    noteMachineWarnings(*session, log, machineSeen);
    // The game's autosaves go into a folder of its own among the headless runs'; the
    // window's player's autosaves are never touched.
    const std::filesystem::path autosaves = resources->identity().folderIn(paths.headlessAutosaves());

    // One tick every 1/30 s; a machine that falls more than a few ticks behind drops the
    // time it lost instead of hurrying.
    using Clock = std::chrono::steady_clock;
    const auto tickLength = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30));
    auto next = Clock::now();
    int64_t ticks = 0;
    while (!stopRequested && !world.exitRequested) {
        session->tick();
        ++ticks;
        log.observe(world);
        noteMachineWarnings(*session, log, machineSeen);
        WorldSaving saving(world, [](const World& w) { return w.levelAutosaveDue(); });
        Autosave::saveIfDue(saving, autosaves, [&log](const std::string& line) { log.note(line); },
                            std::chrono::system_clock::now());
        next += tickLength;
        const auto now = Clock::now();
        if (now - next > 8 * tickLength) next = now;
        std::this_thread::sleep_until(next);
    }
    log.quit();
    std::printf("stopped after %lld ticks\n", static_cast<long long>(ticks));
    return 0;
}

}  // namespace quorvane
