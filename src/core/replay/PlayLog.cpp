// PlayLog: the ring and file of notes, the previous run's log, the per-tick
// observation of the world and the bug-report text. An observation notes, each line
// beginning "t<tick> ": a new level, a new camera, the world's new warnings, and with a
// player figure its hit-point changes, its death (once per death) and, every 300
// ticks, its position and heading.
#include "core/replay/PlayLog.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "core/replay/WholeNumber.h"
#include "core/world/World.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// The lines of a text without their line feeds, empty ones dropped.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(std::move(line));
    }
    return out;
}

// The whole text of a file, when it can be read.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets only the failbit of `text`, which is not looked at, so it gives an empty
    // string rather than none.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// The last `n` lines with line feeds between them and none at the end. With 5 lines and n = 2 it
// starts at index 3; a larger `n` takes them all, the test keeping the unsigned subtraction from
// wrapping.
std::string joinLast(const std::vector<std::string>& lines, size_t n) {
    const size_t from = lines.size() > n ? lines.size() - n : 0;
    std::string out;
    for (size_t i = from; i < lines.size(); ++i) {
        if (i > from) out += '\n';
        out += lines[i];
    }
    return out;
}

std::optional<fs::path> previousOf(const std::optional<fs::path>& file) {
    if (!file) return std::nullopt;
    fs::path previous = *file;
    previous.replace_extension("previous.log");
    return previous;
}

}  // namespace

// The parameter has been moved from once `file` is set, so everything after reads `this->file`.
// `file` must stay declared before `previousFile`, which is computed from it.
PlayLog::PlayLog(std::optional<fs::path> file, size_t capacity, Clock clock)
    : file(std::move(file)), previousFile(previousOf(this->file)), capacity(capacity), clock_(std::move(clock)) {
    if (!this->file) return;
    std::error_code ignored;
    if (this->file->has_parent_path()) fs::create_directories(this->file->parent_path(), ignored);
    // Read before the rename below takes the log away from this path. A missing or empty log does
    // not count as an unexpected end.
    if (const std::optional<std::string> old = readFile(*this->file)) {
        const std::vector<std::string> oldLines = nonEmptyLines(*old);
        previousEndedUnexpectedly_ = !oldLines.empty() && !oldLines.back().ends_with(" quit");
    }
    if (fs::exists(*this->file, ignored)) {
        // One older log is kept: the run before last goes here.
        fs::remove(*previousFile, ignored);
        fs::rename(*this->file, *previousFile, ignored);
    }
    handle_ = std::make_unique<std::ofstream>(*this->file, std::ios::binary | std::ios::trunc);
    // Without a handle `note` skips the file and `writesFile` answers false; the ring works on.
    if (!*handle_) handle_.reset();
}

std::chrono::system_clock::time_point PlayLog::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::string PlayLog::timestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // Fills the caller's own `tm` instead of the library's shared one.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void PlayLog::note(const std::string& text) {
    const std::string line = timestamp(now()) + " " + text;
    lines_.push_back(line);
    // The oldest lines go first: at capacity 2000 the 2001st line pushes out one. `line` is a
    // separate copy, so file and echo get it even at capacity 0.
    if (lines_.size() > capacity) lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(lines_.size() - capacity));
    if (handle_) {
        *handle_ << line << '\n';
        handle_->flush();  // on disk at once, so that a crash keeps it
    }
    if (echo) echo(line);
}

// Has to be the run's last note, since the next run's constructor looks at the last line for "
// quit".
void PlayLog::quit() { note("quit"); }

// The lines already noted stay. Clearing the hit points keeps a new session's first value from
// being compared with the old session's last.
void PlayLog::restart() {
    level_.reset();
    camera_.reset();
    hp_.reset();
    warnings_ = 0;
    nextPosition_ = 0;
    dead_ = false;
}

void PlayLog::observe(const World& world) {
    const int64_t tick = world.machineTick();
    const std::string at = "t" + std::to_string(tick) + " ";
    if (!level_ || *level_ != world.level) {
        level_ = world.level;
        note(at + "level " + world.level);
    }
    // A moment without a camera leaves `camera_` alone, so returning to the same one notes
    // nothing.
    if (const std::optional<std::string> camera = world.currentCamera(); camera && (!camera_ || *camera_ != *camera)) {
        camera_ = camera;
        note(at + "camera " + *camera);
    }
    // `warnings_` counts those already noted, which relies on new ones being added at the end. If
    // the list got shorter, the count follows it down.
    for (size_t i = warnings_; i < world.warnings.size(); ++i) note(at + "warning: " + world.warnings[i]);
    warnings_ = world.warnings.size();

    const std::shared_ptr<Figure> player = world.player();
    // Without a player the remembered hit points and death stay for when one is back.
    if (!player) return;
    const int64_t hp = world.hitPoints(*player);
    // The first value seen is only remembered.
    if (hp_ && *hp_ != hp) note(at + "hp " + std::to_string(*hp_) + " -> " + std::to_string(hp));
    hp_ = hp;
    // Hit points of 12, 0, 0 give one "hp 12 -> 0" and one death line; rising to 1 or more arms
    // the death note again.
    if (hp < 1 && !dead_) note(at + "Vod is dead (motion " + player->motion.value_or("none") + ")");
    dead_ = hp < 1;
    // A due tick rather than a multiple of 300: noted at tick 7, the next is due from 307. While
    // the figure has no position the note stays due.
    if (tick >= nextPosition_ && player->pos) {
        nextPosition_ = tick + 300;
        const Vec3& p = *player->pos;
        note(at + "at (" + wholeNumber(p[0]) + ", " + wholeNumber(p[1]) + ", " + wholeNumber(p[2]) + ") heading " +
             wholeNumber(player->heading));
    }
}

std::string PlayLog::tail(size_t n) const { return joinLast(lines_, n); }

std::optional<std::string> PlayLog::previousTail(size_t n) const {
    if (!previousFile) return std::nullopt;
    const std::optional<std::string> text = readFile(*previousFile);
    if (!text) return std::nullopt;
    return joinLast(nonEmptyLines(*text), n);
}

// `world` may be null. Each entry of `out` ends up followed by a line feed, so the empty ones make
// the blank lines and the tails go in as one entry each.
std::string PlayLog::report(const World* world, const std::string& app, const std::string& comment) const {
    std::vector<std::string> out{"Quorvane bug report", app, "Written " + timestamp(now()), ""};
    if (!comment.empty()) out.insert(out.end(), {"What happened:", comment, ""});
    out.push_back("WHERE YOU WERE");
    if (world) {
        for (std::string& line : world->replay.whereAmI()) out.push_back(std::move(line));
    } else {
        out.push_back("No game was running.");
    }
    out.insert(out.end(), {"", "THIS SESSION", tail(400)});
    if (const std::optional<std::string> previous = previousTail(200); previous && !previous->empty()) {
        out.insert(out.end(), {"", "PREVIOUS SESSION (the end of it; after a crash, the lines before the crash)", *previous});
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";
    return text;
}

}  // namespace quorvane
