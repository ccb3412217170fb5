// A whole recording replayed against the complete synthetic game: the input is the
// text of "session.jsonl" and, after the file separator, a save (an .IM1 file) that
// becomes the recording's "start.d". The replay runs a little past the recording's
// last line, never past frame 300, so one input never ticks for long. Every input replays (mismatches and warnings are answers) or is
// refused with the replay's failure, a load failure of its save, or a file error; a
// replay stops exactly at the frame it was asked to. The game is the one the seed
// writer puts in the seeds folder's "_replay_complete".
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/replay/SessionReplay.h"
#include "core/save/Im1.h"

using namespace quorvane;

namespace {

namespace fs = std::filesystem;

// Past the end of the complete game's playthrough: the replay runs to 30 frames after
// the recording's last line, and never further than this.
constexpr int64_t lastFrame = 300;

int64_t untilFrame(std::string_view text) {
    int64_t last = 0;
    for (const SessionRecorder::Line& line : SessionReplay::parse(text).lines) {
        if (line.t) last = std::max(last, std::min(*line.t, lastFrame));
    }
    return std::min(last + 30, lastFrame);
}

const std::shared_ptr<GameResources>& resources() {
    static const auto made = std::make_shared<GameResources>(GameFolder(QUORVANE_FUZZ_GAME));
    return made;
}

// A private folder for the recording, removed at exit. It also becomes the process's
// temporary folder, so the saves folders replays make (one per replay, which a replay
// that fails half-way never hands back) are all inside it.
struct RecordingFolder {
    fuzz::ScratchFolder scratch;
    fs::path root = scratch.root();
    RecordingFolder() {
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
};

}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    static const RecordingFolder folder;
    const fs::path recording = folder.root / "Session";
    std::error_code ignored;
    fs::remove_all(recording, ignored);
    fs::create_directories(recording);
    for (const fs::directory_entry& made : fs::directory_iterator(folder.root / "tmp")) fs::remove_all(made, ignored);

    const std::vector<ByteView> parts = fuzz::splitFiles(ByteView(data, size), 2);
    {
        std::ofstream out(recording / SessionRecorder::fileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(parts[0].data()), std::streamsize(parts[0].size()));
        if (!out) fuzz::finding("cannot write the recording");
    }

    SessionReplay::Result result;
    int64_t until = 0;
    try {
        until = untilFrame(std::string_view(reinterpret_cast<const char*>(parts[0].data()), parts[0].size()));
        if (parts.size() > 1) Im1::unpack(parts[1], recording / SessionRecorder::startFolder);
        result = SessionReplay::replay(recording, resources(), until);
    } catch (const SessionReplay::Failure&) {
        return 0;
    } catch (const FormatError&) {
        return 0;
    } catch (const std::system_error&) {
        return 0;
    } catch (const std::exception& e) {
        fuzz::finding(typeid(e).name(), e.what());
    }
    const World& world = *result.session->world;
    fuzz::check(world.frames == until, "the replay stops at the frame it was asked to");
    return 0;
}
