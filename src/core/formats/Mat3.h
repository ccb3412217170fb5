// Floating-point rotations for posing figures: Vec3 points and Mat3, a 3 x 3 rotation
// whose row k is the image of axis k. Angles count 1/256 of a full turn. The order of
// every floating-point operation is fixed (see each function), so that a pose gives
// the same bits on every platform and build.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace quorvane {

using Vec3 = std::array<double, 3>;

struct Mat3 {
    std::array<Vec3, 3> r{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};

    static const Mat3 identity;

    // (cos, sin) of an angle in turn units: the joint angle table for -256 ... 511,
    // else the math library's cos and sin of (2a) * pi * (1/256).
    static std::pair<double, double> cosSin(int64_t a);

    // This matrix turned by `a` turn units about axis 0 (x), 1 (y) or 2 (z):
    // with (i, j) = (1, 2), (0, 2) or (0, 1), r[i] = c*A + s*B and r[j] = c*B - s*A,
    // where s is negated for axis 1. An angle of 0 or another axis changes nothing.
    Mat3 rotated(int64_t a, int axis) const;

    // v.x*r[0] + v.y*r[1] + v.z*r[2], each component
    // fma(r[2][k], v.z, fma(r[1][k], v.y, r[0][k]*v.x)).
    Vec3 apply(const Vec3& v) const;

    // (r[0].v, r[1].v, r[2].v), each dot product summed left to right without fusing:
    // the inverse mapping of a rotation.
    Vec3 inverseApply(const Vec3& v) const;

    bool operator==(const Mat3&) const = default;
};

// Component-wise, each component one rounded operation.
inline Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scaled(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

}  // namespace quorvane
