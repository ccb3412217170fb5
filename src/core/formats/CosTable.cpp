// The DOS engine's integer rotations over its executable's cosine table.
#include "core/formats/CosTable.h"

#include <cstdlib>

namespace quorvane {

// Rotates 8.8 fixed-point matrices in integers, using a quarter circle of cosines copied from the
// executable. rotate8 floors the limb angles to whole degrees and hands them to rot8, which gets
// its factors from cos8 and sin8 and multiplies with fixedMul. Both lookups reduce the angle
// through quarterDegrees and mirror the one stored quadrant into the other three. Loading checks
// the length alone; cosTableProblem judges the values separately.
CosTable cosTable(ByteView exe) {
    if (int64_t(exe.size()) < cosTableOffset + cosTableEntries) {
        throw FormatError("QUORVANE.EXE too short for the cosine table");
    }
    CosTable table{};
    for (int64_t i = 0; i < cosTableEntries; ++i) table[size_t(i)] = exe[size_t(cosTableOffset + i)];
    return table;
}

std::string cosTableProblem(const CosTable& table) {
    for (size_t i = 2; i < table.size(); ++i) {
        if (table[i] > table[i - 1]) {
            return "entry " + std::to_string(i) + " (" + std::to_string(table[i]) + ") rises above entry " +
                   std::to_string(i - 1) + " (" + std::to_string(table[i - 1]) + ")";
        }
    }
    if (table[1] <= table[360]) return "entry 1 (" + std::to_string(table[1]) + ") is no greater than entry 360";
    return {};
}

int64_t fixedMul(int64_t m, int64_t a) {
    // Unsigned arithmetic makes the wrap well defined. -3 times 128 is -384, which gives -2, the
    // floor of -1.5.
    const uint64_t product = uint64_t(m) * uint64_t(a);
    return int64_t(int32_t(uint32_t(product >> 8)));
}

namespace {

constexpr int64_t circle = 92'160;
constexpr int64_t halfCircle = 46'080;

// The angle in quarter-degrees, 0 ... 1,439, after bringing it into -46,080 ... 46,080.
int64_t quarterDegrees(int64_t a) {
    if (a > halfCircle || a < -halfCircle) {
        a %= circle;  // same residue; truncation keeps the sign of a
        if (a > halfCircle) a -= circle;
        if (a < -halfCircle) a += circle;
    }
    int64_t q = a >> 6;  // arithmetic shift: floor division by 64
    // Negative angles move up one circle: -64 becomes -1, then 1,439.
    if (q < 0) q += 1440;
    return q;
}

}  // namespace

int32_t cos8(const CosTable& table, int64_t a) {
    const int64_t q = quarterDegrees(a);
    // The axis angles are answered directly, since a table byte cannot hold 256.
    if (q == 0) return 256;
    if (q < 360) return table[size_t(q)];
    // 120 degrees is q = 480, which reads entry 240 (60 degrees) and negates it.
    if (q < 720) return -table[size_t(720 - q)];
    if (q == 720) return -256;
    if (q < 1080) return -table[size_t(q - 720)];
    return table[size_t(1440 - q)];
}

int32_t sin8(const CosTable& table, int64_t a) {
    const int64_t q = quarterDegrees(a);
    if (q < 360) return table[size_t(360 - q)];
    if (q == 360) return 256;
    if (q < 720) return table[size_t(q - 360)];
    if (q < 1080) return -table[size_t(1080 - q)];
    if (q == 1080) return -256;
    return -table[size_t(q - 1080)];
}

void rot8(const CosTable& table, FixedMat& m, int64_t a, int i, int j, int sign) {
    if (a > -56 && a < 56) return;
    if (i < 0 || i > 2 || j < 0 || j > 2) return;
    const int64_t c = cos8(table, a);
    const int64_t s = sin8(table, a);
    // Both rows are copied first, because row j needs the old row i after the loop has overwritten
    // it.
    const auto A = m[size_t(i)];
    const auto B = m[size_t(j)];
    for (size_t k = 0; k < 3; ++k) {
        m[size_t(i)][k] = fixedMul(c, A[k]) + sign * fixedMul(s, B[k]);
        m[size_t(j)][k] = fixedMul(c, B[k]) - sign * fixedMul(s, A[k]);
    }
}

namespace {

// Turn units to whole degrees in 1/256 degree: the low five bits of angle * 45 cleared
// (a floor to a multiple of 32), times 8.
int64_t wholeDegrees(int64_t angle) { return ((angle * 45) & ~int64_t(31)) * 8; }

}  // namespace

void rotate8(const CosTable& table, FixedMat& m, const std::array<int32_t, 3>& angles) {
    // The order matters, as rotations do not commute. An angle of 1 floors to one degree (256),
    // and 64 gives 90 degrees (23,040).
    rot8(table, m, wholeDegrees(angles[2]), 0, 1, +1);
    rot8(table, m, wholeDegrees(angles[0]), 1, 2, +1);
    rot8(table, m, wholeDegrees(angles[1]), 0, 2, -1);
}

}  // namespace quorvane
