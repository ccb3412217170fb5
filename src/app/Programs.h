// The two ways the quorvane program runs: with its window (the desktop shell) or
// without one (--headless). main.cpp reads the command line and calls one of them.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The usage line, for the messages of a wrong command line.
inline constexpr const char* programUsage = "usage: quorvane [--help | --version | --headless] [GAME_FOLDER]\n";

// Runs a new game of the folder (the argument, else QUORVANE_DATA) without a window;
// returns the process's exit code.
int runHeadless(const std::string& folderArgument);

// Runs the desktop shell: its window, the game folder (the argument, else
// QUORVANE_DATA, else the one stored from last time) and the game. Returns the exit
// code of the event loop.
int runWindowed(int argc, char** argv, const std::optional<std::string>& folderArgument);

}  // namespace quorvane
