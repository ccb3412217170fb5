// The replay program ("quorvane --replay RECORDING [FOLDER]"): replays a recorded
// session without a window and tells whether it was reproduced. RECORDING is what a
// developer has at hand: a recording folder (the logs folder's "Session"), the
// "session.jsonl" in it, or a bug report, unpacked or as the zip the user sent (its
// "Session" recording is taken out into a temporary folder). The recording is read and
// checked before the game is loaded, so a damaged one is refused at once; then the
// game of the folder (the argument, else QUORVANE_DATA, else the folder the window
// opened last) is loaded, the session replayed to its last line and every checkpoint
// that differs printed, the first first. Nothing is written outside the system's
// temporary folder, and what is written there is removed before the program ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/formats/FormatError.h"
#include "core/formats/GameData.h"
#include "core/formats/GameFolder.h"
#include "core/replay/SessionRecorder.h"
#include "core/replay/SessionReplay.h"
#include "core/world/GameResources.h"
#include "host/FileSettingsStore.h"
#include "host/HostPaths.h"
#include "host/ReportZip.h"
#include "app/Programs.h"

using namespace quorvane;

namespace fs = std::filesystem;

namespace {

// A private folder in the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / "quorvane-replay-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Where the recording is, and how to name it in messages.
struct Located {
    fs::path folder;    // holds "session.jsonl" (and "start.d")
    std::string shown;  // the path the user gave, or the zip and its folder
};

// The recording the argument names; prints why and returns none when there is none.
std::optional<Located> locate(const fs::path& given, const ScratchFolder& scratch) {
    std::error_code error;
    const fs::file_status status = fs::status(given, error);
    if (!fs::exists(status)) {
        std::fprintf(stderr, "quorvane: %s: no such file or folder.\n", given.c_str());
        return std::nullopt;
    }
    if (fs::is_directory(status)) {
        if (fs::is_regular_file(given / SessionRecorder::fileName, error)) return Located{given, given.string()};
        if (fs::is_regular_file(given / "Session" / SessionRecorder::fileName, error)) {
            return Located{given / "Session", (given / "Session").string()};
        }
        std::fprintf(stderr,
                     "quorvane: %s holds no session recording: neither %s nor a bug report's Session/%s is in it.\n",
                     given.c_str(), SessionRecorder::fileName, SessionRecorder::fileName);
        return std::nullopt;
    }
    if (given.filename() == SessionRecorder::fileName) {
        const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
        return Located{folder, folder.string()};
    }
    // Any other file is taken for a bug report's zip.
    if (scratch.path().empty()) {
        std::fprintf(stderr, "quorvane: cannot make a temporary folder to unpack %s into.\n", given.c_str());
        return std::nullopt;
    }
    try {
        return Located{ReportZip::readRecording(given, scratch.path()), given.string() + " (its Session folder)"};
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorvane: %s\n", failure.what());
        return std::nullopt;
    }
}

// The folder the window opened last, from its settings file.
std::optional<std::string> storedGameFolder() {
    const FileSettingsStore store(HostPaths::linuxForThisProcess().settingsFile(),
                                  [](const std::string&, const std::string&) {});
    return store.string("GameFolderPath");
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

namespace quorvane {

int runReplay(const std::string& recordingArgument, const std::string& folderArgument) {
    const ScratchFolder scratch;
    const std::optional<Located> recording = locate(recordingArgument, scratch);
    if (!recording) return 2;

    // The recording first: a damaged one is refused before the game is read.
    SessionReplay::Recording read;
    try {
        const Bytes bytes = readWholeFile(recording->folder / SessionRecorder::fileName);
        read = SessionReplay::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const SessionReplay::Failure& failure) {
        std::fprintf(stderr, "quorvane: %s: %s\n", recording->shown.c_str(), failure.what());
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorvane: %s: %s\n", recording->shown.c_str(), failure.what());
        return 2;
    }
    size_t checkpoints = 0;
    size_t inputs = 0;
    int64_t lastFrame = 0;
    for (const SessionRecorder::Line& line : read.lines) {
        if (!line.t) continue;
        lastFrame = std::max(lastFrame, *line.t);
        if (line.digest) {
            ++checkpoints;
        } else if (line.e) {
            ++inputs;
        }
    }

    const std::optional<GameFolder> folder =
        checkedGameFolder(folderArgument, folderArgument.empty() ? storedGameFolder() : std::nullopt);
    if (!folder) return 2;
    for (const std::string& line : GameData::check(*folder).lines()) std::printf("%s\n", line.c_str());
    std::shared_ptr<GameResources> resources;
    try {
        resources = std::make_shared<GameResources>(*folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: cannot read the game: %s\n", error.what());
        return 2;
    }

    std::printf("replaying %s: %s, %s and %s, to frame %lld\n", recording->shown.c_str(),
                read.header.start == "save" ? "from its saved start" : "a new game",
                plural(inputs, "input", "inputs").c_str(), plural(checkpoints, "checkpoint", "checkpoints").c_str(),
                static_cast<long long>(lastFrame));
    std::fflush(stdout);
    SessionReplay::Result result;
    try {
        result = SessionReplay::replay(recording->folder, resources);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorvane: cannot replay %s: %s\n", recording->shown.c_str(), failure.what());
        return 2;
    }
    // The replayed saves went into a folder of their own; nobody looks at them later.
    if (result.session && result.session->world->saving.savesDir) {
        std::error_code ignored;
        fs::remove_all(*result.session->world->saving.savesDir, ignored);
    }
    for (const std::string& warning : result.warnings) std::printf("warning: %s\n", warning.c_str());
    for (const std::string& mismatch : result.mismatches) std::printf("mismatch: %s\n", mismatch.c_str());
    const long long frame = result.session ? static_cast<long long>(result.session->world->frames) : 0;
    if (!result.mismatches.empty()) {
        std::printf("replayed to frame %lld: %zu of %zu checkpoints differ; the first is %s\n", frame,
                    result.mismatches.size(), checkpoints, result.mismatches.front().c_str());
        return 1;
    }
    if (checkpoints == 0) {
        std::printf("replayed to frame %lld: no mismatch (the recording holds no checkpoint to compare)\n", frame);
    } else {
        std::printf("replayed to frame %lld: no mismatch, %s match\n", frame,
                    checkpoints == 1 ? "the checkpoint" : ("all " + std::to_string(checkpoints) + " checkpoints").c_str());
    }
    return 0;
}

}  // namespace quorvane
