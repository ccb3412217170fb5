// The fixed-point vector rules of missiles: unit vectors and cross products with 256 = 1,
// and the turn of a missile's rows by its spin. Each result is exact to the integer, so
// a replayed flight follows the same path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/combat/Missile.h"

namespace quorvane::MissileRules {

// The vector scaled to length 256, each entry rounded to the nearest integer (ties to
// even); all zeros for an empty or zero vector.
std::vector<int64_t> unit24(std::span<const int64_t> v);
Int3L unit24(const Int3L& v);

// The cross product with every product shifted right by 8 (floor) before the
// subtraction. Both vectors need at least three entries.
Int3L cross24(std::span<const int64_t> a, std::span<const int64_t> b);

// Each row turned about x by spin[0], then about y by spin[1], then about z by spin[2]
// (degrees), rounded to the nearest integer (ties to even).
MissileRows spinRows(const MissileRows& rows, const std::array<int64_t, 3>& spin);

// x wrapped to a signed 32-bit and a signed 16-bit value.
int64_t wrap32(int64_t x);
int64_t wrap16(int64_t x);

}  // namespace quorvane::MissileRules
