// Gamma: the palette correction of a gamma level. A level moves every colour by a whole
// number of the VGA's 6-bit levels (30 is neutral), clamped at black and white.
// The world's presentation applies the game's gamma with `offset` and `shifted` (together
// with fades and per-channel offsets); `lut` and `apply` are the whole-palette form for a
// view that corrects a picture itself, which no caller of this program needs (the game's
// picture arrives with its gamma applied): only tests call them.
#pragma once

#include <array>
#include <cstdint>

#include "core/formats/Bytes.h"

namespace quorvane::Gamma {

// (32 * level - 960) / 100, truncated toward zero: the shift in 6-bit levels.
int64_t offset(int64_t gamma);
// The 6-bit level of an 8-bit value, rounded up: (63 * v + 254) / 255.
int64_t level(int64_t value);
// A 6-bit level moved by `shift` and clamped to 0...63, back on the 8-bit scale as
// level * 255 / 63. |shift| must be below 2^62.
uint8_t shifted(int64_t level, int64_t shift);
// Entry i: the 6-bit level of i (rounded up), shifted by offset(gamma) and clamped to
// 0...63, back on the 8-bit scale as level * 255 / 63.
std::array<uint8_t, 256> lut(int64_t gamma);
// Every byte of `to` (an 8-bit RGB palette) through lut(gamma).
Bytes apply(ByteView to, int64_t gamma);

}  // namespace quorvane::Gamma
