/*
 * Tests turning script bytes into readable text and back. Decoding first scans the whole file for
 * definitions, then expands statement bytes and tokens line by line, noting what it could not
 * resolve, where each line starts in the file and how file columns pair with text columns. Raw
 * builds the input bytes, and the corpus of cases is shared by the decoding test, the damage test
 * and the writer test. The writer tests go the other way and check which bytes a source text
 * becomes, and which sources the format cannot hold.
 */
#include "core/script/ScriptDetokenizer.h"

#include <gtest/gtest.h>

#include "core/text/Text.h"
#include "support/Fuzz.h"
#include "support/ScriptWriter.h"

namespace quorvane {
namespace {

using Columns = std::vector<ScriptColumn>;

// Raw file bytes, assembled piece by piece: text (Latin-1), statement bytes and tokens.
struct Raw {
    Bytes bytes;

    Raw& t(std::string_view text) {
        const Bytes b = latin1Bytes(text);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // Also used to append a single high byte such as 0x81 where a case needs half a token.
    Raw& stmt(int code) {
        bytes.push_back(uint8_t(code));
        return *this;
    }
    // A number takes two bytes with the high bit set, the second holding the low six bits: 81 is 1
    // * 64 + 17 and becomes 0x81 0x91. Setting bit6 gives another spelling that decodes to the
    // same value.
    Raw& num(int v, bool bit6 = false) {
        const auto b = test::tokenBytes(v, bit6);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Raw& tok(char prefix, int v, bool bit6 = false) {
        bytes.push_back(uint8_t(prefix));
        return num(v, bit6);
    }
    // An object local is five bytes: the point, the object's number and the local's number, so
    // obj(2, 3) reads as CURFIG.~3.
    Raw& obj(int object, int local) {
        bytes.push_back('.');
        return num(object).num(local);
    }
};

// Statement codes used below.
constexpr int AI = 65, CAMERA = 67, IF = 73, JUMP = 74, BREAK = 88, WAIT = 87, RETURN = 130;

// The order of declaration gives the token numbers the cases rely on: _x is ^0, _y is ^1 and _MAX
// is $0. Both kinds of sound share one numbering, with STEP as `0 and DOOR as `1. Another name
// added here would make a number resolve that the corpus expects to fail, such as ^2.
test::ScriptWriter writer() {
    test::ScriptWriter w;
    w.variable("_x").variable("_y").define("_MAX", 9).sound("STEP").sound2("DOOR");
    return w;
}

// The name given here comes back in the script and in each unresolved entry.
DecodedScript decode(const Raw& raw) { return ScriptDetokenizer(writer().symbols()).decode(raw.bytes, "T.scr"); }

std::string textOf(const DecodedScript& script) { return latin1String(script.text); }

struct Case {
    const char* what;
    Raw raw;
    const char* text;
    std::vector<std::string> unresolved;
    bool canonical;  // the writer gives these very bytes back for the text
};

// Cases marked canonical have a single spelling, so the writer can rebuild their bytes. The others
// lose something in decoding, such as extra blanks, a carriage return or bit 6.
std::vector<Case> corpus() {
    // Resolved name tokens shrink the blanks after them to one, while unresolved tokens and
    // definition references keep theirs. Definitions are numbered from 0 in file order: "["
    // without a name is the third, so #2 stays "#2" and #3 has no target. A number token is
    // expanded right after a BREAK statement, but after "(x)" it stays as bytes. An open quote
    // protects the rest of its own line, and the next line is decoded again.
    return {
        {"statement bytes, indentation and a timeline label",
         Raw().t("  ").stmt(WAIT).t(" 5\n\t0:15  ").stmt(CAMERA).t(" A\n").stmt(AI).t("   ").tok('^', 0),
         "  WAIT 5\n\t0:15 CAMERA A\nAI _x", {}, false},
        {"a statement byte needs a blank or the line's end after it",
         Raw().t("AB 1\n").stmt(WAIT).t("\t5\n").stmt(RETURN).t("x\n").stmt(RETURN).t("\n\u00cb x"),
         "AB 1\nW\t5\n\u0082x\nRETURN\n\u00cb x", {"stmt T.scr:3 8278", "stmt T.scr:5 cb2078"}, false},
        {"name tokens, with and without bit 6",
         Raw().stmt(WAIT).t(" ").tok('@', 5).t("(").tok('^', 1).t(")+").tok('$', 0, true).t("*").tok('`', 1).t(" ").tok(
             '~', 3, true),
         "WAIT RANDOM(_y)+_MAX*DOOR ~3", {}, false},
        {"a name token collapses the blanks after it",
         Raw().tok('^', 0).t("    = ").tok('@', 59).t("   1"), "_x = 2DDISTFROMWAYPOINT 1", {}, false},
        {"unresolved name tokens keep their bytes and their blanks",
         Raw().tok('@', 81).t("  ").tok('^', 2).t(" ").tok('$', 1).tok('`', 2).tok('~', 10).t(" @").stmt(0x81),
         "@\u0081\u0091  ^\u0080\u0082 $\u0080\u0081`\u0080\u0082~\u0080\u008a @\u0081",
         {"@ T.scr:1 408191", "^ T.scr:1 5e8082", "$ T.scr:1 248081", "` T.scr:1 608082", "~ T.scr:1 7e808a"}, false},
        {"a prefix without two high bytes is text", Raw().t("1 ^").stmt(0x81).t("\n@").stmt(0x81).t("x"),
         "1 ^\u0081\n@\u0081x", {}, true},
        {"definitions and references",
         Raw().t("{ START\n:LOOP1\n").stmt(JUMP).t(" #").num(1).t("\n[\n#").num(2).t("  #").num(3).t(" x\n#").num(0),
         "{ START\n:LOOP1\nJUMP LOOP1\n[\n#2  #\u0080\u0083 x\nSTART", {"# T.scr:5 238083"}, false},
        {"object locals",
         Raw().obj(2, 3).t(" ").obj(1, 0).t(" ").obj(3, 9).t(" ").obj(4, 1).t("\n").obj(0, 1).t(" ").obj(4, 10).t(" .").num(1).stmt(0x81),
         "CURFIG.~3 CURITEM.~0 PLAYER.~9 ENEMY.~1\n.\u0080\u0080\u0080\u0081 .\u0080\u0084\u0080\u008a .\u0080\u0081\u0081",
         {". T.scr:2 2e8080", ". T.scr:2 2e8084"}, false},
        {"strings and comments are copied",
         Raw().t("\"@").num(5).t(" // ^").num(0).t("\" ^").num(0).t(" // $").num(0).t("\n\"open ").tok('^', 1).t("\n").tok('^', 1),
         "\"@\u0080\u0085 // ^\u0080\u0080\" _x // $\u0080\u0080\n\"open ^\u0080\u0081\n_y", {}, true},
        {"BREAK numbers",
         Raw().stmt(BREAK).t(" ").num(5).t("\n").stmt(BREAK).t(" ").num(300).t(" // x\n(x) ").num(5).t("\n").stmt(IF).t(" ").tok('^', 0).t(" THEN ").stmt(BREAK).t(" ").num(8191),
         "BREAK 5\nBREAK 300 // x\n(x) \u0080\u0085\nIF _x THEN BREAK 8191", {}, true},
        {"a statement after THEN",
         Raw().t("(X) THEN ").stmt(WAIT).t(" 1\nTHEN   ").stmt(WAIT).t("\nTHEN\t").stmt(WAIT).t(" 1\nthen ").stmt(WAIT).t(" 1\nTHEN ").stmt(RETURN).t("x"),
         "(X) THEN WAIT 1\nTHEN   WAIT\nTHEN\tW 1\nthen W 1\nTHEN \u0082x", {}, false},
        {"trailing blanks are dropped, a final line feed makes an empty line",
         Raw().stmt(WAIT).t("  \n1   \n"), "WAIT\n1\n", {}, false},
        {"CR LF", Raw().stmt(WAIT).t(" 1\r\n\"a\"\r\r\n"), "WAIT 1\n\"a\"\n", {}, false},
        {"an empty file", Raw(), "", {}, true},
    };
}

TEST(ScriptDetokenizer, DecodesTheCorpus) {
    for (const Case& c : corpus()) {
        const DecodedScript script = decode(c.raw);
        EXPECT_EQ(script.name, "T.scr");
        EXPECT_EQ(textOf(script), c.text) << c.what;
        EXPECT_EQ(script.unresolved, c.unresolved) << c.what;
        // A final line feed opens one more, empty line, and an empty file still has one line.
        const size_t lines = size_t(std::count(c.raw.bytes.begin(), c.raw.bytes.end(), '\n')) + 1;
        EXPECT_EQ(script.lineStarts.size(), lines) << c.what;
        EXPECT_EQ(script.columns.size(), lines) << c.what;
    }
}

// Carriage returns vanish from the text but still count in the offsets. The first line is 4 bytes
// with LF and 5 with CR LF; the second is 4 against 6 because it has two carriage returns, so the
// third starts at 8 or at 11.
TEST(ScriptDetokenizer, LineStartsCountTheFilesOwnBytes) {
    const DecodedScript lf = decode(Raw().stmt(WAIT).t(" 1\n\"a\"\n\n"));
    const DecodedScript crlf = decode(Raw().stmt(WAIT).t(" 1\r\n\"a\"\r\r\n\r\n"));
    EXPECT_EQ(lf.text, crlf.text);
    EXPECT_EQ(lf.lineStarts, (std::vector<int64_t>{0, 4, 8, 9}));
    EXPECT_EQ(crlf.lineStarts, (std::vector<int64_t>{0, 5, 11, 13}));
    EXPECT_EQ(lf.columns, crlf.columns);
    EXPECT_EQ(lf.columns.back(), (Columns{{0, 0}}));
    const DecodedScript empty = decode(Raw());
    EXPECT_EQ(empty.lineStarts, (std::vector<int64_t>{0}));
    EXPECT_EQ(empty.columns, (std::vector<Columns>{{{0, 0}}}));
}

TEST(ScriptDetokenizer, ColumnMapsPairFileAndTextPositions) {
    struct ColumnCase {
        const char* what;
        Raw raw;
        std::vector<Columns> columns;
    };
    // Each pair is a raw column and a decoded column where a piece begins. For BREAK the bytes are
    // X, a blank, two number bytes and x, and the text is "BREAK 300x", so the number starts at 2
    // and 6 and the x at 4 and 9. Lines that do not open with a statement carry {0, 0} twice, once
    // for the line and once for its first piece.
    const std::vector<ColumnCase> cases = {
        {"indentation and statement", Raw().t("  ").stmt(WAIT).t(" 5"), {{{2, 2}, {4, 7}}}},
        {"timeline label", Raw().t("\t0:15  ").stmt(CAMERA).t(" A"), {{{7, 6}, {9, 13}}}},
        // AI, three blanks and a variable: the token's raw 4 is decoded column 3.
        {"extra blanks after a statement", Raw().stmt(AI).t("   ").tok('^', 0), {{{0, 0}, {4, 3}}}},
        {"name token and its blanks", Raw().tok('^', 0).t("  =1"), {{{0, 0}, {0, 0}, {5, 3}, {6, 4}}}},
        {"object local", Raw().obj(2, 3).t("=").tok('~', 1), {{{0, 0}, {0, 0}, {5, 9}, {6, 10}}}},
        {"definition reference keeps its blanks", Raw().t(":L\n#").num(0).t("  x"),
         {{{0, 0}, {0, 0}, {1, 1}}, {{0, 0}, {0, 0}, {3, 1}, {4, 2}, {5, 3}}}},
        {"statement after THEN", Raw().t("THEN  ").stmt(WAIT).t(" 1"),
         {{{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {8, 11}}}},
        {"comment is one piece", Raw().t("1 // ^").num(0), {{{0, 0}, {0, 0}, {1, 1}, {2, 2}}}},
        {"BREAK number", Raw().stmt(BREAK).t(" ").num(300).t("x"), {{{0, 0}, {2, 6}, {4, 9}}}},
    };
    for (const ColumnCase& c : cases) EXPECT_EQ(decode(c.raw).columns, c.columns) << c.what;
}

TEST(ScriptDetokenizer, DefinitionScan) {
    struct DefCase {
        const char* file;
        std::vector<std::string> names;
    };
    // "[" and ":" count even without a name and are then called by their index, while "{" needs
    // one. The name has to be on the same line, so "CASE X:" at a line's end gives "#0" although
    // CASE follows. A name may start with a digit but not with an accented letter. Marks inside
    // strings and comments are skipped.
    const std::vector<DefCase> cases = {
        {"{ START\n[\tINTRO x\n:LOOP_1", {"START", "INTRO", "LOOP_1"}},
        {"[\n: \n{ (\n[", {"#0", "#1", "#2"}},   // a "{" without a name is none
        {"A 1:30 x:2 3: CASE 5:\n", {}},         // a colon beside a digit is none
        {"CASE X:\nCASE X: WAIT", {"#0", "WAIT"}},
        {"{ 7up", {"7up"}},
        {"\"[ in\nstring\" [ after\n// { comment\n{ B", {"after", "B"}},
        {"\"never closed [ A\n{ B", {"A", "B"}},  // an unclosed quote is passed over alone
        {"x \"", {}},
        {"// only a comment", {}},
        {"{\u00e9t\u00e9", {}},
        {"[\u00e9t\u00e9", {"#0"}},
    };
    for (const DefCase& c : cases) {
        std::vector<std::string> names;
        for (const Bytes& name : ScriptDetokenizer::definitions(latin1Bytes(c.file))) names.push_back(latin1String(name));
        EXPECT_EQ(names, c.names) << c.file;
    }
}

TEST(ScriptDetokenizer, StringOpenAcrossLinesSplitsTheTwoScans) {
    // The definition scan follows the string onto the next line; line decoding closes it
    // at the line's end, so the reference on line 2 is decoded.
    const DecodedScript script = decode(Raw().t("\"open [ A\n").tok('#', 0).t(" B\"\n{ C"));
    // "[ A" lies inside the string for the definition scan, so reference 0 means C.
    EXPECT_EQ(textOf(script), "\"open [ A\nC B\"\n{ C");
}

TEST(ScriptDetokenizer, NeverFailsOnDamagedFiles) {
    Raw valid;
    // The cases are joined without line feeds, so the end of one also runs into the start of the
    // next.
    for (const Case& c : corpus()) valid.bytes.insert(valid.bytes.end(), c.raw.bytes.begin(), c.raw.bytes.end());
    const auto reader = [](ByteView bytes) {
        const DecodedScript script = ScriptDetokenizer(writer().symbols()).decode(bytes, "F.scr");
        const size_t lines = size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        EXPECT_EQ(script.lineStarts.size(), lines);
        ASSERT_EQ(script.columns.size(), lines);
        for (const Columns& map : script.columns) {
            ASSERT_FALSE(map.empty());
            for (size_t i = 1; i < map.size(); ++i) {
                // Equal neighbours are allowed because {0, 0} can occur twice, but neither column
                // may ever go backwards, even in damaged input.
                EXPECT_LE(map[i - 1].raw, map[i].raw);
                EXPECT_LE(map[i - 1].decoded, map[i].decoded);
            }
        }
    };
    test::checkTruncations(valid.bytes, reader);
    test::checkRandomBytes(valid.bytes, reader, 300, 256);
}

TEST(ScriptWriter, WritesTheCorpusBytesBackFromTheText) {
    const test::ScriptWriter w = writer();
    for (const Case& c : corpus()) {
        if (c.canonical) {
            EXPECT_EQ(w.encode(c.text), c.raw.bytes) << c.what;
        }
    }
    // Sources in the decoded form come back unchanged, every token kind among them.
    const char* sources[] = {
        "{ START\n  WAIT 5\n\t0:15 CAMERA A\n  AI _x\n  ~1 = RANDOM(_y)+_MAX*DOOR ~3 STEP\n}",
        "[ INTRO\n0:00 CAMERA CURFIG.~3 PLAYER.~0 ENEMY.~9 CURITEM.~1\n:LOOP1\nIF _x THEN JUMP LOOP1\n]",
        "  SWITCH ~2\n  {\n  CASE 1:\n    BREAK 12\n  }\nIF ~1 THEN BREAK 0\n",
        "WAIT 2DDISTFROMITEM(\"_x // RANDOM\") // _y RANDOM\n\"open _x\n_y",
        "[\nJUMP #0\nGO 1 2 3",
        "",
    };
    for (const char* source : sources) {
        for (const bool crlf : {false, true}) {
            // Line endings and bit 6 are varied together, giving four encodings of each source
            // that must all decode to the same text.
            for (const bool bit6 : {false, true}) {
                test::ScriptWriter variant = w;
                variant.crlf = crlf;
                variant.bit6 = bit6;
                EXPECT_NO_THROW(variant.encodeExact(source)) << source;
                EXPECT_TRUE(variant.decoded(source).unresolved.empty()) << source;
            }
        }
    }
}

TEST(ScriptWriter, ChoosesTokensForNames) {
    const test::ScriptWriter w = writer();
    struct WriteCase {
        const char* source;
        Raw raw;
    };
    // Names are replaced as whole words in exact case, and not in strings, comments or the name
    // after ":". Locals have one digit, so "~12" is the token for ~1 followed by the text "2".
    // "007" stays text because a number token would come back as 7, and WAIT before a tab stays
    // text because a statement byte needs a blank after it.
    const std::vector<WriteCase> cases = {
        {"WAIT RANDOM _x _MAX STEP DOOR ~4 ~12", Raw().stmt(WAIT).t(" ").tok('@', 5).t(" ").tok('^', 0).t(" ").tok('$', 0).t(" ").tok('`', 0).t(" ").tok('`', 1).t(" ").tok('~', 4).t(" ").tok('~', 1).t("2")},
        {"_x_z xRANDOM random \"_x\" // _x", Raw().t("_x_z xRANDOM random \"_x\" // _x")},
        {"{ START\n: _x\nJUMP START _x", Raw().t("{ START\n: _x\n").stmt(JUMP).t(" ").tok('#', 0).t(" ").tok('^', 0)},
        {"WAIT\tRANDOM", Raw().t("WAIT\t").tok('@', 5)},
        {"BREAK 007 BREAK 8192", Raw().stmt(BREAK).t(" 007 BREAK 8192")},
        {"IF _x THEN WAIT 1 THEN GO", Raw().stmt(IF).t(" ").tok('^', 0).t(" THEN ").stmt(WAIT).t(" 1 THEN ").stmt('G')},
    };
    for (const WriteCase& c : cases) EXPECT_EQ(w.encode(c.source), c.raw.bytes) << c.source;
    test::ScriptWriter plain = w;
    // With references off, the name of a definition stays plain text instead of becoming #0.
    plain.references = false;
    EXPECT_EQ(plain.encode("{ START\nJUMP START"), Raw().t("{ START\n").stmt(JUMP).t(" START").bytes);
}

TEST(ScriptWriter, EncodeExactRefusesSourcesTheFormatCannotHold) {
    const test::ScriptWriter w = writer();
    // Each source changes when decoded again: X reads as BREAK, a lone B after THEN reads as a
    // statement byte, doubled blanks shrink to one and trailing blanks disappear. Plain encode
    // accepts them all, so only encodeExact promises a faithful round trip.
    for (const char* source : {"X = 1", "WAIT  5", "_x  = 1", "trailing ", "0:15\t\tWAIT", "IF A THEN B"}) {
        EXPECT_THROW(w.encodeExact(source), std::invalid_argument) << source;
        EXPECT_NO_THROW(w.encode(source)) << source;
    }
    try {
        w.encodeExact("WAIT 1\nX = 1");
        ADD_FAILURE();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "ScriptWriter: line 2 \"X = 1\" decodes as \"BREAK = 1\"");
    }
}

}  // namespace
}  // namespace quorvane
