// SessionReplay: reading a recording, making its session (a new game, or the save in
// "start.d"), setting the recorded generator, settings and difficulty flag, then going
// through the lines: ticks are run until the world's frame count reaches a line's
// frame, an input line is handed to the world, a checkpoint compares digests. The
// replayed world has no recorder and saves into a fresh temporary folder, so a replay
// never writes into the user's recordings or saves.
#include "core/replay/SessionReplay.h"

#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <utility>

#include "core/formats/FormatError.h"

namespace quorvane::SessionReplay {

namespace fs = std::filesystem;

namespace {

// The folder for the replayed world's saves: "QuorvaneReplay-" and a random UUID in
// its upper-case text form, in the system's temporary folder.
fs::path makeSavesFolder() {
    // Sixteen bytes, each the low eight bits of one draw, become the name's random part. A fresh
    // name keeps the saves of separate replays apart.
    std::random_device device;
    uint8_t bytes[16];
    for (uint8_t& b : bytes) b = uint8_t(device());
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uuid;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
        uuid += digits[bytes[i] >> 4];
        uuid += digits[bytes[i] & 15];
    }
    const fs::path folder = fs::temp_directory_path() / ("QuorvaneReplay-" + uuid);
    fs::create_directories(folder);
    return folder;
}

// Binary mode hands the bytes on unchanged, so parse sees the line feeds as they were written.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw fs::filesystem_error("cannot read the recording", file, std::make_error_code(std::errc::io_error));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only the input stream is tested. Copying an empty file sets the fail bit on `text`, not on
    // `in`, so such a file returns an empty string and parse reports it as having no header.
    if (in.bad()) {
        throw fs::filesystem_error("cannot read the recording", file, std::make_error_code(std::errc::io_error));
    }
    return std::move(text).str();
}

// How many integer arguments each event reads.
std::optional<size_t> argumentsNeeded(const std::string& event) {
    // These are minimum counts. Events that take text, such as monitorKey, need 0 because they
    // read `s`, and keyUp has an optional second number. A new event needs a row here and a branch
    // in apply: without the row it is ignored as unknown.
    static const std::map<std::string, size_t, std::less<>> needed{
        {"keyDown", 2},           {"keyUp", 1},           {"setKeyMods", 1},        {"releaseKeys", 0},
        {"setGodMode", 1},        {"refillHealth", 0},    {"keyEvent", 2},          {"setPlayerInput", 4},
        {"monitorPointerMove", 2}, {"monitorMouseDown", 0}, {"monitorMouseUp", 0},    {"monitorKey", 0},
        {"monitorRightClick", 0}, {"optionRightClick", 0}, {"optionMouseDown", 0},   {"optionMouseUp", 0},
        {"optionKey", 0},         {"optionActivate", 0},  {"optionClick", 2},       {"optionPointerMove", 2},
    };
    const auto found = needed.find(event);
    // None means an unknown event, which is different from a known one that needs 0 arguments.
    if (found == needed.end()) return std::nullopt;
    return found->second;
}

}  // namespace

// Private, so a Failure comes from one of the factories below. Each fills the fields its kind uses
// and passes zero or empty text for the others.
Failure::Failure(Kind kind, std::string text, int64_t version, size_t line, int64_t frame, const std::string& message)
    : std::runtime_error(message), kind(kind), text(std::move(text)), version(version), line(line), frame(frame) {}

Failure Failure::unreadable(const std::string& text) {
    return Failure(Kind::unreadable, text, 0, 0, 0, "unreadable recording: " + text);
}

Failure Failure::unsupported(int64_t version) {
    return Failure(Kind::unsupported, "", version, 0, 0, "unsupported recording version " + std::to_string(version));
}

Failure Failure::pastTheEnd(size_t line, int64_t frame, const std::string& why) {
    return Failure(Kind::pastTheEnd, "", 0, line, frame,
                   std::string(SessionRecorder::fileName) + " line " + std::to_string(line) + ": frame (t) " +
                       std::to_string(frame) + " lies past the recording's end (" + why + ")");
}

Recording parse(std::string_view text) {
    // Each non-empty line with its line number in the file, from 1.
    std::vector<std::pair<std::string_view, size_t>> rows;
    size_t at = 0;
    size_t number = 1;
    while (at <= text.size()) {
        // find gives npos when no line feed is left, and min turns that into the end of the text,
        // so a last line without one is still read. For "H\n\nA" the rows are H with number 1 and
        // A with number 3: the empty line is dropped but counted. The rows are views into `text`;
        // the decoded lines own their strings.
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) rows.emplace_back(text.substr(at, end - at), number);
        at = end + 1;
        ++number;
    }
    if (rows.empty()) throw Failure::unreadable("no header");
    // Tested before the full decode, so a recording of another version is reported as unsupported
    // and not as lacking a header.
    const std::optional<int64_t> version = SessionRecorder::decodeVersion(rows[0].first);
    if (version && *version != SessionRecorder::version) throw Failure::unsupported(*version);
    const std::optional<SessionRecorder::Header> header = SessionRecorder::decodeHeader(rows[0].first);
    if (!header) throw Failure::unreadable("no header");
    Recording recording{*header, {}};
    // Grows in step with recording.lines, so one index serves both even after lines that did not
    // decode were left out.
    std::vector<size_t> numbers;  // the file line of each kept line
    for (size_t i = 1; i < rows.size(); ++i) {
        if (std::optional<SessionRecorder::Line> line = SessionRecorder::decodeLine(rows[i].first)) {
            recording.lines.push_back(std::move(*line));
            numbers.push_back(rows[i].second);
        }
    }
    // The recording ends at the frame of its last line with one; the replay ticks up
    // to every line's frame, so no line may lie beyond it.
    std::optional<int64_t> endFrame;
    size_t endLine = 0;
    // i is unsigned: the test compares it before the decrement, so the body sees size - 1 down to
    // 0 and an empty list is never entered. The walk stops at the first line from the back that
    // has a frame.
    for (size_t i = recording.lines.size(); i-- > 0 && !endFrame;) {
        if (recording.lines[i].t) {
            endFrame = recording.lines[i].t;
            endLine = numbers[i];
        }
    }
    for (size_t i = 0; i < recording.lines.size(); ++i) {
        const std::optional<int64_t>& t = recording.lines[i].t;
        if (!t) continue;
        // endFrame is set whenever a line has a frame, so reading it here is valid. With frames
        // 10, 500, 20 the end is 20 and the line with 500 is refused; 20, 10, 30 passes, since
        // only frames above the end count.
        if (*t > *endFrame) {
            throw Failure::pastTheEnd(numbers[i], *t,
                                      "frame " + std::to_string(*endFrame) + ", line " + std::to_string(endLine));
        }
        // The test above cannot catch a last line whose own frame is too large. The limit works
        // out at 18,144,000 ticks.
        if (*t > lastFrame) {
            throw Failure::pastTheEnd(numbers[i], *t,
                                      "no recording reaches past frame " + std::to_string(lastFrame));
        }
    }
    return recording;
}

std::optional<std::string> apply(const std::string& event, const std::vector<int64_t>& a, const std::string& s,
                                 World& world) {
    const std::optional<size_t> needed = argumentsNeeded(event);
    if (!needed) return std::nullopt;
    // This test is what keeps the a[0] to a[3] below within the vector. Surplus arguments are
    // ignored.
    if (a.size() < *needed) {
        return "replay: " + event + " needs " + std::to_string(*needed) + " arguments, the line has " +
               std::to_string(a.size()) + "; skipped";
    }
    // Flags are recorded as integers, and anything but 0 counts as true. The results of the option
    // operations are discarded, as a replay has no use for them.
    if (event == "keyDown") world.keyDown(a[0], a[1]);
    else if (event == "keyUp") world.keyUp(a[0], a.size() >= 2 ? std::optional<int64_t>(a[1]) : std::nullopt);
    else if (event == "setKeyMods") world.setKeyMods(a[0]);
    else if (event == "releaseKeys") world.releaseKeys();
    else if (event == "setGodMode") world.setGodMode(a[0] != 0);
    else if (event == "refillHealth") world.refillHealth();
    else if (event == "keyEvent") world.keyEvent(a[0], a[1]);
    else if (event == "setPlayerInput") world.setPlayerInput(a[0], a[1], a[2] != 0, a[3] != 0);
    else if (event == "monitorPointerMove") world.monitorPointerMove(a[0], a[1]);
    else if (event == "monitorMouseDown") world.monitorMouseDown();
    else if (event == "monitorMouseUp") world.monitorMouseUp();
    else if (event == "monitorKey") world.monitorKey(s);
    else if (event == "monitorRightClick") world.monitorRightClick();
    else if (event == "optionRightClick") (void)world.optionRightClick();
    else if (event == "optionMouseDown") (void)world.optionMouseDown();
    else if (event == "optionMouseUp") (void)world.optionMouseUp();
    else if (event == "optionKey") (void)world.optionKey(s);
    else if (event == "optionActivate") (void)world.optionActivate(s);
    else if (event == "optionClick") (void)world.optionClick(a[0], a[1]);
    else if (event == "optionPointerMove") (void)world.optionPointerMove(a[0], a[1]);
    return std::nullopt;
}

Result replay(const fs::path& folder, std::shared_ptr<GameResources> resources, std::optional<int64_t> until) {
    // Reading and parsing come first, so a refused recording ends here, before a session or a
    // temporary folder is made.
    const Recording recording = parse(readText(folder / SessionRecorder::fileName));
    const SessionRecorder::Header& header = recording.header;
    // A recording replays only on the game it was played in; one made before recordings
    // named their game replays on any.
    if (resources && header.game && !(*header.game == resources->identity())) {
        throw FormatError("this recording was made in the game " + header.game->shown() + ", not in the game " +
                          resources->identity().shown());
    }
    Result result;
    result.session = header.start == "save" ? GameSession::fromNativeState(std::move(resources), folder / "start.d")
                                            : GameSession::newGame(std::move(resources));
    GameSession& session = *result.session;
    World& world = *session.world;
    world.recordLog = false;
    world.recorder.reset();
    world.saving.savesDir = makeSavesFolder();
    // A fresh object, so the recorded values come from the header and not from what the new
    // session holds. The header has no music device, so a fixed one is used, and a missing
    // language becomes "E".
    auto settings = std::make_shared<Settings>();
    settings->sound = header.sound;
    settings->music = header.music;
    settings->gamma = header.gamma;
    settings->subtitles = header.subtitles;
    settings->musicDevice = MusicArrangement::generalMIDI;
    settings->language = header.language.value_or("E");
    world.monitors.configureSettings(std::move(settings));
    // Set after the session exists, because the recorder also took the state from a finished
    // session. Any draws made while building this one are thereby overwritten.
    world.rng.setState(header.rng);
    session.autoDifficulty = header.autoDifficulty;

    for (const SessionRecorder::Line& line : recording.lines) {
        if (!line.t) continue;
        // Leaving the loop at the first line past `until` relies on the lines being in frame
        // order.
        if (until && *line.t > *until) break;
        while (world.frames < *line.t) session.tick();
        // The ticks above do nothing when the frame is already reached, so several lines of one
        // frame are handled in file order between the same two ticks. A mismatch is noted and the
        // replay goes on. A line with a digest is treated as a checkpoint even if it also names an
        // event.
        if (line.digest) {
            const std::string replayed = world.replay.stateDigest();
            if (replayed != *line.digest) {
                result.mismatches.push_back("frame " + std::to_string(*line.t) + ": recorded " + *line.digest +
                                            ", replayed " + replayed);
            }
        } else if (line.e) {
            // A missing `a` becomes an empty list, so an event that needs numbers ends in a
            // warning here and not in a read past the end.
            const std::optional<std::string> warning =
                apply(*line.e, line.a.value_or(std::vector<int64_t>{}), line.s.value_or(""), world);
            if (warning) {
                const std::string text = *warning + " (frame " + std::to_string(*line.t) + ")";
                world.warn(text);
                result.warnings.push_back(text);
            }
        }
    }
    // Runs on without input when `until` lies after the last line: with a last line at 90 and
    // `until` 120, thirty more ticks follow.
    if (until) {
        while (world.frames < *until) session.tick();
    }
    return result;
}

}  // namespace quorvane::SessionReplay
