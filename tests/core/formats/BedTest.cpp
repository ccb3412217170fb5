#include "core/formats/Bed.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/text/Text.h"
#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using Entries = std::map<std::string, std::vector<std::string>>;

TEST(Bed, EachLineOnItsOwn) {
    struct Case {
        const char* line;
        Entries stored;
    };
    const Case cases[] = {
        {"skel = body.skl", {{"SKEL", {"body.skl"}}}},
        {"MOTIONS = A+B++C ; walk cycles", {{"MOTIONS", {"A", "B", "C"}}}},
        {"REAL mesh.eor", {}},
        {"=x", {}},
        {"KEY =", {}},
        {"KEY = a b", {{"KEY", {"a"}}}},
        {"KEY=a;b", {{"KEY", {"a"}}}},
        {"; a comment", {}},
        {"KEY-2 = x", {}},
        {"KEY = +++", {{"KEY", {}}}},
        {"   \tlist_2\t=\t+a+ ", {{"LIST_2", {"a"}}}},
        {"KEY = ;x", {}},
        {"", {}},
        {"K\u2014Y = x", {}},         // a dash is no letter, whatever its code point
        {"\u20ac = x", {}},
        {"\u0416\u0663 = x", {{"\u0416\u0663", {"x"}}}},  // a Cyrillic letter and an Arabic-Indic digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bed(std::string_view(c.line)).entries, c.stored) << c.line;
    }
}

TEST(Bed, LaterLineOfAKeyWinsAndKeysAreUpperCased) {
    const Bed bed(std::string_view("Real = first.eor\nSKEL = a.skl\nreal = second.eor+third.eor\n"));
    EXPECT_EQ(bed.entries, (Entries{{"REAL", {"second.eor", "third.eor"}}, {"SKEL", {"a.skl"}}}));
    // Full Unicode upper-casing of the key, as Python does it.
    EXPECT_EQ(Bed(std::string_view("stra\u00dfe = x")).entries, (Entries{{"STRASSE", {"x"}}}));
    EXPECT_EQ(Bed(std::string_view("\u00ff\u00b5 = x")).entries, (Entries{{"\u0178\u039c", {"x"}}}));
}

TEST(Bed, DataIsLatin1) {
    const Bytes line{'K', ' ', '=', ' ', 0xE9};
    EXPECT_EQ(Bed(ByteView(line)).entries, (Entries{{"K", {"\u00e9"}}}));
}

TEST(Bed, LineBreaksAndWhiteSpaceAreUnicodes) {
    const std::string lf = "A = 1\nB = 2\n";
    EXPECT_EQ(Bed(std::string_view("A = 1\r\nB = 2\r\n")).entries, Bed(std::string_view(lf)).entries);
    for (const char* text : {"A = 1\vB = 2", "A = 1\fB = 2", "A = 1\rB = 2", "A = 1\u0085B = 2", "A = 1\u2028B = 2",
                             "A = 1\u2029B = 2"}) {
        EXPECT_EQ(Bed(std::string_view(text)).entries, (Entries{{"A", {"1"}}, {"B", {"2"}}})) << text;
    }
    // Bytes 0x85 and 0xA0 of a file are the characters NEL (a line break) and NO-BREAK
    // SPACE (white space).
    const Bytes data{'A', 0xA0, '=', 0xA0, '1', 0x85, 'B', '=', '2', 0xA0, 'x'};
    EXPECT_EQ(Bed(ByteView(data)).entries, (Entries{{"A", {"1"}}, {"B", {"2"}}}));
    // Unicode white space beyond Latin-1 ends a value and may surround the "=".
    EXPECT_EQ(Bed(std::string_view("K\u2003=\u3000v\u202Fw")).entries, (Entries{{"K", {"v"}}}));
    // The control bytes 28 to 31 are no white space here: the line does not read.
    for (uint8_t b : {0x1C, 0x1D, 0x1E, 0x1F}) {
        const Bytes bytes{'K', b, '=', 'v'};
        EXPECT_TRUE(Bed(ByteView(bytes)).entries.empty()) << int(b);
        const Bytes value{'K', '=', 'v', b, 'w'};
        EXPECT_EQ(Bed(ByteView(value)).entries, (Entries{{"K", {latin1String(ByteView(value)).substr(2)}}})) << int(b);
    }
}

// Which Latin-1 characters may stand in a key: letters and numbers by Unicode's
// general categories (L and N), compared with Python's unicodedata.
TEST(Bed, KeyCharactersMatchUnicodeCategories) {
    const std::string out = test::runPython(
        "import unicodedata\n"
        "print(' '.join(str(b) for b in range(256) if unicodedata.category(chr(b))[0] in 'LN'))\n");
    std::set<int> keyBytes{'_'};
    std::istringstream in(out);
    for (int b; in >> b;) keyBytes.insert(b);
    ASSERT_GT(keyBytes.size(), 100u);
    const std::set<int> skipped{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, '='};
    for (int b = 0; b < 256; ++b) {
        if (skipped.count(b)) continue;
        const Bytes line{'K', uint8_t(b), '=', 'v'};
        const Entries entries = Bed(ByteView(line)).entries;
        if (keyBytes.count(b)) {
            EXPECT_EQ(entries, (Entries{{pyUpper(latin1String(ByteView(line).first(2))), {"v"}}})) << b;
        } else {
            EXPECT_TRUE(entries.empty()) << b;
        }
    }
}

}  // namespace
}  // namespace quorvane
