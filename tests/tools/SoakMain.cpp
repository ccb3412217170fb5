// quorvane_soak [MINUTES]: the complete synthetic game's playthrough looped headless at
// full speed for MINUTES (30 by default), a new game on the same resources each pass,
// as the program starts one. Every minute it prints the passes, the ticks and the
// resident memory; it fails (status 1) when the memory at the end exceeds the memory
// after the first minute by more than `allowedGrowth`, when a pass gives a warning the
// first pass did not, or when a pass does not reach the game's end.
//
// The first minute is the warm-up: allocator arenas, the resources' caches and the
// libraries' own buffers settle in it. After it a pass allocates and frees the same
// things, so memory stays flat to within the allocator's slack (a few hundred KB); a
// leak of even 1 KB a pass grows by megabytes over the thousands of passes of a run.
// 2 MB is well above the slack and well below such a leak.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <string>

#include "core/world/GameSession.h"
#include "support/CompleteGame.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr int64_t allowedGrowth = 2 * 1024 * 1024;

// The resident set size, in bytes, from /proc/self/statm (its second field, in pages).
int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * int64_t(sysconf(_SC_PAGESIZE));
}

double megabytes(int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

struct Pass {
    int64_t ticks = 0;
    bool ended = false;
    std::vector<std::string> warnings;
};

Pass playOnce(const std::shared_ptr<GameResources>& resources, const std::vector<test::PlayStep>& steps) {
    const std::shared_ptr<GameSession> session = GameSession::newGame(resources);
    test::play(*session, steps, test::CompleteGame::endTick());
    return {session->world->frames, test::CompleteGame::atTheEnd(*session->world), session->world->warnings};
}

int soak(double minutes) {
    const test::CompleteGame complete;
    const std::shared_ptr<GameResources> resources = complete.game.resources();
    const std::vector<test::PlayStep> steps = test::CompleteGame::playthrough();
    std::printf("soak: the complete game in %s, %g minutes\n", complete.game.builder.root().c_str(), minutes);

    const Clock::time_point start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    std::set<std::string> firstWarnings;
    int64_t passes = 0, ticks = 0, minutePasses = 0, minuteTicks = 0;
    int minute = 0;
    int64_t afterFirstMinute = 0;
    bool failed = false;
    for (;;) {
        const Pass pass = playOnce(resources, steps);
        ++passes;
        ++minutePasses;
        ticks += pass.ticks;
        minuteTicks += pass.ticks;
        if (!pass.ended) {
            std::printf("soak: pass %lld did not reach the game's end (tick %lld)\n", (long long)passes,
                        (long long)pass.ticks);
            failed = true;
        }
        if (passes == 1) {
            firstWarnings.insert(pass.warnings.begin(), pass.warnings.end());
            for (const std::string& warning : firstWarnings) std::printf("soak: the first pass warns: %s\n", warning.c_str());
        } else {
            for (const std::string& warning : pass.warnings) {
                if (firstWarnings.count(warning)) continue;
                std::printf("soak: pass %lld warns what the first did not: %s\n", (long long)passes, warning.c_str());
                firstWarnings.insert(warning);  // each new warning reported once
                failed = true;
            }
        }

        const Clock::time_point now = Clock::now();
        const bool over = now >= end;
        if (now - start >= std::chrono::minutes(minute + 1) || over) {
            ++minute;
            const int64_t rss = residentBytes();
            if (minute == 1) afterFirstMinute = rss;
            std::printf("minute %d: %lld passes, %lld ticks, RSS %.1f MB\n", minute, (long long)minutePasses,
                        (long long)minuteTicks, megabytes(rss));
            std::fflush(stdout);
            minutePasses = minuteTicks = 0;
        }
        if (over) break;
    }

    const int64_t last = residentBytes();
    const int64_t growth = last - afterFirstMinute;
    std::printf("soak: %lld passes, %lld ticks in %d minutes; RSS %.1f MB after the first minute, %.1f MB at the end "
                "(%+.2f MB, allowed %.0f MB)\n",
                (long long)passes, (long long)ticks, minute, megabytes(afterFirstMinute), megabytes(last),
                megabytes(growth), megabytes(allowedGrowth));
    if (minute > 1 && growth > allowedGrowth) {
        std::printf("soak: FAILED: memory grew after the first minute\n");
        failed = true;
    }
    if (failed) {
        std::printf("soak: FAILED\n");
        return 1;
    }
    std::printf("soak: ok\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
    double minutes = 30;
    if (argc > 2) {
        std::fprintf(stderr, "usage: quorvane_soak [MINUTES]\n");
        return 2;
    }
    if (argc == 2) {
        char* rest = nullptr;
        minutes = std::strtod(argv[1], &rest);
        if (rest == argv[1] || *rest != '\0' || !(minutes > 0) || minutes > 1e6) {
            std::fprintf(stderr, "quorvane_soak: MINUTES must be a positive number, not \"%s\"\n", argv[1]);
            return 2;
        }
    }
    try {
        return soak(minutes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane_soak: %s\n", error.what());
        return 1;
    }
}
