// The quorvane program: reads its command line before any toolkit starts, so that
// --help and --version answer without a display, then runs the desktop shell or, with
// --headless, the game without a window, or with --replay, a recorded session.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Programs.h"

#ifndef QUORVANE_VERSION
// A build that defines no version still compiles, and --version then prints "quorvane unknown".
#define QUORVANE_VERSION "unknown"
#endif

using namespace quorvane;

namespace {

// The usage text goes through "%s", so a percent sign in it prints as it stands. The longer text
// below is itself the format string, so a percent sign added there must be doubled.
void printHelp() {
    std::printf("%s", programUsage);
    std::printf(
        "\n"
        "Plays the DOS game Quorvane from your own copy of its data.\n"
        "\n"
        "  GAME_FOLDER  the folder that holds QUORVANE.EXE and ROOMS (any letter case);\n"
        "               without it, the folder named by the environment variable QUORVANE_DATA,\n"
        "               else the folder chosen last time\n"
        "  --headless   runs the game without a window (for servers and tests), printing\n"
        "               its play log as it is written (the log's file is named at start)\n"
        "  --replay RECORDING\n"
        "               replays a recorded session without a window and compares its state\n"
        "               with the recorded checkpoints: RECORDING is a recording folder (such\n"
        "               as \"Session\" in the logs folder), its session.jsonl, or a bug report\n"
        "               (its zip or its unpacked folder). The game folder defaults as for\n"
        "               the window. Exit status 0 when every checkpoint matches, 1 when one\n"
        "               does not (each mismatch is printed), 2 when it cannot replay\n"
        "  --help       shows this text\n"
        "  --version    shows the version\n"
        "\n"
        "The game folder is only read, never written.\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help and version count only as the first word. "quorvane FOLDER --help" falls through to the
    // argument count check and ends with status 2.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        printHelp();
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        std::printf("quorvane %s\n", QUORVANE_VERSION);
        return 0;
    }
    bool headless = false;
    bool replay = false;
    // The mode word is erased once recognised, so in each mode `arguments[0]` is then the first
    // operand: the recording for --replay, otherwise the game folder.
    if (!arguments.empty() && arguments[0] == "--headless") {
        headless = true;
        arguments.erase(arguments.begin());
    } else if (!arguments.empty() && arguments[0] == "--replay") {
        replay = true;
        arguments.erase(arguments.begin());
        if (arguments.empty()) {
            std::fprintf(stderr,
                         "quorvane: --replay needs a recording (a recording folder, its session.jsonl, or a bug "
                         "report's zip or folder)\n%s",
                         programUsage);
            return 2;
        }
        // A word that starts with a dash is refused rather than taken for a path, so "--replay
        // --headless" reports an unknown option. A lone "-" passes, because the test asks for more
        // than one character.
        if (arguments[0].size() > 1 && arguments[0][0] == '-') {
            std::fprintf(stderr, "quorvane: unknown option '%s'\n%s", arguments[0].c_str(), programUsage);
            return 2;
        }
    }
    if (replay) {
        // At most the recording and the game folder may remain. With "--replay A B C" the message
        // names C, the first word too many.
        if (arguments.size() > 2) {
            std::fprintf(stderr, "quorvane: unexpected argument '%s'\n%s", arguments[2].c_str(), programUsage);
            return 2;
        }
        // An empty string stands for a folder that was not given, and it passes the dash test
        // below.
        const std::string game = arguments.size() > 1 ? arguments[1] : std::string();
        if (game.size() > 1 && game[0] == '-') {
            std::fprintf(stderr, "quorvane: unknown option '%s'\n%s", game.c_str(), programUsage);
            return 2;
        }
        return runReplay(arguments[0], game);
    }
    // The window and --headless both take at most one operand, the game folder.
    if (arguments.size() > 1) {
        std::fprintf(stderr, "quorvane: unexpected argument '%s'\n%s", arguments[1].c_str(), programUsage);
        return 2;
    }
    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (first.size() > 1 && first[0] == '-') {
        std::fprintf(stderr, "quorvane: unknown option '%s'\n%s", first.c_str(), programUsage);
        return 2;
    }
    // The headless run gets an empty string when no folder was given, the windowed run gets no
    // value. `argc` and `argv` go on unchanged, since the erasing above touched only the copy in
    // `arguments`.
    if (headless) return runHeadless(first);
    return runWindowed(argc, argv, first.empty() ? std::nullopt : std::optional<std::string>(first));
}
