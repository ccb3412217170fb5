// The quorvane program. For now it opens the game folder (the argument, else
// QUORVANE_DATA), tests that it is a game folder and prints the data check.
#include <cstdio>
#include <optional>
#include <string>

#include "core/formats/GameData.h"
#include "core/formats/GameFolder.h"

using namespace quorvane;

int main(int argc, char** argv) {
    std::optional<GameFolder> folder;
    if (argc > 1 && argv[1][0] != '\0') {
        folder = GameFolder(argv[1]);
    } else {
        folder = GameFolder::fromEnvironment();
    }
    if (!folder) {
        std::fprintf(stderr,
                     "quorvane: no game folder given. Name the folder that holds QUORVANE.EXE and ROOMS as the "
                     "argument or in QUORVANE_DATA.\n");
        return 2;
    }
    std::string missing;
    for (const char* needed : {"QUORVANE.EXE", "ROOMS"}) {
        if (!folder->resolve(needed)) missing += missing.empty() ? needed : std::string(" and ") + needed;
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "quorvane: %s is not a game folder: %s not found in it.\n",
                     folder->displayPath().c_str(), missing.c_str());
        return 2;
    }
    for (const std::string& line : GameData::check(*folder).lines()) std::printf("%s\n", line.c_str());
    return 0;
}
