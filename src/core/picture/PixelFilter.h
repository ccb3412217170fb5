// The palette filter of the high-resolution art build: an image enlarged F times
// (F = 2 or 4) whose every new pixel is a palette index. A guide image (the upscaler's
// colours at F times the size) proposes colours; each new pixel may only take the index
// of its source pixel or of one of the eight neighbours, and only half of a source
// pixel's new pixels (those where the guide disagrees most with the source colour) may
// change at all. So dithered areas keep their two colours instead of blending into a
// third, and the result never leaves the game's palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::PixelFilter {

// For each index, the lowest index whose RGB triple is identical. `palette` must hold at
// least 768 bytes (only those are read; std::invalid_argument otherwise).
std::array<int, 256> canon(ByteView palette);

// (factor x width) x (factor x height) palette indices. `src` holds width x height
// indices, `guide` (factor x width) x (factor x height) x 3 values, `solid` (when given)
// width x height flags: a neighbour that is not solid lends the source's own index.
// Throws std::invalid_argument when a size does not fit.
Bytes constrain(ByteView src, int width, int height, std::span<const int32_t> guide, ByteView palette,
                const std::optional<std::vector<bool>>& solid, int factor);

}  // namespace quorvane::PixelFilter
