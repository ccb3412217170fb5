// Level scripts, level changes, native pseudo-processes, adoption from a saved game,
// and freeing long chains of waiting processes.
#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "core/script/ScriptLibrary.h"
#include "core/script/ScriptVM.h"
#include "support/GameFolderBuilder.h"
#include "support/ScriptRig.h"

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;

// The order of loading is kept, so comparing the result also checks the order.
Lines namesOf(const std::vector<ScriptFilePtr>& files) {
    Lines names;
    for (const auto& f : files) names.push_back(f->name);
    return names;
}

TEST(ScriptVMLevel, LoadKeepsTheFirstBlockOfANameAndNotesTheOthers) {
    test::ScriptRig rig;
    rig.load("{ INIT\nDEBUG 1\n}\n{ MORE\nDEBUG 3\n}\n", "A.scr");
    rig.load("\n{ init(\nDEBUG 2\n}\n", "B.scr");
    EXPECT_EQ(namesOf(rig.vm->files), (Lines{"A.scr", "B.scr"}));
    EXPECT_EQ(rig.vm->duplicates, (std::vector<ScriptVM::Duplicate>{{"INIT", "B.scr", 2}}));
    rig.vm->spawn("init");
    EXPECT_EQ(rig.calls(), (Lines{"0 INIT DEBUG 1"}));
    // The count includes the closing end instruction: DEBUG 3 plus the end makes 2.
    EXPECT_EQ(rig.vm->instructionCount(rig.vm->blocks.at("MORE")), 2);
}

// A process holds its block and code itself, so emptying the machine's tables cannot pull them
// away from under it. Only new spawns by name are affected.
TEST(ScriptVMLevel, UnloadingForgetsBlocksButRunningProcessesGoOn) {
    test::ScriptRig rig;
    rig.load("{ LOOPER\n: TOP\nDEBUG 1\nWAIT 1\nJUMP TOP\n}\n");
    const auto p = rig.vm->spawn("LOOPER");
    const auto code = p->code;
    EXPECT_EQ(rig.vm->code(p->block), code);  // made once, shared
    rig.vm->unloadScripts();
    EXPECT_TRUE(rig.vm->blocks.empty());
    EXPECT_TRUE(rig.vm->files.empty());
    EXPECT_TRUE(rig.vm->codes.empty());
    EXPECT_EQ(rig.vm->spawn("LOOPER"), nullptr);
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: unknown block 'LOOPER'"}));
    rig.vm->runTicks(3);
    // One call comes from the spawn in tick 0 and one each from ticks 1 and 2. The walk of tick 0
    // adds none, because the process is then still waiting.
    EXPECT_EQ(rig.calls().size(), 3u);
    EXPECT_EQ(p->code, code);
}

// The list names .scr files while the folder holds .SCP and .scp ones; they are matched without
// regard to case. Text after // is dropped, so "// B.scr" is no entry at all and "missing.scr //
// gone" is looked up as missing.scr.
TEST(ScriptVMLevel, LoadLevelLoadsTheListedScripts) {
    test::GameFolderBuilder game;
    test::ScriptWriter writer;
    writer.writeLists(game);
    writer.writeScript(game, "A.SCP", "{ FROM_A\nDEBUG 1\n}\n");
    writer.writeScript(game, "b.scp", "{ FROM_B\nDEBUG 2\n}\n");
    game.file("SCRIPT/L1.LVL", test::levelList({"a.scr", "missing.scr // gone", "// B.scr", "B.SCR"}));
    const ScriptLibrary library(game.folder());
    test::ScriptRig rig(writer);
    // The loaded name takes its spelling from the file in the folder, not from the list, but ends
    // in .scr.
    EXPECT_EQ(namesOf(rig.vm->loadLevel("l1", library)), (Lines{"A.scr", "b.scr"}));
    // A listed script that cannot be found is reported and skipped; the others still load.
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: missing.scr: not found in <scripts>"}));
    EXPECT_EQ(rig.vm->blocks.count("FROM_B"), 1u);
    // An unknown level throws instead, and the two files loaded before stay in place.
    EXPECT_THROW(rig.vm->loadLevel("NOLEVEL", library), FormatError);
    EXPECT_EQ(rig.vm->files.size(), 2u);
}

// GAME (of a script every level loads) calls ENTER, which calls GOER; GOER changes the
// level from an engine statement, as the world does: the leaving level's processes end,
// its scripts go, the new ones come, and the caller's chain ends where its scripts are
// gone. A CALL passes the caller's owner on.
constexpr std::string_view globalScript =
    "{ GAME\n"
    "~1 = CALL ENTER\n"
    "DEBUG \"back\" ~1\n"
    "}\n";
// The DEBUG after LOADLEVEL shows whether GOER survived its own statement, and the 5 returned by
// ENTER whether the middle of the chain did. KEEPER waits for the process whose handle it is given
// and so shows that an ended process releases its waiter.
constexpr std::string_view levelScript =
    "{ ENTER\n"
    "~1 = CALL GOER\n"
    "RETURN 5\n"
    "}\n"
    "{ GOER\n"
    "WAIT 1\n"
    "LOADLEVEL \"NEXT\"\n"
    "DEBUG \"after\"\n"
    "}\n"
    "{ IDLE\n"
    "WAIT 1000\n"
    "}\n"
    "{ KEEPER\n"
    "SUSPENDWHILE ~0\n"
    "DEBUG \"keeper\"\n"
    "}\n";

TEST(ScriptVMLevel, ALevelChangeEndsTheLeavingLevelAndReleasesWhoWaitedForIt) {
    // GOER goes on and ends in tick 1, ENTER returns 5 in tick 2 and GAME receives it in tick 3.
    // KEEPER, released in tick 1 by the end of IDLE, runs in tick 2.
    const Lines goesOn{"1 GOER LOADLEVEL 'NEXT'", "1 GOER DEBUG 'after'", "2 KEEPER DEBUG 'keeper'",
                       "3 GAME DEBUG 'back' 5"};
    const struct {
        std::string owner;
        std::string_view reload;  // the file loaded besides GLOBAL.scr
        Lines log;
    } cases[] = {
        // The level's scripts are gone: GOER ends after its statement, ENTER at once,
        // and GAME, which waited for ENTER, is released and resumes in the next tick
        // with 0 (ENTER never returned).
        {"level", "L2.scr", {"1 GOER LOADLEVEL 'NEXT'", "2 GAME DEBUG 'back' 0", "2 KEEPER DEBUG 'keeper'"}},
        // The same file is loaded again (names compared upper-cased): the chain goes on.
        {"level", "L1.SCR", goesOn},
        // A global chain survives the change of its scripts.
        {"global", "L2.scr", goesOn},
    };
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.load(globalScript, "GLOBAL.scr");
        rig.load(levelScript, "l1.scr");
        // GAME runs at once and calls down to GOER's WAIT, so the whole chain is already blocked
        // in tick 0.
        const auto game = rig.vm->spawn("GAME", {}, std::nullopt, true, c.owner);
        const auto idle = rig.vm->spawn("IDLE");
        rig.vm->spawn("IDLE", {}, ScriptContext{std::nullopt, std::nullopt, "global"});
        const auto keeper = rig.vm->spawn("KEEPER", {ScriptValue(idle->handle)});
        int64_t ended = -1;
        // This callback plays the part of the world. The order matters: end the processes, drop
        // the scripts, load the new ones, and only then let endUnloaded judge the calling chain.
        // Judged before loading, the chain of the L1.SCR case would find its file missing and end.
        rig.engine->onCall = [&](const RecordingEngine::Entry& e, ScriptProcess& p) -> std::optional<ScriptValue> {
            if (e.name != "LOADLEVEL") return std::nullopt;
            // The calling process is passed so that it and those waiting for it are spared, and
            // KEEPER is spared by its handle. What remains are the two IDLEs.
            ended = rig.vm->killLevelOwned(&p, keeper->handle);
            rig.vm->unloadScripts();
            rig.load(globalScript, "GLOBAL.scr");
            rig.load(levelScript, c.reload);
            rig.vm->endUnloaded(p);
            return std::nullopt;
        };
        rig.vm->runTicks(6);
        EXPECT_EQ(ended, 2) << c.owner << c.reload;  // both IDLEs, whatever their owner
        EXPECT_TRUE(idle->done);
        EXPECT_EQ(rig.calls(), c.log) << c.owner << c.reload;
        EXPECT_TRUE(game->done) << c.owner << c.reload;
        // Nothing may be left waiting for a process that has gone.
        EXPECT_TRUE(rig.vm->processes().empty()) << c.owner << c.reload;
    }
}

// Without a calling process there is no chain to spare, so only the given handle protects a
// process. The owner "global" does not.
TEST(ScriptVMLevel, KillLevelOwnedWithoutCallerEndsAllButTheKeptOne) {
    test::ScriptRig rig;
    rig.load(levelScript);
    for (int i = 0; i < 3; ++i) rig.vm->spawn("IDLE", {}, ScriptContext{std::nullopt, std::nullopt, "global"});
    // A new rig numbers its processes from 1, so 2 is the middle one of the three.
    EXPECT_EQ(rig.vm->killLevelOwned(nullptr, 2), 2);
    ASSERT_EQ(rig.vm->processes().size(), 1u);
    EXPECT_EQ(rig.vm->processes()[0]->handle, 2);
    EXPECT_EQ(rig.vm->killLevelOwned(nullptr, std::nullopt), 1);
}

// The tick in whose walk a pseudo-process ends.
int64_t endTick(ScriptVM& vm, int64_t handle) {
    while (vm.process(handle) && vm.tick < 100'000) vm.tickOnce();
    // tickOnce leaves tick one past the walk it has just made, hence the subtraction.
    return vm.tick - 1;
}

TEST(ScriptVMLevel, TimedAndNativePseudoProcesses) {
    // The waits start in tick 3 and last at least one tick: 0, 1 and -3 all end in tick 4, and 45
    // ends in tick 48.
    const struct {
        int64_t ticks;
        int64_t ends;
    } cases[] = {{0, 4}, {1, 4}, {-3, 4}, {45, 48}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.vm->runTicks(3);
        const int64_t h = rig.vm->timedHandle(c.ticks, "global");
        const auto p = rig.vm->process(h);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->block->name, "TIMED");
        EXPECT_EQ(p->block->kind, "native");
        EXPECT_EQ(p->owner, "global");
        EXPECT_EQ(endTick(*rig.vm, h), c.ends) << c.ticks;
    }

    test::ScriptRig rig;
    rig.load("{ MAIN\nSUSPENDWHILE ~0\nDEBUG 1\n}\n");
    const int64_t missile = rig.vm->nativeHandle("MISSILE", "level");
    // A native process has no code to run; its wake time lies so far ahead that in practice it
    // stays until finish is called on it.
    EXPECT_EQ(rig.vm->process(missile)->wake, 1'000'000'000);
    rig.vm->spawn("MAIN", {ScriptValue(missile)});
    rig.vm->runTicks(50);
    EXPECT_TRUE(rig.calls().empty());
    // This happens between two walks, so the waiting MAIN already runs in the very next one, tick
    // 50.
    rig.vm->finish(*rig.vm->process(missile));
    rig.vm->tickOnce();
    EXPECT_EQ(rig.calls(), (Lines{"50 MAIN DEBUG 1"}));

    // Each answer is the number of ticks until the next question, and an empty one ends the
    // process. Asked first in tick 51, it is asked again in tick 53 and ends in tick 56. Using
    // at() makes a fourth question throw.
    std::vector<std::optional<int64_t>> answers{2, 3, std::nullopt};
    size_t asked = 0;
    const int64_t own = rig.vm->nativeGenerator("FADE", "level", [&] { return answers.at(asked++); });
    EXPECT_EQ(asked, 1u);  // run at once
    EXPECT_EQ(endTick(*rig.vm, own), 56);
}

// Adopting puts a saved process back with its old handle and position. It is due in the current
// tick but does not run until the next walk.
TEST(ScriptVMLevel, AdoptionFromASave) {
    test::ScriptRig rig;
    rig.load("{ MAIN\nDEBUG 1\nDEBUG 2\nDEBUG CURFIG.~0\n}\n");
    for (int i = 0; i < 4; ++i) rig.vm->spawn("IDLE_NONE");  // unknown: no handles used
    rig.vm->nextHandle = 5;
    rig.vm->runTicks(2);
    const auto p = rig.vm->adopt(rig.vm->blocks.at("MAIN"), 1, 12, ScriptContext{"HERO", "KEY", "level"});
    // The adopted handle 12 is above the counter, which therefore moves to 13 so that later
    // processes cannot get a handle in use.
    EXPECT_EQ(rig.vm->nextHandle, 13);
    EXPECT_EQ(p->pc, 1);
    EXPECT_EQ(p->wake, 2);
    EXPECT_EQ(p->curFig, "HERO");
    EXPECT_TRUE(rig.engine->log.empty());  // not run
    const auto timed = rig.vm->adoptTimed(20, 3);
    const auto native = rig.vm->adoptNative("MISSILE", 30);
    // Unlike adopt, adoptTimed and adoptNative leave the counter where it is.
    EXPECT_EQ(rig.vm->nextHandle, 13);
    EXPECT_EQ(timed->owner, "level");
    EXPECT_EQ(timed->wake, 5);  // run at once
    EXPECT_EQ(native->block->name, "MISSILE");
    // A handle below the counter does not lower it.
    const auto low = rig.vm->adopt(rig.vm->blocks.at("MAIN"), 0, 3);
    EXPECT_EQ(low->owner, "level");
    EXPECT_EQ(rig.vm->nextHandle, 13);
    rig.vm->tickOnce();
    // The walk follows the order of adoption and not the handles: process 12 runs first, from its
    // second instruction, and then process 3 from the beginning.
    EXPECT_EQ(rig.calls(), (Lines{"2 MAIN DEBUG 2", "2 MAIN DEBUG 0", "2 MAIN DEBUG 1", "2 MAIN DEBUG 2",
                                  "2 MAIN DEBUG 0"}));
    // An index outside the code ends the process when it runs.
    const auto lost = rig.vm->adopt(rig.vm->blocks.at("MAIN"), 99, 40);
    rig.vm->tickOnce();
    EXPECT_TRUE(lost->done);
}

TEST(ScriptVMLevel, LocateFindsTheInstructionOfASavedOffset) {
    test::ScriptRig rig;
    const ScriptFilePtr file = rig.load(
        "{ FIRST\n"
        "DEBUG 1\n"
        "IF ~1 THEN DEBUG 2\n"
        "DEBUG 3\n"
        "}\n"
        "{ SECOND\n"
        "DEBUG 4\n"
        "}\n");
    const ScriptBlockPtr first = rig.vm->blocks.at("FIRST");
    // Code: 0 DEBUG 1, 1 the IF's test, 2 DEBUG 2, 3 DEBUG 3, 4 end.
    std::map<int64_t, int64_t> offsetOfLine;  // first statement offset per line
    for (const auto& position : file->positions()) offsetOfLine.emplace(position.stmt->line, position.offset);
    ASSERT_EQ(offsetOfLine.size(), 4u);
    const int64_t line2 = offsetOfLine.at(2), line3 = offsetOfLine.at(3), line4 = offsetOfLine.at(4);
    const struct {
        int64_t offset;
        int64_t index;
    } cases[] = {{0, 0}, {line2, 0}, {line2 + 1, 1}, {line3, 1}, {line3 + 1, 2}, {line4, 3}, {line4 + 1, 4},
                 {1'000'000, 4}};
    for (const auto& c : cases) EXPECT_EQ(rig.vm->locate(first, c.offset), c.index) << c.offset;

    // A native block has no instructions to search, so the answer is 0.
    const auto native = rig.vm->process(rig.vm->nativeHandle("N", "level"));
    EXPECT_EQ(rig.vm->locate(native->block, 0), 0);
}

TEST(ScriptVMLevel, AdoptedRampsResumeWhereTheSaveLeftThem) {
    test::ScriptWriter writer;
    writer.variable("_v");
    test::ScriptRig rig(writer);
    // After the handle and the target come the last value 3, the ticks left 2, the step 3, the end
    // 10 and the period 4. The first write is thus 3 + 3 = 6 in tick 2, then 9 in tick 6 and 12 in
    // tick 10. The ramp continues from the saved value, not from the variable, which still holds
    // 0.
    const auto ramp = rig.vm->adoptRamp(8, ScriptExpr::variable("_v"), 3, 2, 3, 10, 4);
    EXPECT_EQ(ramp->block->name, "MODIFYVAREVERYNTH");
    EXPECT_EQ(ramp->owner, "level");
    EXPECT_FALSE(ramp->ramp);
    EXPECT_EQ(ramp->wake, 2);
    EXPECT_EQ(rig.vm->nextHandle, 1);
    rig.vm->runTicks(20);
    using C = ScriptVM::Change;
    EXPECT_EQ(rig.vm->changes, (std::vector<C>{{2, "_v", ScriptValue(0), ScriptValue(6)},
                                               {6, "_v", ScriptValue(6), ScriptValue(9)},
                                               {10, "_v", ScriptValue(9), ScriptValue(12)}}));
    EXPECT_TRUE(ramp->done);

    // The saved value 10 is already at the end, so there is nothing left to do and the process
    // does not stay in the table.
    const auto arrived = rig.vm->adoptRamp(9, ScriptExpr::variable("_v"), 10, 2, -1, 10, 4);
    EXPECT_TRUE(arrived->done);
    EXPECT_EQ(rig.vm->process(9), nullptr);
}

// A chain of processes each waiting for the next, built as SUSPENDWHILE links them.
ScriptProcessPtr waitingChain(ScriptVM& vm, int n) {
    // The processes are not run, so the links set below are the only waits they have.
    ScriptProcessPtr head = vm.spawn("IDLE", {}, std::nullopt, false);
    ScriptProcessPtr last = head;
    for (int i = 1; i < n; ++i) {
        ScriptProcessPtr next = vm.spawn("IDLE", {}, std::nullopt, false);
        // The two pointers form a ring, since each process holds the one it waits for and is held
        // by it in turn. Reference counting alone would not free them; finishing a process or
        // destroying the machine has to break the ring.
        last->waitOn = next;
        next->waiters.push_back(last);
        last = std::move(next);
    }
    return head;
}

// Long enough that freeing the links by nested destructor calls, one for each process, would be
// likely to exhaust the stack.
constexpr int longChain = 100'000;

TEST(ScriptVMLevel, ALongChainOfEndedWaitersIsFreedWithoutRecursion) {
    test::ScriptRig rig;
    rig.load(levelScript);
    ScriptProcessPtr head = waitingChain(*rig.vm, longChain);
    EXPECT_EQ(rig.vm->killLevelOwned(nullptr, std::nullopt), longChain);
    // Each process now only holds the next one; freeing the head frees them all.
    std::weak_ptr<ScriptProcess> second = head->waitOn;
    // head is the last owner outside the chain. second is a weak pointer, so it can watch the next
    // process without keeping it alive.
    head.reset();
    EXPECT_TRUE(second.expired());
}

TEST(ScriptVMLevel, AMachineWithWaitingProcessesFreesThemAll) {
    test::ScriptRig rig;
    rig.load(levelScript);
    // Only weak pointers are kept here, because a shared one would itself keep the processes alive
    // after the machine has gone.
    std::weak_ptr<ScriptProcess> head = waitingChain(*rig.vm, longChain);
    std::weak_ptr<ScriptProcess> tail = rig.vm->processes().back();
    // None of these processes has ended, so their rings are still closed and the machine must open
    // them while it is destroyed.
    rig.vm.reset();
    EXPECT_TRUE(head.expired());
    EXPECT_TRUE(tail.expired());
}

TEST(ScriptVMLevel, ASelfCallingScriptNestsNoDeeperThanTheLimit) {
    test::ScriptWriter writer;
    writer.variable("_depth");
    test::ScriptRig rig(writer);
    rig.load("{ DEEP\n_depth += 1\n~1 = CALL DEEP\n}\n");
    std::weak_ptr<ScriptProcess> first = rig.vm->spawn("DEEP");
    // Each nested run adds 1 before it calls itself, so the variable counts how many runs were
    // started inside one another by spawn.
    EXPECT_EQ(rig.global("_depth"), ScriptVM::maxRunDepth);
    rig.vm->runTicks(3);
    // The callee that was put off starts a new nest in the next walk. The spawn and the walks of
    // ticks 0, 1 and 2 make four nests. The warning is given only for the first.
    EXPECT_EQ(rig.global("_depth"), 4 * ScriptVM::maxRunDepth);
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: DEEP: calls nested too deeply, running the callee in a later tick"}));
    rig.vm.reset();
    EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace quorvane
