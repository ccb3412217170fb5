/*
 * Checks how a parsed block is flattened into a list of instructions with jump targets. Most tests
 * compile a small script with compiled() and compare the text from listing(), where targets are
 * indices into the same list; switchOf() shows a SWITCH's table in the same way. Labels, CASE and
 * DEFAULT take up no instruction but name the index of the one that follows. The last test builds
 * its statements by hand, to reach forms without arguments.
 */
#include "core/script/ScriptCode.h"

#include <gtest/gtest.h>

#include "core/script/ScriptParser.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

// The code of the only block of a script.
std::shared_ptr<ScriptCode> compiled(std::string_view source) {
    test::ScriptWriter writer;
    ScriptDefs defs = writer.defs();
    const ScriptFilePtr file = ScriptParser::parse(writer.decoded(source), defs);
    EXPECT_TRUE(file->failures.empty()) << file->failures[0].message;
    EXPECT_EQ(file->blocks().size(), 1u);
    // The local file pointer ends here, so the code must itself keep the block and its file alive
    // for the tests.
    return std::make_shared<ScriptCode>(file->blocks()[0]->shared());
}

// One line per instruction: index, operation, expression, target, switch, the
// statement's name with its line, and its time stamp.
std::vector<std::string> listing(const ScriptCode& code) {
    // Indexed by the number of Ins::Op, so the names must stay in the order of that enum, and a
    // new operation needs a name here.
    static const char* ops[] = {"end", "jz", "jmp", "switch", "break", "stmt"};
    std::vector<std::string> out;
    for (size_t k = 0; k < code.ins().size(); ++k) {
        const Ins& ins = code.ins()[k];
        std::string line = std::to_string(k) + " " + ops[int(ins.op)];
        if (ins.expr) line += " " + pyRepr(*ins.expr);
        if (ins.op == Ins::Op::jz || ins.op == Ins::Op::jmp || ins.op == Ins::Op::break_) {
            line += " ->" + std::to_string(ins.target);
        }
        if (ins.sw) line += " sw" + std::to_string(ins.sw->idx);
        if (ins.stmt) {
            line += " " + ins.stmt->op + "@" + std::to_string(ins.line);
            EXPECT_EQ(ins.line, ins.stmt->line);
        } else {
            // Instructions without a statement, such as the jmp over an ELSE and the final end,
            // belong to no source line and carry 0.
            EXPECT_EQ(ins.line, 0);
        }
        if (ins.ts) line += " ts=" + std::to_string(*ins.ts);
        out.push_back(line);
    }
    return out;
}

std::string switchOf(const SwitchCtx& sw) {
    std::string out = "sw" + std::to_string(sw.idx) + " cases [";
    for (size_t k = 0; k < sw.cases.size(); ++k) {
        out += (k ? ", " : "") + pyRepr(sw.cases[k].first) + "@" + std::to_string(sw.cases[k].second);
    }
    out += "] default " + (sw.defaultTarget ? std::to_string(*sw.defaultTarget) : "-") + " end " +
           std::to_string(sw.end) + " breaks [";
    for (size_t k = 0; k < sw.breaks.size(); ++k) out += (k ? ", " : "") + std::to_string(sw.breaks[k]);
    return out + "]";
}

using Listing = std::vector<std::string>;

TEST(ScriptCode, BranchesBecomeJumps) {
    struct Case {
        const char* what;
        const char* body;
        Listing listing;
    };
    // A jz jumps when its condition fails. In the case with ELSE, 0 goes to 3, the first
    // instruction of the ELSE, while the THEN branch runs 1 and then jumps from 2 over the ELSE to
    // 4. Without an ELSE there is no jmp. When an IF holds nothing but another IF, unbraced, a
    // following ELSE serves both, so both jz share its start as target; braces confine it to the
    // inner one.
    const std::vector<Case> cases = {
        {"an empty block", "", {"0 end"}},
        {"IF with ELSE", "IF C THEN GO\nELSE WAIT 2",
         {"0 jz ('name', 'C') ->3 IF@2", "1 stmt GO@2", "2 jmp ->4", "3 stmt WAIT@3", "4 end"}},
        {"IF around two statements", "IF C\n{\nGO\nWAIT 1\n}\nGO",
         {"0 jz ('name', 'C') ->3 IF@2", "1 stmt GO@4", "2 stmt WAIT@5", "3 stmt GO@7", "4 end"}},
        {"IF with an empty branch", "IF C\nELSE GO", {"0 jz ('name', 'C') ->2 IF@2", "1 jmp ->3", "2 stmt GO@3", "3 end"}},
        {"the ELSE of nested IFs runs when either fails", "IF A THEN IF B THEN GO\nELSE WAIT 1",
         {"0 jz ('name', 'A') ->4 IF@2", "1 jz ('name', 'B') ->4 IF@2", "2 stmt GO@2", "3 jmp ->5", "4 stmt WAIT@3",
          "5 end"}},
        {"through any number of them", "IF A\nIF B THEN IF C THEN GO\nELSE WAIT 1",
         {"0 jz ('name', 'A') ->5 IF@2", "1 jz ('name', 'B') ->5 IF@3", "2 jz ('name', 'C') ->5 IF@3", "3 stmt GO@3",
          "4 jmp ->6", "5 stmt WAIT@4", "6 end"}},
        {"but not out of a braced IF", "IF A\n{\nIF B THEN GO\nELSE WAIT 1\n}",
         {"0 jz ('name', 'A') ->5 IF@2", "1 jz ('name', 'B') ->4 IF@4", "2 stmt GO@4", "3 jmp ->5", "4 stmt WAIT@5",
          "5 end"}},
        {"nor out of an IF with more than the inner IF", "IF A THEN {\nIF B THEN GO\nELSE WAIT 1\nGO\n}",
         {"0 jz ('name', 'A') ->6 IF@2", "1 jz ('name', 'B') ->4 IF@3", "2 stmt GO@3", "3 jmp ->5", "4 stmt WAIT@4",
          "5 stmt GO@5", "6 end"}},
        {"ELSE IF chains", "IF A THEN GO\nELSE IF B THEN WAIT 1\nELSE WAIT 2",
         {"0 jz ('name', 'A') ->3 IF@2", "1 stmt GO@2", "2 jmp ->7", "3 jz ('name', 'B') ->6 IF@3", "4 stmt WAIT@3",
          "5 jmp ->7", "6 stmt WAIT@4", "7 end"}},
        {"groups are laid out in place, and other statements stay", "{\n~1 = 2\n{\nRANDOM 1\n}\n}\nLOCALVAR ~2 = 1",
         {"0 stmt ASSIGN@3", "1 stmt EXPR@5", "2 stmt LOCALVAR@8", "3 end"}},
    };
    for (const Case& c : cases) {
        const auto code = compiled("{ T\n" + std::string(c.body) + (*c.body ? "\n" : "") + "}\n");
        EXPECT_EQ(listing(*code), c.listing) << c.what;
    }
}

TEST(ScriptCode, SwitchesCasesAndBreaks) {
    const auto code = compiled(
        "{ T\n"
        "SWITCH ~1\n"
        "{\n"
        "CASE 1:\n"
        "GO\n"
        "BREAK 0\n"
        "CASE 2:\n"
        "WAIT 2\n"
        "}\n"
        "GO\n"
        "}\n");
    EXPECT_EQ(listing(*code), (Listing{"0 switch ('local', 1) sw0 SWITCH@2", "1 stmt GO@5",
                                       "2 break ('num', 0) ->4 sw0 BREAK@6", "3 stmt WAIT@8", "4 stmt GO@10", "5 end"}));
    // Each case is paired with the index where its statements begin. With no DEFAULT, the default
    // target is the end, here 4, so an unmatched value skips the whole SWITCH.
    EXPECT_EQ(switchOf(*code->ins()[0].sw), "sw0 cases [('num', 1)@1, ('num', 2)@3] default 4 end 4 breaks [2]");
    // The BREAK refers to the very context of its SWITCH, not to an equal copy.
    EXPECT_EQ(code->ins()[2].sw, code->ins()[0].sw);
    EXPECT_EQ(code->defidx(), (std::map<int64_t, int64_t>{{1, 1}, {2, 3}}));

    // A BREAK belongs to the innermost SWITCH; a later DEFAULT replaces an earlier one.
    const auto nested = compiled(
        "{ T\n"
        "SWITCH A\n"
        "{\n"
        "DEFAULT\n"
        "CASE 1:\n"
        "SWITCH B\n"
        "{\n"
        "DEFAULT\n"
        "BREAK\n"
        "}\n"
        "BREAK\n"
        "DEFAULT:\n"
        "GO\n"
        "}\n"
        "}\n");
    EXPECT_EQ(listing(*nested), (Listing{"0 switch ('name', 'A') sw0 SWITCH@2", "1 switch ('name', 'B') sw1 SWITCH@6",
                                         "2 break ->3 sw1 BREAK@9", "3 break ->5 sw0 BREAK@11", "4 stmt GO@13",
                                         "5 end"}));
    // The first DEFAULT stood at index 1, the second at 4, and 4 is what remains. The inner BREAK
    // at 2 is missing from this list because it is the inner switch's own.
    EXPECT_EQ(switchOf(*nested->ins()[0].sw), "sw0 cases [('num', 1)@1] default 4 end 5 breaks [3]");
    EXPECT_EQ(switchOf(*nested->ins()[1].sw), "sw1 cases [] default 2 end 3 breaks [2]");
    // The numbers count the definitions written with a colon: "CASE 1:" is 1 and "DEFAULT:" is 2.
    // The two bare DEFAULTs have none.
    EXPECT_EQ(nested->defidx(), (std::map<int64_t, int64_t>{{1, 1}, {2, 4}}));
}

TEST(ScriptCode, LabelsAndDefinitionNumbers) {
    const auto code = compiled(
        "{ T\n"
        ": START\n"
        "GO\n"
        ": AGAIN\n"
        ": start\n"
        "JUMP AGAIN\n"
        "CASE 3:\n"
        "BREAK\n"
        ": END\n"
        "}\n");
    // CASE and BREAK outside a SWITCH leave nothing, not even the CASE's number.
    EXPECT_EQ(listing(*code), (Listing{"0 stmt GO@3", "1 stmt JUMP@6", "2 end"}));
    // Label names ignore case and the first one wins: the later "start" would be at 1, but START
    // stays at 0. END names the final end instruction.
    EXPECT_EQ(code->labels(), (std::map<std::string, int64_t>{{"START", 0}, {"AGAIN", 1}, {"END", 2}}));
    // The repeated label still gets its number, 3. The CASE outside a SWITCH uses up 4 without an
    // entry, so END is 5.
    EXPECT_EQ(code->defidx(), (std::map<int64_t, int64_t>{{1, 0}, {2, 1}, {3, 1}, {5, 2}}));
}

TEST(ScriptCode, InstructionsCarryTimeStampsAndTheBlock) {
    // The stamps count 30 to each unit before the colon: 0:20 gives 20 and 1:00 gives 30. A stamp
    // on a line of its own goes to the next statement, here the SWITCH. The WAIT inside the IF
    // gets none; only the IF carries the 20.
    const auto code = compiled("[ T\n0:10 GO\n0:20 IF A THEN WAIT 1\n1:00\nSWITCH B\n{\n}\n]\n");
    EXPECT_EQ(listing(*code), (Listing{"0 stmt GO@2 ts=10", "1 jz ('name', 'A') ->3 IF@3 ts=20", "2 stmt WAIT@3",
                                       "3 switch ('name', 'B') sw0 SWITCH@5 ts=30", "4 end"}));
    // The code keeps its block, and through it the block's file.
    const ScriptBlockPtr block = code->block();
    EXPECT_EQ(block->name, "T");
    ASSERT_NE(block->file(), nullptr);
    EXPECT_EQ(block->file()->blocks()[0].get(), block.get());
}

TEST(ScriptCode, StatementsBuiltWithoutArgumentsStillCompile) {
    // A block made in code rather than parsed: missing arguments leave the instruction
    // without an expression, and a CASE without its value matches nothing.
    auto block = std::make_shared<ScriptBlock>("NATIVE", "routine", 0, std::nullopt);
    auto sw = std::make_shared<ScriptStmt>("SWITCH", std::vector<ScriptExpr>{}, 1);
    sw->then = std::vector<ScriptStmtPtr>{std::make_shared<ScriptStmt>("CASE", std::vector<ScriptExpr>{}, 2),
                                          std::make_shared<ScriptStmt>("BREAK", std::vector<ScriptExpr>{}, 3)};
    auto cond = std::make_shared<ScriptStmt>("IF", std::vector<ScriptExpr>{}, 4);
    block->body = {sw, cond};
    const ScriptCode code(block);
    // The IF has no branch either, so its jz simply leads to the next instruction, 3.
    EXPECT_EQ(listing(code), (Listing{"0 switch sw0 SWITCH@1", "1 break ->2 sw0 BREAK@3", "2 jz ->3 IF@4", "3 end"}));
    EXPECT_EQ(switchOf(*code.ins()[0].sw), "sw0 cases [] default 2 end 2 breaks [1]");
}

}  // namespace
}  // namespace quorvane
