/*
 * Pins down the two steps that turn script bytes into tokens. logicalLines cuts a text into
 * numbered lines, dropping comments, trailing semicolons and outer blanks, joining lines while a
 * string is open and counting definition markers on the way; tokenise splits one text into tokens
 * with kinds and positions. Both work on single Latin-1 bytes, and the two dump overloads turn
 * their results into UTF-8 strings that the tables of cases can spell out.
 */
#include "core/script/ScriptTokeniser.h"

#include <gtest/gtest.h>

#include "core/script/PyText.h"
#include "core/text/Text.h"

namespace quorvane {
namespace {

// The bytes of a C string, each char one byte.
Bytes raw(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A line as "<no>:<repr of text>", then " col0=<n>" when indented and " def=<n>" when
// it holds definition markers.
std::string dump(const Line& line) {
    std::string out = std::to_string(line.no) + ":" + pyRepr(latin1String(line.text));
    if (line.col0 != 0) out += " col0=" + std::to_string(line.col0);
    // This is the number of the line's first marker; further markers on the line raise the count
    // for later lines without being shown.
    if (line.defid) out += " def=" + std::to_string(*line.defid);
    return out;
}

std::vector<std::string> linesOf(std::string_view source, int64_t* defs = nullptr) {
    const LogicalLines logical = logicalLines(raw(source));
    if (defs != nullptr) *defs = logical.defs;
    std::vector<std::string> out;
    for (const Line& line : logical.lines) out.push_back(dump(line));
    return out;
}

TEST(ScriptTokeniser, LogicalLines) {
    struct Case {
        const char* what;
        const char* source;
        std::vector<std::string> lines;
        int64_t defs;
    };
    // A marker is "[", or "{" with a name after it, or ":" not followed by a digit, outside
    // strings. "[:A {_B :1 {x" therefore holds four and the next line starts at 4. Trailing
    // semicolons are removed once and blanks after that, so "X ; ;" keeps its first semicolon. A
    // joined line keeps the number of its first part, and a string left open to the end takes its
    // lines and their markers with it.
    const std::vector<Case> cases = {
        {"empty script", "", {}, 0},
        {"blank lines and comments", "\n   \n// note\n\t// { START\n;;\n", {}, 0},
        {"comment, semicolon and indentation", "  WAIT 5 ;  // done\n", {"1:'WAIT 5' col0=2"}, 0},
        {"semicolons go, then blanks", "X ;;\nX ; ;\n", {"1:'X'", "2:'X ;'"}, 0},
        {"a comment inside a string is text", "CAPTION \"a//b\" // gone\n", {"1:'CAPTION \"a//b\"'"}, 0},
        {"a string open at the line end goes on", "CAPTION \"one\n two\" 5\nWAIT 1",
         {"1:'CAPTION \"one\\n two\" 5'", "3:'WAIT 1'"}, 0},
        {"a comment after a joined string", "A \"x\n//y\" // z\nB", {"1:'A \"x\\n//y\"'", "3:'B'"}, 0},
        {"a string never closed loses its lines", "WAIT 1\nCAPTION \"open\nstill", {"1:'WAIT 1'"}, 0},
        {"carriage returns are whitespace", "WAIT 1\r\n\r\nGO\r", {"1:'WAIT 1'", "3:'GO'"}, 0},
        {"other whitespace bytes", "\xa0\x1f\x85WAIT\xa0", {"1:'WAIT' col0=3"}, 0},
        {"markers number the lines that hold them",
         "{ START\nWAIT 1\n: LOOP\n[ T\nCASE 5: GO\n[\n", {"1:'{ START' def=0", "2:'WAIT 1'", "3:': LOOP' def=1",
                                                           "4:'[ T' def=2", "5:'CASE 5: GO' def=3", "6:'[' def=4"},
         5},
        {"lines without markers",
         "{ 7\n{\n{\t\n0:15 WAIT 1\nCAPTION \":x\"\n{ (\n",
         {"1:'{ 7'", "2:'{'", "3:'{'", "4:'0:15 WAIT 1'", "5:'CAPTION \":x\"'", "6:'{ ('"}, 0},
        {"several markers on one line", "[:A {_B :1 {x\n: C\n", {"1:'[:A {_B :1 {x' def=0", "2:': C' def=4"}, 5},
        {"a colon at the end or before a non-digit", "A:\nA:B\nA:9\n", {"1:'A:' def=0", "2:'A:B' def=1", "3:'A:9'"}, 2},
        {"a string open to the end drops its markers too", "A \"x\" \" :\n", {}, 0},
        {"a marker after a closed string counts", "A \"x\" \"\" :\n", {"1:'A \"x\" \"\" :' def=0"}, 1},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count that was not written cannot pass for 0.
        int64_t defs = -1;
        EXPECT_EQ(linesOf(c.source, &defs), c.lines) << c.what;
        EXPECT_EQ(defs, c.defs) << c.what;
    }
}

TEST(ScriptTokeniser, AnUnpairedQuoteJoinsTheRestOfTheScript) {
    // A lone quote leaves a string open, so the next line is joined and the pair closes;
    // the marker of the joined line then counts on the first line's number.
    int64_t defs = 0;
    // The first colon lies inside the joined string and does not count, while ":C" stands after
    // the closing quote. D keeps its real line number 3.
    EXPECT_EQ(linesOf("A \" :\nB \" :C\nD", &defs), (std::vector<std::string>{"1:'A \" :\\nB \" :C' def=0", "3:'D'"}));
    EXPECT_EQ(defs, 1);
}

// Tokens as "kind:text@pos", a leading "^" when whitespace stood before, and "=n" after a
// number's text.
std::string dump(const std::vector<Tok>& toks) {
    // Indexed by the numeric value of Tok::Kind, so the order here must match the enum.
    static const char* kinds[] = {"num", "str", "ident", "op", "end"};
    std::string out;
    for (const Tok& t : toks) {
        if (!out.empty()) out += ' ';
        if (t.sp) out += '^';
        out += std::string(kinds[int(t.kind)]) + ":" + t.s;
        if (t.kind == Tok::Kind::num) out += "=" + std::to_string(t.n);
        out += "@" + std::to_string(t.pos);
    }
    return out;
}

TEST(ScriptTokeniser, Tokens) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    // A local takes one digit, so "X.~12" splits into "X.~1" and 2. "!IN" becomes NOTIN unless
    // more of a word follows, and positions still count source bytes: in "A !IN B" the last token
    // is at 6. A number beyond int64 keeps its text and gets the value 0. Operators match the
    // longest form first, so "===" is "==" and "=", but "<>" is two tokens. A string's position is
    // that of its opening quote, and a quote without a partner is an operator.
    const std::vector<Case> cases = {
        {"", ""},
        {"WAIT 5", "ident:WAIT@0 ^num:5=5@5"},
        {"X -5", "ident:X@0 ^op:-@2 num:5=5@3"},
        {"X.~12", "ident:X.~1@0 num:2=2@4"},
        {"X .~1", "ident:X@0 ^op:.@2 ident:~1@3"},
        {"door.~2=0", "ident:door.~2@0 op:=@7 num:0=0@8"},
        {"X.~", "ident:X@0 op:.@1 op:~@2"},
        {"7.~3", "ident:7.~3@0"},
        {"~4+~12", "ident:~4@0 op:+@2 ident:~1@3 num:2=2@5"},
        {"~ 4", "op:~@0 ^num:4=4@2"},
        {"A!INB", "ident:A@0 op:!@1 ident:INB@2"},
        {"A !IN B", "ident:A@0 ^ident:NOTIN@2 ^ident:B@6"},
        {"A!IN(B)", "ident:A@0 ident:NOTIN@1 op:(@4 ident:B@5 op:)@6"},
        {"A!IN", "ident:A@0 ident:NOTIN@1"},
        {"A !in B", "ident:A@0 ^op:!@2 ident:in@3 ^ident:B@6"},
        {"99999999999999999999 9223372036854775807 9223372036854775808",
         "num:99999999999999999999=0@0 ^num:9223372036854775807=9223372036854775807@21 "
         "^num:9223372036854775808=0@41"},
        {"2DDISTFROMITEM 007", "ident:2DDISTFROMITEM@0 ^num:007=7@15"},
        {"a<=b a<>b", "ident:a@0 op:<=@1 ident:b@3 ^ident:a@5 op:<@6 op:>@7 ident:b@8"},
        {"++--+=-=*=/===!=<=>==<=>&&||", "op:++@0 op:--@2 op:+=@4 op:-=@6 op:*=@8 op:/=@10 op:==@12 op:!=@14 "
                                          "op:<=@16 op:>=@18 op:=<@20 op:=>@22 op:&&@24 op:||@26"},
        {"=== <>", "op:==@0 op:=@2 ^op:<@4 op:>@5"},
        {"\"", "op:\"@0"},
        {"\"\" \"a b\"x", "str:@0 ^str:a b@3 ident:x@8"},
        {"CAPTION \"it's // \" \"", "ident:CAPTION@0 ^str:it's // @8 ^op:\"@19"},
        {"caf\xe9 \xd7 \xb5\xaa", "ident:caf\xc3\xa9@0 ^op:\xc3\x97@5 ^ident:\xc2\xb5\xc2\xaa@7"},
        {"A\xa0\x1f\x85" "B", "ident:A@0 ^ident:B@4"},
        {"\x11X", "op:\x11@0 ident:X@1"},
    };
    for (const Case& c : cases) EXPECT_EQ(dump(tokenise(raw(c.text))), c.tokens) << c.text;
}

TEST(ScriptTokeniser, PositionsCountFromTheBase) {
    // The base is added to each position, as needed when the text is the rest of a line: after
    // "0:15 " CAMERA is at column 5 and A at 12.
    EXPECT_EQ(dump(tokenise(raw("CAMERA A"), 5)), "ident:CAMERA@5 ^ident:A@12");
    EXPECT_EQ(dump(tokenise(raw("\"q\""), 3)), "str:q@3");
}

TEST(ScriptTokeniser, StripRemovesOnlyOuterWhitespace) {
    const auto strip = [](std::string_view text) { return latin1String(pyStrip(raw(text))); };
    EXPECT_EQ(strip(" \t\x1c a b \xa0\x85\r\n"), "a b");
    EXPECT_EQ(strip("x"), "x");
    EXPECT_EQ(strip(" \t "), "");
    EXPECT_EQ(strip(""), "");
    // 0x01 is a control byte but not whitespace, so it stays at both ends. The literal is split
    // because the "a" would otherwise be read as part of the hex escape.
    EXPECT_EQ(strip("\x01" "a\x01"), "\x01" "a\x01");
}

}  // namespace
}  // namespace quorvane
