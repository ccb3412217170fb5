/*
 * Compares the Python-like text functions with a running Python. Each test sends its inputs as
 * hex, one a line, to a short script through pythonLines, and compares output line i with what the
 * C++ side makes of input i. Hex keeps newlines, quotes and control characters from upsetting that
 * line-by-line exchange. Both sides must keep the order of the inputs, as nothing but the position
 * ties an answer to its input.
 */
#include "core/script/PyText.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/text/Text.h"
#include "support/Python.h"

namespace quorvane {
namespace {

using List = ScriptValue::List;

std::string hexOf(ByteView bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += {digits[b >> 4], digits[b & 15]};
    return out;
}

std::string hexOf(std::string_view text) {
    return hexOf(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Runs python with one hex-encoded input a line and returns its output lines.
std::vector<std::string> pythonLines(const std::string& script, const std::vector<std::string>& hexInputs) {
    std::string input;
    // An empty input goes out as "-", which is no hex digit, so the scripts can tell it from data
    // and turn it back into an empty string.
    for (const std::string& hex : hexInputs) input += (hex.empty() ? "-" : hex) + "\n";
    std::istringstream out(test::runPython(script, bytes(input)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // A wrong count is reported but does not stop the test, so callers also bound their loops by
    // the size of the result.
    EXPECT_EQ(lines.size(), hexInputs.size());
    return lines;
}

TEST(PyText, SplitLinesAgreesWithPython) {
    std::vector<Bytes> inputs = {bytes(""),         bytes("A\r\nB\n"), bytes("A\n\nB"),   bytes("\r"),
                                 bytes("\r\r\n"),    bytes("\n\r"),     bytes("A\rB\r"),    bytes("A\x1f" "B"),
                                 bytes("\r\n\r\n"),  bytes("tail"),     bytes("\n"),        bytes("A\x0b\x0c" "B\x1c")};
    for (int b = 0; b < 256; ++b) inputs.push_back({'A', uint8_t(b), 'B', uint8_t(b)});
    // Breaks of several kinds in a row: 0x85, 0x1D and 0x1E end a line, 0xA0 does not, so Python
    // prints 78 - 79a0 - - 7a.
    inputs.push_back({'x', 0x85, 0x85, 'y', 0xA0, '\r', 0x1d, 0x1e, 'z'});
    std::vector<std::string> hex;
    for (const Bytes& input : inputs) hex.push_back(hexOf(input));
    // Decoding as latin-1 makes this the splitlines of str, which knows more line breaks than that
    // of bytes. An empty line prints as "-" and no lines at all as "=", which keeps a lone newline
    // apart from an empty text.
    const auto reference = pythonLines(R"(
import sys
for line in sys.stdin:
    h = line.strip()
    text = bytes.fromhex('' if h == '-' else h).decode('latin-1')
    print(' '.join((l.encode('latin-1').hex() or '-') for l in text.splitlines()) or '=')
)",
                                       hex);
    for (size_t i = 0; i < inputs.size() && i < reference.size(); ++i) {
        std::string ours;
        // An empty line still adds "-", so ours is empty only before the first line and can decide
        // whether a space is due.
        for (const Bytes& line : pySplitLines(inputs[i])) ours += (ours.empty() ? "" : " ") + (line.empty() ? "-" : hexOf(line));
        EXPECT_EQ(ours.empty() ? "=" : ours, reference[i]) << "input " << hex[i];
    }
}

TEST(PyText, ReprOfTextAgreesWithPython) {
    std::vector<std::string> texts;
    for (int c = 0; c < 256; ++c) texts.push_back(latin1String(Bytes{uint8_t(c)}));
    for (const char* text : {"", "it's", "a'b\"c", "\"", "'", "'\"", "\\", "\t\\\x07", "say \"hi\"", "'''", "\"'\"",
                             "caf\u00e9 \u00a0\u00ad\u00ff"}) {
        texts.emplace_back(text);
    }
    Bytes all;
    for (int c = 0; c < 256; ++c) all.push_back(uint8_t(c));
    texts.push_back(latin1String(all));
    std::vector<std::string> hex;
    // The script reads one byte per character, so the texts are turned back into latin-1 first. It
    // answers in UTF-8, which is also what pyRepr returns, so the results are compared
    // unconverted.
    for (const std::string& text : texts) hex.push_back(hexOf(latin1Bytes(text)));
    const auto reference = pythonLines(R"(
import sys
for line in sys.stdin:
    h = line.strip()
    print(repr(bytes.fromhex('' if h == '-' else h).decode('latin-1')).encode('utf-8').hex())
)",
                                       hex);
    for (size_t i = 0; i < texts.size() && i < reference.size(); ++i) {
        EXPECT_EQ(hexOf(pyRepr(texts[i])), reference[i]) << "text " << hex[i] << " gives " << pyRepr(texts[i]);
    }
    // The fixed results show the quoting rule without Python: single quotes, unless the text has a
    // single quote and no double one. With both, the single quote is escaped.
    EXPECT_EQ(pyRepr("\t\\\x07"), "'\\t\\\\\\x07'");
    EXPECT_EQ(pyRepr("a'b\"c"), "'a\\'b\"c'");
    EXPECT_EQ(pyRepr("it's"), "\"it's\"");
}

TEST(PyText, IntAcceptsAStrictSubsetOfPythonsInt) {
    struct Case {
        const char* text;
        bool pythonOnly;  // int() takes it, the strict reader does not
    };
    // False means that both sides agree, on a value or on refusing the text. The int64 limits are
    // tried from both sides: 9223372036854775807 is read, while one more is left to Python.
    const std::vector<Case> cases = {
        {"12", false},    {"-5", false},    {"0012", false},   {"007", false}, {"-0", false}, {"0", false},
        {"", false},      {"-", false},     {"3a", false},     {"--1", false}, {"0x10", false}, {"1e3", false},
        {"1.0", false},   {"\u00b2", false}, {"- 3", false},   {"+3", true},   {" 3", true},  {"3 ", true},
        {"1_000", true},  {"\t7\n", true},  {"99999999999999999999", true},
        {"9223372036854775807", false},     {"-9223372036854775808", false},
        {"9223372036854775808", true},      {"-9223372036854775809", true},
    };
    std::vector<std::string> hex;
    for (const Case& c : cases) hex.push_back(hexOf(latin1Bytes(c.text)));
    const auto reference = pythonLines(R"(
import sys
for line in sys.stdin:
    h = line.strip()
    try:
        print(int(bytes.fromhex('' if h == '-' else h).decode('latin-1')))
    except ValueError:
        print('rejected')
)",
                                       hex);
    for (size_t i = 0; i < cases.size() && i < reference.size(); ++i) {
        const auto ours = pyInt(cases[i].text);
        if (ours) {
            EXPECT_EQ(std::to_string(*ours), reference[i]) << "'" << cases[i].text << "'";
        } else if (cases[i].pythonOnly) {
            EXPECT_NE(reference[i], "rejected") << "'" << cases[i].text << "'";
        } else {
            EXPECT_EQ(reference[i], "rejected") << "'" << cases[i].text << "' should be read";
        }
    }
}

TEST(PyText, TruthStrAndReprOfValuesAgreeWithPython) {
    struct Case {
        ScriptValue value;
        const char* python;
    };
    const std::vector<Case> cases = {
        {ScriptValue(0), "0"},
        {ScriptValue(-1), "-1"},
        {ScriptValue(int64_t(INT64_MIN)), "-9223372036854775808"},
        {ScriptValue(""), "''"},
        {ScriptValue("a'b"), "\"a'b\""},
        {ScriptValue("tab\there \u00e9\u00a0"), "'tab\\there \\xe9\\xa0'"},
        {ScriptValue(List{}), "[]"},
        {ScriptValue(List{ScriptValue(List{})}), "[[]]"},
        {ScriptValue(List{ScriptValue(1), ScriptValue("x")}), "[1, 'x']"},
        {ScriptValue(List{ScriptValue("it's"), ScriptValue(List{ScriptValue(-2), ScriptValue("\"")}), ScriptValue("")}),
         "[\"it's\", [-2, '\"'], '']"},
    };
    std::vector<std::string> hex;
    for (const Case& c : cases) hex.push_back(hexOf(std::string_view(c.python)));
    // This script needs no "-" case: even the empty string is sent as its source, two quotes, so
    // no input line is empty.
    const auto reference = pythonLines(R"(
import sys
for line in sys.stdin:
    v = eval(bytes.fromhex(line.strip()).decode('utf-8'))
    print(int(bool(v)), str(v).encode('utf-8').hex() or '-', repr(v).encode('utf-8').hex())
)",
                                       hex);
    for (size_t i = 0; i < cases.size() && i < reference.size(); ++i) {
        const ScriptValue& value = cases[i].value;
        // Same order as the script prints: truth, str, repr. The empty string gives "0 - 2727",
        // where 2727 is the two quotes.
        const std::string ours = std::to_string(int(truth(value))) + " " +
                                 (pyStr(value).empty() ? "-" : hexOf(pyStr(value))) + " " + hexOf(pyRepr(value));
        EXPECT_EQ(ours, reference[i]) << cases[i].python << ": str " << pyStr(value) << ", repr " << pyRepr(value);
    }
}

}  // namespace
}  // namespace quorvane
