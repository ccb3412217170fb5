// SessionReplay: rebuilds a recorded session from its recording folder and drives it
// with the recorded inputs, tick for tick, without host, audio or picture. At every
// recorded checkpoint it prints the state digest again and notes each frame where it
// differs. The one reader of "session.jsonl"; recordings come back inside bug
// reports, so every line is outside input: a line that does not decode, has no frame
// or is too short for its event is skipped (the short one with a warning) and never
// read past its end. A frame is never believed beyond the recording's end: the
// recorder writes its lines in frame order, so a line whose frame lies past the last
// line's frame (or past `lastFrame`) is damaged, and the whole recording is refused
// before a tick is run, instead of ticking towards that frame for ever.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/replay/SessionRecorder.h"
#include "core/world/GameResources.h"
#include "core/world/GameSession.h"

namespace quorvane::SessionReplay {

// The largest frame a recording may name: a week of play at 30 ticks a second, far
// beyond any one session. A replay runs every tick up to its last line, so a larger
// number can only be damage, and believing it would tick for hours.
inline constexpr int64_t lastFrame = int64_t(7) * 24 * 60 * 60 * 30;

// The replay's own failures: a recording without a usable header ("no header"), one
// of a format version this build does not read, or one with a line whose frame lies
// past the recording's end (`line` is its line number in the file, from 1).
class Failure : public std::runtime_error {
public:
    enum class Kind { unreadable, unsupported, pastTheEnd };
    static Failure unreadable(const std::string& text);
    static Failure unsupported(int64_t version);
    static Failure pastTheEnd(size_t line, int64_t frame, const std::string& why);

    const Kind kind;
    const std::string text;    // for unreadable
    const int64_t version = 0; // for unsupported
    const size_t line = 0;     // for pastTheEnd
    const int64_t frame = 0;   // for pastTheEnd

private:
    Failure(Kind kind, std::string text, int64_t version, size_t line, int64_t frame, const std::string& message);
};

struct Result {
    std::shared_ptr<GameSession> session;  // left at the frame where the replay stopped
    std::vector<std::string> mismatches;   // "frame <t>: recorded <d>, replayed <d>", in order
    std::vector<std::string> warnings;     // lines skipped for too few arguments
};

// A recording read into memory: the header and the lines that decode, in file order.
struct Recording {
    SessionRecorder::Header header;
    std::vector<SessionRecorder::Line> lines;
};

// Reads the text of "session.jsonl": lines split at line feeds, empty ones dropped.
// Throws Failure when there is no line or the first is not a header, or its version
// is not 1, or a line's frame lies past the frame of the last line with one or past
// `lastFrame`. Lines after the header that do not decode are left out.
Recording parse(std::string_view text);

// Replays the recording in `folder` against the game's resources (FormatError naming
// both games when it was played in another), stopping at frame
// `until` when given. Throws std::filesystem::filesystem_error when "session.jsonl"
// cannot be read or the temporary saves folder cannot be made, Failure as `parse`,
// and whatever making the session throws. A recording that begins from a save builds
// its session from the saved game in its "start.d" folder, as loading a save does.
Result replay(const std::filesystem::path& folder, std::shared_ptr<GameResources> resources,
              std::optional<int64_t> until = std::nullopt);

// Calls the world input operation the event names with the line's arguments. An
// unknown event does nothing; an event with fewer integer arguments than it needs
// does nothing and returns the warning text. Returns none when the call was made or
// the event is unknown.
std::optional<std::string> apply(const std::string& event, const std::vector<int64_t>& a, const std::string& s,
                                 World& world);

}  // namespace quorvane::SessionReplay
