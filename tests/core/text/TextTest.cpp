/*
 * Checks case mapping, Latin-1 conversion, UTF-8 decoding and case-insensitive comparison of
 * texts. Where Python defines the answer, a test runs a small Python program and compares its
 * output with the C++ result, both written as hex. The two sides are matched by position alone, so
 * the C++ loop must visit its inputs in the order the Python program prints them.
 */
#include "core/text/Text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/Python.h"

namespace quorvane {
namespace {

std::string hexOf(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    // An empty text becomes `-` because the expected values are read with `>>`, which skips blank
    // lines: a missing word would shift every later one.
    return out.empty() ? "-" : out;
}

TEST(Text, UpperAndLowerAgreeWithPythonOverLatin1) {
    const std::string reference = test::runPython(R"(
for i in range(256):
    c = chr(i)
    print(c.upper().encode('utf-8').hex() or '-', c.lower().encode('utf-8').hex() or '-', len(c.upper()))
for c in ('\u0178', '\u039c', '\u03bc'):
    print(c.upper().encode('utf-8').hex(), c.lower().encode('utf-8').hex(), len(c.upper()))
)");
    std::istringstream lines(reference);
    std::vector<char32_t> chars;
    for (char32_t i = 0; i < 256; ++i) chars.push_back(i);
    // These three follow the 256 in the order of the Python program's second loop. They are the
    // partners outside Latin-1 of two letters inside it: U+0178 is the capital of U+00FF, and
    // U+039C and U+03BC belong with the micro sign U+00B5.
    chars.insert(chars.end(), {0x178, 0x39C, 0x3BC});
    for (char32_t c : chars) {
        std::string upper, lower;
        size_t length = 0;
        ASSERT_TRUE(lines >> upper >> lower >> length);
        std::string text;
        appendUtf8(text, c);
        EXPECT_EQ(hexOf(pyUpper(text)), upper) << "upper of U+" << std::hex << unsigned(c);
        EXPECT_EQ(hexOf(pyLower(text)), lower) << "lower of U+" << std::hex << unsigned(c);
        // Upper-casing can lengthen a text: U+00DF becomes `SS`, so one code point turns into two.
        EXPECT_EQ(codePointLength(pyUpper(text)), length);
    }
}

// Whole names, plain ASCII and mixed with other letters: the ASCII-only names take a
// shorter way through pyUpper than the others, and both must give Python's answer.
TEST(Text, UpperOfWholeNamesAgreesWithPython) {
    const std::vector<std::string> names{"",         "walker0", "Dummy_Type 7", "ALREADY", "z{a}`@[",
                                         "\x7f\x01x", "caf\u00e9", "stra\u00dfe", "\u00ffy\u00b5m", "x\u03bcY"};
    std::string program = "for h in (";
    // The empty name goes in as an empty literal, since `bytes.fromhex` would reject the `-` that
    // hexOf gives. Names travel as hex so that quotes, control characters and braces need no
    // escaping.
    for (const std::string& name : names) program += "'" + (name.empty() ? std::string() : hexOf(name)) + "', ";
    program += "):\n    print(bytes.fromhex(h).decode('utf-8').upper().encode('utf-8').hex() or '-')\n";
    std::istringstream lines(test::runPython(program));
    for (const std::string& name : names) {
        std::string upper;
        ASSERT_TRUE(lines >> upper);
        EXPECT_EQ(hexOf(pyUpper(name)), upper) << name;
    }
}

TEST(Text, Latin1RoundTripsEveryByte) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    const std::string text = latin1String(all);
    EXPECT_EQ(codePointLength(text), 256u);
    EXPECT_EQ(latin1Bytes(text), all);
    const std::u32string cps = codePoints(text);
    for (size_t i = 0; i < cps.size(); ++i) EXPECT_EQ(cps[i], char32_t(i));
    // Python's `print` ends its output with a newline, which is added here to match.
    EXPECT_EQ(hexOf(text) + "\n", test::runPython("print(bytes(range(256)).decode('latin-1').encode('utf-8').hex())"));
}

TEST(Text, CharactersOutsideLatin1BecomeQuestionMarks) {
    EXPECT_EQ(latin1Bytes("a\u0178b\u20ac"), (Bytes{'a', '?', 'b', '?'}));
}

TEST(Text, InvalidUtf8BytesSurviveAndStayDistinct) {
    const std::string invalid = "a\xff\xfe";
    EXPECT_EQ(codePointLength(invalid), 3u);
    // Bytes that are not UTF-8 must come back as the same bytes, not as a replacement character.
    EXPECT_EQ(fromCodePoints(codePoints(invalid)), invalid);
    EXPECT_EQ(latin1Bytes(invalid), (Bytes{'a', 0xFF, 0xFE}));
    // If invalid bytes were all mapped to one character, these two texts would wrongly compare
    // equal.
    EXPECT_FALSE(caseInsensitiveEqual("a\xff", "a\xfe"));
    EXPECT_EQ(codePointLength("\xc3"), 1u);          // cut-short sequence
    EXPECT_EQ(codePointLength("\xc0\x80"), 2u);      // overlong zero
    EXPECT_EQ(codePointLength("\xed\xa0\x80"), 3u);  // encoded surrogate
}

TEST(Text, CaseInsensitiveComparison) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The expected order is exactly -1, 0 or 1. Sharp s matches `SS`, so texts of different length
    // can be equal, and a text that is the start of another sorts before it.
    for (const Case& c : {Case{"rooms", "ROOMS", 0}, Case{"Rooms", "rOOMs", 0}, Case{"\u00e9t\u00e9", "\u00c9T\u00c9", 0},
                          Case{"stra\u00dfe", "STRASSE", 0}, Case{"\u00ff", "\u0178", 0}, Case{"ROOM", "ROOMS", -1},
                          Case{"b", "A", 1}, Case{"ROOMS", "ROOMS.", -1}, Case{"", "", 0}}) {
        EXPECT_EQ(caseInsensitiveCompare(c.a, c.b), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(caseInsensitiveEqual(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace quorvane
