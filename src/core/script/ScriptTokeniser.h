// The first stage of parsing decoded script text (Latin-1 bytes): cutting a whole
// script into logical lines, and one line (or the tail of one) into tokens.
//
// A logical line is a physical line with its "//" comment and trailing semicolons
// removed and whitespace stripped; a string left open at the end of a physical line
// continues onto the next one, joined by a line feed. Definition markers (":" not
// followed by a digit, "{" followed by a name, every "[") are counted outside strings;
// the count before a line that holds any is that line's definition number.
//
// Tokens: numbers, strings ("..." without escapes), identifiers (which may begin with
// digits, and take a trailing ".~d"; "~d" and "!IN" are identifiers too), and
// operators (14 two-character ones, otherwise one byte each). Each token knows whether
// whitespace stood before it, which the expression parser uses to split arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

// One logical line.
struct Line {
    int64_t no = 0;                 // 1-based physical line where it begins
    Bytes text;                     // comment, trailing ";" and outer whitespace removed
    std::optional<int64_t> defid;   // markers on all earlier lines, when it holds one
    int64_t col0 = 0;               // whitespace bytes removed from its front

    bool operator==(const Line&) const = default;
};

// One token.
struct Tok {
    enum class Kind { num, str, ident, op, end };

    Kind kind = Kind::end;
    std::string s;     // its text as Latin-1 characters; for `str`, between the quotes
    int64_t n = 0;     // the value of a `num`; 0 when it does not fit 64 bits
    bool sp = false;   // whitespace stood before it
    int64_t pos = 0;   // base + index of its first byte (a string's opening quote)

    bool operator==(const Tok&) const = default;
};

struct LogicalLines {
    std::vector<Line> lines;
    int64_t defs = 0;  // definition markers of the whole script
};

// The logical lines of a whole script, in order, with the total number of markers.
LogicalLines logicalLines(ByteView text);

// The tokens of a stripped line or of a tail of one; `pos` counts from `base`.
std::vector<Tok> tokenise(ByteView text, int64_t base = 0);

// The view without whitespace bytes at either end, as Python's str.strip().
ByteView pyStrip(ByteView bytes);

}  // namespace quorvane
