#include "support/WindowedRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorvane::test {

bool WindowedRun::exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool haveVirtualDisplay() { return haveCommand("Xvfb"); }

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

WindowedRun runWindowed(const std::filesystem::path& home, const std::string& command,
                        const std::vector<std::pair<std::string, std::string>>& environment, int seconds) {
    std::string line = "cd " + shellQuoted(home.string()) + " && env";
    for (const char* name : {"QUORVANE_LOAD", "QUORVANE_CAMERA", "QUORVANE_CRASH_AFTER", "QUORVANE_SHOT", "QUORVANE_SHOT_AFTER",
                             "QUORVANE_SHOT_KEYS", "QUORVANE_SHOT_TICK", "QUORVANE_SHOT_WHEN", "QUORVANE_SHOT_WINDOW", "QUORVANE_DATA"})
        line += std::string(" -u ") + name;
    const std::vector<std::pair<std::string, std::string>> base = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"SDL_AUDIODRIVER", "dummy"},
        {"LIBGL_ALWAYS_SOFTWARE", "1"},
        // Mesa, fontconfig and Qt keep allocations for the process's lifetime that the
        // leak checker of a sanitizer build would report: the window runs without it.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    for (const auto* list : {&base, &environment})
        for (const auto& [name, value] : *list) line += " " + name + "=" + shellQuoted(value);
    const std::filesystem::path out = home / "out.txt";
    line += " timeout " + std::to_string(seconds) + " " + shellQuoted(QUORVANE_WITH_XVFB) + " " + command + " > " +
            shellQuoted(out.string()) + " 2>&1";
    WindowedRun run;
    run.status = std::system(line.c_str());
    std::ifstream file(out);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // timeout(1) ends with 124 when the time ran out: said after what the run printed
    // (the last wait it named is what it was still waiting for).
    if (run.exitedWith(124))
        run.output += "runWindowed: stopped after " + std::to_string(seconds) + " seconds, the run's time limit\n";
    return run;
}

}  // namespace quorvane::test
