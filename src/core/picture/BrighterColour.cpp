// The readable-text colour (see BrighterColour.h).
#include "core/picture/BrighterColour.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quorvane {

// Scales the colour until its strongest channel is 250, then keeps the qualifying palette entry
// with the least squared channel distance to that target, all in integers.
uint8_t brighterIndex(uint8_t index, std::span<const uint8_t> palette) {
    if (palette.size() < 768) return index;
    const auto channels = [&palette](size_t i) {
        return std::array<int64_t, 3>{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    };
    const std::array<int64_t, 3> c = channels(index);
    const int64_t t = std::max({c[0], c[1], c[2]});
    if (t == 0 || t >= 250) return index;
    std::array<int64_t, 3> target{};
    // Adding t / 2 rounds to nearest: (100, 50, 0) has t = 100 and becomes (250, 125, 0).
    for (size_t k = 0; k < 3; ++k) target[k] = (c[k] * 250 + t / 2) / t;
    const int64_t base = 299 * c[0] + 587 * c[1] + 114 * c[2];
    int64_t best = index, bestDistance = -1;
    for (size_t j = 0; j < 256; ++j) {
        const std::array<int64_t, 3> C = channels(j);
        const int64_t h = std::max({C[0], C[1], C[2]});
        // Since t is above 0, passing h < t also keeps the divisions by h below from dividing by
        // zero.
        if (299 * C[0] + 587 * C[1] + 114 * C[2] <= base || h < t) continue;
        bool sameHue = true;
        for (size_t k = 0; k < 3 && sameHue; ++k) sameHue = std::llabs(C[k] * 1000 / h - c[k] * 1000 / t) <= 200;
        if (!sameHue) continue;
        int64_t distance = 0;
        for (size_t k = 0; k < 3; ++k) distance += (C[k] - target[k]) * (C[k] - target[k]);
        // Strictly less, so the lowest index wins a tie.
        if (bestDistance < 0 || distance < bestDistance) {
            best = int64_t(j);
            bestDistance = distance;
        }
    }
    return uint8_t(best);
}

}  // namespace quorvane
