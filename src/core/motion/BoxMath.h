// The box arithmetic that the physics, trigger and movement code share: the overlap of
// two inclusive integer boxes, the DOS engine's wrapping volume measure, the root height
// of a figure's current frame and its foot offset.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/world/WorldTypes.h"

namespace quorvane::boxmath {

// Whether two boxes with inclusive bounds overlap; boxes that only touch do.
inline bool overlaps(const Int3L& alo, const Int3L& ahi, const Int3L& blo, const Int3L& bhi) {
    for (size_t i = 0; i < 3; ++i) {
        if (!(alo[i] <= bhi[i] && blo[i] <= ahi[i])) return false;
    }
    return true;
}

// The DOS engine's volume measure in wrapping 32-bit arithmetic:
// |((dx * dy) >> 8) * dz >> 8| with each difference cut to 32 bits.
inline int32_t volume(int64_t dx, int64_t dy, int64_t dz) {
    const auto x = uint32_t(uint64_t(dx));
    const auto y = uint32_t(uint64_t(dy));
    const auto z = uint32_t(uint64_t(dz));
    const int32_t xy = int32_t(x * y) >> 8;
    const int32_t v = int32_t(uint32_t(xy) * z) >> 8;
    return v < 0 ? int32_t(0u - uint32_t(v)) : v;
}

// The volume of the part two boxes share when it is strictly positive on every axis,
// else 0.
inline int32_t overlapVolume(const Int3L& alo, const Int3L& ahi, const Int3L& blo, const Int3L& bhi) {
    Int3L lo{};
    Int3L hi{};
    for (size_t i = 0; i < 3; ++i) {
        lo[i] = std::max(alo[i], blo[i]);
        hi[i] = std::min(ahi[i], bhi[i]);
        if (hi[i] <= lo[i]) return 0;
    }
    return volume(int64_t(uint64_t(hi[0]) - uint64_t(lo[0])), int64_t(uint64_t(hi[1]) - uint64_t(lo[1])),
                  int64_t(uint64_t(hi[2]) - uint64_t(lo[2])));
}

// The root height of the figure's current frame (index held to the last frame); it
// lifts the hull during motions that raise the body. 0 without frames.
inline int64_t rootHeight(const Figure& figure) {
    if (!figure.frames || figure.frames->empty()) return 0;
    const size_t idx = figure.idx < 0 ? 0 : std::min(figure.frames->size() - 1, size_t(figure.idx));
    return (*figure.frames)[idx].pos[2];
}

// The height of the feet below the root: the figure's own override, else its type's.
inline int64_t footOffset(const Figure& figure) {
    return figure.footOverride.value_or(figure.assets ? figure.assets->footOffset : 0);
}

}  // namespace quorvane::boxmath
