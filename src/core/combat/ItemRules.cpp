// The number-word grammar of item and limb properties.
#include "core/combat/ItemRules.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "core/script/PyText.h"
#include "core/text/Text.h"

namespace quorvane::ItemRules {

namespace {

// The digits as a signed value; none when it does not fit 64 bits. Accumulated toward
// the sign, so that the most negative value is reached exactly.
std::optional<int64_t> signedValue(std::string_view digits, bool negative) {
    int64_t value = 0;
    for (const char c : digits) {
        const int64_t d = c - '0';
        if (negative) {
            // The bound is tested before the multiply, since signed overflow would be undefined.
            // Division truncates toward zero: with 922337203685477580 read so far, negated, a
            // final 8 passes and gives the minimum exactly, while a 9 is refused.
            if (value < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
            value = value * 10 - d;
        } else {
            if (value > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
            value = value * 10 + d;
        }
    }
    return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::map<std::string, int64_t> parseNumbers(const std::vector<std::string>& words) {
    static const char* const bareNames[] = {"I", "J", "K"};
    std::map<std::string, int64_t> out;
    // p counts every word, ignored ones included, so in {"FOO", "90"} the 90 stands at position 1
    // and becomes J.
    for (size_t p = 0; p < words.size(); ++p) {
        const std::string word = pyUpper(words[p]);
        std::string_view rest = word;
        // The sign is split off so that signedValue sees digits only: "-20X" leaves "20X", two
        // digits and the name X, and stores X = -20.
        const bool negative = !rest.empty() && rest.front() == '-';
        if (negative) rest.remove_prefix(1);
        size_t digits = 0;
        while (digits < rest.size() && isDigit(rest[digits])) ++digits;
        if (digits == 0) continue;
        const std::string_view name = rest.substr(digits);
        bool letters = true;
        for (const char c : name) letters = letters && isUpperLetter(c);
        if (!letters) continue;
        const std::optional<int64_t> value = signedValue(rest.substr(0, digits), negative);
        if (!value) continue;
        if (!name.empty()) {
            // Named and bare numbers share one map, so "5" at position 0 followed by "7I" ends
            // with I = 7.
            out[std::string(name)] = *value;
        } else if (p < 3) {
            out[bareNames[p]] = *value;
        }
    }
    return out;
}

Mat3 rot(const Mat3& m, double angle, int axis) {
    // An axis outside 0 to 2 also returns the matrix as it came.
    if (angle == 0 || axis < 0 || axis > 2) return m;
    const double turn = 2 * std::numbers::pi * angle / 256;
    const double c = std::cos(turn);
    const double s = axis == 1 ? -std::sin(turn) : std::sin(turn);
    const size_t pi = axis == 0 ? 1 : 0;
    const size_t qi = axis == 2 ? 1 : 2;
    Mat3 out = m;
    for (size_t k = 0; k < 3; ++k) {
        // Both old entries are read from m before either is written, so the second row does not
        // use the already turned first. With angle 64 about axis 0, row 1 takes the old row 2 and
        // row 2 the old row 1 negated, up to rounding.
        const double p = m.r[pi][k];
        const double q = m.r[qi][k];
        out.r[pi][k] = c * p + s * q;
        out.r[qi][k] = c * q - s * p;
    }
    return out;
}

}  // namespace quorvane::ItemRules
