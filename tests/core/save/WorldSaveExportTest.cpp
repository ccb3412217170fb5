// Exporting the world for a save: which globals, figures, items and missiles go in and
// in what form (a one-shot motion saved as the stand motion with its height, the dead
// kept lying, the player's name as "PLAYER"), and the script processes as DOS tasks
// (tick counts relative to the machine's tick, the statement a process resumes at,
// waits on calls, the declared locals).
#include <gtest/gtest.h>

#include "core/combat/Missile.h"
#include "core/save/ExportedState.h"
#include "core/world/World.h"
#include "support/MotionStage.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::limbFrame;
using test::motionPlan;

// A figure type whose stand motions lift the root, so the saved height shows which
// motion was saved.
void addStander(test::SyntheticGame& game) {
    test::addFigureType(game.builder, "STANDER",
                        {motionPlan("STAND", {limbFrame(12), limbFrame(12)}, {254}),
                         motionPlan("ATK_STAND", {limbFrame(30), limbFrame(30)}, {254}),
                         motionPlan("WALK", {limbFrame(5), limbFrame(0)}, {1}),
                         motionPlan("DIE", {limbFrame(7), limbFrame(-10)}, {1})});
}

struct ExportWorld : test::ScriptedWorld {
    ExportWorld() : ScriptedWorld([](test::SyntheticGame& game) { addStander(game); }) {}

    std::shared_ptr<Figure> place(const std::string& key, Vec3 pos) {
        auto figure = std::make_shared<Figure>(key, "STANDER", world->asset("STANDER"), pos, 0.0, 0, 0, pos, pos,
                                               std::map<std::string, TextureAnim>{});
        world->figures.set(key, figure);
        return figure;
    }
};

TEST(WorldSaveExport, GlobalsKeepIntegersOnlyAndTheFirstOfNamesThatUpperCaseAlike) {
    ExportWorld s;
    s.vm->globals = {{"_gold", ScriptValue(int64_t(0))},
                     {"_name", ScriptValue("text")},
                     {"strasse", ScriptValue(int64_t(1))},
                     {"stra\xc3\x9f" "e", ScriptValue(int64_t(2))}};  // upper-cases to STRASSE too
    const ExportedState state = s.world->saving.exportState();
    EXPECT_EQ(state.vars, (std::map<std::string, int64_t>{{"_GOLD", 0}, {"STRASSE", 1}}));
}

TEST(WorldSaveExport, FiguresAreSavedInARestartableMotion) {
    ExportWorld s;
    World& w = *s.world;
    struct Case {
        const char* key;
        const char* motion;
        bool loop;
        bool combat;
        bool task;           // a script waits for the motion to end
        int64_t firstLocal;  // -1: no record
        const char* saved;
        double lift;  // the first frame's root height of the saved motion
        bool motionTask;
    };
    const Case cases[] = {
        {"ONESHOT", "WALK", false, false, false, -1, "STAND", 12, false},
        {"FIGHTER", "WALK", false, true, false, -1, "ATK_STAND", 30, false},
        {"LOOPING", "WALK", true, false, false, -1, "WALK", 5, false},
        {"TASKED", "WALK", false, false, true, -1, "WALK", 5, true},
        {"DEAD", "DIE", false, false, false, 0, "DIE", 7, false},
        {"DYING", "DIE", false, false, false, 5, "STAND", 12, false},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<Figure> figure = s.place(c.key, Vec3{100, 200, 300});
        ASSERT_TRUE(figure->setMotion(c.motion, c.loop, false, false, false)) << c.key;
        figure->combat = c.combat;
        if (c.task) {
            figure->unwaited = true;
            figure->taskName = c.motion;
        }
        if (c.firstLocal >= 0) s.vm->objects[c.key][0] = ScriptValue(c.firstLocal);
    }
    const ExportedState state = w.saving.exportState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(state.figureStates.count(c.key));
        const SaveWrite::FigureState& saved = state.figureStates.at(c.key);
        EXPECT_EQ(saved.motion, c.saved);
        EXPECT_EQ(saved.pos, (std::array<double, 3>{100, 200, 300 + c.lift}));
        EXPECT_EQ(saved.motionTask, c.motionTask);
        EXPECT_EQ(saved.flags & 64, c.combat ? 64 : 0);
    }
    // Reading the records created none.
    EXPECT_FALSE(s.vm->objects.count("ONESHOT"));
}

TEST(WorldSaveExport, FiguresWithoutPositionEnemiesAndLocals) {
    ExportWorld s;
    World& w = *s.world;
    w.setPlayerName("HERO");
    const std::shared_ptr<Figure> hero = s.place("HERO", Vec3{0, 0, 0});
    const std::shared_ptr<Figure> foe = s.place("foe", Vec3{10, 20, 0});
    foe->enemy = "hero";
    foe->viewCams = std::vector<std::string>{"hall", "Yard"};
    foe->avoid = {{"door", 300}};
    s.vm->objects["FOE"] = ScriptRecord{ScriptValue(int64_t(9)), ScriptValue("x"), ScriptValue(int64_t(-4))};
    s.vm->objects["HERO"][0] = ScriptValue(int64_t(50));
    (*w.figures.find("GUARD"))->pos.reset();
    w.killedFigures.insert("GUARD");

    const ExportedState state = w.saving.exportState();
    EXPECT_FALSE(state.figures.count("GUARD"));
    EXPECT_FALSE(state.figureStates.count("GUARD"));
    EXPECT_EQ(state.killed, std::set<std::string>{"GUARD"});
    EXPECT_EQ(state.figureOrder, (std::vector<std::string>{"HERO", "FOE"}));
    EXPECT_TRUE(state.figures.count("foe"));  // positions keep the map's own key
    const SaveWrite::FigureState& saved = state.figureStates.at("FOE");
    EXPECT_EQ(saved.enemy, "PLAYER");
    EXPECT_EQ(saved.locals, (std::vector<int64_t>{9, 0, -4, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(saved.viewCams, (std::vector<std::string>{"HALL", "YARD"}));
    EXPECT_EQ(saved.avoid, (std::vector<std::pair<std::string, int64_t>>{{"DOOR", 300}}));
    EXPECT_EQ(state.figureStates.at("HERO").locals[0], 50);
    EXPECT_EQ(state.player, "HERO");
}

TEST(WorldSaveExport, ItemsAndTheMissilesAProcessStillDrives) {
    ExportWorld s;
    World& w = *s.world;
    w.items.set("rope", std::make_shared<Item>("rope", "ROPE", std::nullopt));
    w.items.set("KEY", std::make_shared<Item>("KEY", "KEY", "GUARD"));
    s.vm->objects["KEY"] = ScriptRecord{ScriptValue(int64_t(3)), ScriptValue("text")};
    test::addBlock(*s.vm, "DRIVE");
    const ScriptProcessPtr driver = s.vm->spawn("DRIVE");
    auto flying = std::make_shared<Missile>("DART", "DART");
    flying->handle = driver->handle;
    flying->vel = {5, -6, 7};
    flying->bouncy = true;
    flying->dist = 900;
    flying->spin = {1, 2, 3};
    flying->ownerFig = *w.figures.find("GUARD");
    w.items.set("DART", flying);
    auto spent = std::make_shared<Missile>("SPENT", "DART");
    spent->handle = 9999;  // its process is gone
    w.items.set("SPENT", spent);

    const ExportedState state = w.saving.exportState();
    EXPECT_EQ(state.itemOrder, (std::vector<std::string>{"rope", "KEY", "DART", "SPENT"}));
    EXPECT_EQ(state.itemExtra.at("ROPE"), (SaveWrite::ItemExtra{"ROPE", std::vector<int64_t>(10, 0)}));
    EXPECT_EQ(state.itemExtra.at("KEY").locals, (std::vector<int64_t>{3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(state.items.at("KEY").owner, "GUARD");
    EXPECT_EQ(state.items.at("KEY").pos, std::nullopt);
    EXPECT_EQ(state.items.at("DART").matrix,
              (std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_TRUE(state.items.count("SPENT"));
    EXPECT_EQ(state.missiles, (std::map<std::string, SaveWrite::MissileExtra>{{"DART", {{5, -6, 7}, 16}}}));
    EXPECT_EQ(state.itemExtra.at("DART"), (SaveWrite::ItemExtra{"DART", std::vector<int64_t>(10, 0)}));

    std::vector<const SaveWrite::TaskState*> missileTasks;
    for (const auto& task : state.tasks) {
        if (task.missile) missileTasks.push_back(&task);
    }
    ASSERT_EQ(missileTasks.size(), 1u);
    EXPECT_EQ(missileTasks[0]->handle, driver->handle);
    EXPECT_EQ(missileTasks[0]->missile,
              (SaveWrite::TaskState::Missile{"DART", std::string("GUARD"), 900, {1, 2, 3}}));

    // A thrower that left the figure map is no owner.
    w.figures.remove("GUARD");
    for (const auto& task : w.saving.processStates()) {
        if (task.missile) {
            EXPECT_EQ(task.missile->owner, std::nullopt);
        }
    }
}

TEST(WorldSaveExport, ProcessesBecomeTasksAtTheirNextStatement) {
    ExportWorld s;
    s.load("{ SLEEPER\n  ~3 = 7\n  WAIT 40\n  WAIT 2\n}\n"
           "{ CALLER\n  ~1 = CALL SLEEPER\n}\n");
    s.ticks(3);
    const ScriptProcessPtr sleeper = s.vm->spawn("SLEEPER");
    const ScriptProcessPtr caller = s.vm->spawn("CALLER");
    s.ticks(10);

    std::map<int64_t, SaveWrite::TaskState> tasks;
    for (const auto& task : s.world->saving.processStates()) tasks[task.handle] = task;
    ASSERT_TRUE(tasks.count(sleeper->handle));
    const SaveWrite::TaskState& sleeping = tasks.at(sleeper->handle);
    EXPECT_EQ(sleeping.script, "LOADED1.SCP");
    EXPECT_EQ(sleeping.wait, 30);  // 40 ticks from its start, 10 of them gone
    EXPECT_EQ(sleeping.locals, (std::vector<int64_t>{0, 0, 0, 7, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sleeping.nlocals, 4);
    EXPECT_GT(sleeping.pc, sleeping.pc0);  // resumes at WAIT 2, after the WAIT 40 it is in
    EXPECT_TRUE(sleeping.calls.empty());

    // The caller waits on its callee: no wait of its own, the callee in both lists once.
    ASSERT_TRUE(tasks.count(caller->handle));
    const SaveWrite::TaskState& calling = tasks.at(caller->handle);
    ASSERT_EQ(calling.calls.size(), 1u);
    EXPECT_EQ(calling.blockers, calling.calls);
    EXPECT_EQ(calling.wait, 0);
    EXPECT_EQ(calling.pc0, calling.pc);
    EXPECT_TRUE(tasks.count(calling.calls[0]));

    // A timed wait due now is saved with one tick left, never none.
    const int64_t due = s.vm->timedHandle(0, "level");
    std::optional<int64_t> timed;
    for (const auto& task : s.world->saving.processStates()) {
        if (task.handle == due) {
            timed = task.timed;
        }
    }
    EXPECT_EQ(timed, 1);
}

// A process that waits in a statement holding it (a walk, a motion) is saved at that
// statement with no wait, so a loaded game issues it again; a wait that ends at a tick
// is saved as ticks left at the next statement; either way the statement before is the
// saved start, as for a plain WAIT.
TEST(WorldSaveExport, ProcessesWaitingInAStatementAreSavedAtIt) {
    struct Case {
        const char* body;
        size_t resumesAt;  // the statement saved as `pc`, counted from 0
        int64_t wait;
    };
    const Case cases[] = {
        {"~2 = 1\nGO \"east\" \"walk\"\n~1 = 5\n", 1, 0},
        {"~2 = 1\nMOTION \"wave\"\n~1 = 5\n", 1, 0},
        {"~2 = 1\nEXPLODE\n~1 = 5\n", 2, 150 - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        test::MotionStage m;
        m.add("F", Vec3{25000, 6000, 0});
        const ScriptProcessPtr p = m.s.run(c.body, test::ScriptedWorld::as("F"));
        m.tick(3);
        ASSERT_FALSE(p->done);
        std::optional<SaveWrite::TaskState> saved;
        for (const auto& task : m.s.world->saving.processStates()) {
            if (task.handle == p->handle) saved = task;
        }
        ASSERT_TRUE(saved);
        std::vector<int64_t> offsets;  // of the block's statements
        for (const ScriptPosition& position : p->block->file()->positions()) {
            if (position.block == p->block.get()) offsets.push_back(position.offset);
        }
        std::sort(offsets.begin(), offsets.end());
        ASSERT_EQ(offsets.size(), 3u);
        EXPECT_EQ(saved->pc, offsets[c.resumesAt]);
        EXPECT_EQ(saved->pc0, offsets[c.resumesAt - 1]);
        EXPECT_EQ(saved->wait, c.wait);
    }
}

TEST(WorldSaveExport, DeclaredLocalsCountLocalVarStatementsAndTheLastLocalInUse) {
    ExportWorld s;
    std::string twelve = "{ MANY\n";
    for (int i = 0; i < 12; ++i) twelve += "  LOCALVAR ~" + std::to_string(i % 10) + " = 0\n";
    twelve += "}\n";
    s.load("{ TWO\n  LOCALVAR ~0 = 1\n  IF ~0 == 1\n  {\n    LOCALVAR ~1 = 2\n  }\n}\n" + twelve);
    struct Case {
        const char* block;
        std::vector<int64_t> locals;
        int64_t expected;
    };
    for (const Case& c : {Case{"TWO", {0, 0, 0, 7}, 4}, Case{"TWO", {}, 2}, Case{"MANY", {}, 10},
                          Case{"TWO", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 10}}) {
        EXPECT_EQ(SavePart::declaredLocals(*s.vm->blocks.at(c.block), c.locals), c.expected) << c.block;
    }
}

}  // namespace
}  // namespace quorvane
