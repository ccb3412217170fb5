// SessionRecorder: the recording of one game session, a folder holding "session.jsonl"
// (JSON Lines: a header saying how the session started, then one line per outer input
// call that reached the world, stamped with the world's frame count, and digest
// checkpoints) and, for a session that began from a save, a copy of that save's folder
// as "start.d". Every line is a compact JSON object with its keys in ascending order,
// exactly as `jq -S -c` writes it.
//
// The shell makes a recorder when it starts a session and hands it to the world, which
// holds it (World::recorder) for the session's life; the world's input operations write
// through it (recording only at depth 0, so that input handed on from one operation to
// another is written once). Starting the next session in the same folder moves the
// finished recording to "<folder>.previous" first. After the header, writing is best
// effort: a line that cannot be written is lost and the game never notices. A recorder
// made with a folder alone opens no file and keeps its lines in memory, for tools and
// tests that read them back. Main thread only; copying is deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/replay/GameIdentity.h"
#include "core/world/PyRandom.h"

namespace quorvane {

class GameSession;
class World;

class SessionRecorder final {
public:
    static constexpr int64_t version = 1;
    static constexpr const char* fileName = "session.jsonl";
    static constexpr const char* startFolder = "start.d";

    // The first line: how the session started.
    struct Header {
        int64_t version = SessionRecorder::version;
        std::string start = "new";  // "new", or "save" when "start.d" holds the save
        PyRandom::State rng;        // the generator when recording began
        bool autoDifficulty = true;
        int64_t sound = 100;
        int64_t music = 100;
        int64_t gamma = 30;
        bool subtitles = true;
        std::optional<std::string> language;  // left out when absent
        std::optional<GameIdentity> game;     // the game played; left out when absent

        bool operator==(const Header&) const = default;
    };

    // Every further line; absent fields are left out. An input line carries t, e and
    // the arguments its operation has; a checkpoint carries t and digest only.
    struct Line {
        Line() = default;
        Line(std::optional<int64_t> t, std::optional<std::string> e, std::optional<std::vector<int64_t>> a = std::nullopt,
             std::optional<std::string> s = std::nullopt, std::optional<std::string> digest = std::nullopt)
            : t(t), e(std::move(e)), a(std::move(a)), s(std::move(s)), digest(std::move(digest)) {}

        std::optional<int64_t> t;
        std::optional<std::string> e;
        std::optional<std::vector<int64_t>> a;
        std::optional<std::string> s;
        std::optional<std::string> digest;

        bool operator==(const Line&) const = default;
    };

    // A recorder without a file: its lines are kept in `lines`.
    explicit SessionRecorder(std::filesystem::path directory);
    // Starts recording `session` in `directory`: creates the folder's parent (throws
    // std::filesystem::filesystem_error when it cannot), moves an existing folder to
    // "<name>.previous" (replacing an older one; failures ignored), creates the folder
    // (throws), copies the save folder the session was restored from to "start.d"
    // (throws), and writes the header into a new "session.jsonl".
    SessionRecorder(std::filesystem::path directory, const GameSession& session);
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Appends one line. With `create` the file is first made anew (empty) and opened;
    // a failure there leaves no handle. Without a handle nothing reaches the file (a
    // recorder without a file keeps the line in `lines`). Never throws.
    void write(const Header& header, bool create = false);
    void write(const Line& line, bool create = false);
    // A checkpoint line: the world's frame count and state digest.
    void checkpoint(const World& world);
    // Closes the file; later lines are not written.
    void close();

    // The canonical JSON text of a header or line, without the line feed.
    static std::string encode(const Header& header);
    static std::string encode(const Line& line);
    // Decoding: none for text that is not a JSON object of the right shape (a field of
    // the wrong type, an integer outside 64 bits, a generator state that is not 624
    // words and an index in 0...624). Keys that are not known are ignored.
    static std::optional<Header> decodeHeader(std::string_view text);
    static std::optional<Line> decodeLine(std::string_view text);
    // The "version" member of a JSON object line, when it holds an integer.
    static std::optional<int64_t> decodeVersion(std::string_view text);

    const std::filesystem::path directory;
    std::unique_ptr<std::ofstream> handle;  // "session.jsonl" once its header is written
    int64_t depth = 0;                      // nesting of recorded input calls
    std::vector<Line> lines;                // the lines of a recorder without a file

private:
    void append(const std::string& text, bool create);

    bool memoryOnly_ = true;
};

}  // namespace quorvane
