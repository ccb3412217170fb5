// BugReport: naming, gathering and writing the pieces of a report folder.
#include "host/BugReport.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/formats/AtomicFile.h"
#include "host/ReportZip.h"

namespace quorvane::BugReport {

namespace fs = std::filesystem;

// Builds a bug report in a private temporary folder and leaves it as one zip file in the reports
// folder. write drives the work: makeFolder picks an unused name, assemble saves the running world
// and copies recordings and crash reports, and ReportZip packs the result before the temporary
// folder is removed. assemble also stores the text from aboutText, which readAbout can parse back,
// checking the values it takes. keepCrashedRecording stands apart: it sets aside the recording
// that assemble picks up as Session.crashed.
std::string appLine(const std::string& buildStamp, const std::string& system,
                    const std::optional<std::string>& gameFolder, const std::string& language,
                    const std::optional<GameDataReport>& dataReport, const std::optional<std::string>& gameId) {
    std::string line = "App " + buildStamp + ", " + system + ", game folder \u201c" + gameFolder.value_or("none") +
                       "\u201d, language " + language;
    if (gameId) line += ", game " + *gameId;
    if (dataReport) {
        for (const std::string& reportLine : dataReport->lines()) line += "\n" + reportLine;
    }
    return line;
}

std::string folderName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H.%M.%SZ", &utc);
    return std::string("Quorvane Report ") + stamp;
}

fs::path makeFolder(const fs::path& parent, const fs::path& reports, std::chrono::system_clock::time_point now) {
    const std::string base = folderName(now);
    fs::create_directories(parent);
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + " " + std::to_string(n);
        std::error_code error;
        // write passes a parent it has just made, which holds no older report, so there the zip
        // names in reports are what reveal a clash. If the first zip of a second exists, n becomes
        // 2 and the name ends in " 2".
        if (fs::exists(reports / (name + ".zip"), error)) continue;
        // create_directory answers false for a folder that exists: another report of
        // the same second, which keeps its name.
        if (fs::create_directory(parent / name)) return parent / name;
    }
}

void keepCrashedRecording(const fs::path& logs) {
    std::error_code error;
    const fs::path session = logs / "Session";
    // Returning before the removal below keeps an older Session.crashed when there is nothing to
    // replace it.
    if (!fs::is_directory(session, error)) return;
    // The old folder has to go first, since a rename cannot replace a directory that still holds
    // files.
    fs::remove_all(logs / "Session.crashed", error);
    fs::rename(session, logs / "Session.crashed", error);
}

namespace {

// The time a folder's content last changed, as a system-clock time, or none.
std::optional<std::chrono::system_clock::time_point> modified(const fs::path& folder) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(folder, error);
    if (error) return std::nullopt;
    // The file clock may have its own epoch and tick length, so the time is converted before it is
    // compared with system-clock times.
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
}

void copyIgnoringFailure(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive, error);
}

}  // namespace

void assemble(const fs::path& in, SavingWorld* world, const ReportText& playLog, const std::string& app,
              const std::string& comment, const fs::path& logs, const std::vector<fs::path>& crashReports,
              std::chrono::system_clock::time_point now, const About& about) {
    if (world != nullptr) {
        // The checkpoint comes before the copying below, so that the copy of the Session folder
        // can include it.
        world->writeCheckpoint();
        const std::optional<fs::path> savesDir = world->savesDir();
        world->setSavesDir(in);
        (void)world->saveNative(1, "bug report");
        world->clearFileError();  // a failed report save is not a save error to show
        world->setSavesDir(savesDir);
    }
    const auto cutoff = now - crashedRecordingAge;
    for (const char* name : {"Session", "Session.previous", "Session.crashed"}) {
        const fs::path from = logs / name;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(from, error))) continue;
        if (std::string_view(name) == "Session.crashed") {
            const auto time = modified(from);
            // A folder whose time cannot be read is left out, and so is one exactly 604800 seconds
            // (7 days) old.
            if (!time || *time <= cutoff) continue;
        }
        copyIgnoringFailure(from, in / name);
    }
    for (const fs::path& report : crashReports) {
        std::error_code error;
        fs::copy_file(report, in / report.filename(), error);  // an existing name is kept
    }
    // Calling an empty std::function would throw, so without a play log report.txt is written with
    // no text.
    const std::string text = playLog ? playLog(app, comment) : std::string();
    writeFileAtomically(in / "report.txt", text);
    writeFileAtomically(in / ReportZip::aboutFile, aboutText(about));
}

std::string aboutText(const About& about) {
    nlohmann::json document{{"replay", about.replay}};
    if (about.game) document["game"] = {{"id", about.game->id}, {"name", about.game->name}};
    // With the replace handler, invalid UTF-8 in a game's name becomes a replacement character;
    // the default handler would throw and end the report.
    return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<About> readAbout(std::string_view text) {
    // The last argument turns parse exceptions off: broken text yields a discarded value, which
    // the next line tests.
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    About about;
    if (const auto replay = document.find("replay"); replay != document.end() && replay->is_string()) {
        const std::string name = replay->get<std::string>();
        // A name is taken over only when it matches a known recording; otherwise the default set
        // in About stays.
        for (const char* known : ReportZip::recordingNames) {
            if (name == known) about.replay = name;
        }
    }
    if (const auto game = document.find("game"); game != document.end() && game->is_object()) {
        const auto id = game->find("id");
        const auto name = game->find("name");
        // The order of the tests matters: each iterator is compared with end before it is used,
        // and is_string comes before get, which throws on another type. A valid id without a name
        // string still leaves the game empty.
        if (id != game->end() && id->is_string() && GameIdentity::isId(id->get<std::string>()) && name != game->end() &&
            name->is_string())
            about.game = GameIdentity{id->get<std::string>(), name->get<std::string>()};
    }
    return about;
}

fs::path write(const fs::path& temporary, const fs::path& reports, SavingWorld* world, const ReportText& playLog,
               const std::string& app, const std::string& comment, const fs::path& logs,
               const std::vector<fs::path>& crashReports, std::chrono::system_clock::time_point now,
               const About& about) {
    // A folder of this report's own in the shared temporary folder, made with a name
    // nobody can take first (a fixed name there could be another user's link).
    fs::create_directories(temporary);
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real path of the folder.
    std::string pattern = (temporary / "quorvane-report-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + temporary.string());
    }
    const fs::path parent = pattern;
    // Declared only once the folder exists, so that its destructor removes the folder both on a
    // normal return and when a later step throws.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } cleanup{parent};
    fs::create_directories(reports);
    const fs::path folder = makeFolder(parent, reports, now);
    assemble(folder, world, playLog, app, comment, logs, crashReports, now, about);
    // The extension is appended as text because the name has dots of its own: replace_extension
    // would turn 13.05.09Z into 13.05.zip.
    const fs::path zip = reports / (folder.filename().string() + ".zip");
    ReportZip::write(folder, zip);
    return zip;
}

std::string systemText() {
    struct utsname name {};
    if (::uname(&name) != 0) return "Linux";
    return std::string("Linux ") + name.release;
}

}  // namespace quorvane::BugReport
