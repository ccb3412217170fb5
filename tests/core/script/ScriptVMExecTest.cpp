// Instructions, the machine's own statements, jumps and variable writes.
#include <gtest/gtest.h>

#include <limits>

#include "core/script/PyText.h"
#include "core/script/ScriptVM.h"
#include "support/ScriptRig.h"

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
constexpr int64_t minInt = std::numeric_limits<int64_t>::min();

// Runs "{ MAIN ... }" at once and gives the process.
ScriptProcessPtr runMain(test::ScriptRig& rig, const std::string& body) {
    rig.load("{ MAIN\n" + body + "}\n");
    // spawn runs the process until it waits or ends, and the returned pointer keeps its locals
    // readable after that.
    return rig.vm->spawn("MAIN");
}

// Division cuts toward zero, so -7 / 2 is -3, and dividing by zero gives 0. A text operand of +=
// counts as 0. Results past the 64-bit range wrap around: the largest value times 2 is -2, and the
// smallest divided by -1 stays the smallest. That smallest value is spelled as a subtraction
// because its digits without the sign don't fit in 64 bits.
TEST(ScriptVMExec, AssignmentOperatorsWrapAt64Bits) {
    const struct {
        std::string_view start;
        std::string_view line;
        int64_t result;
    } cases[] = {
        {"7", "~1 = 9", 9},
        {"7", "~1 += 5", 12},
        {"7", "~1 -= 10", -3},
        {"7", "~1 *= 6", 42},
        {"7", "~1 /= 2", 3},
        {"-7", "~1 /= 2", -3},
        {"7", "~1 /= -2", -3},
        {"7", "~1 /= 0", 0},
        {"7", "~1 ++", 8},
        {"7", "~1 --", 6},
        {"7", "~1 += \"x\"", 7},
        {"9223372036854775807", "~1 += 1", minInt},
        {"9223372036854775807", "~1 *= 2", -2},
        {"-9223372036854775807 - 1", "~1 -= 1", maxInt},
        {"-9223372036854775807 - 1", "~1 /= -1", minInt},
        {"-9223372036854775807 - 1", "~1 *= -1", minInt},
    };
    for (const auto& c : cases) {
        // A fresh machine for each case, so that no locals, warnings or loaded blocks carry over.
        test::ScriptRig rig;
        const auto p = runMain(rig, "~1 = " + std::string(c.start) + "\n" + std::string(c.line) + "\n");
        EXPECT_EQ(p->locals[1], ScriptValue(c.result)) << c.start << " then " << c.line;
    }
}

// A change holds the tick, the name, the old value and the new one. Writing 4 over 4 leaves no
// entry, and a global not yet present counts as 0 beforehand: "_fresh = 0" is therefore not
// logged, while "_other" is logged as going from 0 to "x".
TEST(ScriptVMExec, GlobalWritesAreLoggedWhenTheValueChanges) {
    test::ScriptWriter writer;
    writer.variable("_a", "4");
    test::ScriptRig rig(writer);
    EXPECT_EQ(rig.vm->globals.at("_a"), ScriptValue(4));
    rig.load(
        "{ MAIN\n"
        "_a = 4\n"
        "WAIT 1\n"
        "_a += 1\n"
        "_fresh = 0\n"
        "_other = \"x\"\n"
        "}\n");
    rig.vm->spawn("MAIN");
    rig.vm->runTicks(2);
    // The write from outside names "_A" and lands in "_a". The two ticks just run were 0 and 1, so
    // this one is logged under tick 2.
    rig.vm->setGlobal("_A", ScriptValue(9));
    using C = ScriptVM::Change;
    EXPECT_EQ(rig.vm->changes, (std::vector<C>{{1, "_a", ScriptValue(4), ScriptValue(5)},
                                               {1, "_other", ScriptValue(0), ScriptValue("x")},
                                               {2, "_a", ScriptValue(5), ScriptValue(9)}}));
    // An assignment to a name nobody declared makes a global of it.
    EXPECT_EQ(rig.vm->globals.at("_fresh"), ScriptValue(0));
}

// While godKey names an object, a script can't lower that object's slot 0: writing 50 over 80
// leaves 80, but 90 goes through. CURFIG stands for the figure in the process's context, here
// HERO.
TEST(ScriptVMExec, ObjectSlotsGoThroughTheGodModeGuard) {
    test::ScriptRig rig;
    // Filling the map directly goes round the guard, which is how a test sets its starting value.
    rig.vm->objects["PLAYER"][0] = ScriptValue(80);
    rig.vm->godKey = "PLAYER";
    rig.load(
        "{ MAIN\n"
        "PLAYER.~0 = 50\n"
        "DEBUG PLAYER.~0\n"
        "PLAYER.~0 = 90\n"
        "DEBUG PLAYER.~0\n"
        "CURFIG.~2 = 7\n"
        "~1 = ENEMY.~3\n"
        "}\n");
    const auto p = rig.vm->spawn("MAIN", {}, ScriptContext{"HERO", std::nullopt, "level"});
    EXPECT_EQ(rig.calls("DEBUG"), (Lines{"0 MAIN DEBUG 80", "0 MAIN DEBUG 90"}));
    EXPECT_EQ(rig.vm->objects.at("HERO")[2], ScriptValue(7));
    // Reading a slot of an object without a record makes the record.
    EXPECT_EQ(rig.vm->objectKeys(), (Lines{"ENEMY", "HERO", "PLAYER"}));

    rig.vm->godKey.reset();
    rig.vm->spawn("MAIN");  // no current figure: CURFIG is its own key
    // The log keeps the two DEBUG calls of the first run, so index 2 is the first one of the
    // second run. With godKey cleared, the 50 now replaces the 90.
    EXPECT_EQ(rig.calls("DEBUG").at(2), "0 MAIN DEBUG 50");
    EXPECT_EQ(rig.vm->objects.at("CURFIG")[2], ScriptValue(7));
}

TEST(ScriptVMExec, ObjectRecordOperations) {
    test::ScriptRig rig;
    ScriptVM& vm = *rig.vm;
    // Asking for an absent record gives a default one and stores nothing, unlike a slot read in a
    // script, which creates the record.
    EXPECT_EQ(vm.objectRecord("A"), ScriptRecord{});
    EXPECT_TRUE(vm.objects.empty());  // not stored
    // The first call makes the record. The sum in slot 3 then wraps: 5 plus the largest value is
    // the smallest value plus 4. The calls for slots 10 and -1 must leave that sum alone.
    vm.addToObject("A", 3, 5);
    vm.addToObject("A", 3, maxInt);
    vm.addToObject("A", 10, 1);
    vm.addToObject("A", -1, 1);
    EXPECT_EQ(vm.objectRecord("A")[3], ScriptValue(minInt + 4));

    vm.godKey = "A";
    vm.objects["A"][0] = ScriptValue(10);
    // The guard covers additions too: 10 - 3 would be 7, so the slot keeps 10.
    vm.addToObject("A", 0, -3);
    EXPECT_EQ(vm.objects["A"][0], ScriptValue(10));
    // godGuarded corrects a whole record before it is stored. For the guarded key, a slot 0 of 2
    // comes back as the stored 10; another key gets its 2 back, and a text passes unchanged
    // because it can't be ranked against the number.
    ScriptRecord lower{};
    lower[0] = ScriptValue(2);
    EXPECT_EQ(vm.godGuarded("A", lower)[0], ScriptValue(10));
    EXPECT_EQ(vm.godGuarded("B", lower)[0], ScriptValue(2));
    lower[0] = ScriptValue("text");
    EXPECT_EQ(vm.godGuarded("A", lower)[0], ScriptValue("text"));

    // Renaming moves the record with its contents, so the wrapped sum from above turns up under
    // the new key.
    vm.renameObject("A", "B");
    EXPECT_EQ(vm.objectKeys(), (Lines{"B"}));
    EXPECT_EQ(vm.objects["B"][3], ScriptValue(minInt + 4));
    vm.renameObject("MISSING", "B");  // no record to move: the one under the new key goes
    EXPECT_TRUE(vm.objects.empty());
    vm.addToObject("C", 1, 1);
    vm.removeObject("C");
    EXPECT_TRUE(vm.objects.empty());
}

// The statement changes the variable in its first operand. Bits 0 to 63 are valid: bit 3 set in 0
// gives 8, and bit 63 is the sign, so setting it in 0 gives the smallest value and clearing it in
// -1 the largest. Bit numbers outside that range leave the value as it was. A text counts as bit
// 0, which turns 4 into 5 when set and 15 into 14 when cleared.
TEST(ScriptVMExec, Flags) {
    const struct {
        std::string_view statement;
        std::string_view start;
        std::string_view bit;
        int64_t result;
    } cases[] = {
        {"SETFLAG", "0", "3", 8},
        {"SETFLAG", "0", "63", minInt},
        {"SETFLAG", "5", "64", 5},
        {"SETFLAG", "5", "-1", 5},
        {"SETFLAG", "4", "\"x\"", 5},
        {"CLEARFLAG", "15", "1", 13},
        {"CLEARFLAG", "-1", "63", maxInt},
        {"CLEARFLAG", "15", "\"x\"", 14},
        {"TOGGLEFLAG", "5", "0", 4},
        {"TOGGLEFLAG", "5", "1", 7},
        {"TOGGLEFLAG", "5", "99", 5},
    };
    for (const auto& c : cases) {
        test::ScriptRig rig;
        const auto p = runMain(rig, "~1 = " + std::string(c.start) + "\n" + std::string(c.statement) + " ~1 " +
                                        std::string(c.bit) + "\n");
        EXPECT_EQ(p->locals[1], ScriptValue(c.result)) << c.statement << " " << c.start << " " << c.bit;
    }
}

// A target that can't be written costs a warning, not the process: the DEBUG after it still runs.
// The warning shows the operand as a Python tuple of its kind and value.
TEST(ScriptVMExec, WritesToWhatIsNoVariableWarn) {
    test::ScriptRig rig;
    runMain(rig, "SETFLAG 5 1\nDEBUG 1\n");
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: MAIN: cannot assign to ('num', 5)"}));
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN DEBUG 1"}));
}

// LOOP stands at the end of its body, so the body has already run once when the count is first
// looked at. That is why 0 and -2 still give one pass, and 3 gives three rather than four.
TEST(ScriptVMExec, LoopCountsArePerProcessAndInstruction) {
    const struct {
        int count;
        size_t passes;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        runMain(rig, ": TOP\nDEBUG 1\nLOOP TOP " + std::to_string(c.count) + "\n");
        EXPECT_EQ(rig.calls().size(), c.passes) << c.count;
    }
    // Two processes of one block, interleaved, each loop their own three times; a
    // finished loop starts counting again when it is reached anew.
    test::ScriptRig rig;
    rig.load(
        "{ TWICE\n"
        ": OUTER\n"
        ": TOP\n"
        "DEBUG ~0\n"
        "WAIT 1\n"
        "LOOP TOP 3\n"
        "~1 += 1\n"
        "IF ~1 < 2 THEN JUMP OUTER\n"
        "}\n");
    // The last argument holds back the immediate run, so both processes start in the tick loop and
    // take turns there.
    rig.vm->spawn("TWICE", {ScriptValue(1)}, std::nullopt, false);
    rig.vm->spawn("TWICE", {ScriptValue(2)}, std::nullopt, false);
    rig.vm->runTicks(10);
    // Two processes, two outer rounds and three passes make 12. A count shared between the
    // processes, or one not reset after the first round, would give another total.
    EXPECT_EQ(rig.calls("DEBUG").size(), 12u);
}

// A file whose MAIN jumps somewhere; SECOND.scr holds another block.
struct JumpCase {
    std::string_view jump;
    // Each entry is the block that ran the DEBUG and the Python form of its text.
    Lines debug;
    // Without the "tick 0: " prefix, which the test adds; empty means that no warning may appear.
    std::string_view warning;
};

// A label of the own block is found whatever its case. A block's name is found in the same file or
// in another, and a label of another block only within the same file: THIRD resolves, but its
// label FAR does not. The numbered targets fit a count from 0 over blocks and labels together:
// MAIN, HERE, OTHER, AWAY, so #3 is AWAY. Leaving the block by name warns, by number it doesn't. A
// target that can't be resolved lets the next statement run. LOOP resolves its target the same
// way, down to a warning that says JUMP.
TEST(ScriptVMExec, JumpResolutionOrderAndWarnings) {
    const JumpCase cases[] = {
        {"JUMP HERE", {"MAIN 'start'", "MAIN 'here'"}, ""},
        {"JUMP here", {"MAIN 'start'", "MAIN 'here'"}, ""},
        {"JUMP OTHER", {"MAIN 'start'", "OTHER 'other'", "OTHER 'away'"}, "MAIN:3: JUMP OTHER targets another block"},
        {"JUMP THIRD", {"MAIN 'start'", "THIRD 'far'"}, "MAIN:3: JUMP THIRD targets another block"},
        {"JUMP AWAY", {"MAIN 'start'", "OTHER 'away'"}, "MAIN:3: JUMP AWAY targets a label in block OTHER"},
        {"JUMP FAR", {"MAIN 'start'", "MAIN 'fell through'", "MAIN 'here'"}, "MAIN:3: JUMP 'FAR' unresolved; ignored"},
        {"JUMP #1", {"MAIN 'start'", "MAIN 'here'"}, ""},
        {"JUMP #3", {"MAIN 'start'", "OTHER 'away'"}, ""},
        {"JUMP #99", {"MAIN 'start'", "MAIN 'fell through'", "MAIN 'here'"}, "MAIN:3: JUMP #99 unresolved; ignored"},
        {"JUMP 5", {"MAIN 'start'", "MAIN 'fell through'", "MAIN 'here'"}, "MAIN:3: JUMP 5 unresolved; ignored"},
        {"JUMP \"HERE\"", {"MAIN 'start'", "MAIN 'fell through'", "MAIN 'here'"},
         "MAIN:3: JUMP 'HERE' unresolved; ignored"},
        {"LOOP AWAY 2", {"MAIN 'start'", "OTHER 'away'"}, "MAIN:3: JUMP AWAY targets a label in block OTHER"},
    };
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.load("{ MAIN\n"
                 "DEBUG \"start\"\n" +
                 std::string(c.jump) +
                 "\n"
                 "DEBUG \"fell through\"\n"
                 ": HERE\n"
                 "DEBUG \"here\"\n"
                 "}\n"
                 "{ OTHER\n"
                 "DEBUG \"other\"\n"
                 ": AWAY\n"
                 "DEBUG \"away\"\n"
                 "}\n");
        rig.load("{ THIRD\n: FAR\nDEBUG \"far\"\n}\n", "SECOND.scr");
        const auto p = rig.vm->spawn("MAIN");
        Lines debug;
        for (const auto& e : rig.engine->log) debug.push_back(e.block + " " + pyRepr(e.args.at(0)));
        EXPECT_EQ(debug, c.debug) << c.jump;
        EXPECT_EQ(rig.vm->warnings, c.warning.empty() ? Lines{} : Lines{"tick 0: " + std::string(c.warning)}) << c.jump;
        // A jump moves the process itself into the other block instead of calling it, so the block
        // it ends in is the one that logged last.
        EXPECT_EQ(p->block->name, c.debug.back().substr(0, c.debug.back().find(' '))) << c.jump;
        EXPECT_TRUE(p->done);
    }
}

// Locals survive the restart, and this is what ends the loop: ~1 goes 1, 2, 3, and at 3 the
// condition fails. No WAIT comes between, so all of it happens in tick 0.
TEST(ScriptVMExec, JumpToTheOwnBlockRestartsItWithoutWarning) {
    test::ScriptRig rig;
    runMain(rig, "~1 += 1\nIF ~1 < 3 THEN JUMP MAIN\nDEBUG ~1\n");
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN DEBUG 3"}));
    EXPECT_TRUE(rig.vm->warnings.empty());
}

constexpr std::string_view switchScript =
    "{ MAIN\n"
    "SWITCH ~0\n"
    "{\n"
    "CASE 1:\n"
    "DEBUG \"one\"\n"
    "BREAK 0\n"
    "CASE 2:\n"
    "DEBUG \"two\"\n"
    "CASE \"three\":\n"
    "DEBUG \"three\"\n"
    "BREAK 0\n"
    "DEFAULT:\n"
    "DEBUG \"other\"\n"
    "}\n"
    "SWITCH ~1\n"
    "{\n"
    "CASE 1:\n"
    "SWITCH ~2\n"
    "{\n"
    "CASE 1:\n"
    "DEBUG \"inner\"\n"
    "BREAK 2\n"
    "DEBUG \"skipped\"\n"
    "}\n"
    "DEBUG \"outer\"\n"
    "BREAK 0\n"
    "}\n"
    "DEBUG \"end\"\n"
    "}\n";

TEST(ScriptVMExec, SwitchCasesDefaultsAndBreaks) {
    const struct {
        // Values for ~0, ~1 and ~2. Those not given stay 0, which matches no CASE of the second
        // switch and skips it.
        std::vector<ScriptValue> args;
        Lines debug;
        Lines warnings;
    } cases[] = {
        {{ScriptValue(1)}, {"'one'", "'end'"}, {}},
        {{ScriptValue(2)}, {"'two'", "'three'", "'end'"}, {}},
        {{ScriptValue("three")}, {"'three'", "'end'"}, {}},
        {{ScriptValue(9)}, {"'other'", "'end'"}, {}},
        // The second switch has no DEFAULT; its BREAK names the wrong switch, and still
        // leaves it.
        {{ScriptValue(9), ScriptValue(1), ScriptValue(1)},
         {"'other'", "'inner'", "'outer'", "'end'"},
         {"tick 0: MAIN:26: BREAK 0 != innermost switch index 1"}},
        {{ScriptValue(9), ScriptValue(1), ScriptValue(7)},
         {"'other'", "'outer'", "'end'"},
         {"tick 0: MAIN:26: BREAK 0 != innermost switch index 1"}},
    };
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.load(switchScript);
        // Spawned without running, because the locals must be filled before the first SWITCH reads
        // them.
        const auto p = rig.vm->spawn("MAIN", {}, std::nullopt, false);
        std::copy(c.args.begin(), c.args.end(), p->locals.begin());  // a text too
        rig.vm->run(*p);
        Lines debug;
        for (const auto& e : rig.engine->log) debug.push_back(pyRepr(e.args.at(0)));
        EXPECT_EQ(debug, c.debug) << pyRepr(ScriptValue(c.args));
        EXPECT_EQ(rig.vm->warnings, c.warnings) << pyRepr(ScriptValue(c.args));
    }
}

// The initial value is a full expression, and a declaration without one leaves the local at 0.
TEST(ScriptVMExec, LocalVar) {
    test::ScriptRig rig;
    const auto p = runMain(rig, "LOCALVAR ~3 = 5 * 2\nLOCALVAR ~4\n");
    EXPECT_EQ(p->locals[3], ScriptValue(10));
    EXPECT_EQ(p->locals[4], ScriptValue(0));
}

// SLEEPER has no end of its own and runs until something stops it. BOSS takes the sleeper's handle
// in ~0 and its own in ~1. Its KILLPROCESS calls on a text and on 999, which no process here has,
// must do nothing, as the "boss" line after them proves.
constexpr std::string_view processScript =
    "{ SLEEPER\n"
    ": TOP\n"
    "DEBUG ~0\n"
    "WAIT 1\n"
    "JUMP TOP\n"
    "}\n"
    "{ BOSS\n"
    "WAIT 1\n"
    "SUSPENDPROCESS ~0\n"
    "WAIT 2\n"
    "RESUMEPROCESS ~0\n"
    "WAIT 2\n"
    "KILLPROCESS ~0\n"
    "KILLPROCESS \"x\"\n"
    "KILLPROCESS 999\n"
    "DEBUG \"boss\"\n"
    "KILLPROCESS ~1\n"
    "DEBUG \"never\"\n"
    "}\n";

TEST(ScriptVMExec, SuspendResumeAndKillProcesses) {
    test::ScriptRig rig;
    rig.load(processScript);
    // The order of spawning matters: the sleeper has its turn before the boss in each tick, so it
    // still prints in the ticks in which it gets suspended or killed.
    const auto sleeper = rig.vm->spawn("SLEEPER", {ScriptValue(7)});
    const auto boss = rig.vm->spawn("BOSS", {ScriptValue(sleeper->handle)});
    // The handle is known only after the spawn. Setting it now is early enough, because the boss
    // has stopped at its first WAIT and reads ~1 much later.
    boss->locals[1] = ScriptValue(boss->handle);
    rig.vm->runTicks(8);
    // Suspended in tick 1 after it ran there, resumed in tick 3 after its turn; killed
    // in tick 5, after it ran; the boss then kills itself.
    EXPECT_EQ(rig.calls(), (Lines{"0 SLEEPER DEBUG 7", "1 SLEEPER DEBUG 7", "4 SLEEPER DEBUG 7", "5 SLEEPER DEBUG 7",
                                  "5 BOSS DEBUG 'boss'"}));
    EXPECT_TRUE(sleeper->done);
    EXPECT_TRUE(boss->done);
    EXPECT_TRUE(rig.vm->processes().empty());
}

TEST(ScriptVMExec, AProcessThatSuspendsItselfRunsOnUntilItWaits) {
    test::ScriptRig rig;
    rig.load("{ MAIN\nSUSPENDPROCESS ~0\nDEBUG ~0\nWAIT 1\nDEBUG 2\n}\n");
    const auto other = rig.vm->spawn("MAIN", {ScriptValue(0)});
    // nextHandle is read before the spawn uses it, so the process gets its own handle in ~0. The
    // first process got 0, which suspends nobody.
    const auto self = rig.vm->spawn("MAIN", {ScriptValue(rig.vm->nextHandle)});
    rig.vm->runTicks(5);
    // The two lines that print 2 have different sources: in tick 0 it is the second process
    // showing its handle, in tick 1 the first one reaching "DEBUG 2". The second never gets that
    // far, since its suspension takes hold at the WAIT.
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN DEBUG 0", "0 MAIN DEBUG 2", "1 MAIN DEBUG 2"}));
    EXPECT_TRUE(other->done);
    EXPECT_TRUE(self->suspended);
    EXPECT_FALSE(self->done);
}

TEST(ScriptVMExec, SuspendWhileWaitsForALiveProcessOnly) {
    test::ScriptRig rig;
    rig.load(processScript);
    rig.load("{ MAIN\nSUSPENDWHILE ~0\nDEBUG 1\nSUSPENDWHILE \"x\"\nSUSPENDWHILE 999\nDEBUG 2\n}\n", "MAIN.scr");
    const auto sleeper = rig.vm->spawn("SLEEPER", {ScriptValue(0)});
    const auto p = rig.vm->spawn("MAIN", {ScriptValue(sleeper->handle)});
    // The wait is linked from both sides, and the two links must agree: the waiting process knows
    // its target, and the target lists those waiting for it.
    EXPECT_EQ(p->waitOn, sleeper);
    EXPECT_EQ(sleeper->waiters, (std::vector<ScriptProcessPtr>{p}));
    // These are ticks 0 to 2. The sleeper already printed in tick 0 when it was spawned, so it
    // prints twice more, while MAIN stays blocked.
    rig.vm->runTicks(3);
    rig.vm->finish(*sleeper);
    // One tick is enough for both of MAIN's lines, because a text and an unknown handle name no
    // live process and don't hold it up.
    rig.vm->tickOnce();
    EXPECT_EQ(rig.calls("DEBUG").size(), 5u);  // three of the sleeper's, then MAIN's two
    EXPECT_TRUE(p->done);
}

// JUMPON takes the variable without its underscore: "alarm" watches the global "_alarm". The jump
// must break into the CALL, which would otherwise hold MAIN for 100 ticks, and so "woke" is not
// printed.
constexpr std::string_view jumpOnScript =
    "{ MAIN\n"
    "JUMPON alarm RING\n"
    "DEBUG \"armed\"\n"
    "~1 = CALL NAP\n"
    "DEBUG \"woke\"\n"
    ": RING\n"
    "DEBUG \"ring\"\n"
    "}\n"
    "{ NAP\n"
    "WAIT 100\n"
    "}\n";

TEST(ScriptVMExec, JumpOnFiresOutOfAWait) {
    test::ScriptWriter writer;
    writer.variable("_alarm");
    test::ScriptRig rig(writer);
    rig.load(jumpOnScript);
    const auto p = rig.vm->spawn("MAIN");
    ASSERT_TRUE(p->jumpOn);
    ASSERT_TRUE(p->waitOn);
    // Kept here so that the called process can still be examined after MAIN has left it.
    const auto nap = p->waitOn;
    rig.vm->runTicks(3);
    // Ticks 0 to 2 have passed, so the watch fires in tick 3. It is spent by that, and NAP goes on
    // living without a waiter.
    rig.vm->globals["_alarm"] = ScriptValue(1);
    rig.vm->runTicks(2);
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN JUMPON 'alarm' 'RING'", "0 MAIN DEBUG 'armed'", "3 MAIN DEBUG 'ring'"}));
    EXPECT_FALSE(p->jumpOn);
    EXPECT_TRUE(p->done);
    EXPECT_TRUE(nap->waiters.empty());
    EXPECT_FALSE(nap->done);
}

TEST(ScriptVMExec, JumpOnThatCannotBeArmedWarns) {
    const struct {
        std::string_view statement;
        std::string_view warning;
    } cases[] = {
        {"JUMPON alarm", "JUMPON: needs a label (error 0x29)"},
        {"JUMPON 5 RING", "JUMPON: needs a label (error 0x29)"},
        {"JUMPON \"\" RING", "JUMPON: needs a variable (error 6)"},
        {"JUMPON bell RING", "JUMPON bell: unknown variable (error 0x17)"},
        {"JUMPON alarm NOWHERE", "JUMPON alarm NOWHERE: unknown label (error 0x11)"},
    };
    for (const auto& c : cases) {
        test::ScriptWriter writer;
        writer.variable("_alarm");
        test::ScriptRig rig(writer);
        // The first JUMPON is valid and arms a watch, so the case shows what a failed one does to
        // a watch already set.
        const auto p = runMain(rig, "JUMPON alarm RING\n" + std::string(c.statement) + "\nWAIT 1\n: RING\nDEBUG 1\n");
        EXPECT_FALSE(p->jumpOn) << c.statement;  // the earlier watch is disarmed too
        EXPECT_EQ(rig.vm->warnings, (Lines{"tick 0: " + std::string(c.warning)})) << c.statement;
        // The WAIT leads to the same DEBUG in tick 1. A watch still armed would jump in the first
        // tick run here and log tick 0 instead.
        rig.vm->globals["_alarm"] = ScriptValue(1);
        rig.vm->runTicks(2);
        EXPECT_EQ(rig.calls("DEBUG"), (Lines{"1 MAIN DEBUG 1"})) << c.statement;
    }
}

TEST(ScriptVMExec, MissingArgumentsWarnAndGoOn) {
    test::ScriptRig rig;
    // Statements built without their arguments (the parser never makes these).
    auto file = ScriptFile::make("HAND.scr");
    ScriptBlock& block = file->addBlock("HAND", "routine", 1, 0);
    for (const char* op : {"WAIT", "KILLPROCESS", "SETFLAG", "JUMP", "LOOP", "SUSPENDWHILE", "EXPR"}) {
        block.body.push_back(std::make_shared<ScriptStmt>(op, std::vector<ScriptExpr>{}, 2));
    }
    // The assignment has its target but no value, which makes the eighth warning. RETURN without
    // an argument is legal: it adds no warning and returns 0.
    auto assign = std::make_shared<ScriptStmt>("ASSIGN", std::vector<ScriptExpr>{ScriptExpr::local(1)}, 3);
    assign->aop = "+=";
    block.body.push_back(assign);
    block.body.push_back(std::make_shared<ScriptStmt>("RETURN", std::vector<ScriptExpr>{}, 4));
    // adopt makes a process from a block that was not loaded as text; it is then run by hand.
    const auto p = rig.vm->adopt(block.shared(), 0, 1);
    rig.vm->run(*p);
    EXPECT_TRUE(p->done);
    EXPECT_EQ(p->retval, ScriptValue(0));
    EXPECT_EQ(rig.vm->warnings.size(), 8u);
    EXPECT_EQ(rig.vm->warnings[0], "tick 0: HAND:2: WAIT: missing argument");
}

// An ELSE IF chain far longer than any recursion could follow compiles and runs the one
// branch whose condition holds first, or the last ELSE when none does.
TEST(ScriptVMExec, LongElseIfChainsRunTheirFirstTrueBranch) {
    const int links = 20'000;
    // Each condition holds for one value of _start, and each branch writes its own number, so ~2
    // tells which branch ran. The assignment to ~3 comes after the chain and shows that the
    // process leaves it properly.
    std::string chain = "IF _start == 0 THEN ~2 = 100\n";
    for (int k = 1; k < links; ++k) chain += "ELSE IF _start == " + std::to_string(k) + " THEN ~2 = " + std::to_string(100 + k) + "\n";
    chain += "ELSE ~2 = -1\n~3 = 7\n";
    test::ScriptWriter writer;
    writer.variable("_start");
    test::ScriptRig rig(writer);
    rig.load("{ MAIN\n" + chain + "}\n");
    // Takes the first link, the second, the last and none: with 20,000 links the last condition
    // tests for 19,999 and gives 20,099, while 20,000 falls through to the ELSE and gives -1.
    for (const auto& [start, expected] : {std::pair{0, 100}, {1, 101}, {links - 1, 100 + links - 1}, {links, -1}}) {
        rig.vm->globals["_start"] = ScriptValue(int64_t(start));
        const ScriptProcessPtr main = rig.vm->spawn("MAIN");
        EXPECT_EQ(main->locals[2], ScriptValue(expected)) << start;
        EXPECT_EQ(main->locals[3], ScriptValue(7)) << start;
    }
}

}  // namespace
}  // namespace quorvane
