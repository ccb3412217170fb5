// Player control through real ticks of a session: a held forward key walks the player,
// turn keys turn it while it walks, combat switches with their blocks, the use key's
// candidate blocks, attack and item motions playing out, script motions that keep the
// player, actions dropped while the player cannot act, and missing motions.
#include <gtest/gtest.h>

#include <functional>

#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::SyntheticGame;
using Strings = std::vector<std::string>;

constexpr int64_t up = 72, down = 80, left = 75, right = 77, home = 71, pgUp = 73, keypad5 = 76;
constexpr int64_t space = 57, keyC = 46, ctrl = 48;

MotionFrame still() { return MotionFrame{{0, 0, 50}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}; }

test::BodyWriter::MotionPlan once(const std::string& name) {
    test::BodyWriter::MotionPlan p;
    p.name = name;
    p.frameTime = 1;
    p.limbCount = 5;
    p.frames = {still(), still(), still()};
    return p;
}

test::BodyWriter::MotionPlan looping(const std::string& name) {
    test::BodyWriter::MotionPlan p = once(name);
    p.codes = {254};
    return p;
}

// The test figure's motions and an attack, a pick-up, RUN, WALK_BACK and ATK_M8 (no
// ATK_M7, no ATK_F7).
std::vector<test::BodyWriter::MotionPlan> heroMotions() {
    std::vector<test::BodyWriter::MotionPlan> plans = test::MotionFigure::motions();
    for (const char* name : {"ATK_F2", "PICK_UP_LTHAND"}) plans.push_back(once(name));
    for (const char* name : {"RUN", "WALK_BACK", "ATK_M8"}) plans.push_back(looping(name));
    return plans;
}

// A session in a large room with a trigger box DOOR where the player ALEX (type HERO)
// stands and a trigger box ARCH 1500 units ahead of it (along -y); `blocks` are level
// blocks that wait, `source` more of the level's blocks as script text. A second level,
// HALL, is a room with the way point ARRIVAL.
struct Rig {
    SyntheticGame game;
    std::shared_ptr<GameSession> session;
    std::shared_ptr<World> world;
    std::shared_ptr<Figure> alex;

    explicit Rig(const Strings& blocks = {}, const std::string& blockSource = "") {
        test::MotionFigure::addTo(game.builder, "HERO", heroMotions());
        game.script("FIGURES.SCP", SyntheticGame::figuresScript() + "{ HERO\n<EXTENT = 20 20 20>\n}\n");
        LevelWriter level;
        level.version()
            .add("PHYS", test::LevelRecords::phys("ROOM", {0, 0, 0}, {20000, 20000, 30000}, 0))
            .add("IMAG", test::LevelRecords::imag("DOOR", {4500, 4500, 0}, {5500, 5500, 1000}, 0, ""))
            .add("IMAG", test::LevelRecords::imag("ARCH", {4000, 3000, 0}, {6000, 3100, 1000}, 0, ""));
        game.level("TEST", level);
        std::string source = "{ WAITER\n  WAIT 1000\n}\n";
        for (const std::string& block : blocks) source += "{ " + block + "\n  WAIT 1000\n}\n";
        game.script("TEST.SCP", source + blockSource);
        game.builder.file("SCRIPT/TEST.LVL", test::levelList({"TEST.scr"}));
        LevelWriter hall;
        hall.version()
            .add("PHYS", test::LevelRecords::phys("HALL", {0, 0, 0}, {20000, 20000, 30000}, 0))
            .add("WAYP", test::LevelRecords::wayp("ARRIVAL", {8000, 8000, 0}));
        game.level("HALL", hall);
        game.script("HALL.SCP", "{ HALL_IDLE\n  WAIT 1000\n}\n");
        game.builder.file("SCRIPT/HALL.LVL", test::levelList({"HALL.scr"}));
        session = std::make_shared<GameSession>(game.resources(), "TEST", std::nullopt, std::nullopt);
        world = session->world;
        alex = std::make_shared<Figure>("ALEX", "HERO", world->asset("HERO"), Vec3{5000, 5000, 0}, 0.0, 512, 200,
                                        std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        EXPECT_TRUE(alex->setMotion("STAND", true, false, false, false));
        alex->footOverride = 0;
        world->figures.set("ALEX", alex);
        world->setPlayerName("ALEX");
        session->vm->objects["ALEX"][0] = ScriptValue(int64_t(10));
        tick();  // settles the player into its area
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) session->tick();
    }
    void press(int64_t scan, int64_t mods = 0) { world->keyDown(scan, mods); }
    void release(int64_t scan) { world->keyUp(scan, std::nullopt); }
    std::string motion() const { return alex->motion.value_or("-"); }
    // The blocks of the test's list that run now.
    Strings running() const {
        Strings names;
        for (const test::Spawned& s : test::spawned(*session->vm)) {
            if (s.block != "WAITER") names.push_back(s.block);
        }
        return names;
    }
};

TEST(WorldPlayerControl, HoldingForwardWalksThePlayerAndReleasingStandsIt) {
    Rig rig;
    const Vec3 start = *rig.alex->pos;
    rig.press(up);
    rig.tick();
    EXPECT_EQ(rig.motion(), "WALK");
    EXPECT_TRUE(rig.alex->manualControl);
    EXPECT_TRUE(rig.alex->engineRequest);
    rig.tick(8);
    EXPECT_EQ(rig.motion(), "WALK");
    EXPECT_LT((*rig.alex->pos)[1], start[1] - 50);  // heading 0 walks along -y
    EXPECT_EQ((*rig.alex->pos)[0], start[0]);
    rig.release(up);
    rig.tick();
    EXPECT_EQ(rig.motion(), "STAND");
    EXPECT_TRUE(rig.world->warnings.empty());
}

// A level change drops keyboard control and leaves the walk playing. A key still held
// takes the player back at once and he walks on; a key let go in the tick of the change
// stops him, whether a process of the level's scripts or the trigger box that the walk
// ran into changed the level.
TEST(WorldPlayerControl, ALevelChangeKeepsTheWalkOnlyWhileItsKeyIsHeld) {
    const std::string blocks = "{ MOVE_ON\n  LOADLEVEL \"HALL\" \"ARRIVAL\"\n}\n"
                               "{ ARCH\n  LOADLEVEL \"HALL\" \"ARRIVAL\"\n}\n";
    struct Case {
        const char* what;
        bool byTrigger;
        bool held;
    };
    for (const Case& c : {Case{"by a process, let go", false, false}, Case{"by a process, held", false, true},
                          Case{"by a trigger box, let go", true, false}, Case{"by a trigger box, held", true, true}}) {
        SCOPED_TRACE(c.what);
        Rig rig({}, blocks);
        rig.press(up);
        rig.tick(2);
        ASSERT_EQ(rig.motion(), "WALK");
        if (c.byTrigger) {
            // The box's block changes the level inside the world's tick, after the input.
            for (int t = 0; t < 200 && rig.world->levelLoads.empty(); ++t) rig.tick();
            ASSERT_EQ(rig.world->levelLoads.size(), 1u);
            EXPECT_FALSE(rig.alex->manualControl);
        } else {
            // The process changes the level in the next tick, before the input.
            rig.session->vm->spawn("MOVE_ON", {}, std::nullopt, false);
        }
        if (!c.held) rig.release(up);
        rig.tick();
        ASSERT_EQ(rig.world->level, "HALL");
        EXPECT_EQ(rig.motion(), c.held ? "WALK" : "STAND");
        EXPECT_TRUE(rig.alex->manualControl);
        const Vec3 arrived = *rig.alex->pos;
        rig.tick(8);
        EXPECT_EQ(rig.motion(), c.held ? "WALK" : "STAND");
        if (c.held) {
            EXPECT_LT((*rig.alex->pos)[1], arrived[1]);
        } else {
            EXPECT_EQ(*rig.alex->pos, arrived);
        }
        EXPECT_TRUE(rig.world->warnings.empty()) << rig.world->warnings.front();
    }
}

TEST(WorldPlayerControl, TurnKeysTurnFourDegreesATickWhileMoving) {
    struct Case {
        const char* name;
        std::vector<int64_t> keys;
        World::PlayerInput pad;
        const char* motion;
        double perTick;
    };
    const Case cases[] = {
        {"up and left", {up, left}, {}, "WALK", -4},
        {"up and right", {up, right}, {}, "WALK", 4},
        {"up, left and right", {up, left, right}, {}, "WALK", 0},
        {"home walks turning left", {home}, {}, "WALK", -4},
        {"page up walks turning right", {pgUp}, {}, "WALK", 4},
        {"left and right cancel the pad", {up, left}, {0, 1, false, false}, "WALK", 0},
        {"pad forward and turn", {}, {1, -1, false, false}, "WALK", -4},
        {"pad running", {}, {1, 1, true, false}, "RUN", 4},
        {"pad back", {}, {-1, 0, false, false}, "WALK_BACK", 0},
        {"down and right", {down, right}, {}, "WALK_BACK", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.world->setPlayerInput(c.pad.forward, c.pad.turn, c.pad.run, c.pad.attack);
        for (const int64_t key : c.keys) rig.press(key);
        rig.tick();
        EXPECT_EQ(rig.motion(), c.motion);
        const double heading = rig.alex->heading;
        rig.tick(3);
        EXPECT_DOUBLE_EQ(rig.alex->heading, heading + 3 * c.perTick);
    }
    // Left alone plays the turning motion; the motion, not the input, turns the player.
    Rig rig;
    rig.press(left);
    rig.tick(2);
    EXPECT_EQ(rig.motion(), "TURN_LEFT");
}

TEST(WorldPlayerControl, CombatSwitchRunsTheFiguresBlockElseTheTypes) {
    struct Case {
        Strings blocks;
        Strings enter;
        Strings leave;
    };
    const Case cases[] = {
        {{"ALEX_ENTER_COMBAT", "HERO_ENTER_COMBAT", "ALEX_LEAVE_COMBAT"}, {"ALEX_ENTER_COMBAT"}, {"ALEX_LEAVE_COMBAT"}},
        {{"HERO_ENTER_COMBAT", "HERO_LEAVE_COMBAT"}, {"HERO_ENTER_COMBAT"}, {"HERO_LEAVE_COMBAT"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks.empty() ? "no blocks" : c.blocks.front());
        Rig rig(c.blocks);
        rig.press(keyC);
        rig.tick();
        EXPECT_TRUE(rig.alex->combat);
        EXPECT_EQ(rig.motion(), "ATK_STAND");
        EXPECT_EQ(rig.running(), c.enter);
        for (auto& p : rig.session->vm->processes()) {
            if (p->block && p->block->name != "WAITER") rig.session->vm->finish(*p);
        }
        rig.release(keyC);
        rig.press(keyC);
        rig.tick();
        EXPECT_FALSE(rig.alex->combat);
        EXPECT_EQ(rig.motion(), "STAND");
        EXPECT_EQ(rig.running(), c.leave);
        EXPECT_EQ(rig.world->keyLog, (std::vector<World::KeyLogLine>{{2, "combat", true}, {3, "combat", false}}));
    }
    // Switching while walking keeps the walk.
    Rig rig;
    rig.world->setPlayerInput(1, 0, false, false);
    rig.tick();
    rig.press(keyC);
    rig.tick();
    EXPECT_TRUE(rig.alex->combat);
    EXPECT_EQ(rig.motion(), "WALK");
}

TEST(WorldPlayerControl, UseRunsTheFirstBlockOfTheObjectAndTheItemsHeld) {
    struct Case {
        Strings blocks;
        std::optional<std::string> used;
        std::optional<std::string> item;
        bool outsideArea = false;
    };
    const Case cases[] = {
        {{"DOOR_LAMP_USE", "DOOR_TORCH_USE", "TORCH_DOOR_USE", "DOOR_USE"}, "DOOR_LAMP_USE", "LAMP"},
        {{"DOOR_TORCH_USE", "TORCH_DOOR_USE", "DOOR_USE"}, "DOOR_TORCH_USE", "LAMP"},
        {{"TORCH_DOOR_USE", "DOOR_CARD_USE"}, "TORCH_DOOR_USE", "LAMP"},
        {{"DOOR_CARD_USE", "DOOR_USE"}, "DOOR_CARD_USE", "PASS"},
        {{"CARD_DOOR_USE", "LAMP_USE"}, "CARD_DOOR_USE", "PASS"},
        {{"DOOR_USE", "LAMP_USE"}, "DOOR_USE", std::nullopt},
        {{"LAMP_USE", "CARD_USE"}, "LAMP_USE", "LAMP"},
        {{"TORCH_USE", "PASS_USE"}, "TORCH_USE", "LAMP"},
        {{"CARD_USE"}, "CARD_USE", "PASS"},
        {{}, std::nullopt, std::nullopt},
        // Without a physics area there is no object, but the items' own blocks remain.
        {{"DOOR_USE", "PASS_USE"}, "PASS_USE", "PASS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used.value_or("none"));
        Rig rig(c.blocks);
        World& w = *rig.world;
        auto lamp = w.addItem(std::make_shared<Item>("LAMP", "TORCH", std::optional<std::string>("ALEX")));
        lamp->slot = "LTHAND";
        auto pass = w.addItem(std::make_shared<Item>("PASS", "CARD", std::optional<std::string>("ALEX")));
        pass->slot = "RTHAND";
        if (c.outsideArea) rig.alex->area.reset();
        EXPECT_EQ(w.motion.usableObjects(*rig.alex), c.outsideArea ? Strings{} : Strings{"DOOR"});
        EXPECT_EQ(w.motion.playerUse(*rig.alex), c.used);
        const std::vector<test::Spawned> all = test::spawned(*rig.session->vm);
        if (!c.used) {
            EXPECT_TRUE(all.empty());
            EXPECT_TRUE(w.keyLog.empty());
            continue;
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all.back(), (test::Spawned{*c.used, "ALEX", c.item, "level"}));
        EXPECT_EQ(w.keyLog, (std::vector<World::KeyLogLine>{{1, "use", *c.used}}));
    }
    // Through the key on the next tick.
    Rig rig({"DOOR_USE"});
    rig.press(space);
    EXPECT_TRUE(rig.running().empty());
    rig.tick();
    EXPECT_EQ(rig.running(), Strings{"DOOR_USE"});
}

TEST(WorldPlayerControl, AttackAndItemMotionsPlayOutBeforeHeldKeysCount) {
    for (const bool holdUp : {true, false}) {
        SCOPED_TRACE(holdUp ? "up held" : "nothing held");
        Rig rig;
        rig.alex->combat = true;
        rig.press(down, ctrl);
        rig.tick();
        ASSERT_EQ(rig.motion(), "ATK_F2");
        if (holdUp) rig.press(up);
        rig.tick();
        EXPECT_EQ(rig.motion(), "ATK_F2");
        int ticks = 1;
        while (rig.motion() == "ATK_F2" && ticks < 20) {
            rig.tick();
            ++ticks;
        }
        EXPECT_GE(ticks, 2);
        rig.tick();
        EXPECT_EQ(rig.motion(), holdUp ? "ATK_M8" : "ATK_STAND");
    }
    // A pick-up begun while walking plays out although Up is still held.
    Rig rig;
    rig.press(up);
    rig.tick();
    rig.alex->setMotion("PICK_UP_LTHAND", false, false, true, false);
    rig.tick();
    EXPECT_EQ(rig.motion(), "PICK_UP_LTHAND");
    rig.tick(6);
    EXPECT_EQ(rig.motion(), "WALK");
}

TEST(WorldPlayerControl, AScriptMotionKeepsThePlayerUnlessItMayBeCutShort) {
    struct Case {
        const char* name;
        int64_t key;
        std::function<void(Figure&)> set;
        const char* motion;
    };
    const Case cases[] = {
        {"a script's motion", left, [](Figure&) {}, "STILL"},
        {"no idle", left, [](Figure& f) { f.noIdle = true; }, "TURN_LEFT"},
        {"unwaited and looping", left, [](Figure& f) { f.unwaited = true; }, "TURN_LEFT"},
        {"unwaited but not looping", left, [](Figure& f) { f.unwaited = true; f.loop = false; }, "STILL"},
        {"frozen", left, [](Figure& f) { f.frozen = true; }, "TURN_LEFT"},
        {"frozen and stopped", left, [](Figure& f) { f.frozen = true; f.stopped = true; }, "STILL"},
        // A key that moves while turning cuts in unless a task motion of that name runs.
        {"walking cuts in", up, [](Figure&) {}, "WALK"},
        {"a task walk", up, [](Figure& f) { f.taskName = "WALK"; }, "STILL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.alex->setMotion("STILL", true, false, false, false);
        c.set(*rig.alex);
        rig.press(c.key);
        rig.tick();
        EXPECT_EQ(rig.alex->manualControl, std::string(c.motion) != "STILL");
        EXPECT_EQ(rig.motion(), c.motion);
    }
    // Keys held from before a script's motion began do not take the player over.
    Rig rig;
    rig.press(up);
    rig.tick();
    rig.alex->manualControl = false;
    rig.alex->setMotion("STILL", true, false, false, false);
    rig.alex->noIdle = true;
    rig.tick(3);
    EXPECT_EQ(rig.motion(), "STILL");
}

TEST(WorldPlayerControl, ActionsQueuedWhileThePlayerCannotActAreDropped) {
    Rig rig({"ALEX_ATK_SHOOT"});
    const ScriptProcessPtr ai = rig.session->vm->spawn("WAITER");
    rig.alex->aiProc = ai;
    rig.press(keypad5);
    rig.tick();
    EXPECT_TRUE(rig.world->motion.keyPending.empty());
    rig.session->vm->finish(*ai);
    rig.release(keypad5);
    rig.tick(2);
    EXPECT_TRUE(rig.running().empty());
    // Acting again, the pad's attack button starts the player's shoot block.
    rig.world->setPlayerInput(0, 0, false, true);
    rig.tick();
    EXPECT_EQ(rig.running(), Strings{"ALEX_ATK_SHOOT"});
    EXPECT_EQ(rig.motion(), "STAND");
}

TEST(WorldPlayerControl, MissingMotionsWarnOnceAndChangeNothing) {
    Rig rig;
    rig.alex->combat = true;
    rig.press(home);  // atk_M7, which the type lacks
    rig.tick(3);
    EXPECT_EQ(rig.motion(), "STAND");
    // A missing one-shot is passed over; with Control held no movement key is held, so
    // the player settles into its combat stance.
    rig.press(pgUp, ctrl);
    rig.tick(2);
    EXPECT_EQ(rig.world->warnings, (Strings{"HERO has no motion ATK_M7 (none in the motion files BODY/HERO.BED lists)",
                                             "HERO has no motion ATK_F9 (none in the motion files BODY/HERO.BED lists)"}));
    EXPECT_EQ(rig.motion(), "ATK_STAND");
}

}  // namespace
}  // namespace quorvane
