// The forms in which the state text of a world writes its values. A replay made by
// another build compares equal only if both builds print the same characters, so each
// form is fixed to the character: numbers, flags, positions and script values.
#pragma once

#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/formats/Mat3.h"
#include "core/script/ScriptValue.h"

namespace quorvane::StateText {

// The shortest decimal that reads back to the same double: plain notation with at
// least one digit after the point for zero and magnitudes from 0.0001 to 2^53, else
// one digit, an optional fraction, "e", a sign and at least two exponent digits;
// "inf", "-inf" and "nan".
std::string number(double value);
// "SIMD3<Double>(x, y, z)" with each component as `number`.
std::string position(const Vec3& value);
// A text in double quotes: backslash, double and single quote escaped with a
// backslash; NUL, tab, line feed and carriage return as \0 \t \n \r; the other
// characters below 32 and 127 as \u{XX} with two upper-case hexadecimal digits.
std::string quoted(std::string_view text);
// A script value's plain form: int(7), str("a"), list([...]).
std::string plain(const ScriptValue& value);
// A list of script values, each in its long form ("QuorvaneCore.ScriptValue." and the
// plain form), joined by ", " inside brackets.
template <typename Values>
std::string list(const Values& values) {
    std::string out = "[";
    bool first = true;
    for (const ScriptValue& value : values) {
        if (!first) out += ", ";
        first = false;
        out += "QuorvaneCore.ScriptValue.";
        out += plain(value);
    }
    return out + "]";
}
// Integers in decimal joined by ", " inside brackets. The state text is printed every
// frame a replay checks, and the random generator alone gives 624 of these, so each is
// written straight into the text rather than through a string of its own.
template <typename Integers>
std::string integers(const Integers& values) {
    // Room for the longest 64-bit integer and its separator, per value.
    constexpr size_t widest = 20;
    std::string out(2 + (widest + 2) * size_t(std::size(values)), '\0');
    char* at = out.data();
    *at++ = '[';
    bool first = true;
    for (const auto value : values) {
        if (!first) {
            *at++ = ',';
            *at++ = ' ';
        }
        first = false;
        at = std::to_chars(at, at + widest, value).ptr;
    }
    *at++ = ']';
    out.resize(size_t(at - out.data()));
    return out;
}

}  // namespace quorvane::StateText
