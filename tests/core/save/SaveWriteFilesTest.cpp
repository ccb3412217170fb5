// Building the file set of a save: level files by upper-case name, other levels laid
// out from what the world keeps for them (of two names alike but for case, the first in
// sorted order, always), the variables the template names, and MISC.DAT from a loaded
// save.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/formats/GameFolder.h"
#include "core/save/DefFile.h"
#include "core/save/LevelIff.h"
#include "core/save/Misc.h"
#include "core/save/SaveState.h"
#include "core/save/SaveWrite.h"
#include "core/save/ScriptDat.h"
#include "support/Failure.h"
#include "support/GameFolderBuilder.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TaskKernelWriter.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using SaveWrite::OtherLevel;

Bytes itemRecord(const std::string& name, std::array<int32_t, 3> pos) {
    test::ObjRecPlan plan;
    plan.tag = "ITEM";
    plan.name = name;
    plan.inst = name;
    plan.pos = pos;
    return plan.build();
}

void writeFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct BuildFiles : ::testing::Test {
    test::GameFolderBuilder game;
    fs::path levelDir = game.temp().path() / "LEVELS";
    Bytes yard = test::saveLevelFile({{"VERS", {0, 1}}, {"ITEM", itemRecord("BONE", {4, 5, 6})}});

    BuildFiles() {
        test::writeTaskGame(game.root());
        game.file("SCRIPT/VARS.DEF", "_gold = 5\r\n_lives = 3\r\n");
        fs::create_directories(levelDir);
        writeFile(levelDir / "HALL.IFF", test::saveLevelFile({{"VERS", {0, 1}}}));
        writeFile(levelDir / "CELLAR.IFF", test::saveLevelFile({{"VERS", {0, 1}}, {"ITEM", itemRecord("ROPE", {1, 2, 3})}}));
        writeFile(levelDir / "yard.iff", yard);
        writeFile(levelDir / "notes.txt", Bytes{'x'});
    }

    SaveFiles build(const std::map<std::string, int64_t>& vars, const std::map<std::string, OtherLevel>& others = {},
                    const std::optional<SaveState>& base = std::nullopt,
                    const std::vector<SaveWrite::TaskState>& tasks = {}) {
        return SaveWrite::buildFiles("GAME1.IM1", "HALL", std::string("HALL1"), true, vars, {}, levelDir, {}, base,
                                     game.folder(), SaveWrite::ItemStates{}, {}, std::nullopt, std::nullopt, tasks,
                                     {}, {}, {}, {}, {}, others);
    }
};

OtherLevel ropeAt(double x) {
    OtherLevel level;
    level.states["ROPE"].pos = std::array<double, 3>{x, 0, 0};
    level.extra["ROPE"] = SaveWrite::ItemExtra{"ROPE", std::vector<int64_t>(10, 0)};
    level.order = {"ROPE"};
    return level;
}

int64_t ropeX(const Bytes& level) {
    for (const LevelIff::Record& r : LevelIff::parse(level).records()) {
        if (r.rec && r.rec->name() == "ROPE") return r.rec->pos()[0];
    }
    return -1;
}

TEST_F(BuildFiles, LevelFilesByUpperCaseNameAndOtherLevelsFromWhatTheWorldKeeps) {
    const SaveFiles files = build({}, {{"CELLAR", ropeAt(100)}});
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"CELLAR.IFF", "HALL.IFF", "LISTS.FLX", "MISC.DAT", "SCRIPT.DAT",
                                               "SOUNDS.DEF", "VARS.DEF", "YARD.IFF"}));
    EXPECT_EQ(ropeX(files.at("CELLAR.IFF")), 100);
    EXPECT_EQ(files.at("YARD.IFF"), yard);  // nothing kept there: as read, under its upper-case name
}

// The current level's file is found in any letter case, as the other levels' files are.
TEST_F(BuildFiles, TheCurrentLevelsFileIsFoundInAnyCase) {
    fs::rename(levelDir / "HALL.IFF", levelDir / "hall.iff");
    const SaveFiles files = build({});
    ASSERT_TRUE(files.count("HALL.IFF"));
    EXPECT_FALSE(files.count("hall.iff"));
}

TEST_F(BuildFiles, OfTwoLevelNamesAlikeButForCaseTheFirstInSortedOrderIsKept) {
    // "CELLAR" sorts before "Cellar"; the outcome does not depend on which came first.
    EXPECT_EQ(ropeX(build({}, {{"Cellar", ropeAt(200)}, {"CELLAR", ropeAt(100)}}).at("CELLAR.IFF")), 100);
    EXPECT_EQ(ropeX(build({}, {{"CELLAR", ropeAt(100)}, {"Cellar", ropeAt(200)}}).at("CELLAR.IFF")), 100);
    EXPECT_EQ(ropeX(build({}, {{"Cellar", ropeAt(200)}, {"cellar", ropeAt(300)}}).at("CELLAR.IFF")), 200);
}

TEST_F(BuildFiles, VariablesAreThoseTheTemplateNamesWithTheRunningValues) {
    const SaveFiles files = build({{"_GOLD", 42}, {"_UNKNOWN", 9}});
    EXPECT_EQ(DefFile::parse(files.at("VARS.DEF")).items, (std::vector<DefItem>{{"_GOLD", 42}, {"_LIVES", 3}}));
    const Misc misc(files.at("MISC.DAT"));
    EXPECT_EQ(misc.saveName, "GAME1.IM1");
    EXPECT_EQ(misc.level, "HALL.IFF");
    EXPECT_EQ(misc.camera, "HALL1");
    EXPECT_EQ(misc.autoCamera, 1);
    EXPECT_EQ(misc.serials, std::vector<int64_t>(100, 0));
}

TEST_F(BuildFiles, ALoadedSaveIsTheTemplate) {
    const fs::path loaded = game.temp().path() / "GAME4.d";
    test::writeTaskGame(game.root());  // GAMEDAT again, for the task records
    test::writeSaveFolder(loaded);
    const SaveState base = SaveState::load(loaded);
    const SaveFiles files = build({{"_GOLD", 1}}, {}, base);
    const Misc misc(files.at("MISC.DAT"));
    EXPECT_EQ(misc.objA, base.misc.objA);
    EXPECT_EQ(misc.objB, base.misc.objB);
    EXPECT_EQ(std::vector<int64_t>(misc.serials.begin(), misc.serials.begin() + 6),
              std::vector<int64_t>(base.misc.serials.begin(), base.misc.serials.begin() + 6));
    EXPECT_EQ(misc.saveName, "GAME1.IM1");
    // The loaded save's variables, with the running values.
    EXPECT_EQ(DefFile::parse(files.at("VARS.DEF")).items, (std::vector<DefItem>{{"_GOLD", 1}, {"_KEY", -1}}));
    EXPECT_EQ(DefFile::parse(files.at("VARS.DEF")).head, base.vars.head);
}

// What a loaded save's own tasks left in its files is not carried on: the next serial
// and the name pointers of the task slots follow the tasks written now, so the loaded
// game saves what the game that never loaded saves.
TEST_F(BuildFiles, ALoadedSavesOwnTasksLeaveNoTraceInTheNextSave) {
    test::ScriptDatPlan plan = test::writeTaskGame(game.root());
    const fs::path loaded = game.temp().path() / "GAME4.d";
    test::writeSaveFolder(loaded);  // MISC.DAT's next serial: 500
    for (size_t k = 6; k < 20; ++k) plan.namePtrs[k] = {int(0x300 + k), 0x30};
    writeFile(loaded / "SCRIPT.DAT", plan.build());
    SaveWrite::TaskState wait(7);
    wait.timed = 10;
    const SaveFiles fresh = build({}, {}, std::nullopt, {wait});
    const SaveFiles again = build({}, {}, SaveState::load(loaded), {wait});
    EXPECT_EQ(Misc(fresh.at("MISC.DAT")).nextSerial, 8);
    EXPECT_EQ(Misc(again.at("MISC.DAT")).nextSerial, 8);
    EXPECT_EQ(ScriptDat::parse(again.at("SCRIPT.DAT")).namePtrs, ScriptDat::parse(fresh.at("SCRIPT.DAT")).namePtrs);
}

bool holdsAPlayer(const Bytes& level) {
    const LevelIff iff = LevelIff::parse(level);
    return std::any_of(iff.chunks.begin(), iff.chunks.end(), [](const LevelIff::Chunk& c) { return c.id == "PLAY"; });
}

// A save made in a level puts the player's record into that level's file; saved again
// after the player has left, from the loaded save's files, the level is written without
// it, as the game that never loaded writes it, whether the world keeps objects there or
// not. A player record the game's own file of the level holds stays.
TEST_F(BuildFiles, APlayerRecordLeftInALevelThePlayerHasLeftIsDropped) {
    test::ObjRecPlan player;
    player.tag = "PLAY";
    player.name = "HERO";
    player.inst = "ALEX";
    const Bytes withPlayer = test::saveLevelFile({{"VERS", {0, 1}}, {"ITEM", itemRecord("ROPE", {1, 2, 3})},
                                                  {"PLAY", player.build()}});
    const Bytes own = test::saveLevelFile({{"VERS", {0, 1}}, {"ITEM", itemRecord("ROPE", {1, 2, 3})}});
    for (const char* level : {"CELLAR", "YARD", "TOWER"}) {
        writeFile(levelDir / (std::string(level) + ".IFF"), withPlayer);
        game.file("INITGAME/" + std::string(level) + ".IFF", std::string(level) == "TOWER" ? withPlayer : own);
    }
    fs::remove(levelDir / "yard.iff");
    const SaveFiles files = build({}, {{"CELLAR", ropeAt(1)}});
    EXPECT_EQ(files.at("YARD.IFF"), own);
    EXPECT_FALSE(holdsAPlayer(files.at("CELLAR.IFF")));
    EXPECT_EQ(ropeX(files.at("CELLAR.IFF")), 1);
    EXPECT_EQ(files.at("TOWER.IFF"), withPlayer);
}

// Without the starting save set, or with one that lacks a file, nothing is built, and
// the reason names the set a save needs and what of it is missing.
TEST_F(BuildFiles, WithoutTheStartingSaveSetNothingIsBuilt) {
    const fs::path gamedat = game.temp().path() / "GAMEDAT";
    const std::string needed = "the starting save set every save is built from ";
    fs::remove(gamedat / "MISC.DAT");
    try {
        build({});
        FAIL() << "built without MISC.DAT";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  needed + "cannot be read: MISC.DAT not found in " + gamedat.string());
    }
    fs::remove_all(gamedat);
    try {
        build({});
        FAIL() << "built without GAMEDAT";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), needed + "is missing: GAMEDAT not found next to " + game.folder().displayPath());
    }
}

// A figure record that does not fit its layout is told by the level file that holds it,
// with the folder it lies in (a loaded save's own, or the game's), whichever way the
// save meets it: patching the current level, patching a level the world keeps figures
// for, or copying a template for a figure that came into the level.
TEST_F(BuildFiles, ADamagedFigureRecordIsNamedByItsLevelFile) {
    const Bytes cut = test::cutGuardRecord();
    SaveWrite::FigureState state;
    state.type = "DUMMY";
    state.locals = std::vector<int64_t>(10, 0);
    const SaveWrite::FigureStates guardHere{{"GUARD", state}};
    OtherLevel kept;
    kept.figures = guardHere;

    struct Case {
        const char* name;
        const char* file;   // where the cut record lies
        SaveWrite::FigureStates figures;
        std::map<std::string, OtherLevel> others;
    } cases[] = {
        {"the current level", "HALL.IFF", guardHere, {}},
        {"a level the world keeps figures for", "CELLAR.IFF", {}, {{"CELLAR", kept}}},
        {"the only template of a figure new to the level", "yard.iff", guardHere, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes hall = readWholeFile(levelDir / "HALL.IFF"), cellar = readWholeFile(levelDir / "CELLAR.IFF");
        writeFile(levelDir / c.file, test::saveLevelFile({{"VERS", {0, 1}}, {"FIGR", cut}}));
        const std::string message = test::formatFailureOf([&] {
            SaveWrite::buildFiles("GAME1.IM1", "HALL", std::string("HALL1"), true, {}, {}, levelDir, {}, std::nullopt,
                                  game.folder(), SaveWrite::ItemStates{}, c.figures, std::nullopt, std::nullopt, {},
                                  {}, {}, {}, {}, {}, c.others);
        });
        EXPECT_EQ(message,
                  (levelDir / c.file).string() + ": GUARD: FIGR record of 354 bytes does not match the decoded layout");
        writeFile(levelDir / "HALL.IFF", hall);
        writeFile(levelDir / "CELLAR.IFF", cellar);
        writeFile(levelDir / "yard.iff", yard);
    }
}

}  // namespace
}  // namespace quorvane
