// Integer helpers the world's arithmetic shares: 64-bit sums and products that wrap
// instead of overflowing (positions far outside the game must not be undefined
// behaviour), and doubles turned into integers with NaN giving 0 and values beyond the
// 64-bit range held at its ends.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvane {

constexpr int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
constexpr int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
constexpr int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// Held at the ends of the 64-bit range; NaN gives 0.
inline int64_t saturatingInt(double integral) {
    if (std::isnan(integral)) return 0;
    if (integral >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (integral < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(integral);
}

// The low 16 bits, unsigned.
inline int64_t unsigned16(int64_t v) { return int64_t(uint16_t(uint64_t(v))); }

// The height a floor query gives where there is no floor under a point.
constexpr int64_t noFloor = -819200;

// Toward zero. Inside the 64-bit range the conversion itself cuts toward zero.
inline int64_t truncated(double v) {
    if (std::fabs(v) < 9223372036854775808.0) return int64_t(v);
    return saturatingInt(std::trunc(v));
}
// Nearest integer, halves to even (the current rounding mode, round-to-nearest). Below
// 2^52 in magnitude, adding and taking away 2^52 of the same sign rounds in the current
// mode as nearbyint does, without a library call; larger doubles are whole already.
inline int64_t roundEven(double v) {
    if (std::fabs(v) < 4503599627370496.0) {
        const double shift = std::copysign(4503599627370496.0, v);
        return int64_t((v + shift) - shift);
    }
    return saturatingInt(std::nearbyint(v));
}

}  // namespace quorvane
