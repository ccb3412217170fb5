// Fixed-point geometry helpers: the integer formulas with which the world measures
// distances and scales steps. Their shifts, truncations and intermediate wrap-arounds
// are part of the results, so every caller goes through these functions.
//
// Inside the game's ranges (magnitudes far below 2^31, divisors at least 1, finite
// vector components) they give the defined results. Outside it they still return a
// defined value, computed with wrapping arithmetic, and never trap.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// a / b rounded toward minus infinity, for b >= 1. A divisor below 1 gives 0. Inline, so
// that the tick's divisions by constants need no division instruction.
inline int64_t floorDiv(int64_t a, int64_t b) {
    if (b < 1) return 0;
    // Same as -((b - a - 1) / b) for a < 0, without its overflow for very negative a.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// About max + 11/32 mid + 1/4 min of the three magnitudes:
// max + (min >> 2) - (mid >> 5) + (mid >> 3) + (mid >> 2).
int64_t approxLength(int64_t a, int64_t b, int64_t c);

// The largest r with r * r <= x, exact for every 64-bit x; x itself when x < 2.
int64_t isqrt(int64_t x);

// Two-dimensional length, with small values scaled up and large ones down to keep
// precision in a 32-bit square sum.
int64_t length2d(int64_t a, int64_t b);

// Per-step velocity scaling: every component times e / 256 where e = 7680 / (15360 / dt8)
// in the DOS engine's integer steps (dt8 0 counts as 1).
std::vector<int64_t> velocityStep(std::span<const int64_t> v, int64_t dt8);
// The same for one component; inline, so that a constant dt8 needs no division.
inline int64_t velocityStep(int64_t c, int64_t dt8) {
    const auto wrap32 = [](int64_t p) { return int64_t(int32_t(uint32_t(uint64_t(p)))); };
    const int64_t dt = dt8 == 0 ? 1 : dt8;
    const int64_t k = wrap32(15360 / dt);
    int64_t d = wrap32(k * 256);
    if (d < 1) d = 1;
    const int64_t e = 1966080 / d;
    return wrap32(int64_t(uint64_t(c) * uint64_t(e)) >> 8);
}

// Every component times a / b, the product wrapped to 40 signed bits before the
// division and the quotient to 32. b << 8 equal to 0 gives all zeros.
std::vector<int64_t> scaleStep(std::span<const int64_t> v, int64_t a, int64_t b);

// Keeps `target` at least r away from `other` in the horizontal plane: a target nearer
// than r moves onto the ray from `other` through it, to about distance r, with integral
// x and y; z is kept. A target at distance r or more comes back unchanged.
std::array<double, 3> pushOut(const std::array<double, 3>& target, const std::array<double, 3>& other, int64_t r);

}  // namespace quorvane
