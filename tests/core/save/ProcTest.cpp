/*
 * Tests saved script processes, each stored as two byte parts: part a holds the counts that tell
 * how part b is divided. Proc::parse reads both and Proc::encode writes part b again, while a Slot
 * offers the same bytes as a process or merely as its links to other tasks. A process names its
 * block by number, which blockName turns into a name by scanning the script file for headers.
 * Python's regular expression engine serves as the reference for that scan.
 */
#include "core/save/Proc.h"

#include <gtest/gtest.h>

#include "core/formats/GameFolder.h"
#include "core/save/ScriptDat.h"
#include "core/text/Text.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/Python.h"
#include "support/TaskKernelWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// Part a of a process with the three counts the record's part b depends on.
Bytes procA(int list1, int list2, int locals) {
    // The list counts are 16-bit numbers at 24 and 34, the count of locals a single byte at 112.
    // They must agree with the vectors given to procB, or parsing reads part b with shifted
    // fields.
    Bytes a = test::taskRecord(0x3031, 3746, 6, 3, 0x10A, 4, 1);
    test::putLE16(a, 24, list1);
    test::putLE16(a, 34, list2);
    a[112] = uint8_t(locals);
    return a;
}

// Part b laid out field by field.
Bytes procB(const std::vector<int>& l1, const std::vector<int>& l2, const std::string& script,
            const std::vector<uint32_t>& locals, const std::vector<int>& objs) {
    Bytes b;
    for (int v : l1) test::appendLE16(b, v);
    for (int v : l2) test::appendLE16(b, v);
    for (int v : {0, 12, 0, 12, 5, 3}) test::appendLE16(b, v);  // owner objA objB curObj waitSlot block
    Bytes raw(script.begin(), script.end());
    // The script name always takes thirteen bytes: a shorter one is filled with NULs and a longer
    // one is cut.
    raw.resize(13, 0);
    b.insert(b.end(), raw.begin(), raw.end());
    test::appendLE16(b, 0);
    test::appendLE16(b, 1000);
    test::appendLE32(b, 0x1234);
    test::appendLE32(b, 0x1200);
    for (uint32_t v : locals) test::appendLE32(b, v);
    test::appendLE16(b, int(objs.size()));
    for (int v : objs) test::appendLE16(b, v);
    return b;
}

TEST(ProcTest, DecodesEveryFieldAndEncodesTheSameBytes) {
    const Bytes a = procA(2, 3, 2);
    const Bytes b = procB({7, 0x408}, {7 + 0x2000, 9 + 0x4000, 0x408}, "TOWNHALL.SCR", {5, 0xFFFFFFFF}, {40, 41});
    // The 39 fixed bytes are six 16-bit numbers (12), the name (13), two 16-bit numbers (4), two
    // 32-bit ones (8) and the camera count (2). With five list entries, two locals and two cameras
    // the record comes to 39 + 10 + 8 + 4 = 61.
    EXPECT_EQ(b.size(), 39u + 2 * (2 + 3) + 4 * 2 + 2 * 2);
    const Proc proc = Proc::parse(a, b);
    EXPECT_EQ(proc.l1, (std::vector<int64_t>{7, 0x408}));
    // Entries keep their high bits: 7 + 0x2000 comes back as 0x2007 and is not split into a slot
    // and a mark.
    EXPECT_EQ(proc.l2, (std::vector<int64_t>{0x2007, 0x4009, 0x408}));
    EXPECT_EQ(proc.objA, 12);
    EXPECT_EQ(proc.curObj, 12);
    EXPECT_EQ(proc.waitSlot, 5);
    EXPECT_EQ(proc.block, 3);
    EXPECT_EQ(proc.script(), "TOWNHALL.SCR");
    EXPECT_EQ(proc.fileIdx, 1000);
    EXPECT_EQ(proc.pc, 0x1234);
    EXPECT_EQ(proc.pc0, 0x1200);
    // Locals are decoded as unsigned, so four FF bytes give 4294967295 and not -1.
    EXPECT_EQ(proc.locals, (std::vector<int64_t>{5, 0xFFFFFFFF}));
    EXPECT_EQ(proc.objs, (std::vector<int64_t>{40, 41}));
    EXPECT_EQ(proc.encode(), b);
    EXPECT_EQ(Proc::parse(a, proc.encode()), proc);

    // The least record: no lists, no locals, no cameras.
    const Bytes least = procB({}, {}, "A.SCR", {}, {});
    EXPECT_EQ(least.size(), 39u);
    EXPECT_EQ(Proc::parse(procA(0, 0, 0), least).encode(), least);

    // Values wider than their fields are cut on encoding.
    Proc wide = Proc::parse(procA(0, 0, 1), procB({}, {}, "A.SCR", {1}, {}));
    wide.block = 0x10003;
    // Only the low 32 bits are stored, so 0x100000002 becomes 2, just as the 16-bit block 0x10003
    // becomes 3.
    wide.locals = {int64_t(0x100000002)};
    const Proc cut = Proc::parse(procA(0, 0, 1), wide.encode());
    EXPECT_EQ(cut.block, 3);
    EXPECT_EQ(cut.locals, (std::vector<int64_t>{2}));
}

TEST(ProcTest, ScriptNameStopsAtItsFirstNul) {
    Proc proc;
    proc.scriptRaw = {'C', 'A', 'S', 'T', 'L', 'E', '0', '1', 0, 0, 0, 0, 0};
    EXPECT_EQ(proc.script(), "CASTLE01");
    // Five characters with no NUL at all: the name then ends with the bytes themselves.
    proc.scriptRaw = {'S', 'H', 'O', 'R', 'T'};
    EXPECT_EQ(proc.script(), "SHORT");
}

TEST(ProcTest, BrokenRecordsAreRefusedWithTheirMessage) {
    // This part b is 49 bytes: 39 fixed, two list entries (4), one local (4) and one camera (2).
    // The offsets in the messages below follow from that.
    const Bytes good = procB({1, 0x408}, {}, "A.SCR", {9}, {3});
    // Most failures name the first read that does not fit. In the last case the two list entries
    // go uncounted, so the fields shift by four bytes. The camera count is then taken from byte
    // 41, where the local 9 lies, and after ids at 43, 45 and 47 the read at 49 fails.
    const struct {
        const char* what;
        Bytes a;
        Bytes b;
        std::string message;
    } cases[] = {
        {"part a without list 1's count", Bytes(20, 0), good, "read of 2 bytes at 24 outside 20-byte buffer"},
        {"part a without list 2's count", Bytes(30, 0), good, "read of 2 bytes at 34 outside 30-byte buffer"},
        {"part a without the locals' count", Bytes(100, 0), procB({}, {}, "A", {}, {}),
         "read of 1 bytes at 112 outside 100-byte buffer"},
        {"part b without the owner", procA(1, 0, 0), {1, 0}, "read of 2 bytes at 2 outside 2-byte buffer"},
        {"part b ends in the script name", procA(0, 0, 0), Bytes(20, 0), "read of 2 bytes at 20 outside 20-byte buffer"},
        {"part b ends in pc", procA(0, 0, 0), Bytes(32, 0), "read of 4 bytes at 29 outside 32-byte buffer"},
        {"part b ends in a local", procA(2, 0, 3), good, "read of 4 bytes at 49 outside 49-byte buffer"},
        {"part b without the camera count", procA(0, 0, 0), Bytes(37, 0), "read of 2 bytes at 37 outside 37-byte buffer"},
        {"a count of cameras too large", procA(0, 0, 0), [] {
             Bytes b(39, 0);
             b[37] = 0xFF;
             return b;
         }(),
         "read of 2 bytes at 39 outside 39-byte buffer"},
        {"one byte left over", procA(2, 0, 1), [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }(),
         "process record has 1 undecoded bytes"},
        {"the list counts say less", procA(0, 0, 1), good, "read of 2 bytes at 49 outside 49-byte buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { Proc::parse(c.a, c.b); }), c.message) << c.what;
    }
}

TEST(ProcTest, SlotsGiveTheirListsAndOnlyProcessesARecord) {
    Bytes waitA = test::taskRecord(0x6677, 68, 7, 2, 0x102, 5, 1);
    test::putLE16(waitA, 24, 0);
    test::putLE16(waitA, 34, 2);
    // List 2 has two entries, 0x4006 and 0x408 in little-endian order, and the number behind them,
    // 6, is the owner that task() reports.
    const Slot wait{7, waitA, {0x06, 0x40, 0x08, 0x04, 6, 0}, std::nullopt};
    EXPECT_FALSE(wait.proc());
    EXPECT_EQ(wait.task(), (TaskLinks{{}, {0x4006, 0x408}, 6}));

    const Bytes b = procB({7, 0x408}, {}, "A.SCR", {}, {});
    const Slot process{6, procA(2, 0, 0), b, std::nullopt};
    ASSERT_TRUE(process.proc());
    EXPECT_EQ(process.proc()->l1, (std::vector<int64_t>{7, 0x408}));
    EXPECT_EQ(process.task(), (TaskLinks{{7, 0x408}, {}, 0}));

    // The bytes hold one entry where part a announces two. Building the slot does not fail; the
    // error comes when task() decodes it.
    const Slot shortB{7, waitA, {1, 0}, std::nullopt};
    EXPECT_EQ(test::formatFailureOf([&] { shortB.task(); }), "read of 2 bytes at 2 outside 2-byte buffer");
}

TEST(ProcTest, ScriptBlocksNameHeadersAndLabelsInFileOrder) {
    test::TempDir dir;
    const std::string text =
        "{ START x = 1; \"[ NOT A BLOCK\" // { NOR_THIS\n"
        "[ \n"
        "at 12:30 and 1: and :2\n"
        ":\tLOOP goto LOOP; { } [MAIN_2 \"unclosed [ INSIDE";
    dir.write("game/script/town.scr", text);
    const GameFolder game(dir.path() / "game");
    // Quoted text and comments are skipped. The bare [ is named #1 after the one header before it,
    // colons next to a digit are clock times, and a { needs a name, so "{ }" does not count. A
    // quote that is never closed does not hide what follows, so INSIDE is found.
    EXPECT_EQ(scriptBlocks("TOWN.SCR", game),
              (std::vector<std::string>{"START", "#1", "LOOP", "MAIN_2", "INSIDE"}));
    EXPECT_TRUE(scriptBlocks("NONE.SCR", game).empty());

    Proc proc;
    proc.scriptRaw = {'T', 'O', 'W', 'N', '.', 'S', 'C', 'R', 0, 0, 0, 0, 0};
    const struct {
        int64_t block;
        std::optional<std::string> name;
    } cases[] = {{1, "START"}, {2, "#1"}, {3, "LOOP"}, {0, std::nullopt}, {6, std::nullopt}, {-1, std::nullopt}};
    // Block numbers start at 1. Five headers make 1 to 5 valid, and 0, 6 and -1 give no name.
    for (const auto& c : cases) {
        proc.block = c.block;
        EXPECT_EQ(proc.blockName(game), c.name) << c.block;
    }
}

// The same scan by Python's own regular expression engine, over every Latin-1 byte
// around the header characters.
TEST(ProcTest, HeaderScanAgreesWithPythonsRegularExpression) {
    Bytes text;
    const std::string pieces[] = {"{", "[", ":", "\"", "//", "\n", " ", "\t", "1", "a", "_"};
    // A fixed seed makes the same text on each run, so a mismatch can be repeated.
    uint32_t state = 12345;
    for (int i = 0; i < 6000; ++i) {
        state = state * 1103515245u + 12345u;
        // Eleven of twenty picks add a piece that matters to the scan; the other nine add an
        // arbitrary byte. Header characters thus come up often and next to unusual neighbours.
        const uint32_t pick = (state >> 16) % 20;
        if (pick < 11) {
            text.insert(text.end(), pieces[pick].begin(), pieces[pick].end());
        } else {
            text.push_back(uint8_t(state >> 8));
        }
    }
    const std::string script = R"PY(
import re, sys
t = sys.stdin.buffer.read().decode('latin-1')
names = []
for m in re.finditer(r'"[^"]*"|//[^\n]*|\[[ \t]*(\w*)|\{[ \t]*(\w+)|(?<!\d):(?!\d)[ \t]*(\w*)', t):
    if m.group(0)[0] in '"/':
        continue
    name = next((g for g in m.groups() if g), '')
    names.append(name or '#%d' % len(names))
sys.stdout.buffer.write('\n'.join(names).encode('latin-1'))
)PY";
    std::string ours;
    for (const auto& header : scriptHeaders(text)) {
        if (!ours.empty()) ours += '\n';
        // Names are turned back into Latin-1 so that they compare byte for byte with the script's
        // output, which is encoded the same way.
        for (uint8_t c : latin1Bytes(header.name)) ours.push_back(char(c));
    }
    EXPECT_EQ(ours, test::runPython(script, text));

    std::string word;
    // One digit per byte value, 0 to 255, compared with what Python's \w accepts for the same
    // Latin-1 character.
    for (int c = 0; c < 256; ++c) word += isWordByte(uint8_t(c)) ? '1' : '0';
    EXPECT_EQ(word, test::runPython("import re\nprint(''.join('1' if re.match(r'\\w', chr(c)) else '0' for c in "
                                    "range(256)), end='')"));
}

}  // namespace
}  // namespace quorvane
