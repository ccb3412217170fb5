// Saving and loading together: a game saved and loaded back plays on exactly as the
// game that was never interrupted, and a loaded save saved again gives the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/LevelIff.h"
#include "core/save/Misc.h"
#include "core/save/SaveExtras.h"
#include "core/world/GameSession.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A title script that keeps running: a global counted up every seven ticks, so a
// process resumed at the wrong statement or with the wrong wait shows at once.
constexpr const char* countingScript =
    "{ GAME\n"
    ": TOP\n"
    "  _counter += 1\n"
    "  WAIT 7\n"
    "  JUMP TOP\n"
    "}\n";

struct RoundTrip : ::testing::Test {
    test::SyntheticGame game;
    test::TempDir dir;
    std::shared_ptr<GameSession> running;

    // A new game of the title script with these globals, run for `ticks` ticks.
    void begin(const char* script, int ticks, const std::vector<std::string>& globals = {"_counter"}) {
        for (const std::string& name : globals) game.scripts.variable(name, "0");
        game.writeLists();
        game.script("START.SCP", script);
        game.startingSaves();
        running = GameSession::newGame(game.resources());
        running->world->saving.savesDir = dir.path() / "saves";
        for (int i = 0; i < ticks; ++i) running->tick();
    }

    // What a tick leaves to see: the globals, the camera and every figure's place and motion.
    static std::string line(const GameSession& session) {
        std::ostringstream out;
        for (const auto& [name, value] : session.vm->globals) out << name << "=" << value.intOrZero() << " ";
        out << session.world->currentCamera().value_or("-");
        for (const auto& figure : session.world->allFigures()) {
            out << " " << figure->name << " " << figure->motion.value_or("-");
            if (figure->pos) out << " " << (*figure->pos)[0] << "," << (*figure->pos)[1] << "," << (*figure->pos)[2];
        }
        return out.str();
    }

    std::shared_ptr<GameSession> saveAndLoad(int slot) {
        World& world = *running->world;
        EXPECT_TRUE(world.saving.saveNative(slot)) << (world.saving.fileError ? world.saving.fileError->reason : "");
        const std::shared_ptr<GameSession> loaded = world.saving.loadNative(slot);
        EXPECT_TRUE(loaded) << (world.saving.fileError ? world.saving.fileError->reason : "");
        return loaded;
    }
};

TEST_F(RoundTrip, ALoadedGamePlaysOnAsTheGameThatWasNeverInterrupted) {
    begin(countingScript, 25);
    const std::shared_ptr<GameSession> loaded = saveAndLoad(3);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(line(*loaded), line(*running));
    for (int t = 1; t <= 300; ++t) {
        running->tick();
        loaded->tick();
        ASSERT_EQ(line(*loaded), line(*running)) << "tick " << t << " after loading";
    }
    EXPECT_GT(running->vm->globals.at("_counter").intOrZero(), 40);
}

TEST_F(RoundTrip, ALoadedSaveSavedAgainGivesTheSameFiles) {
    begin(countingScript, 25);
    const std::shared_ptr<GameSession> loaded = saveAndLoad(3);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->world->saving.saveNative(4)) << loaded->world->saving.fileError->reason;
    const Im1::Unpacked first = Im1::unpack(readWholeFile(dir.path() / "saves" / "GAME3.IM1"));
    const Im1::Unpacked second = Im1::unpack(readWholeFile(dir.path() / "saves" / "GAME4.IM1"));
    EXPECT_EQ(second.thumbnail, first.thumbnail);
    ASSERT_EQ(second.files.size(), first.files.size());
    for (const auto& [name, bytes] : first.files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(second.files.count(name));
        if (name == "MISC.DAT") {
            // Only the save's own name differs.
            Misc again(second.files.at(name));
            EXPECT_EQ(again.saveName, "GAME4.IM1");
            again.saveName = "GAME3.IM1";
            EXPECT_EQ(again.encode(), bytes);
        } else if (name == SaveExtras::member) {
            const Bytes& again = second.files.at(name);
            EXPECT_EQ(std::string(again.begin(), again.end()), std::string(bytes.begin(), bytes.end()));
        } else {
            EXPECT_EQ(second.files.at(name), bytes);
        }
    }
}

// The ticks left of the GAME process's wait.
int64_t gameWait(const GameSession& session) {
    for (const ScriptProcessPtr& p : session.vm->processes()) {
        if (p->block && p->block->name == "GAME") return p->wake - session.vm->tick;
    }
    return -1;
}

// Saved in the third pass of a counted LOOP, the loaded game makes the passes left, not
// the whole count again; a wait longer than the DOS kernel's 16 bits of ticks keeps its
// length; a process started after the load gets a handle no script has seen, even when
// the process that had the last one has ended; the figures keep their order.
TEST_F(RoundTrip, CountedLoopsLongWaitsHandlesAndFigureOrderSurviveALoad) {
    constexpr const char* script =
        "{ GAME\n"
        "  _old = PROCESS SHORT\n"
        ": TOP\n"
        "  _counter += 1\n"
        "  WAIT 7\n"
        "  LOOP TOP 9\n"
        "  _fresh = PROCESS SHORT\n"
        "  _counter += 100\n"
        "  WAIT 70000\n"
        "  _counter += 1000\n"
        "}\n"
        "{ SHORT\n"
        "}\n";
    begin(script, 18, {"_counter", "_old", "_fresh"});
    const std::shared_ptr<GameSession> loaded = saveAndLoad(3);
    ASSERT_TRUE(loaded);
    std::vector<std::string> order, loadedOrder;
    for (const auto& figure : running->world->figures.keys()) order.push_back(figure);
    for (const auto& figure : loaded->world->figures.keys()) loadedOrder.push_back(figure);
    EXPECT_EQ(loadedOrder, order);
    for (int t = 1; t <= 100; ++t) {
        running->tick();
        loaded->tick();
        ASSERT_EQ(line(*loaded), line(*running)) << "tick " << t << " after loading";
    }
    EXPECT_EQ(running->vm->globals.at("_counter").intOrZero(), 109);
    EXPECT_NE(running->vm->globals.at("_fresh"), running->vm->globals.at("_old"));
    ASSERT_GT(gameWait(*running), 65535);
    EXPECT_EQ(gameWait(*loaded), gameWait(*running));

    // Saved in the long wait, it keeps its length again.
    running = loaded;
    const std::shared_ptr<GameSession> again = saveAndLoad(4);
    ASSERT_TRUE(again);
    EXPECT_EQ(gameWait(*again), gameWait(*running));
}

// A save whose level file was cut short inside its last chunk still loads (the reader
// takes what is there); saved again, every chunk is written whole and padded, so the
// new save loads too.
TEST_F(RoundTrip, ASaveWithALevelFileCutShortIsSavedAgainIntoOneThatLoads) {
    begin(countingScript, 25);
    World& world = *running->world;
    ASSERT_TRUE(world.saving.saveNative(3));
    const fs::path file = dir.path() / "saves" / "GAME3.IM1";
    const fs::path folder = dir.path() / "cut";
    Im1::unpack(readWholeFile(file), folder);
    // A last chunk that is no object record, cut: three bytes off the end leave its data
    // at an odd length with no pad.
    LevelIff parsed = LevelIff::parse(readWholeFile(folder / "TITLE.IFF"));
    Bytes note(24, 0);
    for (size_t i = 0; i < 4; ++i) note[i] = uint8_t("NOTE"[i]);
    parsed.chunks.push_back(LevelIff::Chunk{"NOTE", note, {}});
    const Bytes level = parsed.encode();
    const Bytes cut(level.begin(), level.end() - 3);
    ASSERT_EQ(LevelIff::parse(cut).chunks.back().data.size() % 2, 1u);
    std::ofstream(folder / "TITLE.IFF", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
    const Bytes packed = Im1::pack(folder, std::nullopt);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));

    const std::shared_ptr<GameSession> loaded = world.saving.loadNative(3);
    ASSERT_TRUE(loaded) << (world.saving.fileError ? world.saving.fileError->reason : "");
    loaded->world->saving.savesDir = dir.path() / "saves";
    ASSERT_TRUE(loaded->world->saving.saveNative(4)) << loaded->world->saving.fileError->reason;
    const auto& error = loaded->world->saving.fileError;
    EXPECT_TRUE(loaded->world->saving.loadNative(4)) << (error ? error->reason : "");
}

}  // namespace
}  // namespace quorvane
