/*
 * Builds expression trees through the factory functions and tests their printed form and their
 * equality. Each printed form is compared with a literal, and the literals are then run through
 * Python itself, so a mistake shared by the code and the expected text would still show. A call's
 * id is missing from the printed form but takes part in equality.
 */
#include "core/script/ScriptExpr.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/Python.h"

namespace quorvane {
namespace {

using E = ScriptExpr;

TEST(ScriptExpr, ReprOfEveryCase) {
    struct Case {
        ScriptExpr expr;
        const char* repr;
    };
    // The last argument of a call is its id, so 17 does not appear in the text for RANDOM. Strings
    // follow Python's quoting: "it's" gets double quotes because it holds an apostrophe, and tabs
    // and backslashes are escaped.
    const std::vector<Case> cases = {
        {E::num(-12), "('num', -12)"},
        {E::str("it's"), "('str', \"it's\")"},
        {E::name("Door"), "('name', 'Door')"},
        {E::variable("_x"), "('var', '_x')"},
        {E::constant(7), "('const', 7)"},
        {E::local(3), "('local', 3)"},
        {E::mlocal("CURFIG", 3), "('mlocal', 'CURFIG', 3)"},
        {E::unary("-", E::local(1)), "('un', '-', ('local', 1))"},
        {E::binary("+", E::variable("_x"), E::num(1)), "('bin', '+', ('var', '_x'), ('num', 1))"},
        {E::within(true, E::local(0), E::list({E::num(1), E::num(5)})),
         "('in', True, ('local', 0), ('list', [('num', 1), ('num', 5)]))"},
        {E::within(false, E::name("A"), E::name("B")), "('in', False, ('name', 'A'), ('name', 'B'))"},
        {E::call("RANDOM", {E::num(5)}, 17), "('call', 'RANDOM', [('num', 5)])"},
        {E::call("WASALTPRESSED", {}, 1), "('call', 'WASALTPRESSED', [])"},
        {E::list({}), "('list', [])"},
        {E::defid(12), "('defid', 12)"},
        {E::binary("AND", E::call("GETFLAG", {E::variable("_f"), E::str("a\tb\\")}, 2), E::unary("+", E::defid(0))),
         "('bin', 'AND', ('call', 'GETFLAG', [('var', '_f'), ('str', 'a\\tb\\\\')]), ('un', '+', ('defid', 0)))"},
    };
    std::string input;
    // The literals are gathered one to a line so that a single Python run can check them all.
    for (const Case& c : cases) {
        EXPECT_EQ(pyRepr(c.expr), c.repr);
        input += std::string(c.repr) + "\n";
    }
    // Each text is what Python prints for the tuple it spells.
    std::istringstream reference(
        test::runPython("import sys\nfor line in sys.stdin:\n    print(repr(eval(line)))\n", Bytes(input.begin(), input.end())));
    for (const Case& c : cases) {
        std::string line;
        // Stops the test if Python printed fewer lines than there are cases, as it would after an
        // error in one of them.
        ASSERT_TRUE(std::getline(reference, line));
        EXPECT_EQ(line, c.repr);
    }
}

TEST(ScriptExpr, EqualityComparesTheWholeTree) {
    struct Case {
        ScriptExpr a, b;
        bool equal;
    };
    // Kind, operator, operand order and list length all count, so num 1 differs from const 1
    // although both hold the same number.
    const std::vector<Case> cases = {
        {E::num(1), E::num(1), true},
        {E::num(1), E::constant(1), false},
        {E::name("a"), E::name("A"), false},
        {E::name("a"), E::str("a"), false},
        {E::mlocal("PLAYER", 1), E::mlocal("PLAYER", 2), false},
        {E::binary("+", E::num(1), E::num(2)), E::binary("+", E::num(1), E::num(2)), true},
        {E::binary("+", E::num(1), E::num(2)), E::binary("-", E::num(1), E::num(2)), false},
        {E::binary("+", E::num(1), E::num(2)), E::binary("+", E::num(2), E::num(1)), false},
        {E::within(true, E::num(1), E::list({})), E::within(false, E::num(1), E::list({})), false},
        {E::call("RANDOM", {E::num(5)}, 1), E::call("RANDOM", {E::num(5)}, 1), true},
        {E::call("RANDOM", {E::num(5)}, 1), E::call("RANDOM", {E::num(5)}, 2), false},
        {E::list({E::num(1)}), E::list({E::num(1), E::num(1)}), false},
    };
    // Two calls that differ just in their id print alike, so a failure there shows the same text
    // on both sides.
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << pyRepr(c.a) << " vs " << pyRepr(c.b);
    // A default expression is the number 0.
    EXPECT_EQ(ScriptExpr(), E::num(0));
    const ScriptExpr call = E::call("CALL", {E::name("SUB"), E::local(2)}, 9);
    EXPECT_EQ(call.id(), 9);
    EXPECT_EQ(call.args().size(), 2u);
    EXPECT_EQ(call.args()[1], E::local(2));
}

}  // namespace
}  // namespace quorvane
