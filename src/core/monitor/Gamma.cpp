#include "core/monitor/Gamma.h"

#include <algorithm>

namespace quorvane::Gamma {

int64_t offset(int64_t gamma) {
    // The level comes from stores and files unclamped: compute 32 * g - 960 without
    // overflow. Levels this far out shift every colour to black or white anyway.
    __extension__ using Wide = __int128;
    return int64_t((Wide(32) * gamma - 960) / 100);
}

int64_t level(int64_t value) { return (63 * value + 254) / 255; }

uint8_t shifted(int64_t level, int64_t shift) {
    // |shift| is below 2^62, so adding a 6-bit level cannot overflow.
    return uint8_t(std::clamp<int64_t>(shift + level, 0, 63) * 255 / 63);
}

std::array<uint8_t, 256> lut(int64_t gamma) {
    const int64_t shift = offset(gamma);
    std::array<uint8_t, 256> table{};
    for (int64_t i = 0; i < 256; ++i) table[size_t(i)] = shifted(level(i), shift);
    return table;
}

Bytes apply(ByteView to, int64_t gamma) {
    const auto table = lut(gamma);
    Bytes out(to.size());
    std::transform(to.begin(), to.end(), out.begin(), [&](uint8_t b) { return table[b]; });
    return out;
}

}  // namespace quorvane::Gamma
