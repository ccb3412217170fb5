// The script language's integer arithmetic: 64 bits that wrap around, never undefined.
// Division truncates toward zero; division and remainder by 0 give 0; the most
// negative number divided by -1 gives itself and its remainder is 0. Tick sums
// saturate instead, so that a huge wait sleeps until the end of time rather than wrap
// into the past.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvane::ScriptArithmetic {

constexpr int64_t add(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
constexpr int64_t sub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
constexpr int64_t mul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
constexpr int64_t neg(int64_t a) { return int64_t(uint64_t(0) - uint64_t(a)); }

constexpr int64_t div(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if (b == -1) return neg(a);
    return a / b;
}

constexpr int64_t rem(int64_t a, int64_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Whether a ramp stepping by `step` has reached `end`: it stands on it, or beyond it in
// the direction of the step ((value - end) * step >= 0, without overflow). A ramp with
// step 0 has always arrived.
constexpr bool rampReached(int64_t value, int64_t end, int64_t step) {
    if (value == end || step == 0) return true;
    return (value > end) == (step > 0);
}

// tick + n, held within the 64-bit range.
constexpr int64_t later(int64_t tick, int64_t n) {
    if (n > 0 && tick > std::numeric_limits<int64_t>::max() - n) return std::numeric_limits<int64_t>::max();
    if (n < 0 && tick < std::numeric_limits<int64_t>::min() - n) return std::numeric_limits<int64_t>::min();
    return tick + n;
}

}  // namespace quorvane::ScriptArithmetic
