// The scripts' keyboard: CAPTUREKEYBOARD routing raw keys to the hook (ending the hook
// still busy), the save key that still reaches play, Escape's way when not captured,
// ADDKEY keys delivered on the next tick without being recorded, and RELEASEKEYBOARD.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include "support/FLCWriter.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Line = SessionRecorder::Line;
using Ints = std::vector<int64_t>;

ScriptValue I(int64_t v) { return ScriptValue(v); }

// A world with the hook block KEYS (which waits), CANNOT_SAVE, the player GUARD and a
// recorder.
struct KeyWorld : ScriptedWorld {
    // KEYS waits 1000 ticks so that it is still running when a test sends the next key, which is
    // what lets the tests see a busy hook being ended.
    KeyWorld() {
        load("{ KEYS\n  WAIT 1000\n}\n");
        test::addBlock(*vm, "CANNOT_SAVE");
        world->figure(std::optional<std::string>("GUARD"));
        world->setPlayerName("GUARD");
        world->recorder = std::make_shared<SessionRecorder>("unused");
    }

    // A block that was started twice appears twice here, so callers can count starts as well as
    // check for presence.
    std::vector<std::string> running() const {
        std::vector<std::string> names;
        for (const test::Spawned& s : test::spawned(*vm)) names.push_back(s.block);
        return names;
    }
};

TEST(WorldKeyboard, CapturedKeysStartTheHookEndingTheBusyOne) {
    KeyWorld s;
    World& w = *s.world;
    // The script runs for no figure, and the hook's owner is then expected to be "level". The
    // block name is given in lower case but kept as KEYS.
    s.run("CAPTUREKEYBOARD \"keys\"\n", ScriptedWorld::as(std::nullopt));
    ASSERT_TRUE(w.keyboardCaptured());
    EXPECT_EQ(w.picture.show.keyHook, std::optional<std::string>("KEYS"));
    EXPECT_EQ(w.picture.show.keyHookOwner, "level");

    w.keyEvent(30, 64);
    // Holds its own reference, because the next key puts a new process in keyHookProc and the old
    // one must still be readable to see that it is done.
    const ScriptProcessPtr first = w.picture.show.keyHookProc;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->locals[0], I(30));
    EXPECT_EQ(first->locals[1], I(64));
    EXPECT_EQ(first->locals[2], I(0));
    EXPECT_EQ(first->curFig, std::optional<std::string>("GUARD"));
    w.keyEvent(30, 0);
    EXPECT_TRUE(first->done);
    ASSERT_TRUE(w.picture.show.keyHookProc);
    EXPECT_FALSE(w.picture.show.keyHookProc->done);
    // Two events for key 30 leave a single entry, so the list holds each captured key once.
    EXPECT_EQ(w.keysCaptured, Ints{30});
    EXPECT_TRUE(w.motion.keysHeld.empty());  // captured keys do not reach play
    EXPECT_EQ(w.recorder->lines, (std::vector<Line>{{0, "keyEvent", Ints{30, 64}, std::nullopt},
                                                     {0, "keyEvent", Ints{30, 0}, std::nullopt}}));

    // A second capture is refused with a warning and leaves the first hook in place.
    s.run("CAPTUREKEYBOARD \"other\"\n");
    EXPECT_EQ(w.warnings, std::vector<std::string>{"CAPTUREKEYBOARD: the keyboard is already captured (error 0xd1)"});
    EXPECT_EQ(w.picture.show.keyHook, std::optional<std::string>("KEYS"));

    const ScriptProcessPtr last = w.picture.show.keyHookProc;
    s.run("RELEASEKEYBOARD\n");
    EXPECT_FALSE(w.keyboardCaptured());
    EXPECT_FALSE(w.picture.show.keyHook);
    EXPECT_FALSE(w.picture.show.keyHookProc);
    EXPECT_TRUE(last->done);
    EXPECT_EQ(w.keysCaptured, Ints{30});  // left for keyUp to clear
    w.keyUp(30, std::nullopt);
    EXPECT_TRUE(w.keysCaptured.empty());

    // A hook the scripts lack: captured without one.
    s.run("CAPTUREKEYBOARD \"nosuch\"\n");
    EXPECT_TRUE(w.keyboardCaptured());
    EXPECT_FALSE(w.picture.show.keyHook);
    // With no hook to start, the key is still taken from play and noted as captured.
    w.keyEvent(44, 0);
    EXPECT_EQ(w.keysCaptured, Ints{44});
    EXPECT_FALSE(w.picture.show.keyHookProc);
}

TEST(WorldKeyboard, TheSaveKeyStillReachesPlayWhereItIsRefused) {
    // The refusals field is how many CANNOT_SAVE processes the save key should start.
    struct Case {
        const char* name;
        int64_t mods;
        bool show;
        size_t refusals;
    };
    const Case cases[] = {{"plain", 0, false, 1}, {"with Shift", 12, false, 1}, {"with Alt", 64, false, 0},
                          {"while a show is loaded", 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyWorld s;
        s.run("CAPTUREKEYBOARD \"keys\"\n");
        // The player is put in place directly and never started, so a show counts here by being
        // loaded, not by playing.
        if (c.show) s.world->picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1));
        s.world->keyEvent(31, c.mods);
        const std::vector<std::string> running = s.running();
        EXPECT_EQ(std::count(running.begin(), running.end(), "CANNOT_SAVE"), int64_t(c.refusals));
        // The hook gets the key in every case, whether or not the refusal block also starts.
        EXPECT_EQ(std::count(running.begin(), running.end(), "KEYS"), 1);
        EXPECT_FALSE(s.world->options());
        EXPECT_TRUE(s.world->motion.keysHeld.empty());
        EXPECT_EQ(s.world->recorder->lines.size(), 1u);
    }
}

TEST(WorldKeyboard, UncapturedKeysArePlayedAsAPressAndARelease) {
    KeyWorld s;
    World& w = *s.world;
    // Key 0 is dropped before recording, so it leaves no line.
    w.keyEvent(0, 0);
    EXPECT_TRUE(w.recorder->lines.empty());
    // Escape in play, and a key that queues an action.
    w.keyEvent(1, 0);
    w.keyEvent(57, 0);
    // One keyEvent both presses and releases, so nothing stays held, while the action the press
    // queued remains pending.
    EXPECT_TRUE(w.motion.keysHeld.empty());
    EXPECT_EQ(w.motion.keyPending, std::vector<KeyAction>{KeyAction::plain(KeyAction::Case::use)});
    EXPECT_EQ(w.recorder->lines.size(), 2u);
    // Escape goes to a running monitor screen.
    auto screen = std::make_shared<MonitorScreen>("TERM", s.game.folder());
    w.setMonitor(screen);
    w.keyEvent(1, 0);
    EXPECT_EQ(screen->pressed, "ESCAPE");
    EXPECT_EQ(w.recorder->lines.back(), (Line{0, "keyEvent", Ints{1, 0}, std::nullopt}));
}

TEST(WorldKeyboard, AddedKeysArriveOnTheNextTickUnrecorded) {
    KeyWorld s;
    World& w = *s.world;
    s.run("CAPTUREKEYBOARD \"keys\"\n");
    // Only the low byte of the key counts: 300 - 256 = 44. The modifiers combine, 64 and 128
    // giving 192, but only the first five are read: 1 + 2 + 4 + 8 + 16 = 31, without the 32. No
    // arguments queue key 0.
    s.run("ADDKEY 300 64\nADDKEY 31 64 128\nADDKEY\nADDKEY 1 1 2 4 8 16 32\n");
    EXPECT_EQ(w.picture.show.keyQueue, (std::vector<QueuedKey>{{44, 64}, {31, 192}, {0, 0}, {1, 31}}));
    EXPECT_TRUE(w.keysCaptured.empty());
    w.step();
    EXPECT_TRUE(w.picture.show.keyQueue.empty());
    // The whole queue is delivered in order within one step, and the queued key 0 leaves no trace.
    EXPECT_EQ(w.keysCaptured, (Ints{44, 31, 1}));
    EXPECT_TRUE(w.recorder->lines.empty());
    EXPECT_EQ(w.recorder->depth, 0);
    ASSERT_TRUE(w.picture.show.keyHookProc);
    // Each delivered key replaces the hook process, so the one left belongs to the last key, 1
    // with modifiers 31.
    EXPECT_EQ(w.picture.show.keyHookProc->locals[0], I(1));
    EXPECT_EQ(w.picture.show.keyHookProc->locals[1], I(31));
}

}  // namespace
}  // namespace quorvane
