// The play log: crash detection from the previous run's last line, rotation of the
// file, the ring, the observation of a world and the bug-report text.
#include "core/replay/PlayLog.h"

#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A clock standing at 2026-12-16T17:20:48Z.
PlayLog::Clock fixedClock() {
    // The clock never advances, so all lines a log writes in these tests carry the same stamp and
    // can be compared whole.
    return [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1797441648)); };
}
// The stamp with its closing space is 21 characters long, the count that ObservingAWorld cuts off
// with substr(21); the two must change together.
constexpr const char* at = "2026-12-16T17:20:48Z ";

std::string logText(const fs::path& file) {
    const Bytes bytes = test::readFile(file);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PlayLog, ThePreviousRunEndedUnexpectedlyUnlessItsLastLineIsQuit) {
    struct Case {
        std::optional<std::string> previous;  // none: no log file
        bool crashed;
    };
    // Blank lines at the end are passed over, so "quit" followed by two empty lines is still a
    // clean end, and a file with nothing but blank lines counts as no run at all. A last line
    // without a newline is judged like any other. "quitting" must not pass for "quit": the whole
    // word decides, not its beginning.
    for (const Case& c : {
             Case{std::nullopt, false},
             Case{"", false},
             Case{"\n\n", false},
             Case{"2026-01-01T00:00:00Z level TITLE\n2026-01-01T00:00:09Z quit\n", false},
             Case{"2026-01-01T00:00:00Z quit\n\n\n", false},
             Case{"2026-01-01T00:00:00Z quit\n2026-01-01T00:00:01Z t3 level TITLE\n", true},
             Case{"2026-01-01T00:00:00Z t3 level TITLE", true},
             Case{"2026-01-01T00:00:00Z quitting\n", true},
         }) {
        // Each case gets its own folder, so the files one case rotates are not found by the next.
        const test::TempDir temp;
        const fs::path file = temp.path() / "logs" / "Quorvane.log";
        if (c.previous) temp.write("logs/Quorvane.log", *c.previous);
        // With this file in place both outcomes can be told apart: a current log replaces "older",
        // while the case without a log leaves it standing as the previous log.
        temp.write("logs/Quorvane.previous.log", "older");
        PlayLog log(file, 2000, fixedClock());
        EXPECT_EQ(log.previousEndedUnexpectedly(), c.crashed) << c.previous.value_or("(none)");
        EXPECT_EQ(log.previousFile, temp.path() / "logs" / "Quorvane.previous.log");
        // The old log moved aside (an older previous log is replaced), a new empty one made.
        EXPECT_EQ(logText(*log.previousFile), c.previous.value_or("older"));
        EXPECT_EQ(logText(file), "");
    }
}

TEST(PlayLog, TheRingKeepsTheLastLinesTheFileAll) {
    const test::TempDir temp;
    // Neither "new" nor "folder" exists yet, so the log has to create the whole chain of folders
    // before it can open its file.
    const fs::path file = temp.path() / "new" / "folder" / "Play.log";
    PlayLog log(file, 3, fixedClock());
    EXPECT_TRUE(log.writesFile());
    // Every line also goes to the echo as it is noted, once the echo is set.
    log.note("one");
    // "one" was noted before the echo was set, so it is missing from the echoed lines but present
    // in the file.
    Strings echoed;
    log.echo = [&echoed](const std::string& line) { echoed.push_back(line); };
    for (const char* text : {"two", "three", "four"}) log.note(text);
    log.quit();
    EXPECT_EQ(echoed, (Strings{std::string(at) + "two", std::string(at) + "three", std::string(at) + "four",
                               std::string(at) + "quit"}));
    // Five lines went into a ring of three, so "one" and "two" have dropped out, while the file
    // below still holds all five.
    EXPECT_EQ(log.lines(), (Strings{std::string(at) + "three", std::string(at) + "four", std::string(at) + "quit"}));
    std::string all;
    for (const char* text : {"one", "two", "three", "four", "quit"}) all += std::string(at) + text + "\n";
    // The file is read while the log is still open, so each note has to reach the disk at once and
    // not wait for the destructor. A run that crashes would otherwise lose its last lines.
    EXPECT_EQ(logText(file), all);
    // The tail joins its lines with newlines and puts none after the last; asking for zero lines
    // gives an empty text.
    EXPECT_EQ(log.tail(2), std::string(at) + "four\n" + at + "quit");
    EXPECT_EQ(log.tail(0), "");

    // The next run reads that as a clean end, and its previous tail is that log.
    PlayLog next(file, 3, fixedClock());
    EXPECT_FALSE(next.previousEndedUnexpectedly());
    EXPECT_EQ(next.previousTail(2), std::string(at) + "four\n" + at + "quit");
}

TEST(PlayLog, WithoutAFileTheLogLivesInMemory) {
    // Without a file there is no previous run to speak of: the previous file and its tail are
    // absent, not empty, and no crash is reported.
    PlayLog log(std::nullopt, 10, fixedClock());
    log.note("hello");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(log.writesFile());
    EXPECT_FALSE(log.previousFile);
    EXPECT_FALSE(log.previousTail(5));
    EXPECT_FALSE(log.previousEndedUnexpectedly());

    // A log file that cannot be made (its folder is a file) also stays in memory.
    const test::TempDir temp;
    temp.write("blocked", "x");
    PlayLog blocked(temp.path() / "blocked" / "Quorvane.log", 10, fixedClock());
    blocked.note("still kept");
    EXPECT_EQ(blocked.tail(1), std::string(at) + "still kept");
    EXPECT_FALSE(blocked.writesFile());
}

// Level, camera, warnings, hit points, death and position, as the host's ticks see them.
TEST(PlayLog, ObservingAWorld) {
    test::SyntheticGame game;
    const auto world = test::makeWorld(game);
    const auto machine = test::attachMachine(world);
    PlayLog log(std::nullopt, 100, fixedClock());
    // Returns the lines noted since the last call, without their stamps. The index kept in seen is
    // valid only while the ring drops nothing, so its capacity of 100 must stay above the number
    // of lines this test causes.
    auto newNotes = [&, seen = size_t(0)]() mutable {
        Strings out;
        for (size_t i = seen; i < log.lines().size(); ++i) out.push_back(log.lines()[i].substr(21));
        seen = log.lines().size();
        return out;
    };

    world->warnings = {"a", "b", "c"};
    machine->tick = 3;
    log.observe(*world);
    const std::string level = "t3 level " + world->level;
    Strings first{level};
    // The camera line is expected only if the world has a current camera, and then it comes
    // between the level and the warnings.
    if (const auto camera = world->currentCamera()) first.push_back("t3 camera " + *camera);
    first.insert(first.end(), {"t3 warning: a", "t3 warning: b", "t3 warning: c"});
    EXPECT_EQ(newNotes(), first);
    // Nothing changed since the last look, so nothing is noted; warnings already written are not
    // repeated either.
    log.observe(*world);
    EXPECT_EQ(newNotes(), Strings{});

    // A player: first seen, its hit points are only remembered; its position is due.
    const std::shared_ptr<Figure> guard = world->figure(std::optional<std::string>("GUARD"));
    ASSERT_TRUE(guard && guard->pos);
    world->setPlayerName("GUARD");
    // The fractions show that numbers are cut toward zero: 1200.9 gives 1200 where rounding would
    // give 1201, and -40.2 gives -40 where rounding down would give -41.
    guard->heading = 90.7;
    guard->pos = Vec3{1200.9, -40.2, 3520};
    // Entry 0 of the object's values is where the log reads the hit points.
    machine->objects["GUARD"][0] = ScriptValue(10);
    log.observe(*world);
    EXPECT_EQ(newNotes(), Strings{"t3 at (1200, -40, 3520) heading 90"});

    machine->objects["GUARD"][0] = ScriptValue(0);
    guard->motion = "DIE";
    machine->tick = 10;
    log.observe(*world);
    EXPECT_EQ(newNotes(), (Strings{"t10 hp 10 -> 0", "t10 Vod is dead (motion DIE)"}));
    // The last position line came at tick 3 and the next is due 300 ticks later: 302 - 3 = 299 is
    // one short, 303 - 3 = 300 is enough. The hit points are still 0 here, so this also shows that
    // a death is noted once and not at each look.
    machine->tick = 302;
    log.observe(*world);
    EXPECT_EQ(newNotes(), Strings{});  // the next position line is due at tick 303
    machine->tick = 303;
    log.observe(*world);
    EXPECT_EQ(newNotes(), Strings{"t303 at (1200, -40, 3520) heading 90"});

    // Recovering and dying again is noted again.
    machine->objects["GUARD"][0] = ScriptValue(5);
    log.observe(*world);
    // Hit points below zero count as dead just as zero does.
    machine->objects["GUARD"][0] = ScriptValue(-1);
    log.observe(*world);
    EXPECT_EQ(newNotes(), (Strings{"t303 hp 0 -> 5", "t303 hp 5 -> -1", "t303 Vod is dead (motion DIE)"}));

    // After restart the level and camera are noted again although unchanged.
    log.restart();
    log.observe(*world);
    const Strings again = newNotes();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0], "t303 level " + world->level);
}

TEST(PlayLog, ReportText) {
    const test::TempDir temp;
    // This log ends in a blank line and has no "quit", so it counts as a crash; the report's last
    // section drops the blank line.
    temp.write("Quorvane.log", "2026-01-01T00:00:00Z t5 level TITLE\n\n");
    PlayLog log(temp.path() / "Quorvane.log", 100, fixedClock());
    EXPECT_TRUE(log.previousEndedUnexpectedly());
    log.note("game started: level TITLE");
    // A null world turns the whole world section into one sentence, and an empty comment leaves
    // out the "What happened:" block with its heading.
    EXPECT_EQ(log.report(nullptr, "Quorvane 0.1 on Linux, game /g", ""),
              std::string("Quorvane bug report\n"
                          "Quorvane 0.1 on Linux, game /g\n"
                          "Written 2026-12-16T17:20:48Z\n"
                          "\n"
                          "WHERE YOU WERE\n"
                          "No game was running.\n"
                          "\n"
                          "THIS SESSION\n") +
                  at + "game started: level TITLE\n"
                  "\n"
                  "PREVIOUS SESSION (the end of it; after a crash, the lines before the crash)\n"
                  "2026-01-01T00:00:00Z t5 level TITLE\n");

    // With a world and a comment.
    test::SyntheticGame game;
    const auto world = test::makeWorld(game);
    const auto machine = test::attachMachine(world);
    machine->globals["_difficulty_level"] = ScriptValue(1);
    machine->tick = 77;
    world->setGodMode(true);
    const std::shared_ptr<Figure> guard = world->figure(std::optional<std::string>("GUARD"));
    world->setPlayerName("GUARD");
    machine->objects["GUARD"][0] = ScriptValue(10);
    guard->pos = Vec3{1.5, -2.5, 0};
    guard->heading = 45;
    guard->motion = "STAND";
    // The torch has a slot and is listed as "TORCH (hand)"; the apple added after it has none and
    // gets "(?)", yet it is listed first.
    auto torch = std::make_shared<Item>("TORCH", "TORCH", "GUARD");
    torch->slot = "hand";
    world->addItem(torch);
    world->addItem(std::make_shared<Item>("APPLE", "APPLE", "GUARD"));
    world->keyLog.push_back(World::KeyLogLine{4, "WALK", {}});
    world->warnings = {"w1", "w2"};
    const std::string report = log.report(world.get(), "app", "It froze.");
    const std::string camera = world->currentCamera().value_or("none");
    // The searched text runs from the comment through to the next heading, so it fixes the order
    // of the world's lines and allows no extra line between them. The player has its own line and
    // does not count under "Figures".
    EXPECT_NE(report.find("\n\nWhat happened:\nIt froze.\n\nWHERE YOU WERE\n"
                          "Level " + world->level + ", camera " + camera + ", tick 77, difficulty int(1)\n"
                          "God mode: on\n"
                          "GUARD: HP 10, motion STAND, combat false, heading 45\n"
                          "Position (1, -2, 0)\n"
                          "Carrying: APPLE (?), TORCH (hand)\n"
                          "Figures: none\n"
                          "Scripts running: \n"
                          "Last keys: t4 WALK\n"
                          "Warnings: w1 | w2\n\nTHIS SESSION\n"),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace quorvane
