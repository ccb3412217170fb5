// QuitSignals: the ordinary ways a desktop program is asked to end from outside, SIGTERM
// (kill, a logout or a shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal
// or the session going away), turned into a byte on a pipe that the program's event loop
// watches. The program then ends through its own quit, so the play log gets its
// clean-exit line and the next start does not take the run for a crash. The handler only
// writes to the pipe, which is safe inside a signal handler. A second such signal, while
// the program is still ending after the first, ends the process at once with that
// signal's default action, so a shutdown that hangs can still be stopped.
//
// Once the program has ended cleanly, `endAsSignalled` ends the process by the signal
// that asked for it, so the shell or session that sent it sees the program die of it.
#pragma once

#include <string>

namespace quorvane::QuitSignals {

// Installs the handler for SIGTERM, SIGINT and SIGHUP and returns the pipe's read end
// (non-blocking, closed on exec), which becomes readable when one arrives; -1 when no
// pipe could be made, and the signals then keep their default action.
int install();

// The first quit signal that arrived, 0 before any.
int received();

// Empties the pipe after it became readable.
void drain(int readEnd);

// The signal's name as the shell writes it: "SIGTERM", "SIGINT", "SIGHUP", else
// "signal N".
std::string name(int signal);

// Ends the process with the default action of the signal received; returns at once when
// none was.
void endAsSignalled();

}  // namespace quorvane::QuitSignals
