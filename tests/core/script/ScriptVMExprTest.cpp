// Expressions and the functions the script machine answers itself.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/script/PyText.h"
#include "core/script/ScriptVM.h"
#include "support/ScriptRig.h"

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;
// The cases below write this value as -9223372036854775807 - 1 and expect it back wherever 64-bit
// arithmetic wraps round, as in 9223372036854775807 + 1.
constexpr int64_t minInt = std::numeric_limits<int64_t>::min();

// The value of one expression, as "~1 = <expr>" stores it.
ScriptValue valueOf(test::ScriptRig& rig, const std::string& expr) {
    // The text is pasted in as it stands, so a caller may add further statements after a line
    // break. A rig keeps the first MAIN it loads, so a second call on the same rig would run the
    // old expression again; that is why each case builds a rig of its own.
    rig.load("{ MAIN\n~1 = " + expr + "\n}\n");
    // spawn runs the block at once, so ~1 is filled before it is read. The returned pointer keeps
    // the ended process alive until the value has been copied out.
    return rig.vm->spawn("MAIN")->locals[1];
}

// Division cuts towards zero (-7 / 2 is -3), a remainder takes the sign of its left side (-7 % 2
// is -1), and dividing by zero gives 0. Text is not read as a number in comparisons: "9" < 3 holds
// and 1 == "1" does not. IN with a list of two ints is a range with both ends included, so 5 NOTIN
// (3, 7) is 0 and the reversed (7, 3) holds nothing; with three items it is plain membership, so 5
// IN (3, 7, 9) is 0.
TEST(ScriptVMExpr, Operators) {
    const struct {
        std::string_view expr;
        ScriptValue value;
    } cases[] = {
        {"7 / 2", ScriptValue(3)},
        {"-7 / 2", ScriptValue(-3)},
        {"-7 % 2", ScriptValue(-1)},
        {"7 % -2", ScriptValue(1)},
        {"5 / 0", ScriptValue(0)},
        {"5 % 0", ScriptValue(0)},
        {"(-9223372036854775807 - 1) / -1", ScriptValue(minInt)},
        {"(-9223372036854775807 - 1) % -1", ScriptValue(0)},
        {"9223372036854775807 + 1", ScriptValue(minInt)},
        {"4611686018427387904 * 4", ScriptValue(0)},
        {"-(-9223372036854775807 - 1)", ScriptValue(minInt)},
        {"2 + 3 * 4 - 1", ScriptValue(13)},
        {"\"a\" == \"a\"", ScriptValue(1)},
        {"\"a\" != \"b\"", ScriptValue(1)},
        {"1 == \"1\"", ScriptValue(0)},
        {"(1, \"x\") == (1, \"x\")", ScriptValue(1)},
        {"\"9\" < 3", ScriptValue(1)},
        {"3 <= 3", ScriptValue(1)},
        {"3 >= 4", ScriptValue(0)},
        {"4 > 3", ScriptValue(1)},
        {"3 IN (3, 7)", ScriptValue(1)},
        {"7 IN (3, 7)", ScriptValue(1)},
        {"8 IN (3, 7)", ScriptValue(0)},
        {"5 IN (7, 3)", ScriptValue(0)},
        {"5 IN (3, 7, 9)", ScriptValue(0)},
        {"9 IN (3, 7, 9)", ScriptValue(1)},
        {"5 IN 5", ScriptValue(1)},
        {"5 NOTIN (3, 7)", ScriptValue(0)},
        {"\"b\" IN (\"a\", \"b\")", ScriptValue(1)},
        {"\"b\" IN (\"a\", 3)", ScriptValue(0)},
        {"0 OR \"\"", ScriptValue(0)},
        {"0 OR \"x\"", ScriptValue(1)},
        {"2 AND 3", ScriptValue(1)},
        {"2 AND \"\"", ScriptValue(0)},
        {"(1, \"a\", (2))", ScriptValue(ScriptValue::List{ScriptValue(1), ScriptValue("a"), ScriptValue(2)})},
        {"_unset", ScriptValue("_unset")},  // a name nobody declared is its text
        {"SOMETHING", ScriptValue("SOMETHING")},
        {"_max", ScriptValue(99)},
        {"_counter + 1", ScriptValue(6)},
        {"_never", ScriptValue(0)},  // declared, then removed below
    };
    for (const auto& c : cases) {
        // The declarations must be in the writer before the rig is built from it, as they decide
        // how a name is read: _unset yields its own text, while _counter yields 5.
        test::ScriptWriter writer;
        writer.define("_max", 99);
        writer.variable("_counter", "5");
        writer.variable("_never");
        test::ScriptRig rig(writer);
        // A declared variable whose global has gone must still read as 0 and not fall back to the
        // text of its name.
        rig.vm->globals.erase("_never");
        EXPECT_EQ(valueOf(rig, std::string(c.expr)), c.value) << c.expr;
    }
}

// A condition (IF, WHILE's jumps), a compound assignment and a WAIT read an expression
// as a truth or a number without building its value; each must read what the value
// itself says, strings and lists included.
TEST(ScriptVMExpr, ConditionsAndNumbersAgreeWithTheValue) {
    const std::string_view exprs[] = {
        "7 % -2", "-(3 - 10)", "\"a\" + 2", "(1, 2) * 3", "-\"x\"", "\"9\" < 3", "\"a\" == \"a\"",
        "1 == \"1\"", "(1, \"x\") != (1, \"x\")", "0 OR \"\"", "0 OR \"x\"", "2 AND (1 - 1)",
        "\"\" OR (0, 0)", "3 IN (3, 7)", "_counter - 5", "_counter >= 5 AND _counter < 6", "\"\"", "\"0\"",
        "_never", "~0 + 7 > 3 * 2",
    };
    // Taking "7 % -2" through the loop: its value is 1, so the IF sets ~1 to 1 and the compound
    // assignment brings ~2 from 10 to 11. "_counter - 5" has the value 0 and leaves them at 0 and
    // 10.
    for (const std::string_view expr : exprs) {
        test::ScriptWriter writer;
        writer.variable("_counter", "5");
        writer.variable("_never");
        test::ScriptRig rig(writer);
        const ScriptValue value = valueOf(rig, std::string(expr));
        // The second block needs another name, because the rig already holds a MAIN. Starting ~2
        // at 10 shows that the number is added to the old value and does not replace it.
        rig.load("{ READ\n~1 = 0\nIF " + std::string(expr) + " THEN ~1 = 1\n~2 = 10\n~2 += " +
                 std::string(expr) + "\n}\n");
        const ScriptProcessPtr process = rig.vm->spawn("READ");
        EXPECT_EQ(process->locals[1], ScriptValue(truth(value) ? 1 : 0)) << expr;
        EXPECT_EQ(process->locals[2], ScriptValue(10 + value.intOrZero())) << expr;
    }
}

// The engine logs every COORDX and COORDY it is asked for, so the length of the log tells how many
// operands were evaluated. A left side that already decides the result must leave the log empty.
TEST(ScriptVMExpr, OrAndAndEvaluateTheirRightSideOnlyWhenNeeded) {
    const struct {
        std::string_view expr;
        size_t calls;
    } cases[] = {{"1 OR COORDX(1)", 0}, {"0 OR COORDX(1)", 1}, {"0 AND COORDX(1)", 0}, {"1 AND COORDX(1)", 1},
                 {"COORDX(1) == COORDY(2)", 2}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        valueOf(rig, std::string(c.expr));
        EXPECT_EQ(rig.engine->log.size(), c.calls) << c.expr;
    }
    // Operands are evaluated from left to right, which shows in the order of the two logged calls.
    test::ScriptRig rig;
    valueOf(rig, "COORDY(1) - COORDX(2)");
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN COORDY() 1", "0 MAIN COORDX() 2"}));
}

// The calls cover the ways a callee can answer: QUICK returns 2 * 10 without waiting, SLOW returns
// a sum after a wait, BARE ends without a RETURN, and NOPE does not exist. The += checks that a
// compound assignment can also be held and then finished, here as 3 + 0.
constexpr std::string_view callScript =
    "{ MAIN\n"
    "~1 = CALL QUICK 2\n"
    "DEBUG ~1\n"
    "~2 = CALL SLOW 4 5\n"
    "DEBUG ~2\n"
    "~3 = CALL SLOW (1, 2)\n"
    "~3 += CALL BARE\n"
    "DEBUG ~3\n"
    "~4 = CALL NOPE 1\n"
    "DEBUG ~4\n"
    "}\n"
    "{ QUICK\n"
    "RETURN ~0 * 10\n"
    "}\n"
    "{ SLOW\n"
    "DEBUG \"slow\" ~0\n"
    "WAIT ~0\n"
    "RETURN ~0 + ~1\n"
    "}\n"
    "{ BARE\n"
    "WAIT 1\n"
    "}\n";

TEST(ScriptVMExpr, CallReturnsAtOnceOrBlocksItsCallerUntilALaterTick) {
    test::ScriptRig rig;
    rig.load(callScript);
    const auto main = rig.vm->spawn("MAIN");
    // spawn has already taken MAIN past QUICK and into SLOW, so it is blocked before the first
    // tick is walked.
    ASSERT_TRUE(main->isWaiting());
    const auto slow = main->waitOn;
    // The chain starts at the process asked about and goes outwards to its callers. The link is
    // kept in both directions: MAIN's waitOn names SLOW, and SLOW's waiters name MAIN.
    EXPECT_EQ(rig.vm->callChain(*slow), (std::vector<ScriptProcessPtr>{slow, main}));
    EXPECT_EQ(slow->waiters, (std::vector<ScriptProcessPtr>{main}));
    // Each blocking call costs one tick more than the callee's wait, since a released caller
    // resumes in the next tick. MAIN therefore goes on in ticks 5, 7 and 9, and twelve ticks are
    // enough to see it end.
    rig.vm->runTicks(12);
    // SLOW ends in the walk of tick 4; its caller resumes in tick 5 with the value, and
    // the held call does not start SLOW again. The second SLOW (its arguments given as
    // one list) ends in tick 6, BARE in tick 8, giving 0 without RETURN.
    EXPECT_EQ(rig.calls(), (Lines{"0 MAIN DEBUG 20", "0 SLOW DEBUG 'slow' 4", "5 MAIN DEBUG 9",
                                  "5 SLOW DEBUG 'slow' 1", "9 MAIN DEBUG 3", "9 MAIN DEBUG 0"}));
    // Calling an unknown block neither blocks nor ends the caller: it warns, and the call yields
    // 0.
    EXPECT_EQ(rig.vm->warnings, (Lines{"tick 9: unknown block 'NOPE'"}));
    EXPECT_TRUE(main->done);
    EXPECT_TRUE(main->pending.empty());
}

// The braces make a routine and the square brackets another kind of block. Handles count up from
// 1, so ROUTINE is 1, its child 2, SHOW 3 and its child 4. The child of ROUTINE logs before
// ROUTINE's own DEBUG, while SHOW's child first runs in tick 1. The texts "r" and "t" arrive as 0,
// because a local takes ints only.
TEST(ScriptVMExpr, ProcessRunsAtOnceOnlyFromARoutine) {
    test::ScriptRig rig;
    rig.load(
        "{ ROUTINE\n"
        "~1 = PROCESS CHILD \"r\" 5\n"
        "DEBUG ~1 ISPROCESSVALID(~1)\n"
        "}\n"
        "[ SHOW\n"
        "~1 = PROCESS CHILD \"t\" 6\n"
        "DEBUG ~1 ISPROCESSVALID(~1)\n"
        "~2 = PROCESS NOPE\n"
        "DEBUG ~2 ISPROCESSVALID(\"x\") ISPROCESSVALID(999)\n"
        "]\n"
        "{ CHILD\n"
        "DEBUG ~0 ~1 CURFIG.~0\n"
        "WAIT 1\n"
        "}\n");
    rig.vm->spawn("ROUTINE", {}, ScriptContext{"HERO", std::nullopt, "global"});
    // With false as its last argument spawn only queues SHOW, which then starts in the walk of
    // tick 0.
    rig.vm->spawn("SHOW", {}, std::nullopt, false);
    rig.vm->runTicks(3);
    EXPECT_EQ(rig.calls("DEBUG"), (Lines{"0 CHILD DEBUG 0 5 0", "0 ROUTINE DEBUG 2 1", "0 SHOW DEBUG 4 1",
                                         "0 SHOW DEBUG 0 0 0", "1 CHILD DEBUG 0 6 0"}));
    // CURFIG.~0 is kept under the current figure. The first child inherits HERO from ROUTINE; the
    // second has no figure, so the word CURFIG itself becomes the key.
    EXPECT_EQ(rig.vm->objectKeys(), (Lines{"CURFIG", "HERO"}));
}

// The arguments are the target, the step, the start, the end and the period in ticks. The first
// ramp therefore writes 0, 3, 6, 9 and 12, two ticks apart, and stops once it has reached or
// passed 10.
TEST(ScriptVMExpr, ModifyVarEveryNthRampsItsTarget) {
    test::ScriptWriter writer;
    writer.variable("_v");
    test::ScriptRig rig(writer);
    rig.load(
        "{ MAIN\n"
        "~1 = MODIFYVAREVERYNTH _v 3 0 10 2\n"
        "~2 = MODIFYVAREVERYNTH ~5 -1 3 1 1\n"
        "~3 = MODIFYVAREVERYNTH _w 0 7 9 1\n"
        "~4 = MODIFYVAREVERYNTH _v 1 2\n"
        "WAIT 100\n"
        "}\n");
    const auto main = rig.vm->spawn("MAIN", {}, ScriptContext{"HERO", "KEY", "global"});
    // The statement's result is the handle of the process that carries the ramp, which is how the
    // test gets hold of it.
    const auto ramp = rig.vm->process(main->locals[1].asInt());
    ASSERT_TRUE(ramp);
    EXPECT_EQ(ramp->block->name, "MODIFYVAREVERYNTH");
    EXPECT_EQ(ramp->block->kind, "native");
    // Owner and current figure come from the context MAIN was spawned with.
    EXPECT_EQ(ramp->owner, "global");
    EXPECT_EQ(ramp->curFig, "HERO");
    ASSERT_TRUE(ramp->ramp);
    EXPECT_EQ(ramp->ramp->start, 0);
    EXPECT_EQ(ramp->ramp->period, 2);
    // Step 0 writes its start once and ends at once; too few arguments do nothing.
    EXPECT_EQ(rig.vm->process(main->locals[3].asInt()), nullptr);
    // _w was never declared; the ramp's write creates it.
    EXPECT_EQ(rig.vm->globals.at("_w"), ScriptValue(7));
    EXPECT_EQ(main->locals[4], ScriptValue(0));
    // The start value is written when the statement runs, before any tick.
    EXPECT_EQ(main->locals[5], ScriptValue(3));
    rig.vm->runTicks(3);
    // These are ticks 0, 1 and 2, and with a period of 2 exactly one step has been made: 0 + 3.
    EXPECT_EQ(ramp->ramp->value(), 3);
    rig.vm->runTicks(10);
    // The last value may pass the end.
    using C = ScriptVM::Change;
    // Only globals whose value really changes are noted. Writing 0 over the initial 0 of _v in
    // tick 0 leaves no entry, and neither do the writes to the local ~5.
    EXPECT_EQ(rig.vm->changes, (std::vector<C>{{0, "_w", ScriptValue(0), ScriptValue(7)},
                                               {2, "_v", ScriptValue(0), ScriptValue(3)},
                                               {4, "_v", ScriptValue(3), ScriptValue(6)},
                                               {6, "_v", ScriptValue(6), ScriptValue(9)},
                                               {8, "_v", ScriptValue(9), ScriptValue(12)}}));
    EXPECT_TRUE(ramp->done);
    // The local ramp counts down in the caller's locals: 3, 2, 1.
    EXPECT_EQ(main->locals[5], ScriptValue(1));
    EXPECT_EQ(rig.vm->process(main->locals[2].asInt()), nullptr);
}

// The second argument is a bit number, and 5 is binary 101, hence 1, 0, 1 for bits 0 to 2. A
// number past 63 reads the sign: -1 gives 1 for bit 70, and 1 gives 0 for bit 64, where a shift
// count wrapped at 64 would give 1. A negative number gives 0, text counts as bit 0, and a missing
// argument gives 0.
TEST(ScriptVMExpr, GetFlag) {
    const struct {
        std::string_view args;
        int64_t bit;
    } cases[] = {{"-1 70", 1}, {"5 -1", 0}, {"5 0", 1}, {"5 1", 0},   {"5 2", 1},  {"5 \"x\"", 1},
                 {"4 \"x\"", 0}, {"(-9223372036854775807 - 1, 63)", 1}, {"1 64", 0}, {"5", 0}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        EXPECT_EQ(valueOf(rig, "GETFLAG " + std::string(c.args)), ScriptValue(c.bit)) << c.args;
    }
}

// Without a world the machine stores the given text upper-cased, so the later "Enemy" simply
// becomes ENEMY. With a world, "Enemy" is resolved against the figure set just before, HERO, and
// gives GUARD, while the current item is left unset.
TEST(ScriptVMExpr, CurrentFigureAndItem) {
    const struct {
        bool world;
        std::optional<std::string> figure;
        std::optional<std::string> item;
    } cases[] = {{false, "ENEMY", "box"}, {true, "GUARD", std::nullopt}};
    for (const auto& c : cases) {
        test::ScriptRig rig;
        rig.engine->world = c.world;
        if (c.world) rig.engine->enemies["HERO"] = "GUARD";
        rig.load(
            "{ MAIN\n"
            "~1 = SETCURRENTFIGURE(\"hero\")\n"
            "~1 = SETCURRENTFIGURE(\"Enemy\")\n"
            "~1 = SETCURRENTITEM(\"box\")\n"
            "}\n");
        const auto p = rig.vm->spawn("MAIN");
        EXPECT_EQ(p->curFig, c.figure);
        // The item column only tells whether an item is expected; the stored text is upper-cased.
        EXPECT_EQ(p->curItem, c.item ? std::optional<std::string>("BOX") : std::nullopt);
        // The engine is told of each call in both cases, and sees the text as the script wrote it.
        EXPECT_EQ(rig.calls(), (Lines{"0 MAIN SETCURRENTFIGURE() 'hero'", "0 MAIN SETCURRENTFIGURE() 'Enemy'",
                                      "0 MAIN SETCURRENTITEM() 'box'"}));
    }
}

TEST(ScriptVMExpr, RunFlicTellsTheWorldTheVariableItWrites) {
    for (const bool world : {false, true}) {
        test::ScriptWriter writer;
        writer.variable("_done");
        test::ScriptRig rig(writer);
        rig.engine->world = world;
        // The line break smuggles a second statement into MAIN. Its third argument is a plain 2,
        // so there is no variable to name and the logged call stays the same with and without a
        // world.
        valueOf(rig, "RUNFLIC(\"INTRO\", 1, _done)\n~2 = RUNFLIC(\"INTRO\", 1, 2)");
        EXPECT_EQ(rig.calls(), (Lines{world ? "0 MAIN RUNFLIC() 'INTRO' 1 0 '_done'" : "0 MAIN RUNFLIC() 'INTRO' 1 0",
                                      "0 MAIN RUNFLIC() 'INTRO' 1 2"}))
            << world;
    }
}

// secondItem reads what is written in the expression node and evaluates nothing: local(3) gives 3,
// not the content of ~3, and a call gives its name. It needs no machine.
TEST(ScriptVMExpr, LeadingPayloads) {
    using E = ScriptExpr;
    EXPECT_EQ(ScriptVM::secondItem(E::num(5)), ScriptValue(5));
    EXPECT_EQ(ScriptVM::secondItem(E::constant(6)), ScriptValue(6));
    EXPECT_EQ(ScriptVM::secondItem(E::local(3)), ScriptValue(3));
    EXPECT_EQ(ScriptVM::secondItem(E::defid(12)), ScriptValue(12));
    EXPECT_EQ(ScriptVM::secondItem(E::within(true, E::num(1), E::list({}))), ScriptValue(1));
    EXPECT_EQ(ScriptVM::secondItem(E::mlocal("CURFIG", 2)), ScriptValue("CURFIG"));
    EXPECT_EQ(ScriptVM::secondItem(E::binary("+", E::num(1), E::num(2))), ScriptValue("+"));
    EXPECT_EQ(ScriptVM::secondItem(E::call("RANDOM", {}, 4)), ScriptValue("RANDOM"));
    // A list gives a list, built from the payload of each of its items.
    EXPECT_EQ(ScriptVM::secondItem(E::list({E::num(1), E::name("A")})),
              ScriptValue(ScriptValue::List{ScriptValue(1), ScriptValue("A")}));
}

// A long chain of one precedence level is walked in a loop, a short one by recursion:
// both must give what folding the chain link by link gives, each link written as a
// short expression of its own ("~1 = ~1 + 7"). The terms mix ints, strings, lists,
// globals and higher-precedence sub-expressions, so every kind of value meets every
// operator; lengths straddle the point where the machine switches to the loop.
TEST(ScriptVMExpr, LongChainsGiveWhatTheirLinksGiveOneByOne) {
    // Each level keeps to operators of equal precedence, so a chain groups strictly from the left.
    // The terms reach for edge cases: the largest int makes sums wrap, 0 makes products divide by
    // zero, and (0, 1) acts as a range after IN.
    const struct {
        std::string_view level;
        std::vector<std::string> ops;
        std::vector<std::string> terms;
    } levels[] = {
        {"or", {"OR"}, {"0", "\"\"", "_counter", "(0, 0)", "3 > 4", "\"x\""}},
        {"and", {"AND"}, {"1", "\"x\"", "_counter", "(1)", "3 < 4", "7", "\"\""}},
        {"comparisons",
         {"==", "!=", "<", ">", "<=", ">=", "IN", "NOTIN"},
         {"0", "1", "2", "\"a\"", "(0, 1)", "(1, 1)", "_counter", "2 + 3", "1 * 1"}},
        {"sums", {"+", "-"}, {"1", "7", "\"a\"", "_counter", "3 * 5", "9223372036854775807", "(2, 3)"}},
        {"products", {"*", "/", "%"}, {"3", "2", "0", "-1", "\"9\"", "_counter", "(5)", "7"}},
    };
    // The seed is fixed and the raw output is reduced with %, not through a distribution, so the
    // same chains are built on every platform.
    std::mt19937 pick(20261216);
    for (const auto& level : levels) {
        for (const int links : {3, ScriptVM::chainLength - 1, ScriptVM::chainLength, ScriptVM::chainLength + 1, 40, 5000}) {
            const auto term = [&] { return level.terms[pick() % level.terms.size()]; };
            std::string chain = term();
            std::string folded = "~1 = " + chain + "\n";
            for (int k = 0; k < links; ++k) {
                // Operator and term are drawn in separate statements, which fixes the order of the
                // draws.
                const std::string op = level.ops[pick() % level.ops.size()];
                const std::string right = term();
                chain += " " + op + " " + right;
                // The fold's right operand is grouped, as it is in the chain.
                folded += "~1 = ~1 " + op + " (" + right + ")\n";
            }
            test::ScriptWriter writer;
            writer.variable("_counter", "5");
            test::ScriptRig rig(writer);
            // The chain is used in three places that may be evaluated differently: as a stored
            // value, as a condition and as an operand of an addition. Even 5000 links give only
            // some 5000 statements, well within what a process may run in one go, so spawn reaches
            // the end of MAIN.
            rig.load("{ MAIN\n" + folded + "~2 = " + chain + "\nIF " + chain + " THEN ~3 = 1\n~4 = 0 + (" + chain + ")\n}\n");
            // A warning here would mean the text was not read as intended, making the comparison
            // worthless. front() is evaluated only when the assertion fails, when there is a
            // warning to show.
            ASSERT_TRUE(rig.vm->warnings.empty()) << level.level << " " << links << ": " << rig.vm->warnings.front();
            const ScriptProcessPtr main = rig.vm->spawn("MAIN");
            const std::string where = std::string(level.level) + " with " + std::to_string(links) + " links";
            EXPECT_EQ(main->locals[2], main->locals[1]) << where;
            EXPECT_EQ(main->locals[3], ScriptValue(truth(main->locals[1]) ? 1 : 0)) << where;
            EXPECT_EQ(main->locals[4], ScriptValue(main->locals[1].intOrZero())) << where;
        }
    }
}

}  // namespace
}  // namespace quorvane
