// The quorvane program: reads its command line before any toolkit starts, so that
// --help and --version answer without a display, then runs the desktop shell or, with
// --headless, the game without a window.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Programs.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "unknown"
#endif

using namespace quorvane;

namespace {

void printHelp() {
    std::printf("%s", programUsage);
    std::printf(
        "\n"
        "Plays the DOS game Quorvane from your own copy of its data.\n"
        "\n"
        "  GAME_FOLDER  the folder that holds QUORVANE.EXE and ROOMS (any letter case);\n"
        "               without it, the folder named by the environment variable QUORVANE_DATA,\n"
        "               else the folder chosen last time\n"
        "  --headless   runs the game without a window (for servers and tests)\n"
        "  --help       shows this text\n"
        "  --version    shows the version\n"
        "\n"
        "The game folder is only read, never written.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        printHelp();
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        std::printf("quorvane %s\n", QUORVANE_VERSION);
        return 0;
    }
    bool headless = false;
    if (!arguments.empty() && arguments[0] == "--headless") {
        headless = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() > 1) {
        std::fprintf(stderr, "quorvane: unexpected argument '%s'\n%s", arguments[1].c_str(), programUsage);
        return 2;
    }
    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (first.size() > 1 && first[0] == '-') {
        std::fprintf(stderr, "quorvane: unknown option '%s'\n%s", first.c_str(), programUsage);
        return 2;
    }
    if (headless) return runHeadless(first);
    return runWindowed(argc, argv, first.empty() ? std::nullopt : std::optional<std::string>(first));
}
