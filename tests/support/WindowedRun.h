// Runs a program (or a shell script driving it) on a virtual X display of its own, the
// way the window tests meet the engine: in a home folder of the test's own, with sound
// through SDL's dummy driver and Mesa's software OpenGL.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

struct WindowedRun {
    int status = -1;     // as std::system gives it
    std::string output;  // everything the run printed, standard output and errors
    bool exitedWith(int code) const;
};

// Whether a program is on the PATH; haveVirtualDisplay(): whether Xvfb is (scripts/setup
// installs it and the other programs the window tests drive).
bool haveCommand(const std::string& name);
bool haveVirtualDisplay();

// Runs `command` (already quoted for the shell) in `home`, which also holds the run's
// HOME and XDG folders, with `environment` added, under `timeout seconds`. Variables of
// the engine's own that would change a run (a save to load, a camera, a crash, a shot,
// a game folder) are cleared first, so that the caller's environment never leaks in.
// The limit only stops a run that hangs; a run stopped by it says so at the end of its
// output.
WindowedRun runWindowed(const std::filesystem::path& home, const std::string& command,
                        const std::vector<std::pair<std::string, std::string>>& environment, int seconds = 120);

// `text` quoted for the shell.
std::string shellQuoted(const std::string& text);

}  // namespace quorvane::test
