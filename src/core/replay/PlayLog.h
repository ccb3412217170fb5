// PlayLog: the plain text log of what happened in play, one time-stamped line per note
// ("2026-12-16T17:20:48Z level TITLE"): the build that started, sessions, level and
// camera changes, script warnings, the player's hit points and death, the player's
// position every ten seconds, autosaves, file failures and the clean quit. Each line
// goes to the file as it is noted, so that the log survives a crash, and the last
// `capacity` lines stay in memory for the bug report.
//
// The shell makes one log for the run; making it moves the previous run's log aside
// ("Quorvane.log" becomes "Quorvane.previous.log") and reads it once: when its last
// line is not the quit note, the previous run ended unexpectedly. The host calls
// `observe` after every tick; the shell calls `restart` at every session start and
// `quit` at a normal end. File failures are silent: the log then lives in memory.
// Main thread only; copying is deleted.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class World;

class PlayLog final {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // With a file: creates its folder, reads the previous log's last non-empty line,
    // moves the log to `previousFile` and opens a new empty one. `clock` gives the time
    // of every note (the system clock when empty).
    explicit PlayLog(std::optional<std::filesystem::path> file, size_t capacity = 2000, Clock clock = {});
    PlayLog(const PlayLog&) = delete;
    PlayLog& operator=(const PlayLog&) = delete;

    // Appends "<time> <text>" to the ring and the file.
    void note(const std::string& text);
    // The clean-exit note, "quit".
    void quit();
    // Forgets what was observed, so the next observation notes level and camera again.
    void restart();
    // Notes what changed in the world since the last observation (called after a tick).
    void observe(const World& world);
    // The last n lines of the ring joined with line feeds.
    std::string tail(size_t n) const;
    // The last n non-empty lines of the previous run's log; none without one.
    std::optional<std::string> previousTail(size_t n) const;
    // The text of a bug report: the app line, the comment when given, where the player
    // was (or "No game was running."), this session's last 400 lines and the end of
    // the previous run's log.
    std::string report(const World* world, const std::string& app, const std::string& comment) const;

    // A time as the log writes it: ISO 8601 in UTC to whole seconds, with Z.
    static std::string timestamp(std::chrono::system_clock::time_point time);

    const std::optional<std::filesystem::path> file;
    const std::optional<std::filesystem::path> previousFile;
    const size_t capacity;
    // Handed every line as it is noted, after the file (the program without a window
    // prints its log this way); unset, nothing else sees the lines.
    std::function<void(const std::string& line)> echo;
    // Whether the lines reach `file` (false without one, or when it could not be opened).
    bool writesFile() const { return handle_ != nullptr; }
    const std::vector<std::string>& lines() const { return lines_; }
    bool previousEndedUnexpectedly() const { return previousEndedUnexpectedly_; }

private:
    std::chrono::system_clock::time_point now() const;

    Clock clock_;
    std::unique_ptr<std::ofstream> handle_;
    std::vector<std::string> lines_;
    bool previousEndedUnexpectedly_ = false;
    // What the observation saw last.
    std::optional<std::string> level_;
    std::optional<std::string> camera_;
    std::optional<int64_t> hp_;
    size_t warnings_ = 0;
    int64_t nextPosition_ = 0;
    bool dead_ = false;
};

}  // namespace quorvane
