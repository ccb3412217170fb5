// BugReport: the platform-neutral pieces of a bug report. A report is a folder the
// user sends by hand: "report.txt" from the play log, a save of the running game
// (GAME1.IM1), copies of the session recordings ("Session", "Session.previous" and a
// recent "Session.crashed") and the system's crash reports. The shell makes the folder
// (makeFolder), fills it (assemble), zips it into the reports folder and shows it.
//
// Every copy, move and removal ignores its own failure, so a report holds whatever
// could be gathered; only the writes of "report.txt" and "report.json" fail the
// assembly.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/GameData.h"
#include "core/replay/GameIdentity.h"
#include "host/SavingWorld.h"

namespace quorvane::BugReport {

// A "Session.crashed" recording older than this is left out of a report.
inline constexpr std::chrono::seconds crashedRecordingAge{604800};

// "App <build stamp>, <system>, game folder “<folder>”, language <language>", the
// folder "none" when none is given, then ", game <id>" with a game's id; then, with a
// data-check report, a line break and its lines joined by line breaks.
std::string appLine(const std::string& buildStamp, const std::string& system,
                    const std::optional<std::string>& gameFolder, const std::string& language,
                    const std::optional<GameDataReport>& dataReport,
                    const std::optional<std::string>& gameId = std::nullopt);

// What a report says of itself for the replay program, as "report.json" beside
// "report.txt": the game it was made in (none when no game was open) and the recording
// it is about: "Session", or "Session.crashed" for the report offered after a crash,
// whose own "Session" is the new game started since.
struct About {
    std::optional<GameIdentity> game;
    std::string replay = "Session";
};
std::string aboutText(const About& about);
// None for text that is not a JSON object; a recording it does not name, or names
// wrongly, reads as "Session", and a game without a valid id as none.
std::optional<About> readAbout(std::string_view text);

// "Quorvane Report " and `now` in UTC as 2025-01-31T13.05.09Z.
std::string folderName(std::chrono::system_clock::time_point now);

// Makes a new, empty report folder in `parent` named folderName(now), or, when a
// report of that second exists already (as a folder there or as a zip file in
// `reports`), the same name followed by " 2", " 3" and so on. Throws
// std::system_error when no folder can be made.
std::filesystem::path makeFolder(const std::filesystem::path& parent, const std::filesystem::path& reports,
                                 std::chrono::system_clock::time_point now);

// Keeps the recording of a run that ended without a clean exit: moves "Session" in
// `logs` to "Session.crashed", replacing an older one. Nothing happens without a
// "Session" folder; every file error is ignored.
void keepCrashedRecording(const std::filesystem::path& logs);

// The report's text, given the first line and the user's comment (the play log's
// report of the running world).
using ReportText = std::function<std::string(const std::string& app, const std::string& comment)>;

// Fills the empty report folder `in`: a checkpoint in the recording and a save of
// `world` when one is given (its saves folder restored and its file error cleared
// afterwards), copies of the recordings in `logs` and of the crash reports, then
// "report.txt" and "report.json" (`about`), written atomically. Throws
// std::system_error when either cannot be written.
void assemble(const std::filesystem::path& in, SavingWorld* world, const ReportText& playLog, const std::string& app,
              const std::string& comment, const std::filesystem::path& logs,
              const std::vector<std::filesystem::path>& crashReports, std::chrono::system_clock::time_point now,
              const About& about = {});

// Makes a whole report and returns its zip file: a report folder named as makeFolder
// names it, inside a new private folder in `temporary`, filled by `assemble`, then
// zipped (ReportZip) into "<folder name>.zip" in `reports` (made when missing). The
// temporary folders are removed afterwards, whether or not the report was made. Throws
// std::system_error (or std::filesystem::filesystem_error) when a step fails; no zip
// is left then.
std::filesystem::path write(const std::filesystem::path& temporary, const std::filesystem::path& reports,
                            SavingWorld* world, const ReportText& playLog, const std::string& app,
                            const std::string& comment, const std::filesystem::path& logs,
                            const std::vector<std::filesystem::path>& crashReports,
                            std::chrono::system_clock::time_point now, const About& about = {});

// The system part of the first line: "Linux " and the kernel's release.
std::string systemText();

}  // namespace quorvane::BugReport
