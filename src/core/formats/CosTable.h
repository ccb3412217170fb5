// The DOS engine's integer rotations in 8.8 fixed point (256 = 1.0), built on the
// cosine table that the engine keeps inside its executable. The table is read from the
// user's QUORVANE.EXE and never shipped. cos8, sin8 and rot8 take angles in 1/256 of a
// degree (92,160 to a circle); rotate8 takes the 1/256-of-a-turn angles of limbs.
#pragma once

#include <array>
#include <string>
#include <cstdint>

#include "core/formats/Bytes.h"

namespace quorvane {

// Entry i is the cosine of i quarter-degrees scaled by 256, 0 to 255 (entry 0 unused).
using CosTable = std::array<int32_t, 361>;

// A fixed-point rotation: three rows of three integers, 256 = 1.0, row k the image of
// axis k.
using FixedMat = std::array<std::array<int64_t, 3>, 3>;

inline constexpr FixedMat fixedIdentity{{{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}};

// Where the table lies in QUORVANE.EXE: 361 bytes from this file offset.
inline constexpr int64_t cosTableOffset = 1'075'060;
inline constexpr int64_t cosTableEntries = 361;

// The 361 bytes at cosTableOffset; FormatError "QUORVANE.EXE too short for the cosine
// table" when the file ends before them.
CosTable cosTable(ByteView exe);

// Why `table` cannot be the cosine of its quarter-degrees (entries 1 to 360 never rise,
// and entry 1 lies above entry 360), naming the first entry that shows it; empty for a
// table that can be. Entry 0 is never used and never looked at.
std::string cosTableProblem(const CosTable& table);

// The fixed-point product m (x) a: the 64-bit product shifted right by 8 (floor), cut
// to its low 32 bits as a signed value. Exact for any inputs (no overflow): only bits
// 8 to 39 of the product are kept, and those survive a wrapping multiplication.
int64_t fixedMul(int64_t m, int64_t a);

// Cosine and sine of an angle in 1/256 degree, scaled by 256 (-256 ... 256).
int32_t cos8(const CosTable& table, int64_t a);
int32_t sin8(const CosTable& table, int64_t a);

// Turns rows i and j of m by angle a (1/256 degree): row i = c(x)A + sign*(s(x)B),
// row j = c(x)B - sign*(s(x)A). Angles with |a| < 56 change nothing. Rows outside
// 0 ... 2 change nothing either.
void rot8(const CosTable& table, FixedMat& m, int64_t a, int i, int j, int sign);

// A limb's rotation order with angles in turn units, each converted to whole degrees
// (floor(angle * 45 / 32) * 256): z on rows 0 and 1, then x on rows 1 and 2, then y on
// rows 0 and 2 with the opposite sign.
void rotate8(const CosTable& table, FixedMat& m, const std::array<int32_t, 3>& angles);

}  // namespace quorvane
