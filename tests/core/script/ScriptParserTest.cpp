/*
 * Feeds short script sources through the parser and compares the trees and failure lists that come
 * back with literal text. A source is decoded by a writer that knows a few names, parsed against a
 * definition set, and printed by the dump and failures helpers, so a mismatch shows the whole
 * structure at once. Tests of single statements wrap their lines in one routine; the others parse
 * complete files. The order of parses matters where a definition set is shared, because call ids
 * run on in it. The last tests push nesting, chain length and damaged input far beyond ordinary
 * scripts.
 */
#include "core/script/ScriptParser.h"

#include <gtest/gtest.h>

#include "core/script/PyText.h"
#include "core/script/ScriptCode.h"
#include "support/Fuzz.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

// These names decide how expectations read: _score and _flags print as 'var', an undeclared name
// such as _other as 'name'. _MAX is a define, so "_MAX = 3" is no assignment and fails.
test::ScriptWriter writer() {
    test::ScriptWriter w;
    w.define("_MAX", 9).variable("_score").variable("_flags");
    return w;
}

// Takes the definition set by reference because parsing advances its call id counter; passing one
// set twice gives continuing ids.
ScriptFilePtr parse(std::string_view source, ScriptDefs& defs) {
    return ScriptParser::parse(writer().decoded(source, "TEST.scr"), defs);
}

ScriptFilePtr parse(std::string_view source) {
    ScriptDefs defs = writer().defs();
    return parse(source, defs);
}

// A statement as its op and the reprs of its arguments, then its other fields when set,
// then its nested lists in braces.
std::string dump(const ScriptStmtPtr& s);

std::string dump(const std::vector<ScriptStmtPtr>& list) {
    std::string out;
    for (const ScriptStmtPtr& s : list) out += (out.empty() ? "" : "; ") + dump(s);
    return out;
}

std::string dump(const ScriptStmtPtr& s) {
    std::string out = s->op;
    for (const ScriptExpr& arg : s->args) out += " " + pyRepr(arg);
    if (!s->aop.empty()) out += " aop=" + s->aop;
    if (s->initial) out += " init=" + pyRepr(*s->initial);
    if (s->ts) out += " ts=" + std::to_string(*s->ts);
    if (s->defid) out += " def=" + std::to_string(*s->defid);
    if (s->idx) out += " idx=" + std::to_string(*s->idx);
    if (s->braced) out += " braced";
    // Presence is tested, not content: an IF followed at once by ELSE has an empty then list and
    // prints " {}".
    if (s->then) out += " {" + dump(*s->then) + "}";
    if (s->els) out += " else {" + dump(*s->els) + "}";
    return out;
}

std::vector<std::string> failures(const ScriptFile& file) {
    std::vector<std::string> out;
    for (const ScriptFailure& f : file.failures) out.push_back(std::to_string(f.line) + " " + f.text + ": " + f.message);
    return out;
}

// The body of a routine written around the given lines, with the file's failures.
struct Body {
    std::string tree;
    std::vector<std::string> failures;
};

Body body(const std::string& lines) {
    const ScriptFilePtr file = parse("{ T\n" + lines + "\n}\n");
    EXPECT_EQ(file->blocks().size(), 1u) << lines;
    return {file->blocks().empty() ? "" : dump(file->blocks()[0]->body), failures(*file)};
}

TEST(ScriptParser, BlocksTablesAndDefinitions) {
    const ScriptFilePtr file = parse(
        "WAIT 1\n"
        "<GLOBAL 1>\n"
        "{ START(\n"
        "  WAIT 5\n"
        ": AGAIN\n"
        "}\n"
        "[ INTRO\n"
        "<SPEED = 3>\n"
        "0:00 CAMERA A\n"
        "{ NEXT extra words\n"
        "GO\n"
        "{ {\n"
        "}\n"
        "{ {\n"
        "[\n"
        "GO\n");
    ASSERT_EQ(file->blocks().size(), 3u);
    const auto& blocks = file->blocks();
    EXPECT_EQ(blocks[0]->name, "START(");
    EXPECT_EQ(blocks[0]->kind, "routine");
    EXPECT_EQ(blocks[0]->line, 3);
    // Numbers follow the markers through the whole file, labels included: START 0, AGAIN 1, INTRO
    // 2, NEXT 3.
    EXPECT_EQ(blocks[0]->defid, 0);
    EXPECT_EQ(dump(blocks[0]->body), "WAIT ('num', 5); LABEL ('name', 'AGAIN') def=1");
    EXPECT_EQ(blocks[1]->name, "INTRO");
    EXPECT_EQ(blocks[1]->kind, "timeline");
    EXPECT_EQ(blocks[1]->defid, 2);
    EXPECT_EQ(dump(blocks[1]->body), "CAMERA ('name', 'A') ts=0");
    ASSERT_EQ(blocks[1]->tables.size(), 1u);
    EXPECT_EQ(blocks[1]->tables[0], (ScriptTable{"SPEED", {ScriptValue(3)}, 8}));
    // A second header ends a block without a closing bracket; "{ {" is a statement.
    EXPECT_EQ(blocks[2]->name, "NEXT");
    EXPECT_EQ(blocks[2]->defid, 3);
    EXPECT_EQ(dump(blocks[2]->body), "GO");
    // A label's number leads to the block that holds it, so 0 and 1 both point at START's block.
    EXPECT_EQ(file->defs, (std::map<int64_t, ScriptBlock*>{{0, blocks[0].get()}, {1, blocks[0].get()},
                                                            {2, blocks[1].get()}, {3, blocks[2].get()}}));
    ASSERT_EQ(file->tables.size(), 1u);
    EXPECT_EQ(file->tables[0].line, 2);
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"1 WAIT 1: outside_block", "12 { {: unrecognised statement",
                                                          "14 { {: outside_block", "15 [: outside_block",
                                                          "16 GO: outside_block"}));
    // Markers: the four claimed ones and "[" alone, which no header claims.
    EXPECT_EQ(file->defCount, 5);
    EXPECT_EQ(file->defClaimed, 4);
    EXPECT_EQ(file->name, "TEST.scr");
    ASSERT_NE(file->source, nullptr);
    EXPECT_EQ(file->source->name, "TEST.scr");
    for (const auto& block : blocks) EXPECT_EQ(block->file(), file.get());
}

// The sources are laid one per line under a header, so case k stands on line k + 2. One more table
// sits in the braces of an IF and comes last, because the block keeps its tables in source order.
TEST(ScriptParser, Tables) {
    struct Case {
        const char* line;
        std::optional<std::string> name;
        std::vector<ScriptValue> values;
    };
    using V = ScriptValue;
    // "<=5 = 6>" is named "=5" because a word stands before the separating "=", while "<=5 6>" has
    // no separator and both words are values. Whole numbers are read as numbers, so 007 gives 7
    // and -0 gives 0; "+4", "1-2" and "x+1" stay text.
    const std::vector<Case> cases = {
        {"< 10 20 \"A B\" -3 x>", std::nullopt, {V(10), V(20), V("A B"), V(-3), V("x")}},
        {"<SPEED = 1, 2>", "SPEED", {V(1), V(2)}},
        {"<SPEED=1 2>", "SPEED", {V(1), V(2)}},
        {"<<A=B=(3,4)>>", "A=B", {V(3), V(4)}},
        {"<=5 = 6>", "=5", {V(6)}},
        {"<=5 6>", std::nullopt, {V("=5"), V(6)}},
        {"<A == 6>", "A", {V("="), V(6)}},
        {"<NAME =>", "NAME", {}},
        {"<NAME = > >", "NAME", {V(">")}},
        {"<>", std::nullopt, {}},
        {"<P = \"\" x+1 007 -0 +4 1-2 (5,6)>", "P", {V(""), V("x+1"), V(7), V(0), V("+4"), V("1-2"), V(5), V(6)}},
        {"<Q= a\"b\" \"c d\">", "Q", {V("a\"b\""), V("c d")}},
        {"<R a\"b \"cd>", std::nullopt, {V("R"), V("a\"b"), V("c")}},
    };
    std::string source = "{ T\n";
    for (const Case& c : cases) source += std::string(c.line) + "\n";
    const ScriptFilePtr file = parse(source + "IF 1\n{\n<INNER = 1>\n}\n}\n");
    ASSERT_EQ(file->blocks().size(), 1u);
    const auto& tables = file->blocks()[0]->tables;
    ASSERT_EQ(tables.size(), cases.size() + 1);
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(tables[k].name, cases[k].name) << cases[k].line;
        EXPECT_EQ(tables[k].values, cases[k].values) << cases[k].line;
        EXPECT_EQ(tables[k].line, int64_t(k) + 2) << cases[k].line;
    }
    EXPECT_EQ(tables.back().name, "INNER") << "a table inside a nested list belongs to the block";
    EXPECT_TRUE(file->failures.empty());
}

// A stamp a:b becomes a * 30 + b, so 1:15 gives 45 and 12:345 gives 705. A stamp on its own line
// waits for the next statement, and a later one replaces it: 2:00 then 3:01 leaves 91.
TEST(ScriptParser, TimeStamps) {
    struct Case {
        const char* lines;
        const char* tree;
        std::vector<std::string> failures;
    };
    // The last three cases test the int64 range. 307445734561825860 * 30 is 9223372036854775800,
    // so adding 7 reaches the largest value and adding 15 passes it. Where "}" follows a lone
    // 1:30, the failing statement uses up the bracket, which is why the GO after it is still
    // inside T.
    const std::vector<Case> cases = {
        {"0:00 CAMERA A\n1:15 WAIT 2", "CAMERA ('name', 'A') ts=0; WAIT ('num', 2) ts=45", {}},
        {"2:00\nGO", "GO ts=60", {}},
        {"2:00\n3:01\n\nGO", "GO ts=91", {}},
        {"2:00\n0:07 GO", "GO ts=7", {}},
        {"12:345 WAIT 1", "WAIT ('num', 1) ts=705", {}},
        {"1:2x GO", "", {"2 1:2x GO: unrecognised statement"}},
        {"1:30\n}\nGO", "GO", {"2 1:30: unrecognised statement"}},
        {"9999999999999999999:0 GO", "", {"2 9999999999999999999:0 GO: time stamp out of range"}},
        {"307445734561825860:15 GO", "", {"2 307445734561825860:15 GO: time stamp out of range"}},
        {"307445734561825860:7 GO", "GO ts=9223372036854775807", {}},
    };
    for (const Case& c : cases) {
        const Body b = body(c.lines);
        EXPECT_EQ(b.tree, c.tree) << c.lines;
        EXPECT_EQ(b.failures, c.failures) << c.lines;
    }
    // A stamp on the last line has no statement to take it.
    const ScriptFilePtr file = parse("[ T\nGO\n0:30\n");
    EXPECT_EQ(dump(file->blocks()[0]->body), "GO");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"3 0:30: time stamp without statement",
                                                          "3 0:30: the file ends inside block T"}));
}

// An ELSE goes to the nearest IF, so in the nested case the outer IF has no else list. THEN may be
// left out and the body may start on the next line. A bad condition or a bad direct body drops the
// whole IF with one failure.
TEST(ScriptParser, IfAndElse) {
    struct Case {
        const char* lines;
        // Here "braced" marks an IF whose first branch is in braces. An ELSE with its brace on the
        // next line gives a flat list, whereas "ELSE {" on one line gives a BLOCK inside the else
        // list.
        const char* tree;
        std::vector<std::string> failures;
    };
    // "=" in a condition compares and prints as "==". One surplus ")" is forgiven at the end of a
    // condition, as in "IF (X = 1)) THEN GO", but not in the middle, as in "IF X) 5 THEN GO". In
    // the last case the wrapper's "}" is not taken as a body, so it still closes T and the missing
    // body is the one failure.
    const std::vector<Case> cases = {
        {"IF X THEN WAIT 1\nELSE WAIT 2", "IF ('name', 'X') {WAIT ('num', 1)} else {WAIT ('num', 2)}", {}},
        {"IF X THEN IF Y THEN GO\nELSE WAIT 2",
         "IF ('name', 'X') {IF ('name', 'Y') {GO} else {WAIT ('num', 2)}}", {}},
        {"IF X\n{\nWAIT 1\nGO\n}", "IF ('name', 'X') braced {WAIT ('num', 1); GO}", {}},
        {"IF X THEN {\nWAIT 1\n}\nGO", "IF ('name', 'X') braced {WAIT ('num', 1)}; GO", {}},
        {"IF X\nWAIT 1\nGO", "IF ('name', 'X') {WAIT ('num', 1)}; GO", {}},
        {"IF X THEN\nGO", "IF ('name', 'X') {GO}", {}},
        {"IF X\nELSE WAIT 1", "IF ('name', 'X') {} else {WAIT ('num', 1)}", {}},
        {"IF X\n{\nGO\n}\nELSE\n{\nWAIT 1\n}", "IF ('name', 'X') braced {GO} else {WAIT ('num', 1)}", {}},
        {"IF X THEN GO\nelse\nWAIT 1", "IF ('name', 'X') {GO} else {WAIT ('num', 1)}", {}},
        {"IF X THEN GO\nELSE IF Y THEN WAIT 1\nELSE WAIT 2",
         "IF ('name', 'X') {GO} else {IF ('name', 'Y') {WAIT ('num', 1)} else {WAIT ('num', 2)}}", {}},
        {"IF X THEN GO\nELSE I Y THEN WAIT 1", "IF ('name', 'X') {GO} else {IF ('name', 'Y') {WAIT ('num', 1)}}", {}},
        {"IF X THEN GO\nELSE {\nWAIT 1\n}", "IF ('name', 'X') {GO} else {BLOCK {WAIT ('num', 1)}}", {}},
        {"IF (X = 1)) THEN GO", "IF ('bin', '==', ('name', 'X'), ('num', 1)) {GO}", {}},
        {"IF X THEN WAIT (1))", "IF ('name', 'X') {WAIT ('num', 1)}", {}},
        {"IF X AND _score > 3 THEN GO",
         "IF ('bin', 'AND', ('name', 'X'), ('bin', '>', ('var', '_score'), ('num', 3))) {GO}", {}},
        {"if x then go", "IF ('name', 'x') {GO}", {}},
        {"IF X Y THEN GO", "", {"2 IF X Y THEN GO: unexpected 'Y' in condition"}},
        {"IF X) 5 THEN GO", "", {"2 IF X) 5 THEN GO: unexpected ')' in condition"}},
        {"IF THEN GO", "", {"2 IF THEN GO: unexpected end of expression"}},
        {"IF X THEN GO 5 6 =", "", {"2 IF X THEN GO 5 6 =: unexpected '=' in arguments"}},
        {"IF X THEN GO\nELSEX", "IF ('name', 'X') {GO}", {"3 ELSEX: unrecognised statement"}},
        {"ELSE GO\nGO", "GO", {"2 ELSE GO: ELSE without IF"}},
        {"IF X", "", {"2 IF X: missing body"}},
    };
    for (const Case& c : cases) {
        const Body b = body(c.lines);
        EXPECT_EQ(b.tree, c.tree) << c.lines;
        EXPECT_EQ(b.failures, c.failures) << c.lines;
    }
    // With nothing after the IF at all.
    const ScriptFilePtr file = parse("{ T\nGO\nIF X THEN\n");
    EXPECT_EQ(dump(file->blocks()[0]->body), "GO");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"3 IF X THEN: missing body",
                                                          "3 IF X THEN: the file ends inside block T"}));
}

// CASE and DEFAULT are statements in the SWITCH body and do not hold the lines after them. With
// code on their own line they are wrapped together with it in a BLOCK.
TEST(ScriptParser, SwitchCaseAndDefault) {
    const ScriptFilePtr file = parse(
        "{ T\n"
        "SWITCH ~1 + 1\n"
        "{\n"
        "CASE 1:\n"
        "WAIT 1\n"
        "BREAK\n"
        "CASE 2 GO\n"
        "DEFAULT: WAIT 3\n"
        "CASE 4\n"
        "}\n"
        "SWITCH _score\n"
        "GO\n"
        "SWITCH 3 4\n"
        "{\n"
        "}\n"
        "CASE 5: WAIT 1\n"
        "}\n");
    ASSERT_EQ(file->blocks().size(), 1u);
    const ScriptBlock& block = *file->blocks()[0];
    // A definition number comes with the colon: "CASE 1:" takes 1, "CASE 2 GO" none, "DEFAULT:" 2
    // and "CASE 5:" 3. The SWITCH without braces still uses up index 1, so the next one has idx=2,
    // but it costs just its own line and the GO after it is kept. The 4 in "SWITCH 3 4" is
    // dropped.
    EXPECT_EQ(dump(block.body),
              "SWITCH ('bin', '+', ('local', 1), ('num', 1)) idx=0 {CASE ('num', 1) def=1; WAIT ('num', 1); BREAK; "
              "BLOCK {CASE ('num', 2); GO}; BLOCK {DEFAULT def=2; WAIT ('num', 3)}; CASE ('num', 4)}; GO; "
              "SWITCH ('num', 3) idx=2 {}; BLOCK {CASE ('num', 5) def=3; WAIT ('num', 1)}");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{"11 SWITCH _score: SWITCH without {"}));
    EXPECT_EQ(file->defs.at(2), &block);
    EXPECT_EQ(file->defClaimed, 4);
}

TEST(ScriptParser, StatementsAndAssignments) {
    struct Case {
        const char* lines;
        // A parenthesised list that makes up all the arguments is spread into them; with a further
        // argument after it, it stays one 'list' value. RANDOM is a plain name when nothing
        // follows it and a call when values do.
        const char* tree;
        // Some statements drop what follows them, such as the 7 in "JUMP #12 7" and the 9 in "~3
        // -- 9", without a failure. A plain assignment does not, so "~1 = 5 6" fails.
        std::vector<std::string> failures;
    };
    // SETFLAG accepts an "=" between its arguments, which CLEARFLAG rejects. "++" and "--" become
    // assignments of the value 1 that keep their own operator. Blanks count: "X -1" is two
    // arguments, "X - 1" a subtraction. One surplus ")" is dropped and two are an error; in "~1 =
    // (5))" the first closes the group, which leaves a single surplus.
    const std::vector<Case> cases = {
        {"WAIT 5 6)", "WAIT ('num', 5) ('num', 6)", {}},
        {"WAIT 5 6))", "", {"2 WAIT 5 6)): unexpected ')' in arguments"}},
        {"WAIT 5 = 6", "", {"2 WAIT 5 = 6: unexpected '=' in arguments"}},
        {"wait -1 X -1 X - 1", "WAIT ('num', -1) ('name', 'X') ('num', -1) ('bin', '-', ('name', 'X'), ('num', 1))", {}},
        {"CAMERA (1, 2, 3)", "CAMERA ('num', 1) ('num', 2) ('num', 3)", {}},
        {"CAMERA ((1, 2))", "CAMERA ('num', 1) ('num', 2)", {}},
        {"CAMERA (1, 2) 3", "CAMERA ('list', [('num', 1), ('num', 2)]) ('num', 3)", {}},
        {"MOTION RANDOM", "MOTION ('name', 'RANDOM')", {}},
        {"GO RANDOM 1 2", "GO ('call', 'RANDOM', [('num', 1), ('num', 2)])", {}},
        {"GO", "GO", {}},
        {"SETFLAG _flags = 3", "SETFLAG ('var', '_flags') ('num', 3)", {}},
        {"CLEARFLAG _flags = 3", "", {"2 CLEARFLAG _flags = 3: unexpected '=' in arguments"}},
        {"JUMP #12 7", "JUMP ('defid', 12)", {}},
        {"JUMP #X", "", {"2 JUMP #X: bad JUMP #id"}},
        {"JUMP #", "", {"2 JUMP #: bad JUMP #id"}},
        {"JUMP T", "JUMP ('name', 'T')", {}},
        {"LOCALVAR ~3 = 5 + 1 9", "LOCALVAR ('local', 3) init=('bin', '+', ('num', 5), ('num', 1))", {}},
        {"LOCALVAR ~3", "LOCALVAR ('local', 3)", {}},
        {"LOCALVAR 3 = 5", "", {"2 LOCALVAR 3 = 5: bad LOCALVAR"}},
        {"LOCALVAR ~3 =", "", {"2 LOCALVAR ~3 =: unexpected '=' in arguments"}},
        {"~1 = ~2 + 1", "ASSIGN ('local', 1) ('bin', '+', ('local', 2), ('num', 1)) aop==", {}},
        {"_score += 5", "ASSIGN ('var', '_score') ('num', 5) aop=+=", {}},
        {"~3 ++", "ASSIGN ('local', 3) ('num', 1) aop=++", {}},
        {"~3 -- 9", "ASSIGN ('local', 3) ('num', 1) aop=--", {}},
        {"door.~2 = 0", "ASSIGN ('mlocal', 'DOOR', 2) ('num', 0) aop==", {}},
        {"CURFIG.~2 /= 2", "ASSIGN ('mlocal', 'CURFIG', 2) ('num', 2) aop=/=", {}},
        {"_other *= -2", "ASSIGN ('name', '_other') ('num', -2) aop=*=", {}},
        {"~1 =\n5\nGO", "ASSIGN ('local', 1) ('num', 5) aop==; GO", {}},
        {"_MAX = 3", "", {"2 _MAX = 3: unrecognised statement"}},
        {"~1 5", "", {"2 ~1 5: unrecognised statement"}},
        {"~1", "", {"2 ~1: unrecognised statement"}},
        {"~1 = 5 6", "", {"2 ~1 = 5 6: unexpected 6 after assignment"}},
        {"~1 = 5))", "", {"2 ~1 = 5)): unexpected ')' after assignment"}},
        {"~1 = (5))", "ASSIGN ('local', 1) ('num', 5) aop==", {}},
        {"~1 = 5)", "ASSIGN ('local', 1) ('num', 5) aop==", {}},
        {"RANDOM 1 6", "EXPR ('call', 'RANDOM', [('num', 1), ('num', 6)])", {}},
        {"RANDOM(1) 5", "", {"2 RANDOM(1) 5: unexpected 5 after call"}},
        {": LOOP", "LABEL ('name', 'LOOP') def=1", {}},
        {":", "", {"2 :: bad label"}},
        {": A B", "", {"2 : A B: bad label"}},
        {": 5", "", {"2 : 5: bad label"}},
        {"{\nGO\n{\nWAIT 1\n}\n}", "BLOCK {GO; BLOCK {WAIT ('num', 1)}}", {}},
        {"5 GO", "", {"2 5 GO: unrecognised statement"}},
        {"\"x\"", "", {"2 \"x\": unrecognised statement"}},
        {"FOO 1", "", {"2 FOO 1: unrecognised statement"}},
        {"( GO", "", {"2 ( GO: unrecognised statement"}},
    };
    for (const Case& c : cases) {
        const Body b = body(c.lines);
        EXPECT_EQ(b.tree, c.tree) << c.lines;
        EXPECT_EQ(b.failures, c.failures) << c.lines;
    }
    // A value missing at the end of the file.
    const ScriptFilePtr file = parse("{ T\n~1 =\n");
    EXPECT_TRUE(file->blocks()[0]->body.empty());
    EXPECT_EQ(failures(*file),
              (std::vector<std::string>{"2 ~1 =: missing value", "2 ~1 =: the file ends inside block T"}));
}

// fixElse replaces a one-character first token with the statement word it stands for, provided
// another token follows. The kind must change along with the text, since "!" starts out as an
// operator and DEBUG has to be an identifier.
TEST(ScriptParser, RawStatementBytesAreRepaired) {
    const auto toks = [](std::string_view text) { return tokenise(Bytes(text.begin(), text.end())); };
    const auto first = [](std::vector<Tok> t) {
        fixElse(t);
        return t.empty() ? std::string() : t[0].s + (t[0].kind == Tok::Kind::ident ? " ident" : " op");
    };
    EXPECT_EQ(first(toks("I X THEN GO")), "IF ident");
    EXPECT_EQ(first(toks("W 5")), "WAIT ident");
    EXPECT_EQ(first(toks("! X")), "DEBUG ident");
    EXPECT_EQ(first(toks("\x0e X")), "SUSPENDWHILE ident");
    EXPECT_EQ(first(toks("\xc0 X")), "EXIT ident");
    EXPECT_EQ(first(toks("\x81 X")), "\xc2\x81 op") << "other operators stay";
    EXPECT_EQ(first(toks("I")), "I ident") << "one token alone is left";
    EXPECT_EQ(first(toks("IF X")), "IF ident");
    EXPECT_EQ(first(toks("# X")), "# op");
}

// A block ends at its bracket or at the next header; a file that ends inside a block
// was cut short, and says so at its last line.
TEST(ScriptParser, AFileThatEndsInsideABlockFails) {
    struct Case {
        const char* text;
        std::vector<std::string> failures;
        size_t blocks;
    };
    for (const Case& c : {
             Case{"{ A\nWAIT 1\n}\n[ B\n0:10 GO\n]\n", {}, 2},
             Case{"{ A\nWAIT 1\n{ B\nGO\n}\n", {}, 2},
             Case{"{ A\nWAIT 1\n}\n{ B\nWAIT 2\n", {"5 WAIT 2: the file ends inside block B"}, 2},
             Case{"{ A\n", {"1 { A: the file ends inside block A"}, 1},
             Case{"[ T\n0:10 GO\n// the rest is lost\n", {"2 0:10 GO: the file ends inside block T"}, 1},
             // A nested group that closes does not close its block.
             Case{"{ A\nIF X THEN\n{\nGO\n}\n", {"5 }: the file ends inside block A"}, 1},
             Case{"{ A\nIF X THEN\n{\nGO\n", {"4 GO: the file ends inside block A"}, 1},
         }) {
        const ScriptFilePtr file = parse(c.text);
        EXPECT_EQ(failures(*file), c.failures) << c.text;
        EXPECT_EQ(file->blocks().size(), c.blocks) << c.text;
    }
    // The report names the file.
    const ScriptFilePtr cut = parse("{ A\nWAIT 1\n");
    EXPECT_EQ(cut->failureReport(), (std::vector<std::string>{"TEST.scr:2: the file ends inside block A"}));
}

TEST(ScriptParser, OneFailurePerBadStatementAndParsingGoesOn) {
    ScriptDefs defs = writer().defs();
    const ScriptFilePtr file = parse(
        "{ T\n"
        "GO 1))\n"
        "IF X THEN FOO\n"
        "ELSE GO\n"
        "SWITCH RANDOM 1\n"
        "WAIT 1\n"
        "IF RANDOM 2 THEN\n"
        "{\n"
        "BAD\n"
        "GO\n"
        "}\n"
        "~1 =\n"
        ")\n"
        "WAIT 2\n"
        "}\n",
        defs);
    EXPECT_EQ(dump(file->blocks()[0]->body),
              "WAIT ('num', 1); IF ('call', 'RANDOM', [('num', 2)]) braced {GO}; WAIT ('num', 2)");
    EXPECT_EQ(failures(*file), (std::vector<std::string>{
                                   "2 GO 1)): unexpected ')' in arguments",
                                   "3 IF X THEN FOO: unrecognised statement",
                                   "4 ELSE GO: ELSE without IF",
                                   "5 SWITCH RANDOM 1: SWITCH without {",
                                   "9 BAD: unrecognised statement",
                                   "12 ~1 =: unexpected ')'",
                               }));
    // The counter holds the last id given out: RANDOM in the SWITCH took 1 and the one in the IF
    // took 2.
    EXPECT_EQ(defs.nextCallID, 2) << "the failed SWITCH keeps its call id";
}

TEST(ScriptParser, StatementsKnowTheirColumnsAndFileOffsets) {
    const ScriptFilePtr file = parse("{ START\n  WAIT 5\n[ T\n0:15 CAMERA A\nIF X THEN GO\n  ELSE GO\n");
    const auto& a = file->blocks()[0]->body;
    const auto& b = file->blocks()[1]->body;
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(a[0]->line, 2);
    EXPECT_EQ(a[0]->col, 2);
    EXPECT_EQ(b[0]->col, 5) << "after the stamp and its one decoded blank";
    EXPECT_EQ(b[1]->col, 0);
    // An inline body has its own column, counted from 0 in the decoded line: "IF X THEN " is ten
    // characters long, and "  ELSE " with its indentation is seven.
    EXPECT_EQ((*b[1]->then)[0]->col, 10);
    EXPECT_EQ((*b[1]->els)[0]->line, 6);
    EXPECT_EQ((*b[1]->els)[0]->col, 7);
    // The detokeniser's column maps place them in the tokenised file.
    std::vector<int64_t> offsets;
    for (const ScriptPosition& position : file->positions()) offsets.push_back(position.offset);
    const auto& starts = file->source->lineStarts;
    EXPECT_EQ(offsets, (std::vector<int64_t>{starts[1] + 2, starts[3] + 5, starts[4], starts[4] + 9, starts[5] + 4}));
}

TEST(ScriptParser, CallIdsRunOnAcrossFilesOfOneDefinitionSet) {
    ScriptDefs defs = writer().defs();
    const std::string source = "{ T\nGO RANDOM 1 RANDOM 2\nIF RANDOM 3 THEN GO\n}\n";
    const ScriptFilePtr one = parse(source, defs);
    const ScriptFilePtr two = parse(source, defs);
    // "RANDOM 1 RANDOM 2" parses as one call whose second argument is the other call, and the
    // outer one is numbered first.
    const auto ids = [](const ScriptFile& file) {
        const auto& body = file.blocks()[0]->body;
        return std::vector<int64_t>{body[0]->args[0].id(), body[0]->args[0].args()[1].id(), body[1]->args[0].id()};
    };
    EXPECT_EQ(ids(*one), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ids(*two), (std::vector<int64_t>{4, 5, 6}));
    EXPECT_EQ(defs.nextCallID, 6);
}

std::string repeat(std::string_view unit, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += unit;
    return out;
}

// Each link lies in the else list of the one before, so the tree grows as deep as the chain is
// long although the nesting limit is not charged for it.
TEST(ScriptParser, ElseIfChainsAreNoNesting) {
    const Body three = body("IF X THEN GO\nELSE IF Y THEN WAIT 1\nELSE IF Z\n{\nWAIT 2\n}\nELSE WAIT 3");
    EXPECT_TRUE(three.failures.empty());
    EXPECT_EQ(three.tree,
              "IF ('name', 'X') {GO} else {IF ('name', 'Y') {WAIT ('num', 1)} else {IF ('name', 'Z') braced "
              "{WAIT ('num', 2)} else {WAIT ('num', 3)}}}");
    // Far longer than statements may nest: every link is there, in order, and each
    // link's branch may still nest as deep as any statement.
    const int n = 20'000;
    // The first of these braces belongs to the last IF, so maxNesting - 2 pairs give maxNesting -
    // 3 BLOCK statements. Together with GO they make the maxNesting - 2 term in the count below.
    const std::string deepest = repeat("{\n", ScriptParser::maxNesting - 2) + "GO\n" + repeat("}\n", ScriptParser::maxNesting - 2);
    const ScriptFilePtr file = parse("{ T\nIF X THEN GO\n" + repeat("ELSE IF X THEN WAIT 1\n", n - 1) +
                                     "ELSE IF X\n" + deepest + "ELSE WAIT 2\n}\n");
    EXPECT_TRUE(file->failures.empty());
    const std::vector<ScriptStmtPtr> all = ScriptFile::walk(file->blocks()[0]->body);
    // IF X and GO, n - 1 links of two, the last link, its 125 blocks and GO, the last ELSE.
    ASSERT_EQ(all.size(), size_t(2 + 2 * (n - 1) + 1 + (ScriptParser::maxNesting - 2) + 1));
    EXPECT_EQ(all.back()->op, "WAIT");
    EXPECT_EQ(pyRepr(all.back()->args[0]), "('num', 2)");
}

TEST(ScriptParser, NestingIsBoundedBeforeTheStackIs) {
    constexpr int limit = ScriptParser::maxNesting;
    const std::string tooDeep = "statements nested too deeply";

    // At the limit a statement still parses; one level deeper it fails, alone.
    Body b = body(repeat("{\n", limit - 1) + "GO\n" + repeat("}\n", limit - 1));
    EXPECT_TRUE(b.failures.empty());
    b = body(repeat("{\n", limit) + "GO\n" + repeat("}\n", limit));
    EXPECT_EQ(b.failures, (std::vector<std::string>{std::to_string(limit + 2) + " GO: " + tooDeep}));
    EXPECT_EQ(b.tree, repeat("BLOCK {", limit) + repeat("}", limit));

    // The deepest statement may hold the deepest expression.
    constexpr int parens = ExprParser::maxNesting - 1;
    // Both limits are used up at once here, since expression depth is counted apart from statement
    // depth. The parentheses leave no node, so the argument prints as a plain number.
    b = body(repeat("{\n", limit - 1) + "GO " + repeat("(", parens) + "1" + repeat(")", parens) + "\n" +
             repeat("}\n", limit - 1));
    EXPECT_TRUE(b.failures.empty());
    EXPECT_EQ(b.tree, repeat("BLOCK {", limit - 1) + "GO ('num', 1)" + repeat("}", limit - 1));

    // Far past it nothing overflows, however the statements nest.
    struct Case {
        const char* what;
        std::string lines;
        size_t failures;
    };
    const int n = 8000;
    // The counts show where parsing resumes. In "braces" one surplus "}" closes T and the
    // wrapper's own is left over in its place, so n - limit of them fail. An inline chain is a
    // single statement and gives one failure. For "IF lines" the division rounds down because the
    // shorter run at the end, closed by GO, still parses.
    const std::vector<Case> cases = {
        // Each "{" past the limit fails, then so does the GO, and the "}" left over.
        {"braces", repeat("{\n", n) + "GO\n" + repeat("}\n", n), size_t(2 * (n - limit) + 1)},
        {"inline IFs", repeat("IF X THEN ", n) + "GO", 1},
        // An ELSE IF chain is no nesting, but the branches of its links are.
        {"ELSE IF nested", "IF X THEN GO\nELSE IF X THEN " + repeat("IF Y THEN ", n) + "GO", 1},
        // Every run of limit + 1 lines fails as one statement.
        {"IF lines", repeat("IF X\n", n) + "GO", size_t(n / (limit + 1))},
        {"CASE lines", repeat("CASE 1 ", n) + "GO", 1},
        {"stamp-only lines", repeat("1:00\n", n) + "GO", 0},
    };
    for (const Case& c : cases) {
        const ScriptFilePtr file = parse("{ T\n" + c.lines + "\n}\n");
        EXPECT_EQ(file->failures.size(), c.failures) << c.what;
        // Stamp-only lines give no failure, so there may be no first entry. Later messages can
        // differ, as a bracket left over fails for another reason.
        if (!file->failures.empty()) {
            EXPECT_EQ(file->failures[0].message, tooDeep) << c.what;
        }
        EXPECT_EQ(file->blocks().size(), 1u) << c.what;
    }
}

TEST(ScriptParser, AnyTextParsesAndCompiles) {
    // Damaged or random text only ever gives failures; every block it yields compiles.
    const std::string valid =
        "{ START\nIF ~1 = RANDOM 1 6 THEN GO\nELSE\n{\nSWITCH _score\n{\nCASE 1: WAIT 1\nBREAK 0\n}\n}\n"
        "~2 += (3 * -_MAX)\n: AGAIN\nJUMP #3\n<SPEED = 1 \"x\">\n[ T\n0:15 CAMERA A\n1:00\nLOCALVAR ~4 = 2\n";
    const Bytes text = writer().decoded(valid).text;
    ScriptDefs defs = writer().defs();
    const auto parseAndCompile = [&](ByteView bytes) {
        DecodedScript script;
        script.name = "FUZZ.scr";
        script.text.assign(bytes.begin(), bytes.end());
        const ScriptFilePtr file = ScriptParser::parse(script, defs);
        // Constructing the ScriptCode is the check; neither its result nor the parser's failures
        // are compared, as both vary with the damage.
        for (const auto& block : file->blocks()) ScriptCode code(block->shared());
    };
    test::checkTruncations(text, parseAndCompile);
    test::checkRandomBytes(text, parseAndCompile, 300, 400);
}

}  // namespace
}  // namespace quorvane
