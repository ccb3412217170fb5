// Replays a recording made by another build and fails when any checkpoint differs:
// the seed writer of the g++ build records a session of the synthetic game, and this
// program, built by the clang fuzz build, replays it. Both builds must print the same
// state texts tick for tick.
//
// Usage: replay_check GAME_FOLDER RECORDING_FOLDER
#include <cstdio>
#include <exception>

#include "core/replay/SessionReplay.h"

using namespace quorvane;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: replay_check GAME_FOLDER RECORDING_FOLDER\n");
        return 2;
    }
    try {
        const auto resources = std::make_shared<GameResources>(GameFolder(argv[1]));
        const SessionReplay::Result result = SessionReplay::replay(argv[2], resources);
        std::error_code ignored;
        if (const auto& saves = result.session->world->saving.savesDir) std::filesystem::remove_all(*saves, ignored);
        for (const std::string& mismatch : result.mismatches) std::fprintf(stderr, "%s\n", mismatch.c_str());
        for (const std::string& warning : result.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
        std::printf("replayed %lld frames, %zu mismatches\n", static_cast<long long>(result.session->world->frames),
                    result.mismatches.size());
        return result.mismatches.empty() && result.warnings.empty() && result.session->world->frames > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replay_check: %s\n", e.what());
        return 1;
    }
}
