/*
 * Parses short script expressions and compares the result with an expected text. Each text goes
 * through tokenise into an ExprParser, full() reads one whole expression or argSeq() a run of
 * statement arguments, and pyRepr writes the tree as nested tuples such as ('bin', '+', ...).
 * Parse errors are turned into their message, so success and failure are both compared as strings.
 * Every test builds its own ScriptDefs, which the parser changes: it hands out call ids from it,
 * so where ids are checked the cases depend on their order.
 */
#include "core/script/ExprParser.h"

#include <gtest/gtest.h>

#include "core/script/ScriptFile.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

// The bytes go over unchanged, so a case may hold a lone byte that is not valid UTF-8, such as
// "\xd7" in the failures.
Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The mixed case of these names matters: _MAX is also found as "_max", and the variable declared
// as _Score is expected in trees as '_score'. A name missing here, such as _Other, stays a plain
// name in its own spelling.
ScriptDefs definitions() {
    test::ScriptWriter writer;
    writer.define("_MAX", 9).variable("_x", "4").variable("_Score");
    return writer.defs();
}

// The tree of a whole expression, with " | rest <n>" when tokens are left after it.
std::string parsed(ScriptDefs& defs, std::string_view text, bool calls = true) {
    ExprParser e(tokenise(raw(text)), defs, calls);
    std::string out = pyRepr(e.full());
    // full() stops without an error at a token it cannot attach, so the leftover count is what
    // shows that "A B" was read only as far as A.
    if (e.p < e.t.size()) out += " | rest " + std::to_string(e.t.size() - e.p);
    return out;
}

// The arguments of a statement "S <text>", each tree on its own, joined by " ; ".
std::string args(ScriptDefs& defs, std::string_view text) {
    // The leading word puts a space before the text, as in a real statement, and guarantees a
    // token to erase even when the text is empty.
    std::vector<Tok> toks = tokenise(raw("S " + std::string(text)));
    toks.erase(toks.begin());
    ExprParser e(std::move(toks), defs, true);
    std::string out;
    for (const ScriptExpr& arg : e.argSeq()) out += (out.empty() ? "" : " ; ") + pyRepr(arg);
    // This names the token argSeq() stopped at instead of counting the rest, so the cases show
    // which token ended the arguments; with no argument read the result is just " | left )".
    if (e.p < e.t.size()) out += " | left " + e.t[e.p].s;
    return out;
}

template <typename Call>
std::string failureOf(Call&& call) {
    // Only a ScriptParseError becomes text; an exception of another type leaves the helper and
    // fails the test.
    try {
        call();
    } catch (const ScriptParseError& e) {
        return e.message;
    }
    return "no failure";
}

constexpr const char* A = "('name', 'A')";

// From loosest to tightest the levels are OR, AND, comparisons together with IN, then + and -,
// then * / and %. Operators of one level group from the left, so "X == 1 < 2" compares the result
// of X == 1 with 2, and "X IN 1 + 1, 3 = B" compares the result of the IN with B.
TEST(ExprParser, PrecedenceAndOperators) {
    ScriptDefs defs = definitions();
    struct Case {
        const char* text;
        std::string tree;
    };
    const std::string a = A, b = "('name', 'B')", c = "('name', 'C')", x = "('name', 'X')";
    // Brackets with one element give the element itself, with none or several a list, but the
    // right side of IN is a list even for one element. Inside brackets a sign with a space on one
    // side only starts a new element: "(X -1)" is a list of two, while "X -1" outside them
    // subtracts. Signs before a number fold into it ("- -5" is 5), before a name a minus stays as
    // a node and a plus vanishes. A missing closing bracket at the end of the text is accepted.
    const std::vector<Case> cases = {
        {"A AND B OR C", "('bin', 'OR', ('bin', 'AND', " + a + ", " + b + "), " + c + ")"},
        {"A OR B AND C", "('bin', 'OR', " + a + ", ('bin', 'AND', " + b + ", " + c + "))"},
        {"A && B || C", "('bin', 'OR', ('bin', 'AND', " + a + ", " + b + "), " + c + ")"},
        {"A and B Or C", "('bin', 'OR', ('bin', 'AND', " + a + ", " + b + "), " + c + ")"},
        {"1 + 2 * 3", "('bin', '+', ('num', 1), ('bin', '*', ('num', 2), ('num', 3)))"},
        {"7 - 2 - 1", "('bin', '-', ('bin', '-', ('num', 7), ('num', 2)), ('num', 1))"},
        {"8 / 2 % 3", "('bin', '%', ('bin', '/', ('num', 8), ('num', 2)), ('num', 3))"},
        {"(1 + 2) * 3", "('bin', '*', ('bin', '+', ('num', 1), ('num', 2)), ('num', 3))"},
        {"X = 1", "('bin', '==', " + x + ", ('num', 1))"},
        {"X => 1", "('bin', '>=', " + x + ", ('num', 1))"},
        {"X =< 1", "('bin', '<=', " + x + ", ('num', 1))"},
        {"X != 1", "('bin', '!=', " + x + ", ('num', 1))"},
        {"X == 1 < 2", "('bin', '<', ('bin', '==', " + x + ", ('num', 1)), ('num', 2))"},
        {"A + 1 > B * 2 AND C", "('bin', 'AND', ('bin', '>', ('bin', '+', " + a + ", ('num', 1)), ('bin', '*', " + b +
                                    ", ('num', 2))), " + c + ")"},
        {"X IN 1, 2, 3", "('in', False, " + x + ", ('list', [('num', 1), ('num', 2), ('num', 3)]))"},
        {"X IN (1, 2, 3)", "('in', False, " + x + ", ('list', [('num', 1), ('num', 2), ('num', 3)]))"},
        {"X notin Y", "('in', True, " + x + ", ('list', [('name', 'Y')]))"},
        {"X IN (Y)", "('in', False, " + x + ", ('list', [('name', 'Y')]))"},
        {"X !IN (1 2) OR A", "('bin', 'OR', ('in', True, " + x + ", ('list', [('num', 1), ('num', 2)])), " + a + ")"},
        {"X IN 1 + 1, 3 = B", "('bin', '==', ('in', False, " + x +
                                  ", ('list', [('bin', '+', ('num', 1), ('num', 1)), ('num', 3)])), " + b + ")"},
        {"- 5", "('num', -5)"},
        {"-5", "('num', -5)"},
        {"- -5", "('num', 5)"},
        {"-9223372036854775807", "('num', -9223372036854775807)"},
        {"-X", "('un', '-', " + x + ")"},
        {"+X", x},
        {"+ + -X", "('un', '-', " + x + ")"},
        {"- - X", "('un', '-', ('un', '-', " + x + "))"},
        {"2 * -3", "('bin', '*', ('num', 2), ('num', -3))"},
        {"(1 2)", "('list', [('num', 1), ('num', 2)])"},
        {"(1, 2)", "('list', [('num', 1), ('num', 2)])"},
        {"()", "('list', [])"},
        {"(5)", "('num', 5)"},
        {"((5))", "('num', 5)"},
        {"(1, 2", "('list', [('num', 1), ('num', 2)])"},
        {"(,,1,,)", "('num', 1)"},
        {"(X - 1)", "('bin', '-', " + x + ", ('num', 1))"},
        {"(X-1)", "('bin', '-', " + x + ", ('num', 1))"},
        {"(X -1)", "('list', [" + x + ", ('num', -1)])"},
        {"(X- 1)", "('list', [" + x + ", ('num', -1)])"},
        {"X -1", "('bin', '-', " + x + ", ('num', 1))"},
        {"\"a b\" 5", "('str', 'a b') | rest 1"},
        {"A B", A + std::string(" | rest 1")},
        {"AND", "('name', 'AND')"},
    };
    for (const Case& k : cases) EXPECT_EQ(parsed(defs, k.text), k.tree) << k.text;
}

TEST(ExprParser, IdentifiersResolve) {
    ScriptDefs defs = definitions();
    struct Case {
        const char* text;
        const char* tree;
    };
    // The owner in "door.~2" comes out in upper case and a constant as its value, while a plain
    // name keeps its spelling. A function name becomes a call even without arguments, and one
    // starting with a digit is still one name. In the last case AND ends the call's empty argument
    // list.
    const std::vector<Case> cases = {
        {"~3", "('local', 3)"},
        {"~0", "('local', 0)"},
        {"door.~2", "('mlocal', 'DOOR', 2)"},
        {"CurFig.~9", "('mlocal', 'CURFIG', 9)"},
        {"_MAX", "('const', 9)"},
        {"_max", "('const', 9)"},
        {"_X", "('var', '_x')"},
        {"_score", "('var', '_score')"},
        {"_Other", "('name', '_Other')"},
        {"Door", "('name', 'Door')"},
        {"\"Door\"", "('str', 'Door')"},
        {"2DDISTFROMITEM", "('call', '2DDISTFROMITEM', [])"},
        {"random", "('call', 'RANDOM', [])"},
        {"WASALTPRESSED AND A", "('bin', 'AND', ('call', 'WASALTPRESSED', []), ('name', 'A'))"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(defs, c.text), c.tree) << c.text;
}

TEST(ExprParser, CallsTakeTheirArgumentsAndAFreshId) {
    ScriptDefs defs = definitions();
    struct Case {
        const char* text;
        const char* tree;
        std::vector<int64_t> ids;  // of the calls, outermost first
        int64_t next;              // nextCallID afterwards
    };
    // The cases share one id counter, so they must stay in this order. An outer call takes its id
    // before its arguments are parsed: GETFLAG gets 5 and the RANDOM inside it 6. A comparison
    // ends an argument list without brackets, but a spaced "+" belongs to the argument, as in
    // "COORDX A + 1".
    const std::vector<Case> cases = {
        {"RANDOM 1 6", "('call', 'RANDOM', [('num', 1), ('num', 6)])", {1}, 1},
        {"RANDOM(1, 6)", "('call', 'RANDOM', [('num', 1), ('num', 6)])", {2}, 2},
        {"RANDOM (1 6) = 3", "('bin', '==', ('call', 'RANDOM', [('num', 1), ('num', 6)]), ('num', 3))", {3}, 3},
        {"RANDOM 1 6 = 3", "('bin', '==', ('call', 'RANDOM', [('num', 1), ('num', 6)]), ('num', 3))", {4}, 4},
        {"GETFLAG(RANDOM(2))", "('call', 'GETFLAG', [('call', 'RANDOM', [('num', 2)])])", {5, 6}, 6},
        {"COORDX A + 1", "('call', 'COORDX', [('bin', '+', ('name', 'A'), ('num', 1))])", {7}, 7},
    };
    for (const Case& c : cases) {
        ExprParser e(tokenise(raw(c.text)), defs);
        const ScriptExpr tree = e.full();
        EXPECT_EQ(pyRepr(tree), c.tree) << c.text;
        std::vector<int64_t> ids;
        // pyRepr shows no ids, so they are collected from the tree itself, following first
        // arguments only. For "GETFLAG(RANDOM(2))" this notes 5, moves to the inner call, notes 6
        // and stops at the number.
        for (ScriptExpr call = tree; ; call = call.args()[0]) {
            // In "RANDOM 1 6 = 3" the root is the comparison, and the call is its left side.
            if (call.kind() == ScriptExpr::Kind::binary) call = call.left();
            ids.push_back(call.id());
            if (call.args().empty() || call.args()[0].kind() != ScriptExpr::Kind::call) break;
        }
        EXPECT_EQ(ids, c.ids) << c.text;
        EXPECT_EQ(defs.nextCallID, c.next) << c.text;
    }

    // Two calls side by side take consecutive ids; a failed expression keeps the ids it took.
    ExprParser pair(tokenise(raw("RANDOM(1) + RANDOM(2)")), defs);
    const ScriptExpr sum = pair.full();
    // The table above ended at 7, so the left call has 8 and the right one 9.
    EXPECT_EQ(sum.left().id(), 8);
    EXPECT_EQ(sum.right().id(), 9);
    // RANDOM(1) takes id 10 before the ')' is reached, so nextCallID, which holds the last id
    // given out, stays at 10.
    EXPECT_EQ(failureOf([&] { ExprParser(tokenise(raw("RANDOM(1) + )")), defs).full(); }), "unexpected ')'");
    EXPECT_EQ(defs.nextCallID, 10);

    // Without calls a function name is a plain name and takes no id.
    EXPECT_EQ(parsed(defs, "RANDOM 1", false), "('name', 'RANDOM') | rest 1");
    EXPECT_EQ(defs.nextCallID, 10);
}

TEST(ExprParser, ArgumentsSplitBySpacing) {
    ScriptDefs defs = definitions();
    struct Case {
        const char* text;
        std::string args;
    };
    const std::string x = "('name', 'X')";
    // A sign with spaces on both sides or on neither is an operator; with a space only before it,
    // it starts the next argument, if a signed value can follow. Otherwise it is left unread, as
    // in "X- 1" or before a string. A comma is consumed only when an argument follows it.
    // Comparisons, OR and "then" end the arguments, and a call without brackets takes all the
    // arguments after it, so B goes to RANDOM.
    const std::vector<Case> cases = {
        {"X - 1", "('bin', '-', " + x + ", ('num', 1))"},
        {"X-1", "('bin', '-', " + x + ", ('num', 1))"},
        {"X -1", x + " ; ('num', -1)"},
        {"X- 1", x + " | left -"},
        {"X +Y", x + " ; ('name', 'Y')"},
        {"X -(1)", x + " ; ('num', -1)"},
        {"X -\"s\"", x + " | left -"},
        {"X - -1", "('bin', '-', " + x + ", ('num', -1))"},
        {"X -", x + " | left -"},
        {"X*-1", "('bin', '*', " + x + ", ('num', -1))"},
        {"1, 2 3", "('num', 1) ; ('num', 2) ; ('num', 3)"},
        {"1,", "('num', 1) | left ,"},
        {"1,,2", "('num', 1) | left ,"},
        {"(1, 2) \"s\"", "('list', [('num', 1), ('num', 2)]) ; ('str', 's')"},
        {"A RANDOM 1 6 B", "('name', 'A') ; ('call', 'RANDOM', [('num', 1), ('num', 6), ('name', 'B')])"},
        {"A OR B", "('name', 'A') | left OR"},
        {"A then B", "('name', 'A') | left then"},
        {"X = 1", x + " | left ="},
        {"", ""},
        {")", " | left )"},
    };
    for (const Case& c : cases) EXPECT_EQ(args(defs, c.text), c.args) << c.text;
}

TEST(ExprParser, Failures) {
    ScriptDefs defs = definitions();
    struct Case {
        const char* text;
        const char* message;
    };
    // The offending token is quoted as Python's repr would: the byte d7 is read as the character
    // U+00D7 and shown in UTF-8, a control character is escaped, and a single quote is put in
    // double quotes. "--" is one token, so "--5" fails although "- -5" parses, and "< >" with a
    // space is two operators.
    const std::vector<Case> cases = {
        {"", "unexpected end of expression"},
        {"1 +", "unexpected end of expression"},
        {"A AND", "unexpected end of expression"},
        {"X IN", "unexpected end of expression"},
        {")", "unexpected ')'"},
        {"--5", "unexpected '--'"},
        {"X < > 1", "unexpected '>'"},
        {"(1 ]", "unexpected ']'"},
        {"\xd7", "unexpected '\xc3\x97'"},
        {"\x07", "unexpected '\\x07'"},
        {"'", "unexpected \"'\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { ExprParser(tokenise(raw(c.text)), defs).full(); }), c.message) << c.text;
    }
}

TEST(ExprParser, NestingIsBoundedBeforeTheStackIs) {
    ScriptDefs defs = definitions();
    const auto repeat = [](std::string_view unit, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += unit;
        return out;
    };
    const auto outcome = [&](const std::string& text) {
        return failureOf([&] { ExprParser(tokenise(raw(text)), defs).full(); });
    };
    const std::string tooDeep = "expression nested too deeply";
    constexpr int nesting = ExprParser::maxNesting;
    constexpr int depth = ExprParser::maxDepth;

    // At the limits an expression still parses, one step past them it fails.
    EXPECT_EQ(outcome(repeat("(", nesting - 1) + "1" + repeat(")", nesting - 1)), "no failure");
    // The closing brackets can be left out because a missing one is no error, so the only failure
    // here is the bound.
    EXPECT_EQ(outcome(repeat("(", nesting) + "1"), tooDeep);
    // A plus leaves no node in the tree, so this tests the nesting bound alone, with the tree
    // depth staying at that of X.
    EXPECT_EQ(outcome(repeat("+ ", nesting - 1) + "X"), "no failure");
    EXPECT_EQ(outcome(repeat("+ ", nesting) + "X"), tooDeep);
    // "X IN (...)" nests two nodes a level: 127 levels around a flat "1 + 1" reach the
    // depth bound exactly, around "X IN Y" one past it, within the nesting bound.
    static_assert(2 + 2 * (nesting - 1) == depth);
    // With nesting at 128 and depth at 256, "1 + 1" has depth 2 and each level adds the IN and its
    // list: 2 + 2 * 127 = 256. "X IN Y" has depth 3 and ends at 257.
    EXPECT_EQ(outcome(repeat("X IN (", nesting - 1) + "1 + 1" + repeat(")", nesting - 1)), "no failure");
    EXPECT_EQ(outcome(repeat("X IN (", nesting - 1) + "X IN Y" + repeat(")", nesting - 1)), tooDeep);
    // Brackets and signs count towards the same nesting: 60 pairs make 120 levels, below 128.
    EXPECT_EQ(outcome(repeat("(-", 60) + "X"), "no failure");
    EXPECT_EQ(outcome(repeat("-(", 60) + "X"), "no failure");

    // Far past them nothing overflows: every way of nesting stops at the bound.
    for (const std::string& text :
         {repeat("+ ", 20000) + "X", repeat("- ", 20000) + "5", repeat("(", 20000) + "1", repeat("RANDOM(", 20000),
          repeat("RANDOM ", 20000), repeat("X IN (", 20000), repeat("1 - (", 20000) + "1"}) {
        // Only the start of the text is printed, since these run to tens of thousands of
        // characters.
        EXPECT_EQ(outcome(text), tooDeep) << text.substr(0, 20);
    }
    // A flat chain of one precedence level is no nesting, however long.
    for (const std::string& text : {"1" + repeat(" * 2", 20000), "A" + repeat(" OR A AND A", 10000),
                                    "1" + repeat(" = 1", 20000), "A" + repeat(" IN A", 20000)}) {
        EXPECT_EQ(outcome(text), "no failure") << text.substr(0, 20);
    }
    // Wide is not deep.
    EXPECT_EQ(outcome("X IN " + repeat("1, ", 20000) + "1"), "no failure");
    EXPECT_EQ(outcome("(" + repeat("1 ", 20000) + ")"), "no failure");
}

// A flat chain parses left-associated however long it is, and is written and compared
// without recursing along it.
TEST(ExprParser, FlatChainsAreNoNesting) {
    ScriptDefs defs = definitions();
    const auto chain = [](int terms) {
        std::string out = "1";
        for (int k = 1; k < terms; ++k) out += k % 2 ? " + 1" : " - 2";
        return out;
    };
    // This hides the function of the same name above: it returns the tree, which the depth, length
    // and equality checks need.
    const auto parsed = [&](const std::string& text) { return ExprParser(tokenise(raw(text)), defs).full(); };
    const ScriptExpr three = parsed(chain(3));
    EXPECT_EQ(pyRepr(three), "('bin', '-', ('bin', '+', ('num', 1), ('num', 1)), ('num', 2))");
    // The left side of an operator adds no level, the right side adds one. That is why a chain
    // stays at 2, and why in the nested case below 2 * 3 has depth 2, the sum around it 3, and the
    // OR chain still 3.
    EXPECT_EQ(three.depth(), 2);
    EXPECT_EQ(three.length(), 3);

    // 300 terms: deeper than any nesting allows, and a tree as the short one's.
    const ScriptExpr long300 = parsed(chain(300));
    std::string expected = "('num', 1)";
    // Each round wraps what is there as the left side of the next operator, the shape that
    // grouping from the left must give.
    for (int k = 1; k < 300; ++k) {
        expected = "('bin', '" + std::string(k % 2 ? "+" : "-") + "', " + expected + ", ('num', " + (k % 2 ? "1" : "2") + "))";
    }
    EXPECT_EQ(pyRepr(long300), expected);
    EXPECT_EQ(long300.depth(), 2);
    EXPECT_EQ(long300, parsed(chain(300)));
    // Both have 300 terms and the same operators; only the last number differs, 2 against 1.
    EXPECT_FALSE(long300 == parsed(chain(299) + " + 2"));
    // A chain whose terms nest: the nesting counts, the chain does not.
    EXPECT_EQ(parsed("(1 + (2 * 3)) OR A OR B OR C").depth(), 3);

    // No length bound: a chain far longer than any recursion could follow.
    const ScriptExpr long100k = parsed(chain(100'000));
    // The length counts terms, not operators. The tree is also freed at the end of the test, so
    // that too has to cope with a chain this long.
    EXPECT_EQ(long100k.length(), 100'000);
    EXPECT_EQ(long100k.depth(), 2);
}

}  // namespace
}  // namespace quorvane
