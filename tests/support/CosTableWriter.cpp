/*
 * Makes cosine tables by formula and lays one, a byte per entry, into an executable image of
 * filler bytes.
 */
#include "support/CosTableWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvane::test {

CosTable gameLikeCosTable() {
    CosTable table{};
    for (size_t i = 0; i < table.size(); ++i) {
        // cos(0) gives 256, which would wrap to 0 when stored as a byte, so the top is held at
        // 255.
        table[i] = std::min<int32_t>(255, int32_t(std::lround(256.0 * std::cos(double(i) * std::numbers::pi / 720.0))));
    }
    return table;
}

CosTable distinctCosTable() {
    CosTable table{};
    for (size_t i = 0; i < table.size(); ++i) table[i] = int32_t((97 * i + 13) % 256);
    return table;
}

Bytes exeWithCosTable(const CosTable& table, size_t size) {
    // Holds the whole table at first; a smaller `size` cuts it off at the end.
    Bytes exe(std::max(size, size_t(cosTableOffset + cosTableEntries)), 0x90);
    exe[0] = 'M';
    exe[1] = 'Z';
    for (size_t i = 0; i < table.size(); ++i) exe[size_t(cosTableOffset) + i] = uint8_t(table[i]);
    exe.resize(size);
    return exe;
}

}  // namespace quorvane::test
