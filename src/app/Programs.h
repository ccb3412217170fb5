// The ways the quorvane program runs: with its window (the desktop shell), without one
// (--headless), or replaying a recorded session (--replay). main.cpp reads the command
// line and calls one of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/formats/GameFolder.h"

namespace quorvane {

// The usage lines, for the messages of a wrong command line.
inline constexpr const char* programUsage =
    "usage: quorvane [--help | --version | --headless] [GAME_FOLDER]\n"
    "       quorvane --replay RECORDING [GAME_FOLDER]\n";

// Runs a new game of the folder (the argument, else QUORVANE_DATA) without a window,
// keeping its play log and printing each line of it; returns the process's exit code.
int runHeadless(const std::string& folderArgument);

// Replays a recorded session (a recording folder, its "session.jsonl", or a bug
// report, as its folder or its zip) against the game of the folder (the argument, else
// QUORVANE_DATA, else the folder the window opened last) and prints every mismatch.
// Returns 0 when every checkpoint matches, 1 when one does not, 2 when it cannot replay.
int runReplay(const std::string& recordingArgument, const std::string& folderArgument);

// Runs the desktop shell: its window, the game folder (the argument, else
// QUORVANE_DATA, else the one stored from last time) and the game. Returns the exit
// code of the event loop.
int runWindowed(int argc, char** argv, const std::optional<std::string>& folderArgument);

// The game folder of a program without a window: the argument, else QUORVANE_DATA,
// else `stored`; a folder that is not one itself serves when a game folder lies in it
// (up to two levels down, as the window's folder dialog finds one; its path is
// printed). Prints why to standard error and returns none when there is none (the
// caller exits with status 2).
std::optional<GameFolder> checkedGameFolder(const std::string& argument,
                                            const std::optional<std::string>& stored = std::nullopt);

}  // namespace quorvane
