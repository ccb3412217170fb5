// A coordinate or heading as the play log and the bug report write it: truncated
// toward zero to a whole number. The game's positions are finite; a value that is not
// (or lies beyond 64 bits) is still written, as nan, inf, -inf or its whole digits.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace quorvane {

inline std::string wholeNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const double whole = std::trunc(value);
    if (std::fabs(whole) < 9.2e18) return std::to_string(int64_t(whole));
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", whole);
    return text;
}

}  // namespace quorvane
