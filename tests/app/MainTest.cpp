#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats/GameFolder.h"
#include "core/replay/GameIdentity.h"
#include "core/world/World.h"
#include "host/ReportZip.h"
#include "support/CompleteGame.h"
#include "support/GameFolderBuilder.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

struct ProgramRun {
    int status = -1;
    std::string output;  // standard output and error together
};

// The program's own folders (logs, saves, settings) for this test program, never the
// user's: XDG_STATE_HOME, XDG_DATA_HOME and XDG_CONFIG_HOME below one temporary folder.
const test::TempDir& homeFolders() {
    static const test::TempDir folders;
    return folders;
}

std::string ownFolders() {
    const std::string root = homeFolders().path().string();
    return "XDG_STATE_HOME='" + root + "/state' XDG_DATA_HOME='" + root + "/data' XDG_CONFIG_HOME='" + root +
           "/config'";
}

std::string withoutData() { return "env -u QUORVANE_DATA " + ownFolders(); }

ProgramRun runQuorvane(const std::string& arguments, const std::string& environment = withoutData()) {
    ProgramRun run;
    const std::string command = environment + " '" QUORVANE_BINARY "' " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

constexpr const char* dataCheck =
    "game data: could not be checked against a known release (no table of Zemrin 2.1.0.14 (English) files)\n";

TEST(Main, PrintsTheDataCheckOfAGameFolderThenWhyItsGameCannotBeRead) {
    test::GameFolderBuilder game;
    for (const ProgramRun& run : {runQuorvane("--headless '" + game.root().string() + "'"),
                           runQuorvane("--headless", "env " + ownFolders() + " QUORVANE_DATA='" + game.root().string() + "'")}) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, std::string(dataCheck) + "quorvane: cannot read the game: SCRIPT/VARS.DEF not found in " +
                                  game.root().string() + "\n");
    }
}

// The program runs in the background until it has printed a line holding `line` (its
// own output, from its start), then is interrupted; how long the whole run took, in
// seconds.
struct InterruptedRun {
    int status = -1;     // as std::system gives it
    std::string output;  // standard output and error together
    double seconds = 0;
};

InterruptedRun runQuorvaneUntil(const std::string& arguments, const std::string& line) {
    const test::TempDir dir;
    const std::filesystem::path out = dir.path() / "out.txt";
    // The wait has a generous bound that only stops a hang, and says so.
    std::ofstream(dir.path() / "line.txt") << line << "\n";
    const std::string script =
        "cd '" + dir.path().string() + "'\n"
        "env -u QUORVANE_DATA " + ownFolders() + " '" QUORVANE_BINARY "' " + arguments + " > out.txt 2>&1 & p=$!\n"
        "end=$(($(date +%s) + 120))\n"
        "until grep -qFf line.txt out.txt; do\n"
        "  kill -0 $p 2>/dev/null || exit 3\n"
        "  if [ \"$(date +%s)\" -ge \"$end\" ]; then echo \"waited 120 seconds for: $(cat line.txt)\" >> out.txt; kill $p; exit 4; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -INT $p\n"
        "wait $p\n";
    std::ofstream(dir.path() / "run.sh") << script;
    InterruptedRun run;
    const auto start = std::chrono::steady_clock::now();
    run.status = std::system(("sh '" + (dir.path() / "run.sh").string() + "'").c_str());
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream file(out);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

// The lines of a program's output, each play-log line without its time stamp (and
// the time stamps all of the log's form).
std::vector<std::string> untimedLines(const std::string& output) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(std::regex_replace(line, stamp, ""));
    return lines;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Main, RunsANewGameWithoutAWindowUntilInterruptedPrintingItsPlayLog) {
    test::SyntheticGame game;
    game.builder.file("SCRIPT/TITLE.LVL", test::levelList({"START.scr", "missing.scr"}));
    // A warning of a later tick shows that the game runs; the run is interrupted once it
    // is printed.
    game.script("START.SCP", "{ GAME\n  WAIT 30\n  ~0 = CALL NOPE\n  WAIT 100000\n}\n");
    const std::string later = "warning: tick 30: unknown block 'NOPE'";
    const InterruptedRun run = runQuorvaneUntil("--headless '" + game.builder.root().string() + "'", later);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    const std::filesystem::path logFile = homeFolders().path() / "state" / "Quorvane" / "Quorvane-headless.log";
    const std::vector<std::string> lines = untimedLines(run.output);
    const std::vector<std::string> start{
        std::string(dataCheck).substr(0, std::string(dataCheck).size() - 1),
        "new game at level TITLE, running without a window; interrupt to stop",
        "play log: " + logFile.string(),
        "game started: level TITLE",
        "warning: tick 0: missing.scr: not found in <scripts>",
        "t1 level TITLE",
    };
    ASSERT_GE(lines.size(), start.size() + 3) << run.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(start.size())), start)
        << run.output;
    EXPECT_NE(std::find(lines.begin(), lines.end(), later), lines.end()) << run.output;
    EXPECT_EQ(lines[lines.size() - 2], "quit");
    const std::string& stopped = lines.back();
    ASSERT_EQ(stopped.substr(0, 14), "stopped after ") << run.output;
    EXPECT_EQ(stopped.substr(stopped.size() - 6), " ticks");
    // Ticks at about 30 a second, not as fast as it can: never more than 30 a second of
    // the whole run and a second's worth (a busy machine only makes fewer).
    const long ticks = std::atol(stopped.c_str() + 14);
    EXPECT_GE(ticks, 30);
    EXPECT_LT(ticks, 30 * run.seconds + 30) << run.seconds << " s";

    // The log's file holds every printed log line, time stamps and all, after the
    // build and the data check, which were printed before the log began.
    std::string printed;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 21 && line[10] == 'T' && line[19] == 'Z') printed += line + "\n";
    const std::string logged = readText(logFile);
    const std::vector<std::string> loggedLines = untimedLines(logged);
    ASSERT_GE(loggedLines.size(), 2u) << logged;
    EXPECT_EQ(loggedLines[0].substr(0, 9), "Quorvane ");
    EXPECT_EQ(loggedLines[1], std::string(dataCheck).substr(0, std::string(dataCheck).size() - 1));
    EXPECT_EQ(logged.substr(logged.find('\n', logged.find('\n') + 1) + 1), printed);
}

// The program without a window autosaves each level it reaches into a folder of the
// game's own among the headless runs', never among the window's player's autosaves.
TEST(Main, AHeadlessRunAutosavesApartFromThePlayersAutosaves) {
    test::SyntheticGame game;
    game.walkingPlayer("  WAIT 5\n  LOADLEVEL \"SECOND\" \"HALL\"\n");
    game.startingSaves();
    game.builder.file("INITGAME/SECOND.IFF", readWholeFile(*game.folder().resolve("INITGAME/TITLE.IFF")));
    const InterruptedRun run = runQuorvaneUntil("--headless '" + game.builder.root().string() + "'", " SECOND.IM1");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    const std::vector<std::string> lines = untimedLines(run.output);
    const auto autosave = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("autosave "); });
    ASSERT_NE(autosave, lines.end()) << run.output;
    const std::filesystem::path data = homeFolders().path() / "data" / "Quorvane";
    const std::filesystem::path folder =
        data / "Headless" / "Autosaves" / GameIdentity::of(game.folder()).folderName();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / autosave->substr(9))) << folder << "\n" << run.output;
    EXPECT_FALSE(std::filesystem::exists(data / "Autosaves"));
}

// The complete game without a window prints the level it loads and the camera it
// looks through as they come (the camera the game itself shows after its first tick),
// and the next run keeps the last run's log as the previous one.
TEST(Main, TheCompleteGameWithoutAWindowPrintsItsLevelAndCamera) {
    const test::CompleteGame complete;
    const std::shared_ptr<GameSession> session = GameSession::newGame(complete.game.resources());
    session->tick();
    const std::optional<std::string> camera = session->world->currentCamera();
    ASSERT_TRUE(camera);
    const std::string root = complete.game.builder.root().string();
    const std::string cameraLine = "t1 camera " + *camera;
    const InterruptedRun first = runQuorvaneUntil("--headless '" + root + "'", cameraLine);
    ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.status << "\n" << first.output;
    const std::vector<std::string> lines = untimedLines(first.output);
    const auto level = std::find(lines.begin(), lines.end(), "t1 level " + session->world->level);
    ASSERT_NE(level, lines.end()) << first.output;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), cameraLine), level + 1) << first.output;

    const std::filesystem::path logs = homeFolders().path() / "state" / "Quorvane";
    const InterruptedRun second = runQuorvaneUntil("--headless '" + root + "'", cameraLine);
    ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.output;
    const std::string previous = readText(logs / "Quorvane-headless.previous.log");
    EXPECT_NE(previous.find(" " + cameraLine + "\n"), std::string::npos) << previous;
    EXPECT_EQ(previous.substr(previous.size() - 5), "quit\n");
}

TEST(Main, SaysWhyANewGameCannotStart) {
    test::SyntheticGame game;
    game.builder.file("INITGAME/TITLE.IFF", "not a level");
    const ProgramRun run = runQuorvane("--headless '" + game.builder.root().string() + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("quorvane: cannot start a new game: "), std::string::npos) << run.output;
}

TEST(Main, RefusesAFolderThatIsNotAGameFolderNamingWhatIsMissing) {
    test::GameFolderBuilder game(false);
    game.file("Quorvane.exe", "MZ");
    const ProgramRun run = runQuorvane("--headless '" + game.root().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "quorvane: " + game.root().string() + " is not a game folder: ROOMS not found in it.\n");
    test::GameFolderBuilder empty(false);
    EXPECT_NE(runQuorvane("--headless '" + empty.root().string() + "'").output.find("QUORVANE.EXE and ROOMS not found"),
              std::string::npos);
}

// The program without a window takes the folders the window's folder dialog takes: a
// folder with the game folder inside it serves, and the game folder found is named.
TEST(Main, TheProgramWithoutAWindowFindsTheGameFolderInAFolderAboveIt) {
    test::SyntheticGame game;
    const std::filesystem::path above = game.builder.root().parent_path();
    const InterruptedRun run = runQuorvaneUntil("--headless '" + above.string() + "'", "game started: level TITLE");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.output;
    const std::vector<std::string> lines = untimedLines(run.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "game folder: " + game.folder().displayPath()) << run.output;
}

// Without a display the window program says so and how to run without a window, and
// exits with status 2, instead of the toolkit's abort.
TEST(Main, WithoutADisplayTheWindowProgramNamesTheProgramWithoutAWindow) {
    const std::string noWindowSystem = "env -u QUORVANE_DATA -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    for (const std::string& environment : {noWindowSystem + "-u DISPLAY " + ownFolders(),
                                           noWindowSystem + ownFolders() + " DISPLAY=:65000"}) {
        SCOPED_TRACE(environment);
        const ProgramRun run = runQuorvane("", environment);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("To run the game without a window: quorvane --headless [GAME_FOLDER]"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Reinstalling"), std::string::npos) << run.output;
    }
}

TEST(Main, RefusesAFolderWhoseRoomsIsAFile) {
    test::GameFolderBuilder game(false);
    game.file("QUORVANE.EXE", "MZ").file("ROOMS", "a file");
    const ProgramRun run = runQuorvane("--headless '" + game.root().string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "quorvane: " + game.root().string() + " is not a game folder: ROOMS is a file, not a folder.\n");
}

constexpr const char* usageLine =
    "usage: quorvane [--help | --version | --headless] [GAME_FOLDER]\n"
    "       quorvane --replay RECORDING [GAME_FOLDER]\n";

TEST(Main, AnswersHelpAndVersion) {
    const ProgramRun help = runQuorvane("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.substr(0, std::string(usageLine).size()), usageLine);
    EXPECT_NE(help.output.find("QUORVANE_DATA"), std::string::npos);
    const ProgramRun version = runQuorvane("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "quorvane " QUORVANE_TEST_VERSION "\n");
}

TEST(Main, SaysWhatIsWrongWithTheArguments) {
    test::GameFolderBuilder game;
    const std::string root = game.root().string();
    struct Case {
        std::string arguments;
        std::string output;
    };
    const Case cases[] = {
        {"--headless '" + root + "' extra", std::string("quorvane: unexpected argument 'extra'\n") + usageLine},
        {"--frobnicate", std::string("quorvane: unknown option '--frobnicate'\n") + usageLine},
        {"--headless --frobnicate", std::string("quorvane: unknown option '--frobnicate'\n") + usageLine},
        // The window's command line is read before any display is needed.
        {"'" + root + "' extra", std::string("quorvane: unexpected argument 'extra'\n") + usageLine},
        {"--headless '" + root + "/nowhere'", "quorvane: " + root + "/nowhere: no such file or folder.\n"},
        {"--headless '" + root + "/QUORVANE.EXE'", "quorvane: " + root + "/QUORVANE.EXE is the game's program; give the folder "
                                        "that holds it: " + root + "\n"},
        {"--replay", std::string("quorvane: --replay needs a recording (a recording folder, its session.jsonl, or a "
                                 "bug report's zip or folder)\n") + usageLine},
        {"--replay --frobnicate", std::string("quorvane: unknown option '--frobnicate'\n") + usageLine},
        {"--replay '" + root + "' '" + root + "' extra", std::string("quorvane: unexpected argument 'extra'\n") + usageLine},
        {"--replay '" + root + "/nowhere'", "quorvane: " + root + "/nowhere: no such file or folder.\n"},
        {"--replay '" + root + "'", "quorvane: " + root + " holds no session recording: neither session.jsonl nor a "
                                    "bug report's Session/session.jsonl is in it.\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runQuorvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
    // The same checks hold for the folder named by QUORVANE_DATA.
    const ProgramRun fromEnvironment = runQuorvane("--headless", "env QUORVANE_DATA='" + root + "/nowhere'");
    EXPECT_EQ(fromEnvironment.output, "quorvane: " + root + "/nowhere: no such file or folder.\n");
}

TEST(Main, WithoutAFolderSaysWhereOneComesFrom) {
    const ProgramRun run = runQuorvane("--headless");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("QUORVANE_DATA"), std::string::npos);
}

// A recording of the complete game's playthrough, made in this process as the window
// records one, and the game it was made with.
struct Recorded {
    test::CompleteGame complete;
    test::TempDir temp;
    std::filesystem::path folder = temp.path() / "Session";
    std::string text;

    Recorded() {
        test::recordPlaythrough(complete, folder);
        text = readText(folder / "session.jsonl");
    }
    std::string game() const { return complete.game.builder.root().string(); }
    // The recording with `text` in place of its own, in a folder of its own.
    std::filesystem::path altered(const std::string& name, const std::string& replaced) const {
        temp.write(name + "/session.jsonl", replaced);
        return temp.path() / name;
    }
};

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A recorded session replays from the command line in every form a developer has it
// (the recording folder, its file, a bug report's folder and its zip), and the game
// folder comes from the argument, QUORVANE_DATA or the folder the window opened last.
TEST(Main, ARecordingReplaysWithoutAMismatchFromTheCommandLine) {
    const Recorded recorded;
    const std::string game = recorded.game();
    const size_t checkpoints = countOf(recorded.text, "\"digest\"");
    ASSERT_GE(checkpoints, 3u);

    // A bug report holds the recording as "Session" beside its other files.
    const std::string reportName = "Quorvane Report 2026-12-17T10.00.00Z";
    const std::filesystem::path report = recorded.temp.mkdir(reportName);
    std::filesystem::copy(recorded.folder, report / "Session", std::filesystem::copy_options::recursive);
    recorded.temp.write(reportName + "/report.txt", "Quorvane bug report\n");
    recorded.temp.write(reportName + "/Session.previous/session.jsonl", "not this one\n");
    const std::filesystem::path zip = recorded.temp.path() / (reportName + ".zip");
    ReportZip::write(report, zip);
    recorded.temp.write("config/Quorvane/settings.json", "{\n  \"GameFolderPath\": \"" + game + "\"\n}\n");

    const std::string config = "XDG_CONFIG_HOME='" + (recorded.temp.path() / "config").string() + "'";
    struct Case {
        std::string arguments;
        std::string environment;
        std::string shown;
    };
    const Case cases[] = {
        {"'" + recorded.folder.string() + "' '" + game + "'", withoutData(), recorded.folder.string()},
        {"'" + (recorded.folder / "session.jsonl").string() + "'", "env " + ownFolders() + " QUORVANE_DATA='" + game + "'",
         recorded.folder.string()},
        {"'" + report.string() + "' '" + game + "'", withoutData(), (report / "Session").string()},
        {"'" + zip.string() + "'", withoutData() + " " + config, zip.string() + " (its Session folder)"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runQuorvane("--replay " + c.arguments, c.environment);
        EXPECT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
        const std::vector<std::string> lines = untimedLines(run.output);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "replaying " + c.shown + ": a new game, " +
                                std::to_string(countOf(recorded.text, "\"e\":")) + " inputs and " +
                                std::to_string(checkpoints) + " checkpoints, to frame " +
                                std::to_string(test::CompleteGame::endTick())),
                  lines.end())
            << run.output;
        EXPECT_EQ(lines.back(), "replayed to frame " + std::to_string(test::CompleteGame::endTick()) +
                                    ": no mismatch, all " + std::to_string(checkpoints) + " checkpoints match")
            << run.output;
        EXPECT_EQ(run.output.find("mismatch:"), std::string::npos) << run.output;
    }
    // Nothing is left behind in the temporary folder given to the program.
    const test::TempDir temporary;
    const ProgramRun run = runQuorvane("--replay '" + zip.string() + "' '" + game + "'",
                                      withoutData() + " TMPDIR='" + temporary.path().string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

// A recording replays on the game it was played in: a game folder given must hold that
// game, and without one the program finds that game among the folders the window
// opened; a bug report made after a crash replays the crashed game's recording.
TEST(Main, ARecordingReplaysOnTheGameItWasPlayedIn) {
    const Recorded recorded;
    const std::string game = recorded.game();
    const GameIdentity played = GameIdentity::of(GameFolder(game));
    // Another game beside it: the same files and one script more.
    const std::filesystem::path other = recorded.temp.path() / "Other";
    std::filesystem::copy(game, other, std::filesystem::copy_options::recursive);
    recorded.temp.write("Other/SCRIPT/NOTES.DEF", "another game");
    const GameIdentity otherGame = GameIdentity::of(GameFolder(other));
    ASSERT_NE(otherGame.id, played.id);
    const std::string config = " XDG_CONFIG_HOME='" + (recorded.temp.path() / "config").string() + "'";
    const auto settings = [&](const std::string& entries) {
        recorded.temp.write("config/Quorvane/settings.json", "{\n" + entries + "\n}\n");
    };
    const std::string lastOpened = "  \"GameFolderPath\": \"" + other.string() + "\"";
    const std::string known = "  \"GameFolders\": {\"" + played.id + "\": \"" + game + "\"}";
    const std::string refusedOther = "quorvane: this recording was made in the game " + played.shown() +
                                     ", not in the game " + otherGame.shown() + " of " + other.string() + ".\n";
    const std::string noneKnown = "quorvane: this recording was made in the game " + played.shown() +
                                  ", and no folder of that game is known here (looked at " + other.string() +
                                  "). Name the game's folder: quorvane --replay RECORDING GAME_FOLDER\n";
    struct Case {
        const char* what;
        std::string settings;
        std::string environment;
        std::string folder;
        int status;
        std::string output;  // all of it, or empty when the replay passes
    };
    const Case cases[] = {
        {"another game's folder given", lastOpened + ",\n" + known, "", other.string(), 2, refusedOther},
        {"the window opened another game last", lastOpened, "", "", 2, noneKnown},
        {"the window opened this game before", lastOpened + ",\n" + known, "", "", 0, ""},
        {"QUORVANE_DATA names this game", lastOpened, " QUORVANE_DATA='" + game + "'", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings(c.settings);
        const ProgramRun run = runQuorvane(
            "--replay '" + recorded.folder.string() + "'" + (c.folder.empty() ? "" : " '" + c.folder + "'"),
            withoutData() + config + c.environment);
        EXPECT_EQ(run.status, c.status) << run.output;
        if (c.status != 0) {
            EXPECT_EQ(run.output, c.output);
        } else {
            EXPECT_NE(run.output.find(": no mismatch, all "), std::string::npos) << run.output;
        }
    }

    // A report made after a crash: its own "Session" (here altered, so that replaying
    // it would fail) is the game started since, and its "Session.crashed" the one it is
    // about. Both the report's folder and its zip replay that one and say how to
    // replay the other.
    const std::string reportName = "Quorvane Report 2026-12-18T10.00.00Z";
    const std::filesystem::path report = recorded.temp.mkdir(reportName);
    std::filesystem::copy(recorded.folder, report / "Session.crashed", std::filesystem::copy_options::recursive);
    std::string altered = recorded.text;
    const size_t digest = altered.find("\"digest\":\"") + 10;
    altered[digest] = altered[digest] == '0' ? '1' : '0';
    recorded.temp.write(reportName + "/Session/session.jsonl", altered);
    recorded.temp.write(reportName + "/report.json", "{\"replay\": \"Session.crashed\"}\n");
    const std::filesystem::path zip = recorded.temp.path() / (reportName + ".zip");
    ReportZip::write(report, zip);
    for (const auto& [given, hint] : {std::pair(report.string(), "give its folder in " + report.string()),
                                      std::pair(zip.string(), std::string("unpack the zip and give its folder"))}) {
        SCOPED_TRACE(given);
        const ProgramRun run = runQuorvane("--replay '" + given + "' '" + game + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("the report's recording Session.crashed is replayed (the game that crashed); it "
                                  "also holds Session: to replay it, " + hint + "\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(": no mismatch, all "), std::string::npos) << run.output;
    }
    // Without its "report.json", as older reports are, the report's "Session" is replayed.
    std::filesystem::remove(report / "report.json");
    EXPECT_EQ(runQuorvane("--replay '" + report.string() + "' '" + game + "'").status, 1);
}

// An altered checkpoint is reported at its frame, first, with a non-zero exit; the
// replay goes on, so the checkpoints after it that still agree are not reported.
TEST(Main, AnAlteredRecordingReportsItsFirstMismatchAndFails) {
    const Recorded recorded;
    std::string text = recorded.text;
    const size_t first = text.find("\"digest\":\"");
    const size_t second = text.find("\"digest\":\"", first + 1);
    ASSERT_NE(second, std::string::npos);
    const size_t digest = second + 10;
    const std::string recordedDigest = text.substr(digest, 64);
    text[digest] = text[digest] == '0' ? '1' : '0';
    const size_t frameAt = text.find("\"t\":", digest) + 4;
    const std::string frame = text.substr(frameAt, text.find('}', frameAt) - frameAt);

    const ProgramRun run =
        runQuorvane("--replay '" + recorded.altered("Altered", text).string() + "' '" + recorded.game() + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    const std::string mismatch = "frame " + frame + ": recorded " + text.substr(digest, 64) + ", replayed " + recordedDigest;
    const std::vector<std::string> lines = untimedLines(run.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mismatch: " + mismatch), lines.end()) << run.output;
    EXPECT_EQ(countOf(run.output, "mismatch: "), 1u) << run.output;
    EXPECT_EQ(lines.back(), "replayed to frame " + std::to_string(test::CompleteGame::endTick()) +
                                ": 1 of " + std::to_string(countOf(text, "\"digest\"")) +
                                " checkpoints differ; the first is " + mismatch)
        << run.output;
}

// A frame number no recording reaches is refused at once, naming the line, before the
// game is read; so is a recording without a header.
TEST(Main, ADamagedRecordingIsRefusedNamingTheLine) {
    const Recorded recorded;
    const std::string header = recorded.text.substr(0, recorded.text.find('\n') + 1);
    const std::string rest = recorded.text.substr(header.size());
    const size_t lines = countOf(recorded.text, "\n");
    const std::string huge = R"({"a":[1],"e":"setGodMode","t":99999999999})" "\n";
    const std::string end = std::to_string(test::CompleteGame::endTick());
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"Early", header + huge + rest,
         "session.jsonl line 2: frame (t) 99999999999 lies past the recording's end (frame " + end + ", line " +
             std::to_string(lines + 1) + ")"},
        {"Last", recorded.text + huge,
         "session.jsonl line " + std::to_string(lines + 1) +
             ": frame (t) 99999999999 lies past the recording's end (no recording reaches past frame 18144000)"},
        {"NoHeader", rest, "unreadable recording: no header"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path folder = recorded.altered(c.name, c.text);
        const ProgramRun run = runQuorvane("--replay '" + folder.string() + "' '" + recorded.game() + "'");
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output, "quorvane: " + folder.string() + ": " + c.message + "\n") << c.name;
    }
}

}  // namespace
}  // namespace quorvane
