// Autosave: names, the order of file operations, pruning to the five greatest names,
// and the failure lines, through a fake world; and the real world's save writer.
#include "host/Autosave.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/Misc.h"
#include "support/FakeSavingWorld.h"
#include "support/Python.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

struct AutosaveTest : ::testing::Test {
    test::TempDir dir;
    fs::path folder = dir.path() / "Autosaves";
    test::FakeSavingWorld world;
    std::vector<std::string> log;
    Clock::time_point now = Clock::from_time_t(1700000000);

    void save(Clock::time_point at) {
        Autosave::saveIfDue(world, folder, [this](const std::string& line) { log.push_back(line); }, at);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AutosaveTest, NameIsTheLocalTimeThenTheLevel) {
    const std::string expected =
        test::runPython("import time\nprint(time.strftime('%Y-%m-%d %H.%M.%S', time.localtime(1700000000)))");
    EXPECT_EQ(Autosave::fileName(now, "LEVEL1"), expected.substr(0, expected.size() - 1) + " LEVEL1.IM1");
    EXPECT_EQ(Autosave::fileName(now, "../UP").substr(20), ".._UP.IM1");
}

TEST_F(AutosaveTest, SavesOncePerLevelAndRestoresTheSavesFolder) {
    save(now);
    const std::string first = Autosave::fileName(now, "LEVEL1");
    EXPECT_EQ(log, std::vector<std::string>{"autosave " + first});
    EXPECT_EQ(files(), std::vector<std::string>{first});
    EXPECT_EQ(world.dir, fs::path("/where/saves/go"));
    EXPECT_EQ(world.autosaved, "LEVEL1");

    save(now + std::chrono::seconds(5));  // the same level: not due
    EXPECT_EQ(log.size(), 1u);

    world.levelName = "LEVEL2";  // another level in the same second: its own file
    save(now);
    EXPECT_EQ(files(), (std::vector<std::string>{first, Autosave::fileName(now, "LEVEL2")}));
}

TEST_F(AutosaveTest, WriterFailureIsLoggedOnceAndNotRetriedInTheSameLevel) {
    world.failWith = "disk full";
    save(now);
    EXPECT_EQ(log, std::vector<std::string>{"autosave failed: disk full"});
    // The world's own warning names the autosave, not the slot it writes through.
    EXPECT_EQ(world.lastNamed, "autosave " + Autosave::fileName(now, "LEVEL1"));
    EXPECT_EQ(world.error, std::nullopt);
    EXPECT_EQ(world.dir, fs::path("/where/saves/go"));
    save(now);
    EXPECT_EQ(log.size(), 1u);

    // Leaving and coming back autosaves again.
    world.failWith.reset();
    world.levelName = "LEVEL2";
    save(now);
    world.levelName = "LEVEL1";
    save(now + std::chrono::seconds(1));
    EXPECT_EQ(log.back(), "autosave " + Autosave::fileName(now + std::chrono::seconds(1), "LEVEL1"));
}

TEST_F(AutosaveTest, FolderThatCannotBeMadeIsLogged) {
    dir.write("Autosaves", "a file in the folder's place");
    save(now);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("autosave failed: ", 0), 0u);
    EXPECT_GT(log[0].size(), std::string("autosave failed: ").size());
    EXPECT_EQ(world.dir, fs::path("/where/saves/go"));
}

TEST_F(AutosaveTest, PruningKeepsTheFiveGreatestNamesOfExactlyIM1) {
    const std::vector<std::string> old = {"2020-01-01 10.00.00 A.IM1", "2020-01-02 10.00.00 B.IM1",
                                          "2020-01-03 10.00.00 C.IM1", "2020-01-04 10.00.00 D.IM1",
                                          "2020-01-05 10.00.00 E.IM1", "2020-01-06 10.00.00 F.IM1",
                                          "ZZZ.IM1", "notes.txt", "lower.im1", ".hidden.IM1"};
    for (const std::string& name : old) dir.write("Autosaves/" + name, "x");
    save(now);  // now is 2023: newer than every dated file
    // The user's ZZZ.IM1 sorts first and stays, so four dated files remain with the
    // new one; .hidden.IM1 counts (it sorts last) and goes; other extensions stay.
    EXPECT_EQ(files(), (std::vector<std::string>{"2020-01-04 10.00.00 D.IM1", "2020-01-05 10.00.00 E.IM1", "2020-01-06 10.00.00 F.IM1",
                                                 Autosave::fileName(now, "LEVEL1"), "ZZZ.IM1", "lower.im1",
                                                 "notes.txt"}));
}

TEST_F(AutosaveTest, AnAutosaveRemovesWhatAKilledWriteLeftInTheFolder) {
    dir.write("Autosaves/.GAME1.IM1.a1B2c3", "left by a killed autosave");
    dir.write("Autosaves/.hidden", "kept");
    save(now);
    EXPECT_EQ(files(), (std::vector<std::string>{".hidden", Autosave::fileName(now, "LEVEL1")}));
}

TEST(AutosaveWorldTest, TheWorldsSavesSucceedAndTheNewestFiveAreKept) {
    test::SyntheticGame game;
    game.startingSaves();
    const auto world = test::makeWorld(game);
    test::TempDir dir;
    const fs::path folder = dir.path() / "Autosaves";
    WorldSaving saving(*world, [](const World& w) { return w.saving.autosavedLevel != w.level; });
    const std::optional<fs::path> before = world->saving.savesDir;
    std::vector<std::string> log;
    std::vector<std::string> expected;
    for (int k = 0; k < 7; ++k) {
        const Clock::time_point at = Clock::from_time_t(1700000000 + 60 * k);
        world->saving.autosavedLevel.reset();  // a level change each time
        Autosave::saveIfDue(saving, folder, [&](const std::string& line) { log.push_back(line); }, at);
        expected.push_back(Autosave::fileName(at, "TITLE"));
        ASSERT_EQ(log.back(), "autosave " + expected.back());
    }
    EXPECT_EQ(world->saving.fileError, std::nullopt);
    EXPECT_EQ(world->saving.savesDir, before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>(expected.begin() + 2, expected.end()));
    // Each is a whole save of the level.
    const Im1::Unpacked newest = Im1::unpack(readWholeFile(folder / expected.back()));
    EXPECT_EQ(Misc(newest.files.at("MISC.DAT")).level, "TITLE.IFF");
    EXPECT_EQ(Misc(newest.files.at("MISC.DAT")).saveName, "GAME1.IM1");
}

// A failed autosave is warned of under its file's name, even when an in-game save of
// the same slot failed the same way before it.
TEST(AutosaveWorldTest, AFailedAutosaveIsWarnedOfUnderItsFileName) {
    test::SyntheticGame game;  // no starting save set: every save fails alike
    const auto world = test::makeWorld(game);
    test::TempDir dir;
    world->saving.savesDir = dir.path() / "Saves";
    ASSERT_FALSE(world->saving.saveNative(1));
    world->saving.fileError.reset();
    WorldSaving saving(*world, [](const World& w) { return w.saving.autosavedLevel != w.level; });
    std::vector<std::string> log;
    const Clock::time_point at = Clock::from_time_t(1700000000);
    Autosave::saveIfDue(saving, dir.path() / "Autosaves", [&](const std::string& line) { log.push_back(line); }, at);
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(log[0].rfind("autosave failed: ", 0), 0u) << log[0];
    const std::string reason = log[0].substr(std::string("autosave failed: ").size());
    std::vector<std::string> saveWarnings;
    for (const std::string& warning : world->warnings) {
        if (warning.starts_with("save: ")) saveWarnings.push_back(warning);
    }
    EXPECT_EQ(saveWarnings, (std::vector<std::string>{"save: slot 1: " + reason, "save: autosave " +
                                                          Autosave::fileName(at, "TITLE") + ": " + reason}));
}

}  // namespace
}  // namespace quorvane
