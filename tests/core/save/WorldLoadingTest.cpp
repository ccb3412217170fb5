// The in-game load of a numbered save: the new session left in `pendingLoad`, the
// failures reported on the running world, and the save folder filled fresh each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/world/GameSession.h"
#include "support/ObjRecWriter.h"
#include "support/SavedGameWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::ObjRecPlan;

// Gives each test a running game and a temporary saves folder of its own. Tests that count
// warnings start further sessions, since warnings stay with the world that reported them.
struct Loading : ::testing::Test {
    test::SyntheticGame game;
    test::TempDir dir;
    std::shared_ptr<GameSession> running;

    void SetUp() override {
        running = GameSession::newGame(game.resources());
        running->world->saving.savesDir = dir.path() / "saves";
        // The tests write into this folder and compare paths in it, so it is made before any of
        // them runs.
        fs::create_directories(*running->world->saving.savesDir);
    }
    // Writes the bytes as the numbered save file of `slot`, which is the one `loadNative(slot)`
    // looks for.
    void writeSave(int slot, const Bytes& bytes) const {
        dir.write("saves/GAME" + std::to_string(slot) + ".IM1", bytes);
    }
    // True only if the text is there exactly once, so a repeated warning fails as well as a
    // missing one.
    static bool holds(const std::vector<std::string>& warnings, const std::string& text) {
        return std::count(warnings.begin(), warnings.end(), text) == 1;
    }
};

// A good load returns the new session and also leaves it in `pendingLoad` of the running world.
// The saves folder and the settings are carried over, while level and variables come from the
// save.
TEST_F(Loading, ASaveInTheSlotBecomesThePendingSession) {
    test::SavedGamePlan plan;
    plan.vars = {{"_difficulty_level", 2}};
    writeSave(3, plan.im1());
    World& world = *running->world;
    // Taken before the load, to compare with what the loaded session got.
    const auto settings = world.settings;

    const std::shared_ptr<GameSession> loaded = world.saving.loadNative(3);
    ASSERT_TRUE(loaded) << (world.saving.fileError ? world.saving.fileError->reason : "");
    EXPECT_EQ(world.pendingLoad, loaded);
    EXPECT_FALSE(world.saving.fileError);
    EXPECT_EQ(loaded->world->level, "TITLE");
    EXPECT_EQ(loaded->world->saving.savesDir, world.saving.savesDir);
    EXPECT_EQ(loaded->world->settings, settings);
    // The save is unpacked to GAME3.d beside its file, and the session keeps that folder as its
    // origin.
    EXPECT_EQ(loaded->origin, *world.saving.savesDir / "GAME3.d");
    EXPECT_TRUE(fs::exists(*world.saving.savesDir / "GAME3.d" / "MISC.DAT"));
    EXPECT_EQ(loaded->vm->globals.at("_difficulty_level"), ScriptValue(int64_t(2)));
    // The running game is left as it was.
    EXPECT_NE(loaded->world, running->world);
}

// An empty slot and an unset saves folder end alike: no session, one warning and a `fileError` for
// the player.
TEST_F(Loading, AMissingSaveIsReportedOnce) {
    struct Case {
        const char* name;
        bool savesFolder;
    } cases[] = {{"no file in the saves folder", true}, {"no saves folder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = GameSession::newGame(game.resources());
        World& world = *session->world;
        if (c.savesFolder) world.saving.savesDir = dir.path() / "saves";
        EXPECT_FALSE(world.saving.loadNative(3));
        // The second try fails in the same way but must not add a second warning.
        EXPECT_FALSE(world.saving.loadNative(3));
        EXPECT_TRUE(holds(world.warnings, "load: no save in slot 3"));
        ASSERT_TRUE(world.saving.fileError);
        EXPECT_EQ(*world.saving.fileError, (World::FileError{true, 3, "There is no saved game in this slot."}));
        EXPECT_FALSE(world.pendingLoad);
    }
}

// Each broken save must fail before anything of it stays behind: no pending session, no unpacked
// folder, and one warning giving the slot and the reader's message.
TEST_F(Loading, ABrokenSaveFailsWithTheReadersMessage) {
    test::SavedGamePlan plan;
    auto files = plan.files();
    test::ScriptDatPlan short211;
    short211.entries = 211;
    files["SCRIPT.DAT"] = short211.build();
    // A list, not a map, since the cases below need the same member name twice.
    std::vector<test::Im1Member> members;
    for (const auto& [name, bytes] : files) members.push_back({name, bytes});
    std::vector<test::Im1Member> whole;
    for (const auto& [name, bytes] : plan.files()) whole.push_back({name, bytes});

    // A second MISC.DAT after the first, naming another level: unpacked, the later
    // would win.
    std::vector<test::Im1Member> twice = whole;
    // Names another level than the first MISC.DAT, so the two members differ in content and not
    // just in place.
    test::MiscPlan elsewhere = test::SavedGamePlan::defaultMisc();
    elsewhere.level = "\x8f\x02GARBLE.IFF";
    twice.push_back({"MISC.DAT", elsewhere.build()});
    std::vector<test::Im1Member> caseTwice = whole;
    caseTwice.push_back({"misc.dat", elsewhere.build()});

    // A level the game is not in whose last figure record lost its last two bytes: a
    // later save would patch it when the game enters that level.
    ObjRecPlan guard;
    guard.name = "DUMMY";
    guard.inst = "GUARD";
    Bytes cut = guard.build();
    // Two bytes short, the record has 354 bytes, the size the expected message gives.
    cut.resize(cut.size() - 2);
    std::vector<test::Im1Member> cutLevel = whole;
    cutLevel.push_back({"DOCK.IFF", test::saveLevelFile({{"VERS", {0, 1}}, {"FIGR", cut}})});

    // An empty `message` means that only the start of the warning, with the slot number, is
    // checked.
    struct Case {
        const char* name;
        Bytes im1;
        std::string message;
    } cases[] = {
        {"SCRIPT.DAT of 211 entries", test::im1File(members), "unexpected SCRIPT.DAT geometry"},
        {"not an archive", Bytes(40, 7), ""},
        {"MISC.DAT twice", test::im1File(twice), "MISC.DAT appears twice in the save"},
        {"MISC.DAT twice in two cases", test::im1File(caseTwice), "MISC.DAT and misc.dat name one file of the save"},
        {"another level's figure record cut", test::im1File(cutLevel),
         "DOCK.IFF: GUARD: FIGR record of 354 bytes does not match the decoded layout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so that the count of one warning below holds for this case
        // alone.
        auto session = GameSession::newGame(game.resources());
        World& world = *session->world;
        world.saving.savesDir = dir.path() / "saves";
        writeSave(4, c.im1);
        EXPECT_FALSE(world.saving.loadNative(4));
        ASSERT_TRUE(world.saving.fileError);
        EXPECT_TRUE(world.saving.fileError->load);
        EXPECT_EQ(world.saving.fileError->slot, 4);
        ASSERT_EQ(world.warnings.size(), 1u);
        EXPECT_EQ(world.warnings[0].rfind("load: slot 4: ", 0), 0u) << world.warnings[0];
        if (!c.message.empty()) {
            EXPECT_EQ(world.warnings[0], "load: slot 4: " + c.message);
        }
        EXPECT_FALSE(world.pendingLoad);
        // All cases use slot 4, so a folder left by one of them would show up in the next as well.
        EXPECT_FALSE(fs::exists(*world.saving.savesDir / "GAME4.d"));
    }
}

// A load replaces the slot's folder as a whole, and only if it succeeds. Files of an earlier load
// neither mix with the new ones nor get lost to a failed load.
TEST_F(Loading, EachLoadUnpacksIntoAFreshFolder) {
    World& world = *running->world;
    const fs::path folder = *world.saving.savesDir / "GAME2.d";
    // Stands for a level file left by an earlier load; the save written below has no such member.
    dir.write("saves/GAME2.d/CELLAR.IFF", Bytes{1, 2, 3});

    test::SavedGamePlan plan;
    writeSave(2, plan.im1());
    ASSERT_TRUE(world.saving.loadNative(2));
    // A level file of an older save does not leak into the loaded one.
    EXPECT_FALSE(fs::exists(folder / "CELLAR.IFF"));
    EXPECT_TRUE(fs::exists(folder / "TITLE.IFF"));
    EXPECT_FALSE(fs::exists(*world.saving.savesDir / "GAME2.d.old"));

    // A load that fails leaves the folder of the last good load as it was.
    test::SavedGamePlan broken;
    // The archive itself is well formed, and the load fails over the level it names.
    broken.misc.level = "NOWHERE.IFF";
    writeSave(2, broken.im1());
    EXPECT_FALSE(world.saving.loadNative(2));
    EXPECT_TRUE(fs::exists(folder / "TITLE.IFF"));
    // TITLE.IFF alone would not tell the two saves apart, but their MISC.DAT files name different
    // levels. The bytes on disk must therefore be those of the first save.
    std::ifstream misc(folder / "MISC.DAT", std::ios::binary);
    const Bytes kept((std::istreambuf_iterator<char>(misc)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, plan.files().at("MISC.DAT"));
    // No set-aside copy of the folder may remain after the failed load, just as after the good
    // one.
    EXPECT_FALSE(fs::exists(*world.saving.savesDir / "GAME2.d.old"));
}

}  // namespace
}  // namespace quorvane
