// The cosine and sine of every joint angle from -256 to 511 turn units (1/256 of a
// full turn), kept as constants so that posing gives the same bits on every platform.
// Entry k + 256 belongs to angle k. The values are generated once by
// tools/gen_joint_angles.py and committed.
#pragma once

#include <array>

namespace quorvane::JointAngleTable {

inline constexpr int lowest = -256;
inline constexpr int highest = 511;

extern const std::array<double, 768> cosBits;
extern const std::array<double, 768> sinBits;

}  // namespace quorvane::JointAngleTable
