// Palette frame to RGBA: the 256 colours become four-byte entries once, then every
// index is copied through that table.
#include "host/FrameRGBA.h"

#include <array>
#include <cstring>

namespace quorvane {

void FrameRGBA::convert(const Framebuffer& frame, std::vector<uint8_t>& pixels) {
    if (pixels.size() != size) pixels.assign(size, 0);
    std::array<std::array<uint8_t, 4>, 256> colours;
    for (size_t i = 0; i < 256; ++i)
        colours[i] = {frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2], 255};
    uint8_t* out = pixels.data();
    for (uint8_t index : frame.pixels) {
        std::memcpy(out, colours[index].data(), 4);
        out += 4;
    }
}

}  // namespace quorvane
