// The palette filter: candidate colours from the 3 x 3 neighbourhood, the guide's
// choice among them, and the ranking that lets only half the sub-pixels change.
#include "core/picture/PixelFilter.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace quorvane::PixelFilter {

// Maps every index to one representative, so two indices can be tested for equal colour by
// comparing their entries: if 3 and 7 hold the same RGB, both map to 3.
std::array<int, 256> canon(ByteView palette) {
    if (palette.size() < 768) throw std::invalid_argument("palette filter: palette shorter than 768 bytes");
    std::array<int, 256> out{};
    std::unordered_map<uint32_t, int> first;
    for (int i = 0; i < 256; ++i) {
        const uint32_t key = uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2];
        // try_emplace leaves an existing entry alone, and i rises, so the lowest index of a colour
        // stays its representative.
        out[i] = first.try_emplace(key, i).first->second;
    }
    return out;
}

Bytes constrain(ByteView src, int width, int height, std::span<const int32_t> guide, ByteView palette,
                const std::optional<std::vector<bool>>& solid, int factor) {
    if (width < 0 || height < 0 || factor < 1) throw std::invalid_argument("palette filter: bad size");
    const size_t w = size_t(width), h = size_t(height), f = size_t(factor);
    const size_t outW = w * f;
    if (src.size() != w * h || guide.size() != outW * h * f * 3 || (solid && solid->size() != w * h)) {
        throw std::invalid_argument("palette filter: image sizes do not match");
    }
    const std::array<int, 256> same = canon(palette);
    Bytes out(outW * h * f, 0);
    const int n = factor * factor;
    // The number of sub-pixels that must keep the source index: 2 of 4 at factor 2, 8 of 16 at
    // factor 4.
    const int half = n / 2;
    std::vector<int> choice(static_cast<size_t>(n));
    std::vector<int64_t> cost(static_cast<size_t>(n));
    auto distance = [&](int index, const int32_t* g) {
        const int64_t dr = int64_t(palette[3 * index]) - g[0];
        const int64_t dg = int64_t(palette[3 * index + 1]) - g[1];
        const int64_t db = int64_t(palette[3 * index + 2]) - g[2];
        return dr * dr + dg * dg + db * db;
    };
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const int own = src[y * w + x];
            std::array<int, 9> candidates{};
            int c = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                // Clamping repeats the border row or column at the image edge; the repeated
                // candidates do not affect the choice.
                const size_t ny = size_t(std::clamp<int64_t>(int64_t(y) + dy, 0, int64_t(h) - 1));
                for (int dx = -1; dx <= 1; ++dx) {
                    const size_t nx = size_t(std::clamp<int64_t>(int64_t(x) + dx, 0, int64_t(w) - 1));
                    const size_t at = ny * w + nx;
                    candidates[size_t(c++)] = (solid && !(*solid)[at]) ? own : src[at];
                }
            }
            // With the strict comparison below, sorting makes the lowest index win a tie, wherever
            // that neighbour lies.
            std::sort(candidates.begin(), candidates.end());
            for (int s = 0; s < n; ++s) {
                const size_t ox = x * f + size_t(s % factor), oy = y * f + size_t(s / factor);
                const int32_t* g = &guide[(oy * outW + ox) * 3];
                int best = candidates[0];
                int64_t bestDistance = distance(best, g);
                for (size_t k = 1; k < candidates.size(); ++k) {
                    const int64_t d = distance(candidates[k], g);
                    if (d < bestDistance) best = candidates[k], bestDistance = d;
                }
                choice[size_t(s)] = best;
                // The gain over the source colour. It is never negative, because own is always a
                // candidate, so -1 ranks sub-pixels whose colour would not change below every real
                // change.
                cost[size_t(s)] = same[size_t(best)] == same[size_t(own)] ? -1 : distance(own, g) - bestDistance;
            }
            for (int s = 0; s < n; ++s) {
                int rank = 0;
                for (int t = 0; t < n; ++t) {
                    // Equal costs rank by position, so ranks are a permutation of 0 to n - 1 and
                    // exactly half pass. Costs 5, -1, 5, 9 give ranks 1, 0, 2, 3: the last two
                    // sub-pixels take their choice.
                    if (cost[size_t(t)] < cost[size_t(s)] || (t < s && cost[size_t(t)] == cost[size_t(s)])) ++rank;
                }
                const size_t ox = x * f + size_t(s % factor), oy = y * f + size_t(s / factor);
                // A sub-pixel of cost -1 can still pass when few others gain; its index may then
                // change to a duplicate, but its colour does not.
                out[oy * outW + ox] = uint8_t(rank >= half ? choice[size_t(s)] : own);
            }
        }
    }
    return out;
}

}  // namespace quorvane::PixelFilter
