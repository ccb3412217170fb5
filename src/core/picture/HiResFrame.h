// HiResFrame: the high-resolution twin of the 320 x 200 Framebuffer, a picture of
// 320s x 200s palette indices for a scale s, shown with the palette of the frame it
// accompanies. It is made by enlarging a finished frame, or by drawing a view's
// HDCel commands with a pack's art: a pack image is used only when it is exactly s
// times the game image it replaces, and anything else is the game's own pixels
// enlarged. Font glyphs and the shake shift are drawn into it in 320 x 200 units.
// Built afresh for every redraw.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CaptionFont.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HDCel.h"

namespace quorvane {

class HiResPack;

// A glyph enlarged by whole blocks: mask pixel (j, i) is mask[j + width * i], 1 where
// the glyph has ink. No smoothing.
struct ScaledGlyph {
    int width = 0;
    int height = 0;
    Bytes mask;

    bool operator==(const ScaledGlyph&) const = default;
};

namespace HDText {

// `rows` (one byte per pixel, not 0 for ink) enlarged s times: width = s x the longest
// row, height = s x the number of rows.
ScaledGlyph scaledGlyph(const std::vector<Bytes>& rows, int scale);

}  // namespace HDText

struct HiResFrame {
    int scale = 1;
    Bytes pixels;  // 320s x 200s, pixel (X, Y) is pixels[X + width() * Y]

    int width() const { return Framebuffer::width * scale; }
    int height() const { return Framebuffer::height * scale; }

    // Scale 1 to 8 (std::invalid_argument otherwise), every pixel 0.
    explicit HiResFrame(int scale);
    // Each pixel of the frame becomes an s x s block.
    HiResFrame(const Framebuffer& enlarging, int scale);
    // The commands drawn in order, later over earlier, on colour 0 at the pack's scale.
    HiResFrame(const std::vector<HDCel>& cels, HiResPack& pack);

    // For a picture kept from redraw to redraw: every pixel 0 at the scale (1 to 8,
    // std::invalid_argument otherwise), the pixel array kept when its size stays.
    void reset(int scale);
    // Every pixel from the frame, each an s x s block.
    void enlarge(const Framebuffer& enlarging);
    // The commands drawn over the picture, in order; the pack must have the picture's
    // scale (std::invalid_argument otherwise).
    void draw(const std::vector<HDCel>& cels, HiResPack& pack);

    // One triangle with its corners in this picture's pixels: the compositor's fill,
    // its box limited to this picture. With a texture the texels at the interpolated
    // coordinates are drawn (255 transparent); a texture without three coordinates draws
    // nothing, as in the compositor. Without a texture the triangle takes `color`.
    void fill(const std::array<std::array<double, 2>, 3>& points, const std::vector<std::array<double, 2>>& uv,
              const HDTexture* texture, uint8_t color);

    // A font's glyph enlarged and drawn with its top-left at (left, top) in 320 x 200
    // units, in `colour` where it has ink; clipped to the picture. Nothing is allocated:
    // each pixel of ink fills its block of the picture.
    void drawGlyph(const CaptionFont::Glyph& glyph, int64_t left, int64_t top, uint8_t colour);
    // The same for a glyph given as rows (shorter rows have no ink past their end).
    void drawGlyph(const std::vector<Bytes>& rows, int64_t left, int64_t top, uint8_t colour);

    // The shake: the picture moves down by y rows (up for y < 0) of 320 x 200 units, the
    // rows it uncovers filled with `fill`; each moved row also moves sideways, by x or
    // by xp according to the parity of its source row (the same rule as the 320 x 200
    // frame's shake), the s rows of one 320 x 200 row together. Columns a sideways move
    // uncovers keep the unshifted picture's pixels; a move of a whole width or more
    // leaves the row as it was.
    void shift(int x, int y, int xp, uint8_t fill);

    bool operator==(const HiResFrame&) const = default;
};

}  // namespace quorvane
