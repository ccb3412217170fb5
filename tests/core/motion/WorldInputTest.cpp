// The world's input entry points: each writes its recording line once per nesting;
// keys held for play against one-shot actions queued for the next tick; the global hot
// keys over screens; what a falling player drops; the menu keys (personal monitor,
// gamma, version); pad input; and the health refill over short and odd records.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/CAMWriter.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Line = SessionRecorder::Line;
using Ints = std::vector<int64_t>;

// The options dialog's art and labels, and a monitor screen TERM.
void addScreens(test::SyntheticGame& game) {
    game.builder.file("MONITORS/OPTS.CAM", test::monitorFile({"opts"}));
    game.builder.file("MONITORS/TERM.CAM", test::monitorFile({"term"}));
    game.builder.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW"}));
    game.builder.file("SCRIPT/PIMM.SCP", "<OKSTR = \"OK\">");
}

// A world whose player is GUARD (10 hit points), with a recorder at depth 0.
struct InputWorld : ScriptedWorld {
    InputWorld() : ScriptedWorld(addScreens) {
        player = world->figure(std::optional<std::string>("GUARD"));
        world->setPlayerName("GUARD");
        vm->objects["GUARD"][0] = ScriptValue(int64_t(10));
        world->recorder = std::make_shared<SessionRecorder>("unused");
        world->frames = 7;
    }

    std::vector<std::string> blocksRunning() const {
        std::vector<std::string> names;
        for (const test::Spawned& s : test::spawned(*vm)) names.push_back(s.block);
        return names;
    }

    std::shared_ptr<Figure> player;
};

TEST(WorldInput, EveryEntryPointRecordsItselfOnceAtDepthZero) {
    struct Case {
        const char* name;
        std::function<void(World&)> call;
        Line line;
    };
    const std::optional<Ints> none;
    const Case cases[] = {
        {"keyDown", [](World& w) { w.keyDown(30, 12); }, {7, "keyDown", Ints{30, 12}, std::nullopt}},
        {"keyUp", [](World& w) { w.keyUp(30, std::nullopt); }, {7, "keyUp", Ints{30}, std::nullopt}},
        {"keyUp with mods", [](World& w) { w.keyUp(30, 48); }, {7, "keyUp", Ints{30, 48}, std::nullopt}},
        {"setKeyMods", [](World& w) { w.setKeyMods(192); }, {7, "setKeyMods", Ints{192}, std::nullopt}},
        {"releaseKeys", [](World& w) { w.releaseKeys(); }, {7, "releaseKeys", none, std::nullopt}},
        {"setGodMode", [](World& w) { w.setGodMode(true); }, {7, "setGodMode", Ints{1}, std::nullopt}},
        {"setGodMode off", [](World& w) { w.setGodMode(false); }, {7, "setGodMode", Ints{0}, std::nullopt}},
        {"refillHealth", [](World& w) { w.refillHealth(); }, {7, "refillHealth", none, std::nullopt}},
        {"setPlayerInput", [](World& w) { w.setPlayerInput(5, -3, true, false); },
         {7, "setPlayerInput", Ints{5, -3, 1, 0}, std::nullopt}},
        {"monitorPointerMove", [](World& w) { w.monitorPointerMove(3, 4); },
         {7, "monitorPointerMove", Ints{3, 4}, std::nullopt}},
        {"monitorMouseDown", [](World& w) { w.monitorMouseDown(); }, {7, "monitorMouseDown", none, std::nullopt}},
        {"monitorMouseUp", [](World& w) { w.monitorMouseUp(); }, {7, "monitorMouseUp", none, std::nullopt}},
        {"monitorRightClick", [](World& w) { w.monitorRightClick(); }, {7, "monitorRightClick", none, std::nullopt}},
        {"monitorKey", [](World& w) { w.monitorKey("up"); }, {7, "monitorKey", none, "up"}},
        {"optionMouseDown", [](World& w) { w.optionMouseDown(); }, {7, "optionMouseDown", none, std::nullopt}},
        {"optionMouseUp", [](World& w) { w.optionMouseUp(); }, {7, "optionMouseUp", none, std::nullopt}},
        {"optionPointerMove", [](World& w) { w.optionPointerMove(319, 199); },
         {7, "optionPointerMove", Ints{319, 199}, std::nullopt}},
        {"optionKey", [](World& w) { EXPECT_FALSE(w.optionKey("ESCAPE")); }, {7, "optionKey", none, "ESCAPE"}},
        {"optionActivate", [](World& w) { w.optionActivate("MEDX"); }, {7, "optionActivate", none, "MEDX"}},
        {"optionClick", [](World& w) { w.optionClick(1, 2); }, {7, "optionClick", Ints{1, 2}, std::nullopt}},
        {"optionRightClick", [](World& w) { w.optionRightClick(); }, {7, "optionRightClick", none, std::nullopt}},
        // A raw key event plays a press and a release, recorded as the one event.
        {"keyEvent", [](World& w) { w.keyEvent(30, 64); }, {7, "keyEvent", Ints{30, 64}, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld s;
        c.call(*s.world);
        EXPECT_EQ(s.world->recorder->lines, std::vector<Line>{c.line});
        EXPECT_EQ(s.world->recorder->depth, 0);
        // Called from within another entry point, nothing is written, and the depth is
        // given back.
        s.world->recorder->lines.clear();
        s.world->recorder->depth = 1;
        c.call(*s.world);
        EXPECT_TRUE(s.world->recorder->lines.empty());
        EXPECT_EQ(s.world->recorder->depth, 1);
    }
    // Without a recorder the calls still take effect.
    InputWorld s;
    s.world->recorder.reset();
    s.world->keyDown(72, 0);
    EXPECT_EQ(s.world->motion.keysHeld, Ints{72});
}

TEST(WorldInput, HeldKeysQueuedActionsAndReleases) {
    InputWorld s;
    World& w = *s.world;
    w.keyDown(72, 0);
    w.keyDown(72, 12);  // a repeat: recorded, not held twice
    EXPECT_EQ(w.motion.keysHeld, Ints{72});
    EXPECT_EQ(w.motion.keyMods, 12);
    EXPECT_EQ(w.recorder->lines.size(), 2u);
    EXPECT_TRUE(w.motion.keyPending.empty());  // a movement key is read every tick, not queued

    w.keyDown(57, 0);   // use
    w.keyDown(28, 0);   // pick-up
    w.keyDown(46, 0);   // combat switch
    w.keyDown(76, 0);   // shoot
    w.keyDown(30, 0);   // no action: held all the same
    EXPECT_EQ(w.motion.keyPending,
              (std::vector<KeyAction>{KeyAction::plain(KeyAction::Case::use), KeyAction::plain(KeyAction::Case::pickup),
                                      KeyAction::plain(KeyAction::Case::combatToggle), KeyAction::oneshot("shoot")}));
    EXPECT_EQ(w.motion.keysHeld, (Ints{72, 57, 28, 46, 76, 30}));

    w.keysCaptured = {57, 99};
    w.setKeyMods(12);
    w.keyUp(57, std::nullopt);
    EXPECT_EQ(w.motion.keysHeld, (Ints{72, 28, 46, 76, 30}));
    EXPECT_EQ(w.keysCaptured, Ints{99});
    EXPECT_EQ(w.motion.keyMods, 12);  // no modifier word given
    w.keyUp(44, 0);            // not held: only the modifier word changes
    EXPECT_EQ(w.motion.keysHeld.size(), 5u);
    EXPECT_EQ(w.motion.keyMods, 0);
    w.releaseKeys();
    EXPECT_TRUE(w.motion.keysHeld.empty());
    EXPECT_TRUE(w.keysCaptured.empty());
}

TEST(WorldInput, AFallingOrHeldPlayerDropsActionsAndRefusesTheSaveKey) {
    struct Case {
        const char* name;
        std::function<void(Figure&)> set;
    };
    const Case cases[] = {{"falling", [](Figure& f) { f.falling = true; }},
                          {"vertical speed", [](Figure& f) { f.vz = -3; }},
                          {"hold", [](Figure& f) { f.hold = 1; }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld s;
        test::addBlock(*s.vm, "CANNOT_SAVE");
        c.set(*s.player);
        s.world->keyDown(28, 0);
        EXPECT_TRUE(s.world->motion.keyPending.empty());
        EXPECT_EQ(s.world->motion.keysHeld, Ints{28});
        s.world->keyDown(31, 0);
        EXPECT_EQ(s.blocksRunning(), std::vector<std::string>{"CANNOT_SAVE"});
        EXPECT_FALSE(s.world->options());
        // While a save is being written the refusal stays silent.
        s.world->saving.saveBusy = true;
        s.world->keyUp(31, std::nullopt);
        s.world->keyDown(31, 0);
        EXPECT_EQ(s.blocksRunning().size(), 1u);
    }
}

TEST(WorldInput, ScreensTakeKeysAwayFromPlayButNotTheGlobalHotKeys) {
    {
        InputWorld s;
        s.run("MON_START \"term\"\n");
        ASSERT_TRUE(s.world->isMonitorRunning());
        s.world->keyDown(72, 0);
        s.world->keyDown(57, 0);
        EXPECT_TRUE(s.world->motion.keysHeld.empty());
        EXPECT_TRUE(s.world->motion.keyPending.empty());
        s.world->keyDown(38, 0);  // L over a monitor: held, but no dialog without Alt
        EXPECT_EQ(s.world->motion.keysHeld, Ints{38});
        EXPECT_FALSE(s.world->options());
        s.world->keyDown(45, 192);  // Alt+X reaches the hot keys before the monitor stops it
        ASSERT_TRUE(s.world->options());
        EXPECT_EQ(s.world->options()->flags, 1024);
    }
    {
        InputWorld s;
        s.run("MON_START \"term\"\n");
        s.world->keyDown(38, 64);
        ASSERT_TRUE(s.world->options());
        EXPECT_EQ(s.world->options()->flags, 4);
    }
    struct Case {
        const char* name;
        std::function<void(InputWorld&)> set;
        bool opens;
    };
    const Case loads[] = {
        {"alive and free", [](InputWorld&) {}, true},
        {"no player figure", [](InputWorld& s) { s.world->setPlayerName("NOBODY"); }, true},
        {"dead player", [](InputWorld& s) { s.vm->objects["GUARD"][0] = ScriptValue(int64_t(0)); }, false},
        {"save being written", [](InputWorld& s) { s.world->saving.saveBusy = true; }, false},
    };
    for (const Case& c : loads) {
        SCOPED_TRACE(c.name);
        InputWorld s;
        c.set(s);
        s.world->keyDown(38, 0);
        EXPECT_EQ(s.world->options() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(s.world->options()->flags, 4);
        }
    }
    // With the dialog open, keys are neither held nor acted on.
    InputWorld s;
    s.world->keyDown(24, 0);
    ASSERT_TRUE(s.world->isOptionsOpen());
    EXPECT_TRUE(s.world->motion.keysHeld.empty());
    s.world->keyDown(57, 0);
    EXPECT_TRUE(s.world->motion.keysHeld.empty());
    EXPECT_TRUE(s.world->motion.keyPending.empty());
}

TEST(WorldInput, PersonalMonitorGammaAndVersionKeys) {
    InputWorld s;
    World& w = *s.world;
    test::addBlock(*s.vm, "PIMM");
    test::addBlock(*s.vm, "PIMM_JOURNAL");
    w.keyDown(25, 0);
    w.keyDown(36, 0);
    EXPECT_EQ(test::spawned(*s.vm), (std::vector<test::Spawned>{{"PIMM", "GUARD", std::nullopt, "level"},
                                                                {"PIMM_JOURNAL", "GUARD", std::nullopt, "level"}}));
    // With an item in the left hand the key stows it and opens nothing.
    auto held = w.addItem(std::make_shared<Item>("GUN", "PISTOL", std::optional<std::string>("GUARD")));
    held->slot = "LTHAND";
    w.keyDown(23, 0);
    EXPECT_EQ(held->slot, std::optional<std::string>("INVENTORY"));
    EXPECT_EQ(test::spawned(*s.vm).size(), 2u);

    const int64_t gamma = w.settings->gamma;
    w.keyDown(52, 12);
    EXPECT_EQ(w.gamma, gamma + 10);
    w.keyDown(47, 192);
    ASSERT_FALSE(w.audio.subtitleLog.empty());
    EXPECT_EQ(w.keyLog, (std::vector<World::KeyLogLine>{{0, "pimm", std::string()},
                                                         {0, "pimm", std::string("JOURNAL")},
                                                         {0, "pimm", std::string("INVENTORY")},
                                                         {0, "gamma", int64_t(10)},
                                                         {0, "version", LogValue()}}));
}

TEST(WorldInput, PadInputIsStoredBySign) {
    InputWorld s;
    s.world->setPlayerInput(5, -3, true, true);
    EXPECT_EQ(s.world->motion.playerInput, (World::PlayerInput{1, -1, true, true}));
    s.world->setPlayerInput(0, 9, false, false);
    EXPECT_EQ(s.world->motion.playerInput, (World::PlayerInput{0, 1, false, false}));
}

TEST(WorldInput, RefillHealthFromTheSixthValueOrAHundred) {
    struct Case {
        const char* name;
        std::function<void(InputWorld&)> set;
        int64_t expected;
    };
    const Case cases[] = {
        {"sixth value", [](InputWorld& s) { s.vm->objects["GUARD"][5] = ScriptValue(int64_t(250)); }, 250},
        {"sixth value 0", [](InputWorld& s) { s.vm->objects["GUARD"][5] = ScriptValue(int64_t(0)); }, 100},
        {"negative", [](InputWorld& s) { s.vm->objects["GUARD"][5] = ScriptValue(int64_t(-5)); }, 100},
        {"text", [](InputWorld& s) { s.vm->objects["GUARD"][5] = ScriptValue(std::string("lots")); }, 100},
        // A player without a record is read as one of zeros and gets one.
        {"no record", [](InputWorld& s) { s.vm->objects.erase("GUARD"); }, 100},
        // God mode keeps a higher stored value.
        {"god mode", [](InputWorld& s) {
             s.vm->objects["GUARD"][0] = ScriptValue(int64_t(500));
             s.vm->objects["GUARD"][5] = ScriptValue(int64_t(250));
             s.world->setGodMode(true);
         }, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWorld s;
        c.set(s);
        s.world->refillHealth();
        ASSERT_EQ(s.vm->objects.count("GUARD"), 1u);
        EXPECT_EQ(s.vm->objects["GUARD"][0], ScriptValue(c.expected));
    }
    // No player figure: nothing is written.
    InputWorld s;
    s.world->setPlayerName("NOBODY");
    s.world->refillHealth();
    EXPECT_EQ(s.vm->objects.count("NOBODY"), 0u);
    EXPECT_EQ(s.vm->objects["GUARD"][0], ScriptValue(int64_t(10)));
}

TEST(WorldInput, MonitorAndDialogOperationsReachTheirScreens) {
    InputWorld s;
    World& w = *s.world;
    w.monitorKey("up");  // no monitor: dropped after recording
    s.run("MON_START \"term\"\n");
    w.monitor()->repeatState = 3;
    w.monitorKey("up");
    EXPECT_EQ(w.monitor()->pressed, "UP");
    EXPECT_EQ(w.monitor()->repeatState, 0);
    w.monitor()->inputEnabled = false;
    w.monitorKey("down");
    EXPECT_EQ(w.monitor()->pressed, "UP");

    w.monitor()->mouseWarp = ScreenPoint{5, 6};
    EXPECT_EQ(w.takeMouseWarp(), (std::optional<ScreenPoint>(ScreenPoint{5, 6})));
    EXPECT_FALSE(w.takeMouseWarp());

    // A key release leaves the screen's held keys.
    w.monitor()->keysDown = {30, 31};
    w.keyUp(30, std::nullopt);
    EXPECT_EQ(w.monitor()->keysDown, (std::set<int64_t>{31}));

    // The dialog's operations hand back its action; a closed dialog still takes them
    // and answers nothing.
    w.openOptions(1);
    ASSERT_TRUE(w.options());
    w.options()->screen = "difficulty";
    EXPECT_EQ(w.optionActivate("HRDX"), std::optional<std::string>("difficulty:2"));
    EXPECT_TRUE(w.options()->closed);
    EXPECT_EQ(w.monitors.optionActions().back().action, "difficulty:2");
    w.options()->screen = "difficulty";
    EXPECT_EQ(w.optionActivate("EZYX"), std::nullopt);
    EXPECT_EQ(w.options()->difficultyChoice, 2);
    EXPECT_EQ(w.monitors.optionActions().back().action, "difficulty:2");
}

}  // namespace
}  // namespace quorvane
