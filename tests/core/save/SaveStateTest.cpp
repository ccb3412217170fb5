/*
 * Builds complete save folders on disk, loads them through SaveState::load and checks the result
 * by reading fields, by comparing files() and the output of write() with the original bytes, and
 * by matching whole failure messages. A test that wants a defect renames, drops or adds files
 * before load runs, or alters the loaded state before write. The tests share no state, since each
 * works in its own temporary folder.
 */
#include "core/save/SaveState.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::toBytes;

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. The sort goes by byte value, which puts lower-case names after upper-case ones.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SaveStateTest, LoadsAFolderAndWritesTheSameFiles) {
    test::TempDir dir;
    // The names and bytes put on disk serve as the expectation for files() and for the written
    // copies below.
    const auto written = test::writeSaveFolder(dir.path() / "GAMEDAT");
    const SaveState state = SaveState::load(dir.path() / "GAMEDAT");
    EXPECT_EQ(state.misc.level, "HALL.IFF");
    EXPECT_EQ(state.script.flex.entries.size(), 210u);
    EXPECT_EQ(state.script.ident, "Defines=1F Id=QV");
    // Stops the test when the count is off, since the next line indexes slots[0].
    ASSERT_EQ(state.script.slots.size(), 1u);
    EXPECT_EQ(state.script.slots[0].b, (Bytes{9, 9}));
    EXPECT_EQ(state.lists.lists()[0].items[1], (LogItem{"B,C", -7}));
    EXPECT_EQ(state.vars.values().at("_KEY"), -1);
    EXPECT_EQ(state.sounds.kind, "SOUNDS");
    ASSERT_EQ(state.levels.size(), 2u);
    EXPECT_TRUE(state.levels.count("HALL"));
    EXPECT_TRUE(state.levels.count("CELLAR"));

    EXPECT_EQ(state.files(), (SaveFiles(written.begin(), written.end())));
    // Neither copy nor deeper exists yet, so write has to create the whole path.
    state.write(dir.path() / "copy" / "deeper");
    state.write(dir.path() / "copy" / "deeper");  // an existing folder and files are fine
    for (const auto& [name, bytes] : written) {
        EXPECT_EQ(test::readFile(dir.path() / "copy" / "deeper" / name), bytes) << name;
    }
    // The loop above would not notice a surplus file; equal counts rule that out.
    EXPECT_EQ(folderNames(dir.path() / "copy" / "deeper").size(), written.size());
    EXPECT_EQ(SaveState::load(dir.path() / "copy" / "deeper"), state);
}

TEST(SaveStateTest, NamesAreMatchedWithoutRegardToCase) {
    test::TempDir dir;
    // Each pair gives the usual name and the name to use on disk. CELLAR.IFF is not listed and
    // keeps its upper-case name, so the folder mixes both kinds.
    test::writeSaveFolder(dir.path() / "save", {{"MISC.DAT", "misc.dat"},
                                                {"SCRIPT.DAT", "Script.Dat"},
                                                {"LISTS.FLX", "lists.flx"},
                                                {"VARS.DEF", "vars.def"},
                                                {"SOUNDS.DEF", "sounds.DEF"},
                                                {"HALL.IFF", "hall.iff"}});
    const SaveState state = SaveState::load(dir.path() / "save");
    // A level's key is its file name without the extension, in the letter case found on disk.
    EXPECT_TRUE(state.levels.count("hall"));
    EXPECT_TRUE(state.levels.count("CELLAR"));
    // The current level is found only under its upper-case key.
    EXPECT_TRUE(state.levelObjects().empty());
    EXPECT_EQ(state.describeObj(1), "1");
    // The fixed files come out under upper-case names however they were read, while a level file
    // is named by its key plus .IFF: hall gives hall.IFF, which sorts last.
    state.write(dir.path() / "out");
    EXPECT_EQ(folderNames(dir.path() / "out"), (std::vector<std::string>{"CELLAR.IFF", "LISTS.FLX", "MISC.DAT",
                                                                         "SCRIPT.DAT", "SOUNDS.DEF", "VARS.DEF",
                                                                         "hall.IFF"}));
}

TEST(SaveStateTest, DescribesObjectsOfTheCurrentLevel) {
    test::TempDir dir;
    test::writeSaveFolder(dir.path() / "save");
    SaveState state = SaveState::load(dir.path() / "save");
    const auto objects = state.levelObjects();
    ASSERT_EQ(objects.size(), 2u);  // VERS chunks are not objects
    // Object numbers start at 1. Zero gives a dash; 3 is one past the two objects and -4 is below
    // the range, so both come back as digits.
    const struct {
        int64_t number;
        std::string text;
    } cases[] = {{0, "-"}, {1, "ITEM DOOR"}, {2, "CAMR NINECHARS"}, {3, "3"}, {-4, "-4"}};
    for (const auto& c : cases) EXPECT_EQ(state.describeObj(c.number), c.text) << c.number;
    // The name becomes CELLAR.IFF.IFF and then CELLAR, a loaded key. Objects are looked up from
    // misc.level at the time of the call, so no reload is needed.
    state.misc.level = "cellar.iff.IFF";  // upper-cased, every ".IFF" removed
    EXPECT_EQ(state.describeObj(1), "ITEM ROPE");
}

TEST(SaveStateTest, MissingOrBrokenFilesFailInLoadingOrder) {
    // Figure records of a level that is not the current one, each not fitting its layout
    // (a save made where the game keeps them would have to patch them).
    const Bytes cutFigure = test::cutGuardRecord();
    test::ObjRecPlan vod;
    vod.tag = "PLAY";
    vod.name = "VOD";
    Bytes shortPlayer = vod.build();
    // Eight bytes off a 364-byte record leave the 356 that the expected message reports.
    shortPlayer.resize(shortPlayer.size() - 8);
    // A fixed file is spoiled by dropping it through renames and writing extra in its place; a bad
    // level is added beside the good ones. The row with both a bad level and no MISC.DAT pins the
    // order: the level is reported, so levels are read before MISC.DAT is missed.
    const struct {
        const char* what;
        std::map<std::string, std::string> renames;
        std::string extraName;
        Bytes extra;
        std::string message;  // "<folder>" stands for the folder's path
    } cases[] = {
        {"no misc", {{"MISC.DAT", ""}}, "", {}, "MISC.DAT not found in <folder>"},
        {"no script", {{"SCRIPT.DAT", ""}}, "", {}, "SCRIPT.DAT not found in <folder>"},
        {"no lists", {{"LISTS.FLX", ""}}, "", {}, "LISTS.FLX not found in <folder>"},
        {"no vars", {{"VARS.DEF", ""}}, "", {}, "VARS.DEF not found in <folder>"},
        {"no sounds", {{"SOUNDS.DEF", ""}}, "", {}, "SOUNDS.DEF not found in <folder>"},
        {"bad level before missing misc", {{"MISC.DAT", ""}}, "BAD.iff", toBytes("junk"), "BAD.iff: not an IFF FORM"},
        {"figure record cut in another level", {}, "DOCK.IFF",
         test::saveLevelFile({{"VERS", {0, 1}}, {"CAMR", {1}}, {"FIGR", cutFigure}}),
         "DOCK.IFF: GUARD: FIGR record of 354 bytes does not match the decoded layout"},
        {"player record without its own fields in another level", {}, "DOCK.IFF",
         test::saveLevelFile({{"PLAY", shortPlayer}}),
         "DOCK.IFF: VOD: PLAY record of 356 bytes does not match the decoded layout"},
        {"211 script entries", {{"SCRIPT.DAT", ""}}, "SCRIPT.DAT", test::scriptDatFile(211),
         "unexpected SCRIPT.DAT geometry"},
        {"script record size", {{"SCRIPT.DAT", ""}}, "SCRIPT.DAT", test::scriptDatFile(210, 9),
         "unexpected SCRIPT.DAT geometry"},
        {"bad misc", {{"MISC.DAT", ""}}, "MISC.DAT", Bytes(448, 0), "MISC.DAT must be 449 bytes"},
        {"bad vars", {{"VARS.DEF", ""}}, "VARS.DEF", toBytes("{ VARS\n}\n"), "VARS.DEF: not a saved .DEF file"},
        {"cut lists", {{"LISTS.FLX", ""}}, "LISTS.FLX", Bytes(20, 0),
         "LISTS.FLX: read of 4 bytes at 84 outside 20-byte buffer"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto folder = dir.path() / "save";
        // An empty new name leaves the file out, which frees that name for the extra file written
        // next.
        test::writeSaveFolder(folder, c.renames);
        if (!c.extraName.empty()) dir.write("save/" + c.extraName, c.extra);
        std::string expected = c.message;
        // The temporary path is known only at run time, so it is filled in here; 8 is the length
        // of the placeholder.
        if (const auto at = expected.find("<folder>"); at != std::string::npos) expected.replace(at, 8, folder.string());
        EXPECT_EQ(test::formatFailureOf([&] { SaveState::load(folder); }), expected) << c.what;
    }
}

TEST(SaveStateTest, AFolderWithoutLevelsLoadsAndAMissingFolderFails) {
    test::TempDir dir;
    test::writeSaveFolder(dir.path() / "save", {{"HALL.IFF", ""}, {"CELLAR.IFF", ""}});
    // Level files are optional, unlike the five fixed files.
    EXPECT_TRUE(SaveState::load(dir.path() / "save").levels.empty());
    EXPECT_THROW(SaveState::load(dir.path() / "absent"), std::system_error);
}

TEST(SaveStateTest, LevelKeysThatWouldLeaveTheFolderAreRefused) {
    test::TempDir dir;
    test::writeSaveFolder(dir.path() / "save");
    SaveState state = SaveState::load(dir.path() / "save");
    // The value is a copy of a good level, so the key alone is at fault. With .IFF added it would
    // land beside the output folder, not in it.
    state.levels["../ESCAPE"] = state.levels.begin()->second;
    EXPECT_EQ(test::formatFailureOf([&] { state.write(dir.path() / "out"); }),
              "file ../ESCAPE.IFF is not a plain file name");
    // Names are checked before anything is created, so a refused save leaves no folder behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace quorvane
