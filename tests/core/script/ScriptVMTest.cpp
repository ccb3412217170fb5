// Processes, the tick walk and the waiting rules of the script machine.
#include "core/script/ScriptVM.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/ScriptRig.h"

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;

// Logs its argument once per tick for as long as it lives, so a log shows which processes ran in
// which tick and in what order.
constexpr std::string_view looper =
    "{ LOOPER\n"
    ": TOP\n"
    "DEBUG ~0\n"
    "WAIT 1\n"
    "JUMP TOP\n"
    "}\n";

TEST(ProcessTable, KeepsFirstAddedOrderAndReplacesInPlace) {
    auto block = std::make_shared<ScriptBlock>("B", "routine", 1, std::nullopt);
    const auto make = [&](int64_t handle) {
        // The table needs nothing but the handle, so these processes have neither a machine nor
        // code.
        return std::make_shared<ScriptProcess>(std::weak_ptr<ScriptVM>(), handle, block, nullptr, 0);
    };
    ProcessTable table;
    const auto a = make(5), b = make(2), c = make(9), b2 = make(2);
    table.add(a);
    table.add(b);
    table.add(c);
    // b2 has the same handle as b and takes over its place in the middle instead of going to the
    // end.
    table.add(b2);
    EXPECT_EQ(table.values(), (std::vector<ScriptProcessPtr>{a, b2, c}));
    EXPECT_EQ(table.find(2), b2);
    table.remove(5);
    // Removing a handle that is not held changes nothing.
    table.remove(77);
    EXPECT_EQ(table.values(), (std::vector<ScriptProcessPtr>{b2, c}));
    table.add(a);  // back at the end
    EXPECT_EQ(table.values(), (std::vector<ScriptProcessPtr>{b2, c, a}));
    EXPECT_EQ(table.find(77), nullptr);
}

TEST(ProcessTable, AddsInHandleOrderBeforeTheFirstLargerHandle) {
    auto block = std::make_shared<ScriptBlock>("B", "routine", 1, std::nullopt);
    const auto make = [&](int64_t handle) {
        return std::make_shared<ScriptProcess>(std::weak_ptr<ScriptVM>(), handle, block, nullptr, 0);
    };
    ProcessTable table;
    const auto p1 = make(1), p3 = make(3), p7 = make(7), p4 = make(4);
    table.add(p1);
    table.add(p7);  // out of handle order: 4 goes before the first larger handle met
    table.add(p3);
    // The search stops at the first larger handle, 7. That 3 stands behind it does not matter,
    // since the table is not assumed to be sorted.
    table.addInHandleOrder(p4);
    EXPECT_EQ(table.values(), (std::vector<ScriptProcessPtr>{p1, p4, p7, p3}));
    const auto p9 = make(9), p0 = make(0), p4b = make(4);
    table.addInHandleOrder(p9);  // no larger handle: at the end
    // Every handle held is larger than 0, so it goes to the very front.
    table.addInHandleOrder(p0);
    table.addInHandleOrder(p4b);  // already held: replaced in place
    EXPECT_EQ(table.values(), (std::vector<ScriptProcessPtr>{p0, p1, p4b, p7, p3, p9}));
    // Plain add takes no notice of handle order, even after ordered insertions.
    table.add(make(2));  // later additions still go to the end
    EXPECT_EQ(table.values().back()->handle, 2);
    EXPECT_EQ(table.find(4), p4b);
}

TEST(ScriptVM, WalksInCreationOrderOverASnapshot) {
    test::ScriptRig rig;
    rig.load(looper);
    // The processes are only queued, so their first lines come from the walk of tick 0 and show
    // the order of the table.
    for (int i = 1; i <= 3; ++i) rig.vm->spawn("LOOPER", {ScriptValue(i)}, std::nullopt, false);
    // During the walk of tick 1, process 1 starts two more: one not run (visited from
    // the next walk on) and one run at once.
    rig.engine->onCall = [&](const RecordingEngine::Entry& e, ScriptProcess&) -> std::optional<ScriptValue> {
        // The condition is met once, in tick 1 by the first process; otherwise every pass would
        // start more of them.
        if (e.tick == 1 && e.args[0] == ScriptValue(1)) {
            rig.vm->spawn("LOOPER", {ScriptValue(4)}, std::nullopt, false);
            rig.vm->spawn("LOOPER", {ScriptValue(5)});
        }
        return std::nullopt;
    };
    rig.runTo(3);
    // Process 5 is run inside the callback, so its line falls between those of 1 and 2. Process 4
    // joins the table too late for the walk under way and is first seen in tick 2, where both come
    // after the older three in order of creation.
    EXPECT_EQ(rig.calls(), (Lines{"0 LOOPER DEBUG 1", "0 LOOPER DEBUG 2", "0 LOOPER DEBUG 3",                      //
                                  "1 LOOPER DEBUG 1", "1 LOOPER DEBUG 5", "1 LOOPER DEBUG 2", "1 LOOPER DEBUG 3",  //
                                  "2 LOOPER DEBUG 1", "2 LOOPER DEBUG 2", "2 LOOPER DEBUG 3", "2 LOOPER DEBUG 4",
                                  "2 LOOPER DEBUG 5"}));
    EXPECT_EQ(rig.engine->walks, 3);
}

// The loop is due again in tick 1. The pause begins just before that, so its second line must
// appear with the stamp 1 however many ticks were asked for in between.
TEST(ScriptVM, NothingRunsAndTimeStandsStillWhilePaused) {
    test::ScriptRig rig;
    rig.load(looper);
    rig.vm->spawn("LOOPER", {ScriptValue(1)});
    rig.vm->tickOnce();
    rig.engine->setPaused(true);
    rig.vm->runTicks(5);
    EXPECT_EQ(rig.vm->tick, 1);
    EXPECT_EQ(rig.engine->walks, 1);
    rig.engine->setPaused(false);
    rig.vm->tickOnce();
    EXPECT_EQ(rig.calls(), (Lines{"0 LOOPER DEBUG 1", "1 LOOPER DEBUG 1"}));
}

// KILLER ends the process whose handle it is given from inside a walk, in tick 2. WAITER logs only
// after its process has ended, so the stamp of its line gives the moment of release.
constexpr std::string_view killAndWait =
    "{ TARGET\n"
    "WAIT 1000\n"
    "}\n"
    "{ KILLER\n"
    "WAIT 2\n"
    "KILLPROCESS ~0\n"
    "}\n"
    "{ WAITER\n"
    "SUSPENDWHILE ~0\n"
    "DEBUG \"released\"\n"
    "}\n";

TEST(ScriptVM, AWaiterReleasedDuringAWalkRunsInTheNextTick) {
    test::ScriptRig rig;
    rig.load(killAndWait);
    // The order of the spawns matters: WAITER must stand behind KILLER in the table, so that the
    // walk still passes it after the target has ended.
    const auto target = rig.vm->spawn("TARGET");
    rig.vm->spawn("KILLER", {ScriptValue(target->handle)});
    const auto waiter = rig.vm->spawn("WAITER", {ScriptValue(target->handle)});
    EXPECT_TRUE(waiter->isWaiting());
    rig.runTo(3);
    // The killer ends the target in tick 2; the waiter comes later in the table, but
    // still runs no earlier than tick 3.
    EXPECT_TRUE(target->done);
    EXPECT_EQ(rig.calls(), (Lines{}));
    rig.vm->tickOnce();
    EXPECT_EQ(rig.calls(), (Lines{"3 WAITER DEBUG 'released'"}));
}

TEST(ScriptVM, AWaiterReleasedOutsideAWalkRunsInTheNextWalk) {
    test::ScriptRig rig;
    rig.load(killAndWait);
    const auto target = rig.vm->spawn("TARGET");
    rig.vm->spawn("WAITER", {ScriptValue(target->handle)});
    // Ticks 0 to 3 have been walked and none is under way, so the release counts for tick 4
    // itself, unlike a release made during a walk.
    rig.runTo(4);
    rig.vm->finish(*target);
    rig.vm->finish(*target);  // a second finish does nothing
    rig.vm->tickOnce();
    EXPECT_EQ(rig.calls(), (Lines{"4 WAITER DEBUG 'released'"}));
}

TEST(ScriptVM, ARunawayLoopYieldsAfterItsBudgetEveryTick) {
    test::ScriptRig rig;
    rig.load(
        "{ SPIN\n"
        ": TOP\n"
        "~1 += 1\n"
        "JUMP TOP\n"
        "}\n"
        "{ AFTER\n"
        "DEBUG \"after\"\n"
        "}\n");
    // Both are queued and not run, so a single walk has to deal with the endless loop first and
    // still give AFTER its turn.
    const auto spin = rig.vm->spawn("SPIN", {}, std::nullopt, false);
    rig.vm->spawn("AFTER", {}, std::nullopt, false);
    rig.vm->tickOnce();
    // 99,999 instructions: 50,000 additions and 49,999 jumps; the jump that would have
    // been the 100,000th runs first in the next tick.
    EXPECT_EQ(spin->locals[1], ScriptValue(50'000));
    EXPECT_EQ(rig.calls(), (Lines{"0 AFTER DEBUG 'after'"}));
    rig.vm->tickOnce();
    // This tick begins with the jump left over, so its 99,999 instructions are 50,000 jumps and
    // 49,999 additions: 50,000 + 49,999 = 99,999.
    EXPECT_EQ(spin->locals[1], ScriptValue(99'999));
    // The loop uses up its budget in both ticks, but the warning is given only once for the
    // process.
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: SPIN: statement budget exhausted (runaway loop?), forcing a yield"}));
}

// A second is 30 ticks, so 3 SECONDS are 90. A wait lasts at least one tick, even when 0 or a
// negative number is given, and SUSPEND equals a wait of one.
TEST(ScriptVM, WaitFormsAndSuspend) {
    const struct {
        std::string_view wait;
        int64_t ticks;
    } cases[] = {{"WAIT 0", 1},          {"WAIT 1", 1},         {"WAIT -5", 1}, {"WAIT 2", 2},
                 {"WAIT 3 SECONDS", 90}, {"WAIT 1 second", 30}, {"SUSPEND", 1}, {"WAIT 2 TICKS", 2}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.load("{ MAIN\nDEBUG 1\n" + std::string(c.wait) + "\nDEBUG 2\n}\n");
        // Starting in tick 2 shows that a wait is counted from the current tick and not from zero.
        rig.vm->runTicks(2);
        rig.vm->spawn("MAIN");
        rig.runTo(200);
        EXPECT_EQ(rig.calls(), (Lines{"2 MAIN DEBUG 1", std::to_string(2 + c.ticks) + " MAIN DEBUG 2"})) << c.wait;
    }
}

TEST(ScriptVM, AWaitPastTheEndOfTimeSleepsForEver) {
    test::ScriptRig rig;
    rig.load("{ MAIN\nWAIT 9223372036854775807\nDEBUG 2\n}\n");
    rig.vm->runTicks(3);
    const auto p = rig.vm->spawn("MAIN");
    // Tick 3 plus the largest int would overflow to a negative wake time and wake the process at
    // once. The sum is held at the maximum instead.
    EXPECT_EQ(p->wake, std::numeric_limits<int64_t>::max());
}

// A stamp is seconds and ticks, at 30 ticks a second: 2:00 is 60 ticks after the origin, so it
// falls in tick 70. RESETREALTIME runs there and drops the origin; the next stamp sets a new one
// at 70, and 0:15 falls in tick 85.
TEST(ScriptVM, TimelineStampsCountFromTheFirstTimedStepAndRestartAfterResetRealTime) {
    test::ScriptRig rig;
    rig.load(
        "[ SHOW\n"
        "0:05 DEBUG 5\n"
        "2:00 DEBUG 60\n"
        "RESETREALTIME\n"
        "0:15 DEBUG 15\n"
        "]\n");
    rig.vm->runTicks(10);
    const auto p = rig.vm->spawn("SHOW");
    rig.runTo(100);
    // The first timed step sets the origin to tick 10 and itself waits its 5 ticks.
    EXPECT_EQ(rig.calls(), (Lines{"15 SHOW DEBUG 5", "70 SHOW DEBUG 60", "85 SHOW DEBUG 15"}));
    EXPECT_TRUE(p->done);
}

TEST(ScriptVM, EngineSetWaitsLabelsYieldsAndEnds) {
    test::ScriptRig rig;
    rig.load(
        "{ MAIN\n"
        "GO \"pred\"\n"
        "DEBUG 1\n"
        "GO \"goto\"\n"
        "DEBUG 2\n"
        ": THERE\n"
        "DEBUG 3\n"
        "GO \"yield\"\n"
        "DEBUG 4\n"
        "GO \"nowhere\"\n"
        "DEBUG 5\n"
        "GO \"end\"\n"
        "DEBUG 6\n"
        "}\n");
    bool open = false;
    int asked = 0;
    // An engine statement steers its process by setting fields on it. The machine looks at them
    // once the statement is done, which is why the DEBUG that follows each GO tells what happened.
    rig.engine->onCall = [&](const RecordingEngine::Entry& e, ScriptProcess& p) -> std::optional<ScriptValue> {
        if (e.name != "GO") return std::nullopt;
        const std::string what = e.args[0].asStr();
        if (what == "pred") p.waitPred = [&] { ++asked; return open; };
        // The jump takes effect in the same tick and skips DEBUG 2.
        if (what == "goto") p.gotoLabel = "THERE";
        if (what == "yield") p.yieldNow = true;
        // A label that does not exist is ignored and the script goes on with the next statement.
        // The predicate set along with it still counts: it is first asked in the following tick,
        // so DEBUG 5 appears in tick 6 although the answer is true from the start.
        if (what == "nowhere") {
            p.gotoLabel = "MISSING";
            p.waitPred = [] { return true; };
        }
        if (what == "end") p.ended = true;
        return std::nullopt;
    };
    const auto p = rig.vm->spawn("MAIN");
    rig.runTo(4);
    // The predicate is not asked in tick 0, where it was set, and then once in each walk until it
    // says true.
    EXPECT_EQ(asked, 3);  // ticks 1, 2 and 3
    open = true;
    rig.runTo(10);
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN GO 'pred'", "4 MAIN DEBUG 1", "4 MAIN GO 'goto'", "4 MAIN DEBUG 3",
                                  "4 MAIN GO 'yield'", "5 MAIN DEBUG 4", "5 MAIN GO 'nowhere'", "6 MAIN DEBUG 5",
                                  "6 MAIN GO 'end'"}));
    EXPECT_TRUE(p->done);
    // Once fulfilled, the predicate is dropped, so it cannot hold the process again.
    EXPECT_FALSE(p->waitPred);
}

TEST(ScriptVM, AProcessOfAGoneSceneEndsAtItsTurnAndReleasesItsWaiters) {
    test::ScriptRig rig;
    rig.load(looper);
    rig.load(killAndWait, "WAIT.scr");
    const auto scene = rig.vm->spawn("LOOPER", {ScriptValue(1)});
    // The mark is set by hand on a running process. It ties the process to the engine's scene,
    // which is taken away below.
    scene->scene = true;
    rig.vm->spawn("WAITER", {ScriptValue(scene->handle)});
    rig.vm->tickOnce();
    rig.engine->scene = false;
    rig.vm->runTicks(2);
    EXPECT_TRUE(scene->done);
    // Ended in tick 1, before it could loop again; the waiter runs in tick 2.
    EXPECT_EQ(rig.calls(), (Lines{"0 LOOPER DEBUG 1", "2 WAITER DEBUG 'released'"}));
}

TEST(ScriptVM, SpawnLooksBlocksUpByTheTextOfAnyValueAndFillsIntLocals) {
    test::ScriptRig rig;
    rig.load("{ 42\nWAIT 5\n}\n{ MAIN\nWAIT 5\n}\n");
    // The int is turned into its text, "42", before the lookup.
    const auto p = rig.vm->spawn(ScriptValue(42));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->block->name, "42");
    std::vector<ScriptValue> args;
    for (int i = 0; i < 11; ++i) args.push_back(i == 1 ? ScriptValue("text") : ScriptValue(i + 10));
    // The owner given explicitly wins over the "global" of the context. An argument that is not an
    // int leaves its local at 0 without shifting the others, so ~1 is 0 while ~9 still gets 19.
    const auto q = rig.vm->spawn("main", args, ScriptContext{"HERO", "KEY", "global"}, false, "scene");
    EXPECT_EQ(q->locals[0], ScriptValue(10));
    EXPECT_EQ(q->locals[1], ScriptValue(0));
    EXPECT_EQ(q->locals[9], ScriptValue(19));
    EXPECT_EQ(q->curFig, "HERO");
    EXPECT_EQ(q->curItem, "KEY");
    EXPECT_EQ(q->owner, "scene");
    EXPECT_EQ(q->handle, p->handle + 1);
    EXPECT_EQ(rig.vm->nextHandle, 3);

    EXPECT_EQ(rig.vm->spawn("Nope"), nullptr);
    // A list matches no block either, and the warning shows it in brackets instead of quotes.
    EXPECT_EQ(rig.vm->spawn(ScriptValue(ScriptValue::List{ScriptValue(1)})), nullptr);
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: unknown block 'Nope'", "tick 0: unknown block [1]"}));
    // fire and spawnAt fail silently.
    EXPECT_EQ(rig.vm->fire("NOPE"), std::nullopt);
    EXPECT_EQ(rig.vm->spawnAt("MAIN", "NOWHERE"), nullptr);
    EXPECT_EQ(rig.vm->warnings.size(), 2u);
}

TEST(ScriptVM, FireAndSpawnAtRunAtOnce) {
    test::ScriptRig rig;
    rig.load("{ MAIN\nDEBUG 1\n: LATER\nDEBUG 2\n}\n");
    // The handle is returned although the process has already ended, so having one does not mean
    // that it is still running.
    const auto fired = rig.vm->fire("main", "global");
    ASSERT_TRUE(fired);
    EXPECT_EQ(rig.vm->process(*fired), nullptr);  // ran to its end
    // The label is found whatever its case, and the run begins behind it: DEBUG 1 is skipped,
    // while the arguments are filled in as usual.
    const auto p = rig.vm->spawnAt("MAIN", "later", {ScriptValue(7)});
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->done);
    EXPECT_EQ(p->locals[0], ScriptValue(7));
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN DEBUG 1", "0 MAIN DEBUG 2", "0 MAIN DEBUG 2"}));
}

TEST(ScriptVM, SameScriptAndAnswersGiveTheSameLog) {
    // Each session has a rig and a counter of its own, so nothing can carry over from the first
    // run to the second.
    const auto session = [] {
        test::ScriptRig rig;
        rig.load(
            "{ MAIN\n"
            ": TOP\n"
            "~1 = RANDOM(1, 6)\n"
            "~2 = PROCESS CHILD ~1\n"
            "~3 = CALL CHILD ~1 + 1\n"
            "DEBUG ~3\n"
            "WAIT ~1\n"
            "LOOP TOP 6\n"
            "}\n"
            "{ CHILD\n"
            "GO ~0\n"
            "WAIT ~0\n"
            "RETURN ~0 * 2\n"
            "}\n");
        int64_t draws = 0;
        rig.engine->onCall = [&](const RecordingEngine::Entry& e, ScriptProcess&) -> std::optional<ScriptValue> {
            // The draws follow a fixed sequence within 1 to 6: the first is 1 * 7 % 6 + 1 = 2, the
            // next 3, and the sixth comes round to 1.
            if (e.name == "RANDOM") return ScriptValue(++draws * 7 % 6 + 1);
            return std::nullopt;
        };
        rig.vm->spawn("MAIN");
        rig.vm->runTicks(120);
        return std::make_pair(rig.calls(), rig.vm->warnings);
    };
    const auto first = session();
    // Two empty logs would also be equal, so this makes sure that the script really did something.
    EXPECT_GT(first.first.size(), 20u);
    EXPECT_EQ(session(), first);
}

}  // namespace
}  // namespace quorvane
