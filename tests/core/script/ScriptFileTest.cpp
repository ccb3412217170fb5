/*
 * Tests how a script file orders its nested statements and finds the byte offset at which each one
 * stands. Positions come from walking the blocks, then turning each statement's line and decoded
 * column into a file offset through the line starts and column maps of the decoded source, and
 * sorting the result. They are computed once and kept, and lookups from an offset read the same
 * list. The last test covers ownership between a file and its blocks.
 */
#include "core/script/ScriptFile.h"

#include <gtest/gtest.h>

#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

// Leaving out the column makes a statement that cannot be placed in the file.
ScriptStmtPtr stmt(std::string op, int64_t line, std::optional<int64_t> col = std::nullopt) {
    auto s = std::make_shared<ScriptStmt>(std::move(op), std::vector<ScriptExpr>{}, line);
    s->col = col;
    return s;
}

std::vector<std::string> opsOf(const std::vector<ScriptStmtPtr>& statements) {
    std::vector<std::string> ops;
    for (const auto& s : statements) ops.push_back(s->op);
    return ops;
}

TEST(ScriptFile, WalkPutsEachStatementBeforeTheOnesNestedInIt) {
    // The tree nests through both branches: the outer IF holds a block in its first branch and
    // another IF in its second. The walk must finish the first branch before it enters the second,
    // and come to WAIT last.
    auto block = stmt("BLOCK", 1);
    block->then = std::vector<ScriptStmtPtr>{stmt("A", 2), stmt("B", 3)};
    auto outer = stmt("IF", 1);
    outer->then = std::vector<ScriptStmtPtr>{block};
    auto inner = stmt("IF", 5);
    inner->then = std::vector<ScriptStmtPtr>{stmt("X", 5)};
    inner->els = std::vector<ScriptStmtPtr>{stmt("Y", 6), stmt("Z", 6)};
    outer->els = std::vector<ScriptStmtPtr>{inner};
    auto empty = stmt("SWITCH", 7);
    // A branch that is present but empty adds nothing to the walk.
    empty->then = std::vector<ScriptStmtPtr>{};
    EXPECT_EQ(opsOf(ScriptFile::walk({outer, stmt("WAIT", 4)})),
              (std::vector<std::string>{"IF", "BLOCK", "A", "B", "IF", "X", "Y", "Z", "WAIT"}));
    EXPECT_EQ(opsOf(ScriptFile::walk({empty, stmt("END", 8)})), (std::vector<std::string>{"SWITCH", "END"}));
    EXPECT_TRUE(ScriptFile::walk({}).empty());
}

// A decoded script whose lines start at 0, 8, 14, 29, 31, 35 and 44 in the file.
std::shared_ptr<const DecodedScript> source() {
    test::ScriptWriter writer;
    writer.variable("_x");
    return std::make_shared<const DecodedScript>(
        writer.decoded("{ START\n  WAIT 5\nIF _x THEN WAIT 1\n}\n[ T\n0:15 CAMERA A\n", "POS.scr"));
}

// Keeps the statements by name, so that tests can compare the very objects and not just their
// contents.
struct Fixture {
    ScriptFilePtr file;
    std::map<std::string, ScriptStmtPtr> s;
};

Fixture positionedFile() {
    Fixture f{ScriptFile::make("POS.scr", source()), {}};
    const auto add = [&](std::string name, int64_t line, std::optional<int64_t> col) {
        return f.s[name] = stmt(name, line, col);
    };
    // The blocks must be filled before positions() is first called, since its result is kept.
    ScriptBlock& start = f.file->addBlock("START", "routine", 1, 0);
    add("s1", 2, 2);   // WAIT: column mapped exactly
    add("s2", 3, 0);   // IF
    add("s3", 3, 11);  // the WAIT after THEN
    add("s4", 3, 4);   // inside "_x": the nearest mapped column before it, plus 1
    add("s11", 6, 5);  // the same offset as s5, collected first
    // s3 is reached through s2 alone. It is collected right after s2 but must sort behind s4,
    // which stands at 17 against 25.
    f.s["s2"]->then = std::vector<ScriptStmtPtr>{f.s["s3"]};
    start.body = {f.s["s1"], f.s["s2"], f.s["s4"], f.s["s11"]};
    ScriptBlock& timeline = f.file->addBlock("T", "timeline", 5, 1);
    add("s5", 6, 5);   // CAMERA after the label
    add("s6", 7, 4);   // the empty last line: its start plus the column
    add("s7", 6, std::nullopt);
    add("s8", 99, 0);
    add("s9", 6, 0);   // before every mapped column: the column itself
    add("s10", 6, 5);
    timeline.body = {f.s["s5"], f.s["s6"], f.s["s7"], f.s["s8"], f.s["s9"], f.s["s10"]};
    return f;
}

TEST(ScriptFile, PositionsPlaceStatementsAtTheirFileOffsets) {
    ASSERT_EQ(source()->lineStarts, (std::vector<int64_t>{0, 8, 14, 29, 31, 35, 44}));
    const Fixture f = positionedFile();
    const auto& positions = f.file->positions();
    struct Want {
        int64_t offset;
        const char* stmt;
        const char* block;
    };
    // An offset is the line's start, plus the raw column of the nearest mapped pair, plus the
    // distance from it. For s4 the line starts at 14 and the pair {2, 3} lies one before column 4,
    // so 14 + 2 + 1 gives 17. s7 has no column and s8 no such line, so both are left out. The
    // three statements at 40 keep the order in which they were collected.
    const std::vector<Want> want = {{10, "s1", "START"}, {14, "s2", "START"}, {17, "s4", "START"}, {25, "s3", "START"},
                                    {35, "s9", "T"},     {40, "s11", "START"}, {40, "s5", "T"},    {40, "s10", "T"},
                                    {48, "s6", "T"}};
    ASSERT_EQ(positions.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(positions[i].offset, want[i].offset) << i;
        EXPECT_EQ(positions[i].stmt, f.s.at(want[i].stmt)) << i;
        EXPECT_EQ(positions[i].block->name, want[i].block) << i;
    }
    // Comparing addresses shows that the second call returns the kept list and does not build an
    // equal one.
    EXPECT_EQ(&f.file->positions(), &positions) << "computed once";
    ASSERT_TRUE(f.file->cached().has_value());
}

TEST(ScriptFile, StatementsFromAnOffset) {
    const Fixture f = positionedFile();
    const auto opsFrom = [&](int64_t offset) {
        std::vector<std::string> ops;
        for (const auto& [s, block] : f.file->statements(offset)) ops.push_back(s->op + "@" + block->name);
        return ops;
    };
    // The start is inclusive: from 15 on, s2 at 14 drops out, while from 40 on, the statements at
    // 40 itself remain.
    EXPECT_EQ(opsFrom(15), (std::vector<std::string>{"s4@START", "s3@START", "s9@T", "s11@START", "s5@T", "s10@T", "s6@T"}));
    EXPECT_EQ(opsFrom(40), (std::vector<std::string>{"s11@START", "s5@T", "s10@T", "s6@T"}));
    EXPECT_EQ(opsFrom(-5).size(), 9u);
    EXPECT_TRUE(opsFrom(49).empty());
}

TEST(ScriptFile, PositionsNeedASourceAndAMappedLine) {
    const ScriptFilePtr bare = ScriptFile::make("BARE.scr");
    bare->addBlock("A", "routine", 1, std::nullopt).body = {stmt("WAIT", 1, 0)};
    EXPECT_TRUE(bare->positions().empty());
    EXPECT_FALSE(bare->cached().has_value()) << "nothing kept without a source";
    EXPECT_TRUE(bare->statements(0).empty());

    auto hollow = std::make_shared<DecodedScript>();
    hollow->lineStarts = {0, 10};
    hollow->columns = {{}, {{3, 5}}};
    const ScriptFilePtr file = ScriptFile::make("HOLLOW.scr", hollow);
    file->addBlock("A", "routine", 1, std::nullopt).body = {stmt("SKIPPED", 1, 0), stmt("KEPT", 2, 6), stmt("LINE0", 0, 0)};
    ASSERT_EQ(file->positions().size(), 1u);
    EXPECT_EQ(file->positions()[0].offset, 14);
    EXPECT_EQ(file->positions()[0].stmt->op, "KEPT");
}

TEST(ScriptFile, ABlockKeepsItsFileAlive) {
    ScriptBlockPtr held;
    std::weak_ptr<ScriptFile> watch;
    {
        const ScriptFilePtr file = ScriptFile::make("KEEP.scr");
        watch = file;
        file->addBlock("ONE", "routine", 1, 0);
        ScriptBlock& two = file->addBlock("TWO", "timeline", 3, 1);
        file->defs[1] = &two;
        // The pointer to one block shares ownership of the whole file, so the file and its other
        // block outlive the scope. The defs entry is a plain pointer and owns nothing, so dropping
        // this last pointer frees them all.
        held = two.shared();
    }
    ASSERT_FALSE(watch.expired());
    ASSERT_NE(held->file(), nullptr);
    EXPECT_EQ(held->file()->name, "KEEP.scr");
    EXPECT_EQ(held->file()->blocks().size(), 2u);
    EXPECT_EQ(held->file()->defs.at(1), held.get());
    held.reset();
    EXPECT_TRUE(watch.expired()) << "file and blocks form no cycle";

    // A block made on its own has no file, yet can still hand out a shared pointer to itself.
    const auto alone = std::make_shared<ScriptBlock>("NATIVE", "routine", 0, std::nullopt);
    EXPECT_EQ(alone->file(), nullptr);
    EXPECT_EQ(alone->shared(), alone);
}

}  // namespace
}  // namespace quorvane
