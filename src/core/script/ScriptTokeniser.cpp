// Logical lines and tokens of decoded script text.
#include "core/script/ScriptTokeniser.h"

#include <array>
#include <string_view>

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

using ScriptTokens::isAsciiLetter;
using ScriptTokens::isDigit;
using ScriptTokens::isIdentifier;
using ScriptTokens::isWhitespace;

// All entries are two bytes long and compared whole, so their order does not matter.
constexpr std::array<std::string_view, 14> twoCharOperators{"++", "--", "+=", "-=", "*=", "/=", "==",
                                                             "!=", "<=", ">=", "=<", "=>", "&&", "||"};

// The line with every closed string replaced by two double quotes; an unpaired quote
// stays as it is.
Bytes withoutStrings(ByteView line) {
    Bytes out;
    out.reserve(line.size());
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '"') {
            // The quotes stay as a placeholder so that the bytes around a string do not become
            // neighbours: {"a"b turns into {""b, which holds no marker, whereas {b would count as
            // one.
            size_t close = i + 1;
            while (close < line.size() && line[close] != '"') ++close;
            if (close < line.size()) {
                out.push_back('"');
                out.push_back('"');
                i = close + 1;
                continue;
            }
        }
        out.push_back(line[i++]);
    }
    return out;
}

int64_t countMarkers(ByteView line) {
    const Bytes b = withoutStrings(line);
    int64_t count = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == ':') {
            // A colon before a digit belongs to a time stamp such as "1:15" and takes no
            // definition number. A colon at the very end counts, and testing for the end first
            // keeps the look-ahead in bounds.
            if (i + 1 == b.size() || !isDigit(b[i + 1])) ++count;
        } else if (b[i] == '{') {
            size_t j = i + 1;
            while (j < b.size() && isWhitespace(b[j])) ++j;
            // A brace with no name after it on its line only groups statements, so it is not
            // counted.
            if (j < b.size() && (isAsciiLetter(b[j]) || b[j] == '_')) ++count;
        } else if (b[i] == '[') {
            ++count;
        }
    }
    return count;
}

// The physical line with its comment cut off, and whether a string is still open at
// its end.
struct Scanned {
    size_t length;
    bool open;
};

Scanned scan(ByteView line) {
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            // Slashes inside a string do not begin a comment, and quotes inside a comment are not
            // seen because the scan stops there: a "//" // b" is cut to length 7 with no string
            // open.
            inString = !inString;
        } else if (!inString && line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
            return {i, false};
        }
    }
    return {line.size(), inString};
}

// Decimal value of a run of digits; 0 when it does not fit a signed 64-bit integer.
int64_t decimal(ByteView digits) {
    constexpr uint64_t limit = uint64_t(INT64_MAX);
    uint64_t value = 0;
    for (uint8_t d : digits) {
        const uint64_t digit = uint64_t(d - '0');
        // Tested before multiplying, so the value cannot overflow. For 9223372036854775807 the
        // last step compares 922337203685477580 with the same number and passes; with a final 8
        // the bound drops to 922337203685477579 and the result is 0.
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return int64_t(value);
}

}  // namespace

ByteView pyStrip(ByteView bytes) {
    size_t from = 0;
    size_t to = bytes.size();
    while (from < to && isWhitespace(bytes[from])) ++from;
    while (to > from && isWhitespace(bytes[to - 1])) --to;
    // The result points into the caller's bytes, which logicalLines relies on to work out col0 by
    // subtracting pointers.
    return bytes.subspan(from, to - from);
}

LogicalLines logicalLines(ByteView text) {
    LogicalLines out;
    Bytes pending;
    int64_t pendingNo = 0;
    bool havePending = false;
    size_t start = 0;
    int64_t no = 0;
    // The bound includes text.size() so that the piece after the last line feed is visited too,
    // even when it is empty. Setting start to end + 1 then passes the bound and ends the loop.
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != '\n') ++end;
        const ByteView physical = text.subspan(start, end - start);
        ++no;
        start = end + 1;

        Bytes working;
        int64_t lineNo = no;
        if (havePending) {
            working = std::move(pending);
            working.push_back('\n');
            working.insert(working.end(), physical.begin(), physical.end());
            // A string may run over several physical lines; the number of the first one is carried
            // along each time.
            lineNo = pendingNo;
            havePending = false;
        } else {
            working.assign(physical.begin(), physical.end());
        }

        // The joined text is scanned again from its beginning, so the quote state is right without
        // being kept between passes.
        const Scanned scanned = scan(working);
        if (scanned.open) {
            // The string goes on on the next physical line; without one it is lost.
            pending = std::move(working);
            pendingNo = lineNo;
            havePending = true;
            continue;
        }
        ByteView line = ByteView(working).first(scanned.length);
        const auto dropBack = [&](auto predicate) {
            while (!line.empty() && predicate(line.back())) line = line.first(line.size() - 1);
        };
        // Whitespace goes first to expose the semicolons, then again for what stood before them:
        // "A ;; " shrinks to "A ;;", "A " and "A".
        dropBack(isWhitespace);
        dropBack([](uint8_t b) { return b == ';'; });
        dropBack(isWhitespace);
        const ByteView stripped = pyStrip(line);
        if (stripped.empty()) continue;

        const int64_t markers = countMarkers(line);
        Line result;
        result.no = lineNo;
        result.text.assign(stripped.begin(), stripped.end());
        // Both views lie in the same buffer, so the difference is the number of bytes stripped
        // from the front, 2 for "  JUMP".
        result.col0 = int64_t(stripped.data() - line.data());
        // Set before the line's own markers are added: lines with 1, 0 and 2 markers get
        // definition numbers 0, none and 1, and the total is 3.
        if (markers > 0) result.defid = out.defs;
        out.defs += markers;
        out.lines.push_back(std::move(result));
    }
    return out;
}

// Each pass takes one token and moves p forward by at least one byte, so the loop ends for any
// input. Nothing fails here: a byte that fits no other form becomes an operator for the parser to
// judge.
std::vector<Tok> tokenise(ByteView text, int64_t base) {
    std::vector<Tok> toks;
    const size_t n = text.size();
    size_t p = 0;
    const auto slice = [&](size_t from, size_t to) { return latin1String(text.subspan(from, to - from)); };
    while (true) {
        const size_t before = p;
        while (p < n && isWhitespace(text[p])) ++p;
        if (p >= n) break;
        Tok tok;
        tok.sp = p > before;
        tok.pos = base + int64_t(p);
        const uint8_t c = text[p];
        size_t close = p + 1;
        if (c == '"') {
            while (close < n && text[close] != '"') ++close;
        }
        // A quote without a partner fails this test and ends up as a one-byte operator, leaving
        // the text after it to be read as ordinary tokens.
        if (c == '"' && close < n) {
            tok.kind = Tok::Kind::str;
            tok.s = slice(p + 1, close);
            p = close + 1;
        } else if (isIdentifier(c)) {
            size_t e = p;
            bool digitsOnly = true;
            while (e < n && isIdentifier(text[e])) {
                digitsOnly = digitsOnly && isDigit(text[e]);
                ++e;
            }
            // Tested before the digits-only case, so "5.~3" is one identifier and not a number.
            // Just one digit is taken after the tilde: "door.~12" gives "door.~1" and the number
            // 2.
            if (e + 2 < n && text[e] == '.' && text[e + 1] == '~' && isDigit(text[e + 2])) {
                tok.kind = Tok::Kind::ident;
                tok.s = slice(p, e + 3);
                p = e + 3;
            } else if (digitsOnly) {
                tok.kind = Tok::Kind::num;
                // The text keeps the spelling that the value loses: "007" has n 7.
                tok.s = slice(p, e);
                tok.n = decimal(text.subspan(p, e - p));
                p = e;
            } else {
                tok.kind = Tok::Kind::ident;
                tok.s = slice(p, e);
                p = e;
            }
        } else if (c == '!' && p + 3 <= n && text[p + 1] == 'I' && text[p + 2] == 'N' &&
                   (p + 3 == n || !isIdentifier(text[p + 3]))) {
            tok.kind = Tok::Kind::ident;
            // The token's text differs from the source here, so its end cannot be worked out from
            // pos and the length of s. "!INX" does not match and splits into "!" and "INX".
            tok.s = "NOTIN";
            p += 3;
        } else if (c == '~' && p + 1 < n && isDigit(text[p + 1])) {
            tok.kind = Tok::Kind::ident;
            // Locals have a single digit, so "~12" is read as "~1" followed by the number 2, with
            // sp false on the latter.
            tok.s = slice(p, p + 2);
            p += 2;
        } else {
            tok.kind = Tok::Kind::op;
            // A listed pair wins over a single byte, and longer runs are cut from the left: "<=="
            // gives "<=" and "=".
            size_t length = 1;
            if (p + 1 < n) {
                const std::string_view pair(reinterpret_cast<const char*>(text.data() + p), 2);
                for (std::string_view op : twoCharOperators) {
                    if (op == pair) length = 2;
                }
            }
            tok.s = slice(p, p + length);
            p += length;
        }
        toks.push_back(std::move(tok));
    }
    // No token of kind end is appended, so an empty text gives an empty list and the reader must
    // check for the end itself.
    return toks;
}

}  // namespace quorvane
