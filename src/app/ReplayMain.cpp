// The replay program ("quorvane --replay RECORDING [FOLDER]"): replays a recorded
// session without a window and tells whether it was reproduced. RECORDING is what a
// developer has at hand: a recording folder (the logs folder's "Session"), the
// "session.jsonl" in it, or a bug report, unpacked or as the zip the user sent (the
// recording it is about, "Session" or after a crash "Session.crashed", is taken out
// into a temporary folder). The recording is read and checked before the game is
// loaded, so a damaged one is refused at once; then the game it was played in is
// found (the folder given, which must hold that game, else a folder of that game the
// window opened, QUORVANE_DATA or the folder the window opened last) and loaded, the
// session replayed to its last line and every checkpoint that differs printed, the
// first first. Nothing is written outside the system's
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
#include <variant>
#include <vector>

#include "core/formats/FormatError.h"
#include "core/formats/GameData.h"
#include "core/formats/GameFolder.h"
#include "core/replay/GameIdentity.h"
#include "core/replay/SessionRecorder.h"
#include "core/replay/SessionReplay.h"
#include "core/world/GameResources.h"
#include "host/AppShell.h"
#include "host/BugReport.h"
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
    std::string note;   // for a report: the other recordings it holds and how to replay one
};

// Of a report's recordings (those it holds, in ReportZip::recordingNames order), the
// one it says it is about, else "Session"; and a note naming the others.
std::optional<std::string> chooseRecording(const std::vector<std::string>& held,
                                           const std::optional<std::string>& aboutText, const std::string& howToPick,
                                           std::string& note) {
    std::string chosen = "Session";
    if (aboutText) {
        if (const auto about = BugReport::readAbout(*aboutText)) chosen = about->replay;
    }
    if (std::find(held.begin(), held.end(), chosen) == held.end()) chosen = "Session";
    if (std::find(held.begin(), held.end(), chosen) == held.end()) return std::nullopt;
    std::vector<std::string> others;
    for (const std::string& name : held) {
        if (name != chosen) others.push_back(name);
    }
    if (!others.empty()) {
        std::string list;
        for (size_t i = 0; i < others.size(); ++i) list += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
        note = "the report's recording " + chosen + " is replayed" +
               (chosen == "Session.crashed" ? " (the game that crashed)" : "") + "; it also holds " + list +
               ": to replay " + (others.size() == 1 ? "it" : "one of them") + ", " + howToPick;
    }
    return chosen;
}

// The text of a report folder's "report.json", when it has one of a readable size.
std::optional<std::string> aboutIn(const fs::path& report) {
    std::error_code error;
    const fs::path file = report / ReportZip::aboutFile;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > ReportZip::aboutLimit || error) return std::nullopt;
    const Bytes bytes = readWholeFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// The recording the argument names; prints why and returns none when there is none.
std::optional<Located> locate(const fs::path& given, const ScratchFolder& scratch) {
    std::error_code error;
    const fs::file_status status = fs::status(given, error);
    if (!fs::exists(status)) {
        std::fprintf(stderr, "quorvane: %s: no such file or folder.\n", given.c_str());
        return std::nullopt;
    }
    if (fs::is_directory(status)) {
        if (fs::is_regular_file(given / SessionRecorder::fileName, error)) return Located{given, given.string(), {}};
        // A report's folder: the recording it is about.
        std::vector<std::string> held;
        for (const char* name : ReportZip::recordingNames) {
            if (fs::is_regular_file(given / name / SessionRecorder::fileName, error)) held.emplace_back(name);
        }
        Located located;
        const std::optional<std::string> chosen =
            chooseRecording(held, aboutIn(given), "give its folder in " + given.string(), located.note);
        if (!chosen) {
            std::fprintf(stderr,
                         "quorvane: %s holds no session recording: neither %s nor a bug report's Session/%s is in it.\n",
                         given.c_str(), SessionRecorder::fileName, SessionRecorder::fileName);
            return std::nullopt;
        }
        located.folder = given / *chosen;
        located.shown = located.folder.string();
        return located;
    }
    if (given.filename() == SessionRecorder::fileName) {
        const fs::path folder = given.has_parent_path() ? given.parent_path() : fs::path(".");
        return Located{folder, folder.string(), {}};
    }
    // Any other file is taken for a bug report's zip.
    if (scratch.path().empty()) {
        std::fprintf(stderr, "quorvane: cannot make a temporary folder to unpack %s into.\n", given.c_str());
        return std::nullopt;
    }
    try {
        const ReportZip::Contents contents = ReportZip::contents(given);
        Located located;
        const std::string chosen =
            chooseRecording(contents.recordings, contents.about, "unpack the zip and give its folder", located.note)
                .value_or("Session");
        located.folder = ReportZip::readRecording(given, scratch.path(), ReportZip::recordingLimit, chosen);
        located.shown = given.string() + " (its " + chosen + " folder)";
        return located;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "quorvane: %s\n", failure.what());
        return std::nullopt;
    }
}

// The window's settings file: the folder it opened last, and the folder of each game
// it opened, by the game's id.
FileSettingsStore windowSettings() {
    return FileSettingsStore(HostPaths::linuxForThisProcess().settingsFile(), [](const std::string&, const std::string&) {});
}

// The game folder to replay on. A given folder must hold the recording's game. Without
// one, a recording that names its game is replayed on the first folder of that game
// among the one the window last opened it from, QUORVANE_DATA and the folder the window
// opened last; an older recording that names none on QUORVANE_DATA, else the folder the
// window opened last. Prints why and returns none when there is no such folder.
std::optional<GameFolder> replayFolder(const std::string& argument, const std::optional<GameIdentity>& game) {
    if (!argument.empty() || !game) {
        const std::optional<GameFolder> folder =
            checkedGameFolder(argument, argument.empty() ? windowSettings().string("GameFolderPath") : std::nullopt);
        if (!folder || !game) return folder;
        const GameIdentity open = GameIdentity::of(*folder);
        if (!(open == *game)) {
            std::fprintf(stderr, "quorvane: this recording was made in the game %s, not in the game %s of %s.\n",
                         game->shown().c_str(), open.shown().c_str(), folder->displayPath().c_str());
            return std::nullopt;
        }
        return folder;
    }
    std::vector<std::string> candidates;
    const FileSettingsStore settings = windowSettings();
    if (const auto known = settings.dictionary(AppShell::knownGameFolders)) {
        if (const auto entry = known->find(game->id);
            entry != known->end() && std::holds_alternative<std::string>(entry->second.value))
            candidates.push_back(std::get<std::string>(entry->second.value));
    }
    if (const auto data = GameFolder::fromEnvironment()) candidates.push_back(data->url.string());
    if (const auto stored = settings.string("GameFolderPath"); stored && !stored->empty()) candidates.push_back(*stored);
    std::string looked;
    for (const std::string& candidate : candidates) {
        const GameFolder folder(candidate);
        if (looked.find(folder.displayPath()) != std::string::npos) continue;
        looked += (looked.empty() ? "" : ", ") + folder.displayPath();
        if (folder.isValid() && GameIdentity::of(folder) == *game) return folder;
    }
    std::fprintf(stderr,
                 "quorvane: this recording was made in the game %s, and no folder of that game is known here%s. "
                 "Name the game's folder: quorvane --replay RECORDING GAME_FOLDER\n",
                 game->shown().c_str(), looked.empty() ? "" : (" (looked at " + looked + ")").c_str());
    return std::nullopt;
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

    const std::optional<GameFolder> folder = replayFolder(folderArgument, read.header.game);
    if (!folder) return 2;
    for (const std::string& line : GameData::check(*folder).lines()) std::printf("%s\n", line.c_str());
    std::shared_ptr<GameResources> resources;
    try {
        resources = std::make_shared<GameResources>(*folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvane: cannot read the game: %s\n", error.what());
        return 2;
    }

    if (!recording->note.empty()) std::printf("%s\n", recording->note.c_str());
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
