// Building a session from a save folder: the saved level, camera, globals and log
// lists; the figures and items of the level's records; and the kernel's slots turned
// into processes by their class — timed waits, script processes with their waits,
// ramps, missiles — with the motion tasks, key hook and AI processes of the figures.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/combat/Missile.h"
#include "core/formats/FormatError.h"
#include "core/save/Resume.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"
#include "support/ObjRecWriter.h"
#include "support/SavedGameWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::SavedGamePlan;

// Blocks that the saved processes point into. Tests refer to a statement by its position in its
// block, counted from 0, so adding or moving a line here changes the offsets that
// Restoring::offset returns and with them what the tests resume.
const char* const startScript =
    "{ GAME\n"
    "  WAIT 1\n"
    "}\n"
    "{ WATCHER\n"
    "  ~1 = 5\n"
    "  WAIT 10\n"
    "  ~2 = 6\n"
    "}\n"
    "{ CALLER\n"
    "  ~1 = CALL HELPER\n"
    "  ~3 = 1\n"
    "}\n"
    "{ HELPER\n"
    "  WAIT 100\n"
    "}\n"
    "{ RAMPER\n"
    "  ~1 = MODIFYVAREVERYNTH _v 10 0 100 4\n"
    "}\n"
    "{ guard_ai\n"
    "  WAIT 1\n"
    "}\n"
    "{ KEYS\n"
    "  WAIT 1\n"
    "}\n"
    "[ SHOW\n"
    "0:05 DEBUG 5\n"
    "1:10 DEBUG 40\n"
    "1:20 DEBUG 50\n"
    "]\n";

// Object ids of the records the tests add to the level.
constexpr int64_t guardId = SavedGamePlan::firstObject;
// Objects are numbered in the order they are added, from firstObject on. This id is right only in
// tests that add the guard first and the player second.
constexpr int64_t playerId = guardId + 1;

// Writes a small game and a save folder, then loads the save as a session. The probe is a second,
// fresh session of the same game. It is used only to look up block numbers and byte offsets, so
// that the saved processes match the scripts as the game tokenises them. A test fills plan first
// and calls load() after that, since load() is what writes the plan to disk.
struct Restoring : ::testing::Test {
    test::SyntheticGame game;
    test::TempDir dir;
    SavedGamePlan plan;
    std::shared_ptr<GameSession> probe;

    // The variable, the lists and the script must be on disk before newGame reads them; the probe
    // would otherwise lack the blocks that the helpers look up.
    Restoring() {
        game.scripts.variable("_v", "0");
        game.writeLists();
        game.script("START.SCP", startScript);
        probe = GameSession::newGame(game.resources());
    }

    // The record's block number of a block of START.SCP.
    int64_t block(const std::string& name) const { return *probe->vm->blocks.at(pyUpper(name))->defid + 1; }
    // The byte offset of the block's statement `n` in the tokenised file.
    int64_t offset(const std::string& name, size_t n) const {
        std::vector<int64_t> offsets;
        for (const ScriptFilePtr& file : probe->vm->files) {
            for (const ScriptPosition& at : file->positions()) {
                if (at.block && at.block->name == name) offsets.push_back(at.offset);
            }
        }
        return offsets.at(n);
    }
    // Both program counters start at the same statement. A test that needs them to differ changes
    // pc0 afterwards, as is done for SHOW.
    Proc proc(const std::string& name, size_t statement) const {
        Proc p;
        p.block = block(name);
        p.scriptRaw = test::scriptName("START.SCR");
        p.pc = p.pc0 = offset(name, statement);
        return p;
    }
    std::shared_ptr<GameSession> load() {
        plan.write(dir.path() / "save");
        return GameSession::fromNativeState(game.resources(), dir.path() / "save");
    }

    // A hidden figure under gravity (flags 1 and 4), with 30 hit points and a 7 in its last local,
    // which lets a test tell that the locals reach the script side.
    static test::ObjRecPlan guard() {
        test::ObjRecPlan g;
        g.tag = "FIGR";
        g.name = "DUMMY";
        g.inst = "GUARD";
        g.pos = {1000, 2000, 0};
        g.locals = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
        g.viewCams = {"hall"};
        g.flags = 1 | 4;
        return g;
    }
    static test::ObjRecPlan player() {
        test::ObjRecPlan p;
        p.tag = "PLAY";
        p.name = "VOD";
        p.inst = "PLAYER";
        p.pos = {-500, 0, 0};
        p.locals = {100, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        return p;
    }
    // The holder is an object id, with 0 for an item that nobody carries.
    static test::ObjRecPlan item(const std::string& type, uint16_t holder) {
        test::ObjRecPlan i;
        i.tag = "ITEM";
        i.name = type;
        i.holder = holder;
        i.locals = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        return i;
    }
    void add(const test::ObjRecPlan& record) { plan.objects.emplace_back(record.tag, record.build()); }

    // Counts exact matches and wants one, so a warning that is given twice fails as well as a
    // missing one.
    static bool holds(const World& world, const std::string& text) {
        return std::count(world.warnings.begin(), world.warnings.end(), text) == 1;
    }
};

TEST_F(Restoring, TheSavedLevelCameraGlobalsAndListsComeBack) {
    plan.misc.level = "title.iff";
    plan.misc.camera = "yard";
    plan.misc.autoCamera = 0;
    plan.vars = {{"_DIFFICULTY_LEVEL", 2}, {"_unknown", 9}};
    plan.lists = {{"DOORS", {{"HALL", 5}, {"YARD", -7}}}, {"EMPTY", {}}};
    const auto session = load();
    const World& world = *session->world;
    EXPECT_EQ(world.level, "TITLE");
    // The save spells the camera and level in lower case; the world keeps them in upper case, the
    // level without its extension.
    EXPECT_EQ(world.loadedCam, "YARD");
    EXPECT_EQ(world.camera, "YARD");
    EXPECT_EQ(world.loadedRoom, "YAR");
    EXPECT_FALSE(world.scriptAuto);
    EXPECT_TRUE(world.audio.ambientPending);
    EXPECT_EQ(session->origin, dir.path() / "save");
    EXPECT_EQ(session->vm->globals.at("_difficulty_level"), ScriptValue(int64_t(2)));
    // A saved variable the game does not define is dropped and not created.
    EXPECT_EQ(session->vm->globals.count("_unknown"), 0u);
    ASSERT_NE(world.logEntries.find("DOORS"), nullptr);
    // A saved list is split into two parallel vectors: the names here and the numbers in
    // logEntryTimes, matched by position.
    EXPECT_EQ(*world.logEntries.find("DOORS"), (std::vector<std::string>{"HALL", "YARD"}));
    EXPECT_EQ(world.logEntryTimes.at("DOORS"), (std::vector<int64_t>{5, -7}));
    EXPECT_TRUE(world.logEntries.find("EMPTY")->empty());
    // Nothing runs that the save did not hold.
    EXPECT_TRUE(session->vm->processes().empty());
    EXPECT_GE(session->vm->nextHandle, 500);
}

TEST_F(Restoring, FiguresAndItemsStandAsSaved) {
    add(guard());                             // 6
    add(player());                            // 7
    add(item("KEY", uint16_t(playerId)));     // 8: held by the player
    add(item("KEY", uint16_t(playerId)));     // 9: a second of the same name
    add(item("ROCK", 0));                     // 10: on the floor, made by the level loading
    // Only the type decides here: the record is well formed, but without a figure type Ghost it
    // must give a warning and no figure, while the rest still loads.
    test::ObjRecPlan ghost = guard();
    ghost.name = "Ghost";
    ghost.inst = "SPOOK";
    add(ghost);                               // 11: a type the game does not have
    const auto session = load();
    const World& world = *session->world;

    const auto* guardFigure = world.figures.find("GUARD");
    ASSERT_NE(guardFigure, nullptr);
    const Figure& g = **guardFigure;
    EXPECT_EQ(g.type, "DUMMY");
    ASSERT_TRUE(g.pos);
    EXPECT_DOUBLE_EQ((*g.pos)[0], 1000);
    EXPECT_DOUBLE_EQ((*g.pos)[1], 2000);
    EXPECT_TRUE(g.gravity);
    EXPECT_TRUE(g.hidden);
    EXPECT_EQ(g.viewCams, (std::vector<std::string>{"HALL"}));
    // The ten locals of the record become the object's script values under its instance name, at
    // the same positions.
    EXPECT_EQ(session->vm->objects.at("GUARD")[9], ScriptValue(int64_t(7)));

    EXPECT_EQ(world.playerName(), "PLAYER");
    const auto* playerFigure = world.figures.find("PLAYER");
    ASSERT_NE(playerFigure, nullptr);
    EXPECT_EQ((*playerFigure)->type, "VOD");
    // The player's record has no camera names, which leaves the optional unset and does not give
    // an empty list.
    EXPECT_FALSE((*playerFigure)->viewCams);
    EXPECT_EQ(session->vm->objects.at("PLAYER")[0], ScriptValue(int64_t(100)));

    EXPECT_TRUE(holds(world, "resume: no figure type Ghost"));
    EXPECT_EQ(world.figures.find("SPOOK"), nullptr);

    // The save's items first, in record order; the player's second key takes "#2".
    const std::vector<std::string> keys = world.items.keys();
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"KEY", "KEY#2", "ROCK"}));
    const Item& key = **world.items.find("KEY#2");
    EXPECT_EQ(key.owner, "PLAYER");
    EXPECT_EQ(key.slot, "INVENTORY");
    EXPECT_EQ(session->vm->objects.at("KEY#2")[0], ScriptValue(int64_t(4)));
    EXPECT_FALSE((*world.items.find("ROCK"))->owner);
}

TEST_F(Restoring, KernelSlotsBecomeProcessesByTheirClass) {
    test::ObjRecPlan g = guard();
    // These two numbers are kernel slots, not handles: 21 and 22 are the motion and AI tasks in
    // plan.slots below.
    g.motionTask = 21;
    g.aiTask = 22;
    add(g);                                  // 6
    test::ObjRecPlan p = player();
    p.hookTask = 23;
    add(p);                                  // 7
    add(item("BOLT", 0));                    // 8: a missile in flight

    // Statement 1 is WAIT 10. The process is blocked on slot 13, a wait task with 7 ticks left, so
    // it should wake after 7 ticks and not start its ten again.
    Proc watcher = proc("WATCHER", 1);
    watcher.l1 = {13, 0x408};
    watcher.locals = {1, 2, 3};
    // Object 1 gives the camera HALL and the guard's id gives GUARD. The entries 0 and 99 give no
    // camera and are left out of the restored list.
    watcher.objs = {1, 0, 99, uint16_t(guardId)};
    watcher.curObj = guardId;
    Proc caller = proc("CALLER", 0);
    // Slot 15 runs HELPER, the block that the CALL at this statement names. The link between the
    // two slots is what lets the call be tied to a running process.
    caller.l1 = {15};
    Proc lost = proc("HELPER", 0);
    lost.block = 99;
    Proc show = proc("SHOW", 2);
    // The two counters point at different statements, 1:10 and 1:20, so the origin checked below
    // shows which one it is worked out from.
    show.pc0 = offset("SHOW", 1);
    Proc stuck = proc("HELPER", 0);
    // No slot 42 exists in the plan. The process must still come back, with a warning and without
    // anything to wait on.
    stuck.l1 = {42};
    stuck.objA = 8;

    // The first two arguments are the slot and the serial number. Other records refer to tasks by
    // slot, while a restored process is found in the virtual machine by its serial, as in
    // vm.process(1014) for slot 14.
    plan.slots = {
        test::waitSlot(12, 1012, 0, 0),
        test::waitSlot(13, 1013, 7, 14),
        test::processSlot(14, 1014, watcher),
        test::processSlot(15, 1015, proc("HELPER", 0)),
        test::processSlot(16, 1016, caller),
        test::processSlot(17, 1017, lost),
        test::processSlot(18, 1018, show),
        test::rampSlot(19, 1019, 20, 10, 100, 0, 4, 2),
        test::rampSlot(20, 1020, 20, 3, 100, 0, 4, 2),
        test::motionSlot(21, 1021, "walk"),
        test::processSlot(22, 1022, proc("guard_ai", 0)),
        test::processSlot(23, 1023, proc("KEYS", 0)),
        test::processSlot(24, 1024, stuck, true),
        test::missileSlot(25, 1025, uint16_t(guardId), 8, true, 900, {1, -2, 3}),
    };
    plan.misc.nextSerial = 2000;
    const auto session = load();
    World& world = *session->world;
    ScriptVM& vm = *session->vm;

    // A free wait task is a timed wait of at least one tick.
    const auto timed = vm.process(1012);
    ASSERT_TRUE(timed);
    // The wait has 0 ticks left, yet the process wakes at the next tick and not at the current
    // one.
    EXPECT_EQ(timed->wake, vm.tick + 1);
    // The owned wait task gives no process; its process waits its ticks.
    EXPECT_FALSE(vm.process(1013));
    const auto w = vm.process(1014);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->block->name, "WATCHER");
    EXPECT_EQ(w->pc, vm.locate(w->block, offset("WATCHER", 1)));
    // The ticks come from the wait task in slot 13, which is folded into its owner and so has no
    // process of its own.
    EXPECT_EQ(w->wake, vm.tick + 7);
    EXPECT_EQ(w->curFig, "GUARD");
    EXPECT_EQ(w->locals[2], ScriptValue(int64_t(3)));
    // Three locals were saved; the ones behind them read as 0.
    EXPECT_EQ(w->locals[3], ScriptValue(int64_t(0)));
    EXPECT_EQ(w->cameras, (std::vector<std::string>{"HALL", "GUARD"}));
    EXPECT_FALSE(w->origin);

    // A process that was in a CALL waits for the called one and maps the call.
    const auto c = vm.process(1016);
    const auto h = vm.process(1015);
    ASSERT_TRUE(c && h);
    EXPECT_EQ(c->waitOn, h);
    // The link has to exist on both sides: the caller names what it waits on, and the called
    // process lists the caller among its waiters.
    EXPECT_NE(std::find(h->waiters.begin(), h->waiters.end(), c), h->waiters.end());
    ASSERT_EQ(c->pending.size(), 1u);
    EXPECT_EQ(c->pending.begin()->second, h);

    EXPECT_TRUE(holds(world, "resume: slot 17: block #99 of START.SCR not found"));
    EXPECT_FALSE(vm.process(1017));

    const auto s = vm.process(1018);
    ASSERT_TRUE(s);
    // The statement at pc0 has the time 1:10, which counts as 30 + 10 = 40 ticks. The show's
    // origin therefore lies 40 ticks back; taking the time at pc, 1:20, would have given 50.
    EXPECT_EQ(s->origin, vm.tick - 40);

    // The ramp with a call site runs and keeps its numbers for the next save.
    const auto r = vm.process(1019);
    // The saved step 10, start 0, end 100 and period 4 match the arguments of the one call in
    // RAMPER, and so the ramp is tied to it. Slot 20 has step 3, finds no call with those
    // arguments and is dropped with a warning.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->block->name, "MODIFYVAREVERYNTH");
    ASSERT_TRUE(r->ramp);
    EXPECT_EQ(r->ramp->value(), 20);
    EXPECT_EQ(r->ramp->step, 10);
    EXPECT_EQ(r->ramp->end, 100);
    EXPECT_EQ(r->ramp->start, 0);
    EXPECT_EQ(r->ramp->period, 4);
    EXPECT_FALSE(vm.process(1020));
    EXPECT_TRUE(holds(world, "resume: MODIFYVAREVERYNTH task 1020: no call site with args [\"3\", \"0\", \"100\", \"4\"]"));

    const Figure& guardFigure = **world.figures.find("GUARD");
    EXPECT_EQ(guardFigure.taskName, "WALK");
    EXPECT_TRUE(guardFigure.unwaited);
    EXPECT_EQ(guardFigure.motion, "WALK");
    EXPECT_EQ(guardFigure.aiProc, vm.process(1022));
    // The type is the AI block's name without its _ai ending.
    EXPECT_EQ(guardFigure.aiType, "guard");

    // The key hook's process gives the world its captured keyboard and ends.
    EXPECT_TRUE(world.keyboardCaptured());
    EXPECT_EQ(world.picture.show.keyHook, "KEYS");
    EXPECT_FALSE(vm.process(1023));
    // The hook task leaves its block name behind and nothing else, so slot 23 must be missing both
    // among the processes and in the resumed map.
    EXPECT_EQ(world.resumed.count(23), 0u);

    const auto stuckProcess = vm.process(1024);
    ASSERT_TRUE(stuckProcess);
    EXPECT_TRUE(stuckProcess->suspended);
    EXPECT_FALSE(stuckProcess->waitOn);
    // The current item comes from objA, which holds id 8, the bolt.
    EXPECT_EQ(stuckProcess->curItem, "BOLT");
    EXPECT_TRUE(holds(world, "resume: HELPER: blocked on unknown task slot 42"));

    const auto* bolt = world.items.find("BOLT");
    ASSERT_NE(bolt, nullptr);
    // The item BOLT is replaced by a Missile under the same name, carrying the task's serial as
    // its handle. Its owner must be the very figure in the world and not a copy, hence the
    // comparison of pointers.
    const auto missile = std::dynamic_pointer_cast<Missile>(*bolt);
    ASSERT_TRUE(missile);
    EXPECT_EQ(missile->handle, 1025);
    EXPECT_EQ(missile->dist, 900);
    EXPECT_EQ(missile->spin, (std::array<int64_t, 3>{1, -2, 3}));
    EXPECT_EQ(missile->ownerFig, *world.figures.find("GUARD"));
    EXPECT_TRUE(vm.process(1025));

    // The result holds the script processes only, by slot.
    std::vector<int64_t> slots;
    for (const auto& entry : world.resumed) slots.push_back(entry.first);
    // Slots 12, 19 and 25 did give processes, but a timed wait, a ramp and a missile are not
    // script processes and stay out of this map.
    EXPECT_EQ(slots, (std::vector<int64_t>{14, 15, 16, 18, 22, 24}));
    // New processes never take a handle a restored task carries.
    EXPECT_EQ(vm.nextHandle, 2000);
}

TEST_F(Restoring, RecordsThatCannotBeReadFailTheLoad) {
    Proc extra = proc("HELPER", 0);
    test::KernelSlot extraBytes = test::processSlot(14, 1014, extra);
    extraBytes.b.push_back(0);
    test::KernelSlot shortRamp = test::rampSlot(19, 1019, 0, 1, 2, 0, 1, 1);
    shortRamp.a.resize(20);
    test::KernelSlot shortMissile = test::missileSlot(25, 1025, 6, 8, true, 0, {0, 0, 0});
    shortMissile.b.resize(2);
    Proc waiting = proc("HELPER", 0);
    // The short wait task is reached through this process. Its remaining ticks are read at byte 64
    // of part a, so cutting that part to 40 bytes makes the load fail there.
    waiting.l1 = {13};
    test::KernelSlot shortWait = test::waitSlot(13, 1013, 7, 14);
    shortWait.a.resize(40);

    struct Case {
        const char* name;
        std::vector<test::KernelSlot> slots;
        std::string message;
    } cases[] = {
        {"process record with a byte left over", {extraBytes}, "process record has 1 undecoded bytes"},
        {"ramp too short", {shortRamp}, "read of 4 bytes at 69 outside 20-byte buffer"},
        {"missile ids missing", {shortMissile}, "read of 2 bytes at 2 outside 2-byte buffer"},
        {"owned wait too short", {shortWait, test::processSlot(14, 1014, waiting)},
         "read of 2 bytes at 64 outside 40-byte buffer"},
    };
    // Each round replaces the slots and writes the save again in the same folder, so a case does
    // not see the slots of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan.slots = c.slots;
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const FormatError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST_F(Restoring, ARestoredRampKeepsItsNumbersAsItSteps) {
    // The ramp stands at 80 with step 10, end 100 and period 4, while _v itself is not in the save
    // and starts at 0.
    plan.slots = {test::rampSlot(19, 1019, 80, 10, 100, 0, 4, 2)};
    const auto session = load();
    ScriptVM& vm = *session->vm;
    const auto ramp = vm.process(1019);
    ASSERT_TRUE(ramp && ramp->ramp);
    // The first round, run during the load, changes nothing.
    EXPECT_EQ(vm.globals.at("_v"), ScriptValue(int64_t(0)));
    std::vector<int64_t> seen;
    for (int tick = 0; tick < 12; ++tick) {
        vm.tickOnce();
        const int64_t value = vm.globals.at("_v").intOrZero();
        // Until the ramp first writes, _v is 0 while the ramp already holds 80, so the two are
        // compared only from the first write on.
        if (value != 0) {
            EXPECT_EQ(ramp->ramp->value(), value) << "tick " << tick;
        }
        if (seen.empty() || seen.back() != value) seen.push_back(value);
    }
    // One step gives 80 + 10 = 90 and the next reaches the end at 100. The value 80 is never
    // written to the variable, and twelve ticks are enough for both steps at a period of four.
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 90, 100}));
    EXPECT_TRUE(ramp->done);
}

TEST(ResumeCalls, CallsComeBeforeTheirArgumentsAndOperandsInOrder) {
    using E = ScriptExpr;
    const E inner = E::call("CALL", {E::name("B")}, 2);
    const E outer = E::call("CALL", {E::name("A"), inner}, 1);
    // The ids are numbered in the expected order: the outer call, the call in its arguments, then
    // F and G from the right operand. This also takes the search through unary, binary, within and
    // list expressions.
    const E expr = E::binary("+", E::unary("-", outer), E::within(false, E::call("F", {}, 3), E::list({E::call("G", {}, 4)})));
    std::vector<int64_t> ids;
    for (const E& call : callsOf(expr)) ids.push_back(call.id());
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(callsOf(E::num(3)).empty());
}

}  // namespace
}  // namespace quorvane
