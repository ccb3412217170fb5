// The world's fixed-point distance and step formulas. Products and sums that the
// game's ranges keep small are still done in unsigned (wrapping) arithmetic so that
// values outside those ranges give a defined result instead of undefined behaviour.
#include "core/world/Geometry.h"

#include "core/world/WorldMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// Two's-complement wrapping arithmetic on signed 64-bit values.
int64_t wrapShl(int64_t a, int n) { return int64_t(uint64_t(a) << n); }

// The low 32 or 40 bits read back as a signed number.
int64_t wrap32(int64_t p) { return int32_t(uint32_t(uint64_t(p))); }
int64_t wrap40(int64_t p) { return int64_t(uint64_t(p) << 24) >> 24; }

// Magnitude as an unsigned number: |INT64_MIN| is 2^63.
uint64_t magnitude(int64_t v) { return v < 0 ? 0 - uint64_t(v) : uint64_t(v); }

}  // namespace

int64_t approxLength(int64_t a, int64_t b, int64_t c) {
    uint64_t v[3] = {magnitude(a), magnitude(b), magnitude(c)};
    std::sort(v, v + 3);
    const uint64_t min = v[0], mid = v[1], max = v[2];
    return int64_t(max + (min >> 2) - (mid >> 5) + (mid >> 3) + (mid >> 2));
}

int64_t isqrt(int64_t x) {
    if (x < 2) return x;
    const uint64_t n = uint64_t(x);
    uint64_t r = uint64_t(std::sqrt(double(n)));
    // The double may be off by one either way; 3037000500^2 still fits in 64 bits.
    r = std::min<uint64_t>(r, 3037000499u);
    while (r * r > n) --r;
    while ((r + 1) * (r + 1) <= n) ++r;
    return int64_t(r);
}

int64_t length2d(int64_t a0, int64_t b0) {
    uint64_t a = magnitude(a0);
    uint64_t b = magnitude(b0);
    if (a == 0 && b == 0) return 0;
    int up = 0;
    while (a <= 4095 && b <= 4095) {
        if (2 * a > 4095 || 2 * b > 4095) {
            a *= 2;
            b *= 2;
            up += 1;
            break;
        }
        a *= 4;
        b *= 4;
        up += 2;
    }
    int down = 0;
    if (up == 0) {
        while (a > 262144 || b > 262144) {
            if ((a >> 1) > 262144 || (b >> 1) > 262144) {
                a >>= 2;
                b >>= 2;
                down += 2;
            } else {
                a >>= 1;
                b >>= 1;
                down += 1;
                break;
            }
        }
    }
    // Both values are at most 2^18 here, so the squares and their sum are small.
    const int64_t sum = int64_t((a * a >> 8) + (b * b >> 8));
    const int64_t s = isqrt(wrap32(sum) * 256);
    return up > 0 ? s >> up : wrapShl(s, down);
}

std::vector<int64_t> velocityStep(std::span<const int64_t> v, int64_t dt8) {
    std::vector<int64_t> out;
    out.reserve(v.size());
    for (int64_t c : v) out.push_back(velocityStep(c, dt8));
    return out;
}


std::vector<int64_t> scaleStep(std::span<const int64_t> v, int64_t a, int64_t b) {
    const int64_t b8 = wrapShl(b, 8);
    const int64_t a8 = wrapShl(a, 8);
    std::vector<int64_t> out;
    out.reserve(v.size());
    // b8 is a multiple of 256, so the quotient of a 40-bit value never overflows.
    for (int64_t c : v) out.push_back(b8 == 0 ? 0 : wrap32(wrap40(wrapMul(c, a8)) / b8));
    return out;
}

std::array<double, 3> pushOut(const std::array<double, 3>& target, const std::array<double, 3>& other, int64_t r) {
    const int64_t tx = truncated(target[0]);
    const int64_t ty = truncated(target[1]);
    const int64_t ox = truncated(other[0]);
    const int64_t oy = truncated(other[1]);
    const int64_t dx = wrapSub(ox, tx);
    const int64_t dy = wrapSub(oy, ty);
    int64_t d = length2d(dx, dy);
    if (d >= r) return target;
    if (d <= 0) d = 1;
    const int64_t f = wrapMul(16, r) / d;
    const int64_t g = wrapMul(f, 256);
    const int64_t x = wrapSub(ox, wrap40(wrapMul(wrapMul(dx, 256), g)) >> 20);
    const int64_t y = wrapSub(oy, wrap40(wrapMul(wrapMul(dy, 256), g)) >> 20);
    return {double(x), double(y), target[2]};
}

}  // namespace quorvane
