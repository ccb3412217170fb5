#include "core/monitor/MasterVolume.h"

namespace quorvane::MasterVolume {

std::array<int32_t, 256> table(int64_t volume) {
    std::array<int32_t, 256> out{};
    if (volume <= 0) return out;
    // From 100 up the factor is 255; testing first avoids overflowing volume * 255.
    const int32_t m = volume >= 100 ? 255 : int32_t(volume * 255 / 100);
    for (int32_t i = 0; i < 256; ++i) out[std::size_t(i)] = (i * m) >> 8;
    return out;
}

}  // namespace quorvane::MasterVolume
