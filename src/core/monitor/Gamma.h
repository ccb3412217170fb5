// Gamma: the palette correction of a gamma level. A level moves every colour by a whole
// number of the VGA's 6-bit levels (30 is neutral), clamped at black and white.
#pragma once

#include <array>
#include <cstdint>

#include "core/formats/Bytes.h"

namespace quorvane::Gamma {

// (32 * level - 960) / 100, truncated toward zero: the shift in 6-bit levels.
int64_t offset(int64_t gamma);
// Entry i: the 6-bit level of i (rounded up), shifted by offset(gamma) and clamped to
// 0...63, back on the 8-bit scale as level * 255 / 63.
std::array<uint8_t, 256> lut(int64_t gamma);
// Every byte of `to` (an 8-bit RGB palette) through lut(gamma).
Bytes apply(ByteView to, int64_t gamma);

}  // namespace quorvane::Gamma
