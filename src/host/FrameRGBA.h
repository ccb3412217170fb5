// FrameRGBA: the 8-bit frame turned into 32-bit pixels (red, green, blue, alpha; row
// by row from the top) for a toolkit that cannot apply a palette itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/picture/Framebuffer.h"

namespace quorvane {

struct FrameRGBA {
    static constexpr size_t size = size_t(Framebuffer::width) * Framebuffer::height * 4;

    // Writes the frame into `pixels`, which is first made exactly `size` bytes (so a
    // caller can keep one buffer across frames); alpha is 255.
    static void convert(const Framebuffer& frame, std::vector<uint8_t>& pixels);
};

}  // namespace quorvane
