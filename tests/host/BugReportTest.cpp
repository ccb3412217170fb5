// Bug reports: the first line, the folder's name (unique within a second), the
// crashed recording, and the folder's contents gathered from fake sources.
#include "host/BugReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/FakeSavingWorld.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// 2025-01-31 13:05:09 UTC.
const Clock::time_point reportTime = Clock::from_time_t(1738328709);

// Opens in binary so the bytes compare exactly. A file that can't be opened reads as an empty
// string, so comparing against non-empty text also proves that the file exists.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the names directly inside the folder, without descending. Directory iteration has no fixed
// order, so the names are sorted before tests compare whole lists. A missing folder throws instead
// of reading as empty.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BugReportTest, AppLine) {
    // Without a game data report the text is one line with no newline at its end, and an absent
    // folder name reads as "none".
    EXPECT_EQ(BugReport::appLine("1.2 (7)", "Linux 6.1", std::nullopt, "E", std::nullopt),
              "App 1.2 (7), Linux 6.1, game folder \u201cnone\u201d, language E");
    GameDataReport known;
    const std::string withKnown = BugReport::appLine("b", "s", "QUORVANE", "G", known);
    EXPECT_EQ(withKnown, "App b, s, game folder \u201cQUORVANE\u201d, language G\n" + known.summary());
    // One newline in the whole text means the summary itself is a single line and nothing follows
    // it when no file is missing or unknown.
    EXPECT_EQ(std::count(withKnown.begin(), withKnown.end(), '\n'), 1);
    GameDataReport damaged;
    // One entry in each list shows the order: summary first, then missing, then unknown, each on
    // an indented line of its own.
    damaged.missing = {"ROOMS/A.CAM"};
    damaged.unknown = {"DATA/SMALL.FNT"};
    EXPECT_EQ(BugReport::appLine("b", "s", "G", "F", damaged),
              "App b, s, game folder \u201cG\u201d, language F\n" + damaged.summary() +
                  "\n  missing: ROOMS/A.CAM\n  unknown: DATA/SMALL.FNT");
}

TEST(BugReportTest, FolderNameIsUTCAndUniqueWithinASecond) {
    EXPECT_EQ(BugReport::folderName(reportTime), "Quorvane Report 2025-01-31T13.05.09Z");
    test::TempDir dir;
    // Neither folder exists yet, so makeFolder has to create the temp folder itself and cope with
    // a reports folder that isn't there.
    const fs::path temp = dir.path() / "tmp", reports = dir.path() / "Reports";
    EXPECT_EQ(BugReport::makeFolder(temp, reports, reportTime), temp / "Quorvane Report 2025-01-31T13.05.09Z");
    EXPECT_EQ(BugReport::makeFolder(temp, reports, reportTime), temp / "Quorvane Report 2025-01-31T13.05.09Z 2");
    // A zipped report of that second counts too, even when its folder is gone.
    dir.write("Reports/Quorvane Report 2025-01-31T13.05.09Z 3.zip", "PK");
    // The first two names are taken by folders in temp and " 3" by the zip in reports, so the next
    // free number is 4.
    EXPECT_EQ(BugReport::makeFolder(temp, reports, reportTime), temp / "Quorvane Report 2025-01-31T13.05.09Z 4");
    EXPECT_TRUE(fs::is_empty(temp / "Quorvane Report 2025-01-31T13.05.09Z 4"));
}

TEST(BugReportTest, KeepCrashedRecording) {
    test::TempDir logs;
    logs.write("Session.crashed/old.jsonl", "old");
    // The earlier crash's recording must survive a start that has no Session to put in its place.
    BugReport::keepCrashedRecording(logs.path());  // no Session: nothing changes
    EXPECT_EQ(read(logs.path() / "Session.crashed/old.jsonl"), "old");

    logs.write("Session/session.jsonl", "new");
    BugReport::keepCrashedRecording(logs.path());
    // Session has taken the place of the old folder instead of being merged into it: old.jsonl is
    // gone, and no Session is left behind.
    EXPECT_EQ(entries(logs.path()), std::vector<std::string>{"Session.crashed"});
    EXPECT_EQ(entries(logs.path() / "Session.crashed"), std::vector<std::string>{"session.jsonl"});
}

// The members are initialised in the order they are declared, so dir has to stay above report and
// logs, which are built from it.
struct AssembleTest : ::testing::Test {
    test::TempDir dir;
    fs::path report = dir.mkdir("report");
    fs::path logs = dir.path() / "logs";
    test::FakeSavingWorld world;
    std::vector<fs::path> crashes;
    // Echoes both arguments, so report.txt is predictable and shows which text went where. The
    // accented letter checks that text beyond ASCII gets through unchanged.
    BugReport::ReportText playLog = [](const std::string& app, const std::string& comment) {
        return app + "\n\u00e9 " + comment + "\n";
    };

    AssembleTest() {
        dir.write("logs/Session/session.jsonl", "current");
        dir.write("logs/Session/nested/part", "deep");
        dir.write("logs/Session.previous/session.jsonl", "previous");
        // Two crash files share a name in different folders, and the last path is never created,
        // so both a clash and a vanished file are covered.
        crashes = {dir.write("crash/a/quorvane.crash", "first"), dir.write("crash/b/quorvane.crash", "second"),
                   dir.write("crash/other.ips", "third"), dir.path() / "crash/missing.ips"};
    }
    void crashedRecording(std::chrono::seconds age) {
        const fs::path folder = dir.write("logs/Session.crashed/session.jsonl", "crashed").parent_path();
        // The age is put on the folder, not the file in it. It must be set after the write,
        // because creating a file inside updates the folder's own time.
        fs::last_write_time(folder, std::chrono::file_clock::from_sys(reportTime - age));
    }
    void assemble(SavingWorld* w) {
        BugReport::assemble(report, w, playLog, "App x", "it broke", logs, crashes, reportTime);
    }
};

TEST_F(AssembleTest, WithAWorldEverythingIsGathered) {
    // Six days old is still gathered, while the next test's eight days is not, so the age limit
    // lies between them.
    crashedRecording(6 * 24h);
    assemble(&world);
    // The crash path that doesn't exist is passed over without an error and without an entry.
    EXPECT_EQ(entries(report), (std::vector<std::string>{"GAME1.IM1", "Session", "Session.crashed",
                                                         "Session.previous", "other.ips", "quorvane.crash",
                                                         "report.json", "report.txt"}));
    EXPECT_EQ(read(report / "GAME1.IM1"), "LEVEL1");
    EXPECT_EQ(read(report / "Session/nested/part"), "deep");
    EXPECT_EQ(read(report / "Session.previous/session.jsonl"), "previous");
    EXPECT_EQ(read(report / "Session.crashed/session.jsonl"), "crashed");
    EXPECT_EQ(read(report / "quorvane.crash"), "first");  // the second of that name is not copied
    EXPECT_EQ(read(report / "report.txt"), "App x\n\u00e9 it broke\n");
    EXPECT_EQ(world.checkpoints, 1);
    // The world's saves folder is the same after the report's save as before it.
    EXPECT_EQ(world.dir, fs::path("/where/saves/go"));
}

TEST_F(AssembleTest, WithoutAWorldAnOldCrashedRecordingAndAFailedSave) {
    crashedRecording(8 * 24h);
    // With no world there is no GAME1.IM1, and the eight-day-old Session.crashed is left out.
    assemble(nullptr);
    EXPECT_EQ(entries(report), (std::vector<std::string>{"Session", "Session.previous", "other.ips",
                                                         "quorvane.crash", "report.json", "report.txt"}));
    EXPECT_EQ(world.checkpoints, 0);

    // A failing save, a logs folder that doesn't exist and no crash files: the report still gets
    // its two text files, and the world keeps no error from the attempt.
    const fs::path second = dir.mkdir("second");
    world.failWith = "no room";
    BugReport::assemble(second, &world, playLog, "a", "c", dir.path() / "no logs", {}, reportTime);
    EXPECT_EQ(entries(second), (std::vector<std::string>{"report.json", "report.txt"}));
    EXPECT_EQ(world.error, std::nullopt);
    EXPECT_EQ(world.dir, fs::path("/where/saves/go"));
}

// What a report says of itself reads back, and damaged or hostile text reads as a
// report about its "Session" without a game, never as another file to replay.
TEST(BugReportAbout, ReadsBackAndNothingElseNamesAnotherRecording) {
    const BugReport::About crashed{GameIdentity{"0123456789abcdef", "Quorvane \u201cDemo\u201d"}, "Session.crashed"};
    const auto read = BugReport::readAbout(BugReport::aboutText(crashed));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->replay, "Session.crashed");
    ASSERT_TRUE(read->game);
    EXPECT_EQ(read->game->id, crashed.game->id);
    EXPECT_EQ(read->game->name, crashed.game->name);
    EXPECT_FALSE(BugReport::readAbout(BugReport::aboutText({}))->game);

    struct Case {
        std::string text;
        bool reads;
        std::string replay;
        bool game;
    };
    // Text that isn't a JSON object gives nothing at all. Inside an object each field stands
    // alone: a replay of 7 falls back to "Session" while its valid game is kept, and a bad id or a
    // missing name drops only the game.
    const Case cases[] = {
        {"", false, "", false},
        {"[1]", false, "", false},
        {"{\"replay\":\"../../etc\"}", true, "Session", false},
        {"{\"replay\":\"Session.previous\"}", true, "Session.previous", false},
        {"{\"replay\":7,\"game\":{\"id\":\"0123456789abcdef\",\"name\":\"G\"}}", true, "Session", true},
        {"{\"game\":{\"id\":\"not an id\",\"name\":\"G\"}}", true, "Session", false},
        {"{\"game\":{\"id\":\"0123456789abcdef\"}}", true, "Session", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto about = BugReport::readAbout(c.text);
        ASSERT_EQ(about.has_value(), c.reads);
        if (!about) continue;
        EXPECT_EQ(about->replay, c.replay);
        EXPECT_EQ(about->game.has_value(), c.game);
    }
}

TEST_F(AssembleTest, ReportTextThatCannotBeWrittenThrows) {
    // The folder "gone" is never created, so the report text has nowhere to go. Unlike a failed
    // save, this is an error for the caller.
    EXPECT_THROW(BugReport::assemble(dir.path() / "gone", nullptr, playLog, "a", "c", logs, {}, reportTime),
                 std::system_error);
}

TEST_F(AssembleTest, WrittenReportsAreZipsWithUniqueNamesAndNoFolderLeft) {
    const fs::path temp = dir.mkdir("tmp"), reports = dir.path() / "Reports";
    const auto write = [&](SavingWorld* w) {
        return BugReport::write(temp, reports, w, playLog, "App x", "it broke", logs, crashes, reportTime);
    };
    const fs::path first = write(&world);
    const fs::path second = write(nullptr);  // the same second
    EXPECT_EQ(first, reports / "Quorvane Report 2025-01-31T13.05.09Z.zip");
    EXPECT_EQ(second, reports / "Quorvane Report 2025-01-31T13.05.09Z 2.zip");
    // The second report sorts first: after the shared "Z", the space of " 2.zip" comes before the
    // dot of ".zip".
    EXPECT_EQ(entries(reports), (std::vector<std::string>{second.filename().string(), first.filename().string()}));
    EXPECT_TRUE(fs::is_empty(temp));
    // The zip holds what the folder held (ReportZipTest checks the archive itself).
    FILE* pipe = ::popen(("zipinfo -1 '" + first.string() + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[1024];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) listing.append(buffer, n);
    ::pclose(pipe);
    // Entries sit under a folder named after the report. The newline added to each search makes
    // the name match to its end, not just as the start of a longer one.
    for (const char* entry : {"/GAME1.IM1", "/report.txt", "/Session/session.jsonl", "/quorvane.crash"}) {
        EXPECT_NE(listing.find("Quorvane Report 2025-01-31T13.05.09Z" + std::string(entry) + "\n"), std::string::npos)
            << entry << "\n" << listing;
    }

    // A report that cannot be zipped (the reports folder is a file) leaves nothing.
    const fs::path blocked = dir.write("blocked", "file");
    EXPECT_ANY_THROW(BugReport::write(temp, blocked, nullptr, playLog, "a", "c", logs, {}, reportTime));
    // The temporary folder is removed when zipping fails too, not only after success.
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
}  // namespace quorvane
