// The session recording reader: the text of a "session.jsonl" split into lines, the
// first decoded as the header and the rest as lines. Every input gives a recording or
// the replay's own failure; a line that decodes writes back to text that decodes to
// the same line.
#include <string_view>

#include "FuzzTarget.h"
#include "core/replay/SessionReplay.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::expectOnly<SessionReplay::Failure>([&] {
        const SessionReplay::Recording recording = SessionReplay::parse(text);
        fuzz::check(SessionRecorder::decodeHeader(SessionRecorder::encode(recording.header)) == recording.header,
                    "a header reads back as written");
        for (const SessionRecorder::Line& line : recording.lines) {
            fuzz::check(SessionRecorder::decodeLine(SessionRecorder::encode(line)) == line,
                        "a line reads back as written");
        }
    });
    return 0;
}
