// Saving and loading together: a game saved and loaded back plays on exactly as the
// game that was never interrupted, and a loaded save saved again gives the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/formats/GameFolder.h"
#include "core/save/Im1.h"
#include "core/save/Misc.h"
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

    void SetUp() override {
        game.scripts.variable("_counter", "0");
        game.writeLists();
        game.script("START.SCP", countingScript);
        game.startingSaves();
        running = GameSession::newGame(game.resources());
        running->world->savesDir = dir.path() / "saves";
        for (int i = 0; i < 25; ++i) running->tick();
    }

    // What a tick leaves to see: the counter, the camera and every figure's place and motion.
    static std::string line(const GameSession& session) {
        std::ostringstream out;
        out << session.vm->globals.at("_counter").intOrZero() << " " << session.world->currentCamera().value_or("-");
        for (const auto& figure : session.world->allFigures()) {
            out << " " << figure->name << " " << figure->motion.value_or("-");
            if (figure->pos) out << " " << (*figure->pos)[0] << "," << (*figure->pos)[1] << "," << (*figure->pos)[2];
        }
        return out.str();
    }

    std::shared_ptr<GameSession> saveAndLoad(int slot) {
        World& world = *running->world;
        EXPECT_TRUE(world.saveNative(slot)) << (world.fileError ? world.fileError->reason : "");
        const std::shared_ptr<GameSession> loaded = world.loadNative(slot);
        EXPECT_TRUE(loaded) << (world.fileError ? world.fileError->reason : "");
        return loaded;
    }
};

TEST_F(RoundTrip, ALoadedGamePlaysOnAsTheGameThatWasNeverInterrupted) {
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
    const std::shared_ptr<GameSession> loaded = saveAndLoad(3);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->world->saveNative(4)) << loaded->world->fileError->reason;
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
        } else {
            EXPECT_EQ(second.files.at(name), bytes);
        }
    }
}

}  // namespace
}  // namespace quorvane
