/*
 * Turns text into a signed 64-bit number in one pass: the sign sets the largest magnitude allowed,
 * then each digit is added, and a bad character or an overflow gives none.
 */
#include "core/text/Decimal.h"

namespace quorvane {

std::optional<int64_t> parseDecimal(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
    if (i >= text.size()) return std::nullopt;
    // The magnitude is gathered unsigned so that -2^63 is reachable.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const uint64_t digit = uint64_t(text[i] - '0');
        // Tested before multiplying, so the magnitude never passes the limit: after
        // 922337203685477580 a positive number may still take the digit 7 but not 8.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Negating in unsigned arithmetic avoids signed overflow when the magnitude is 2^63.
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

}  // namespace quorvane
