#include "core/text/LetterOrNumber.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/Python.h"

namespace quorvane {
namespace {

// Every code point against the system python's unicodedata, which prints the L and N
// ranges itself. A newer Unicode in python than in the committed table shows up here
// as a list of the characters that differ.
TEST(LetterOrNumber, AgreesWithPythonOverEveryCodePoint) {
    const std::string out = test::runPython(R"(
import sys, unicodedata
start = None
for c in range(sys.maxunicode + 2):
    inside = c <= sys.maxunicode and unicodedata.category(chr(c))[0] in 'LN'
    if inside and start is None:
        start = c
    elif not inside and start is not None:
        print(start, c - 1)
        start = None
)");
    std::istringstream in(out);
    std::vector<bool> expected(0x110000, false);
    for (long a, b; in >> a >> b;) {
        for (long c = a; c <= b; ++c) expected[size_t(c)] = true;
    }
    int wrong = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (isLetterOrNumber(c) != expected[c] && ++wrong <= 10) ADD_FAILURE() << "U+" << std::hex << uint32_t(c);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(isLetterOrNumber(U'\u00BD'));   // vulgar fraction one half: a number
    EXPECT_FALSE(isLetterOrNumber(U'\u2014'));  // em dash
    EXPECT_FALSE(isLetterOrNumber(U'\u20AC'));  // euro sign
}

}  // namespace
}  // namespace quorvane
