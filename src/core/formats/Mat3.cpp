// Floating-point rotations. The build disables contraction (-ffp-contract=off), so the
// products and sums below round exactly where they are written; apply() alone uses
// std::fma, because its result is defined with fused multiply-adds.
#include "core/formats/Mat3.h"

#include <cmath>
#include <numbers>

#include "core/formats/JointAngleTable.h"

namespace quorvane {

const Mat3 Mat3::identity{};

std::pair<double, double> Mat3::cosSin(int64_t a) {
    if (a >= JointAngleTable::lowest && a <= JointAngleTable::highest) {
        const auto k = size_t(a - JointAngleTable::lowest);
        return {JointAngleTable::cosBits[k], JointAngleTable::sinBits[k]};
    }
    // Doubling is exact in binary, so this equals converting 2a to double.
    const double x = (double(a) * 2.0) * std::numbers::pi * (1.0 / 256.0);
    return {std::cos(x), std::sin(x)};
}

Mat3 Mat3::rotated(int64_t a, int axis) const {
    if (a == 0 || axis < 0 || axis > 2) return *this;
    auto [c, s] = cosSin(a);
    if (axis == 1) s = -s;
    const int i = axis == 0 ? 1 : 0;
    const int j = axis == 2 ? 1 : 2;
    Mat3 out = *this;
    const Vec3& A = r[size_t(i)];
    const Vec3& B = r[size_t(j)];
    for (size_t k = 0; k < 3; ++k) {
        out.r[size_t(i)][k] = c * A[k] + s * B[k];
        out.r[size_t(j)][k] = c * B[k] - s * A[k];
    }
    return out;
}

// Where the processor has fused multiply-adds, a form of its own uses them in place of
// the library's call (chosen when the program loads); the results are the same, a fused
// multiply-add being rounded once either way.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("fma", "default")]]
#endif
Vec3 Mat3::apply(const Vec3& v) const {
    Vec3 out;
    for (size_t k = 0; k < 3; ++k) {
        out[k] = std::fma(r[2][k], v[2], std::fma(r[1][k], v[1], r[0][k] * v[0]));
    }
    return out;
}

Vec3 Mat3::inverseApply(const Vec3& v) const {
    Vec3 out;
    for (size_t k = 0; k < 3; ++k) {
        out[k] = (r[k][0] * v[0] + r[k][1] * v[1]) + r[k][2] * v[2];
    }
    return out;
}

}  // namespace quorvane
