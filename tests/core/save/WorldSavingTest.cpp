// Saving a slot in a running synthetic game: the options dialog's save writes
// GAME<slot>.IM1 whose files, read back with the save readers, hold the running state;
// the failures leave a warning, the file error and any older save untouched; and the
// thumbnail's grey levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/formats/CAMImage.h"
#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"
#include "core/save/DefFile.h"
#include "core/save/Im1.h"
#include "core/save/LevelIff.h"
#include "core/save/Lists.h"
#include "core/save/Misc.h"
#include "core/save/SaveWrite.h"
#include "core/save/ScriptDat.h"
#include "core/world/World.h"
#include "support/CAMWriter.h"
#include "support/OptionsWriter.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::OptionsWriter;
using Action = std::optional<std::string>;

// A long-running block in a tokenised script of the level, so its process has a place
// in the DOS task kernel.
constexpr const char* waiterScript =
    "{ WAITER\n"
    "  WAIT 100\n"
    "  WAIT 5\n"
    "}\n";

// A world on a game with the starting save set, the options dialog and the WAITER
// block, with a saves folder of its own.
struct SavingWorld : test::ScriptedWorld {
    explicit SavingWorld(bool startingSaves = true)
        : ScriptedWorld([startingSaves](test::SyntheticGame& game) {
              if (startingSaves) game.startingSaves();
              OptionsWriter::write(game.builder);
              game.builder.file("MONITORS/TERM.CAM", test::monitorFile({"term"}));
              game.script("WAITER.SCP", waiterScript);
              game.builder.file("SCRIPT/TITLE.LVL", test::levelList({"START.scr", "WAITER.scr"}));
          }) {
        world->saving.savesDir = saves.path() / "Saves";
    }

    fs::path slotFile(int slot) const { return saves.path() / "Saves" / ("GAME" + std::to_string(slot) + ".IM1"); }
    Im1::Unpacked read(int slot) const { return Im1::unpack(readWholeFile(slotFile(slot))); }
    Action click(const std::string& button) {
        const ScreenPoint at = OptionsWriter::centre(button);
        return world->optionClick(at.x, at.y);
    }
    std::vector<std::string> saveWarnings() const {
        std::vector<std::string> out;
        for (const std::string& w : world->warnings) {
            if (w.rfind("save", 0) == 0) out.push_back(w);
        }
        return out;
    }

    test::TempDir saves;
};

// The level file's record of an object, by instance or type name.
std::optional<ObjRec> record(const Bytes& level, const std::string& name) {
    for (const LevelIff::Record& r : LevelIff::parse(level).records()) {
        if (r.rec && (r.rec->inst() == name || r.rec->name() == name)) return r.rec;
    }
    return std::nullopt;
}

TEST(WorldSaving, OptionsDialogSaveWritesTheSlotWithTheRunningState) {
    SavingWorld s;
    World& w = *s.world;
    s.vm->setGlobal("_difficulty_level", ScriptValue(int64_t(2)));
    w.logEntries.set("DOORS", {"HALL", "YARD", "CELLAR"});
    w.logEntryTimes["DOORS"] = {5, 9};  // one stamp short: the shorter list decides
    std::shared_ptr<Figure> guard = *w.figures.find("GUARD");
    guard->pos = Vec3{2500, 1200, 0};
    s.vm->objects["GUARD"][0] = ScriptValue(int64_t(17));
    const ScriptProcessPtr waiter = s.vm->spawn("WAITER");
    ASSERT_TRUE(waiter);

    w.openOptions(8);
    ASSERT_TRUE(w.isOptionsOpen());
    s.click("SE3X");
    s.click("LOKX");
    EXPECT_EQ(w.optionActivate("YESX"), Action("save:3"));
    EXPECT_EQ(w.saving.fileError, std::nullopt) << w.saving.fileError->reason;
    EXPECT_EQ(s.saveWarnings(), std::vector<std::string>{});
    ASSERT_TRUE(fs::exists(s.slotFile(3)));

    const Im1::Unpacked save = s.read(3);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : save.files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"LISTS.FLX", "MISC.DAT", "QUORVANE.DAT", "SCRIPT.DAT",
                                               "SOUNDS.DEF", "TITLE.IFF", "VARS.DEF"}));

    const Misc misc(save.files.at("MISC.DAT"));
    EXPECT_EQ(misc.saveName, "GAME3.IM1");
    EXPECT_EQ(misc.level, "TITLE.IFF");
    EXPECT_EQ(misc.camera, "HALL");
    EXPECT_EQ(misc.autoCamera, 1);
    // A game never loaded from a save: the DOS game's own numbers for a fresh save.
    EXPECT_EQ(misc.objA, 4);
    EXPECT_EQ(misc.objB, 5);
    // The waiter's task sits in the first task slot under its handle.
    EXPECT_EQ(misc.serials[6], waiter->handle);
    EXPECT_GT(misc.nextSerial, waiter->handle);
    const ScriptDat dat = ScriptDat::parse(save.files.at("SCRIPT.DAT"));
    ASSERT_TRUE(dat.slot(6));
    EXPECT_EQ(dat.slot(6)->serial(), waiter->handle);

    EXPECT_EQ(DefFile::parse(save.files.at("VARS.DEF")).items,
              (std::vector<DefItem>{{"_DIFFICULTY_LEVEL", 2}}));
    EXPECT_EQ(Lists::parse(save.files.at("LISTS.FLX")).lists(),
              (std::vector<LogList>{{"DOORS", {{"HALL", 5}, {"YARD", 9}}}}));

    const std::optional<ObjRec> saved = record(save.files.at("TITLE.IFF"), "GUARD");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pos()[0], 2500);
    EXPECT_EQ(saved->pos()[1], 1200);
    EXPECT_EQ(saved->locals()[0], 17);

    // The thumbnail is the camera view in the grey levels 128 to 159.
    const CAMFrame thumb = CAMImage::decodeFrame(save.thumbnail, 0);
    EXPECT_EQ(thumb.width, 320);
    EXPECT_EQ(thumb.height, 200);
    Framebuffer view;
    w.picture.render(w.currentCamera(), view);
    const Bytes expected = SaveWrite::thumbnail(view);
    EXPECT_EQ(save.thumbnail, expected);
    EXPECT_TRUE(std::all_of(thumb.pixels.begin(), thumb.pixels.end(), [](uint8_t p) { return p >= 128 && p <= 159; }));

    // Saving the slot again replaces the file whole.
    guard->pos = Vec3{-300, 700, 0};
    ASSERT_EQ(w.saving.saveNative(3), s.slotFile(3));
    const std::optional<ObjRec> again = record(s.read(3).files.at("TITLE.IFF"), "GUARD");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->pos()[0], -300);
    EXPECT_EQ(again->pos()[1], 700);
}

TEST(WorldSaving, FailuresWarnOnceSetTheFileErrorAndWriteNothing) {
    struct Case {
        const char* name;
        bool startingSaves;
        bool savesFolder;
        std::string warning;  // empty: the starting save set is missing
        std::string reason;
    };
    for (const Case& c : {Case{"no saves folder", true, false, "save: no saves folder", "There is no saves folder."},
                          Case{"no starting save set", false, true, "", ""}}) {
        SCOPED_TRACE(c.name);
        SavingWorld s(c.startingSaves);
        World& w = *s.world;
        if (!c.savesFolder) w.saving.savesDir.reset();
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(w.saving.saveNative(2), std::nullopt);
            ASSERT_TRUE(w.saving.fileError);
            EXPECT_FALSE(w.saving.fileError->load);
            EXPECT_EQ(w.saving.fileError->slot, 2);
        }
        const std::vector<std::string> warnings = s.saveWarnings();
        ASSERT_EQ(warnings.size(), 1u);  // the same failure twice: one warning
        if (c.warning.empty()) {
            const std::string expected =
                "save: slot 2: the starting save set every save is built from is missing: GAMEDAT not found next "
                "to " +
                s.game.folder().displayPath();
            EXPECT_EQ(warnings[0], expected);
            EXPECT_EQ(w.saving.fileError->reason, expected.substr(std::string("save: slot 2: ").size()));
        } else {
            EXPECT_EQ(warnings[0], c.warning);
            EXPECT_EQ(w.saving.fileError->reason, c.reason);
        }
        EXPECT_FALSE(fs::exists(s.saves.path() / "Saves" / "GAME2.IM1"));
    }
}

// A save keeps no monitor screen, so none is written while one runs (a game loaded from
// it would wait for the lost screen for good): the caller hears why, and once the
// screen is gone the game saves again.
TEST(WorldSaving, NoSaveIsWrittenOverARunningMonitorScreen) {
    SavingWorld s;
    World& w = *s.world;
    s.run("MON_START \"term\"\n");
    ASSERT_TRUE(w.monitor());
    EXPECT_EQ(w.saving.saveNative(1, "bug report"), std::nullopt);
    EXPECT_EQ(s.saveWarnings(), std::vector<std::string>{"save: bug report: not while a monitor screen is running"});
    EXPECT_EQ(w.saving.fileError,
              (World::FileError{false, 1, "The game can’t be saved while a monitor screen is showing."}));
    EXPECT_FALSE(fs::exists(s.slotFile(1)));
    s.run("MON_STOP\n");
    w.saving.fileError.reset();
    EXPECT_TRUE(w.saving.saveNative(1));
    EXPECT_TRUE(fs::exists(s.slotFile(1)));
}

// A save the caller names (the autosave, the bug report) carries that name in its
// warnings in place of the slot, and is warned of even when a save of the same slot
// failed the same way before.
TEST(WorldSaving, ANamedSaveIsWarnedOfUnderItsName) {
    SavingWorld s(false);  // no starting save set: every save fails alike
    World& w = *s.world;
    EXPECT_EQ(w.saving.saveNative(1), std::nullopt);
    EXPECT_EQ(w.saving.saveNative(1, "bug report"), std::nullopt);
    const std::vector<std::string> warnings = s.saveWarnings();
    ASSERT_EQ(warnings.size(), 2u);
    const std::string bySlot = "save: slot 1: ";
    ASSERT_EQ(warnings[0].rfind(bySlot, 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1], "save: bug report: " + warnings[0].substr(bySlot.size()));
    EXPECT_EQ(w.saving.fileError, (World::FileError{false, 1, warnings[0].substr(bySlot.size())}));
}

// The synthetic game's levels hold no item record: an item the guard carries cannot be
// kept, and the save that is written without it says so.
TEST(WorldSaving, AnItemWithoutARecordToCopyIsNamedAsLeftOut) {
    SavingWorld s;
    World& w = *s.world;
    w.items.set("KEY", std::make_shared<Item>("KEY", "KEY", "GUARD"));
    ASSERT_EQ(w.saving.saveNative(4), s.slotFile(4));
    EXPECT_EQ(w.saving.fileError, std::nullopt);
    EXPECT_EQ(s.saveWarnings(), std::vector<std::string>{
                                    "save: slot 4: item KEY left out: the level files hold no record of its kind to copy"});
    EXPECT_FALSE(record(s.read(4).files.at("TITLE.IFF"), "KEY"));
}

TEST(WorldSaving, AFailedWriteLeavesThePreviousSaveWhole) {
    SavingWorld s;
    World& w = *s.world;
    ASSERT_TRUE(w.saving.saveNative(3));
    const Bytes before = readWholeFile(s.slotFile(3));

    (*w.figures.find("GUARD"))->pos = Vec3{-300, 700, 0};
    w.saving.saveRenamer = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::io_error); };
    EXPECT_EQ(w.saving.saveNative(3), std::nullopt);
    ASSERT_TRUE(w.saving.fileError);
    EXPECT_EQ(s.saveWarnings().size(), 1u);
    EXPECT_EQ(s.saveWarnings()[0].rfind("save: slot 3: ", 0), 0u) << s.saveWarnings()[0];
    EXPECT_EQ(readWholeFile(s.slotFile(3)), before);
    // No half-written file is left beside it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(s.saves.path() / "Saves")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"GAME3.IM1"});

    // Once the write can finish the save goes through.
    w.saving.saveRenamer = renameFile;
    w.saving.fileError.reset();
    EXPECT_EQ(w.saving.saveNative(3), s.slotFile(3));
    EXPECT_NE(readWholeFile(s.slotFile(3)), before);
}

// A save killed before its rename left its temporary file in the saves folder; the next
// save into the folder, of any slot, removes the temporaries of saves and only those.
TEST(WorldSaving, ASaveRemovesWhatAKilledSaveLeftInTheFolder) {
    SavingWorld s;
    World& w = *s.world;
    const fs::path folder = s.saves.path() / "Saves";
    for (const char* name : {".GAME3.IM1.a1B2c3", ".GAME5.IM1.Zz9Yy8", ".notes.txt.a1B2c3", ".hidden"}) {
        s.saves.write("Saves/" + std::string(name), "left behind");
    }
    ASSERT_EQ(w.saving.saveNative(3), s.slotFile(3));
    EXPECT_EQ(w.saving.fileError, std::nullopt);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".hidden", ".notes.txt.a1B2c3", "GAME3.IM1"}));
    EXPECT_EQ(Misc(s.read(3).files.at("MISC.DAT")).saveName, "GAME3.IM1");
}

TEST(WorldSaving, ActionTextAfterSaveThatIsNoNumberSavesSlotZero) {
    SavingWorld s;
    s.world->monitors.recordOptionAction("save:x");
    EXPECT_EQ(s.world->saving.fileError, std::nullopt);
    EXPECT_TRUE(fs::exists(s.slotFile(0)));
}

TEST(SaveThumbnail, LuminanceBecomesOneOfThirtyTwoGreyLevels) {
    struct Case {
        std::array<uint8_t, 3> rgb;
        uint8_t grey;
    };
    // Each channel alone shows its weight; (22, 206, 0) lands exactly on 15.5 in double
    // arithmetic and goes to the even level.
    const Case cases[] = {
        {{255, 255, 255}, 159},
        {{0, 0, 0}, 128},
        {{255, 0, 0}, 128 + 9},   // 9.269
        {{0, 255, 0}, 128 + 18},  // 18.197
        {{0, 0, 255}, 128 + 4},   // 3.534
        {{22, 206, 0}, 128 + 16},  // 15.5
    };
    for (const Case& c : cases) {
        Framebuffer frame;
        std::copy(c.rgb.begin(), c.rgb.end(), frame.palette.begin() + 3 * 7);
        frame.pixels.fill(7);
        const CAMFrame thumb = CAMImage::decodeFrame(SaveWrite::thumbnail(frame), 0);
        EXPECT_EQ(int(thumb.pixels[0]), int(c.grey)) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(int(thumb.pixels[63999]), int(c.grey));
    }
}

}  // namespace
}  // namespace quorvane
