// Framebuffer: the engine's one picture, the DOS game's 320 x 200 screen as 8-bit
// palette indices with the 256-colour palette that goes with them. Everything that
// makes a picture draws into one; the shell shows one through its palette.
#pragma once

#include <array>
#include <cstdint>

#include "core/formats/CAMImage.h"

namespace quorvane {

struct Framebuffer {
    static constexpr int width = 320;
    static constexpr int height = 200;

    // Entry [a][k]: shade a of a frame colour moved toward the top of its ramp by as
    // much as screen shade k (screen colour 128 + k) stands above 128.
    using TranslucencyTable = std::array<std::array<uint8_t, 32>, 32>;
    static const TranslucencyTable translucent;

    // Pixel (x, y) is pixels[x + 320 * y]. Fixed sizes, so that whoever writes the
    // arrays directly can never make a drawing operation reach past them.
    std::array<uint8_t, width * height> pixels{};
    // Colour i is palette[3i .. 3i + 2], red, green, blue, 8 bits each.
    std::array<uint8_t, 768> palette{};

    // Every pixel set to `colour`; the palette stays.
    void clear(uint8_t colour);

    // `frame` with its hot spot at (x, y), written where its mask is set and clipped
    // to the screen. Colour 0 is an ordinary colour: only the mask makes holes. A
    // frame whose pixel or mask array is shorter than width x height draws only the
    // pixels both arrays hold.
    void blit(const CAMFrame& frame, int64_t x, int64_t y);
    // As blit, for drawing front to back: pixels whose mark in `drawn` (one a pixel,
    // laid out as `pixels`) is not 0 are left as they are, and every pixel written is
    // marked 0xff. Only the screen's rows from `firstRow` to before `endRow` are drawn.
    void blitBehind(const CAMFrame& frame, int64_t x, int64_t y, std::array<uint8_t, width * height>& drawn,
                    int64_t firstRow = 0, int64_t endRow = height);

    // As blit, but frame colour 255 is never written, and a frame colour 1 to 223
    // over screen colours 128 to 159 is mixed through the translucency table.
    void blitTranslucent(const CAMFrame& frame, int64_t x, int64_t y);

    bool operator==(const Framebuffer&) const = default;
};

}  // namespace quorvane
