// The fixed-point vector rules of missiles.
#include "core/combat/MissileRules.h"

#include <cmath>
#include <numbers>

#include "core/world/WorldMath.h"

namespace quorvane::MissileRules {

namespace {

// Nearest integer, halves to even; saturated outside the 64-bit range.
int64_t nearest(double x) { return roundEven(x); }

double radians(int64_t degrees) { return double(degrees) * std::numbers::pi / 180.0; }

}  // namespace

std::vector<int64_t> unit24(std::span<const int64_t> v) {
    double s = 0;
    // Squares are summed as doubles, because large 64-bit entries would overflow an integer sum.
    for (const int64_t e : v) s += double(e) * double(e);
    std::vector<int64_t> out(v.size(), 0);
    // At least three zeros come back even for a shorter input, and the early return keeps the
    // division below from meeting a zero root.
    if (v.empty() || s == 0) return std::vector<int64_t>(std::max<size_t>(v.size(), 3), 0);
    const double root = std::sqrt(s);
    // For (3, 4, 0) the root is 5, and the entries 153.6, 204.8 and 0 round to 154, 205 and 0.
    for (size_t i = 0; i < v.size(); ++i) out[i] = nearest(double(v[i]) * 256.0 / root);
    return out;
}

Int3L unit24(const Int3L& v) {
    const std::vector<int64_t> u = unit24(std::span<const int64_t>(v));
    return Int3L{u[0], u[1], u[2]};
}

Int3L cross24(std::span<const int64_t> a, std::span<const int64_t> b) {
    // >> on a negative signed value is an arithmetic shift in C++20: the floor of / 256.
    // Products wrap instead of overflowing.
    const auto p = [](int64_t x, int64_t y) { return wrapMul(x, y) >> 8; };
    // Shifting each product on its own differs from shifting the difference: products 128 and -1
    // give 0 - (-1) = 1, whereas 129 >> 8 would be 0.
    return Int3L{wrapSub(p(a[1], b[2]), p(a[2], b[1])), wrapSub(p(a[2], b[0]), p(b[2], a[0])),
                 wrapSub(p(b[1], a[0]), p(a[1], b[0]))};
}

MissileRows spinRows(const MissileRows& rows, const std::array<int64_t, 3>& spin) {
    const double ca = std::cos(radians(spin[0])), sa = std::sin(radians(spin[0]));
    const double cb = std::cos(radians(spin[1])), sb = std::sin(radians(spin[1]));
    const double cc = std::cos(radians(spin[2])), sc = std::sin(radians(spin[2]));
    MissileRows out{};
    for (size_t i = 0; i < 3; ++i) {
        const double x = double(rows[i][0]), y = double(rows[i][1]), z = double(rows[i][2]);
        // Each turn feeds the next in doubles and only the final values are rounded, so the order
        // x, y, z matters. With spin (0, 0, 90) the row (256, 0, 0) becomes (0, 256, 0).
        const double y1 = y * ca - z * sa;
        const double z1 = y * sa + z * ca;
        const double x2 = x * cb + z1 * sb;
        const double z2 = z1 * cb - x * sb;
        const double x3 = x2 * cc - y1 * sc;
        const double y3 = x2 * sc + y1 * cc;
        out[i] = Int3L{nearest(x3), nearest(y3), nearest(z2)};
    }
    return out;
}

// The low 32 bits are kept and read as signed: 2147483648 becomes -2147483648.
int64_t wrap32(int64_t x) { return int64_t(int32_t(uint32_t(uint64_t(x)))); }

// Likewise for 16 bits: 32768 becomes -32768 and 65537 becomes 1.
int64_t wrap16(int64_t x) { return int64_t(int16_t(uint16_t(uint64_t(x)))); }

}  // namespace quorvane::MissileRules
