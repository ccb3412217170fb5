// The pointer shapes (see MouseShapes.h).
#include "core/picture/MouseShapes.h"

namespace quorvane {

MouseShapes::MouseShapes(ByteView data) {
    CaptionFont font(data);
    boxWidth = font.height;
    boxHeight = font.maxWidth;
    shapes = std::move(font.glyphs);
}

void MouseShapes::draw(int64_t shape, int64_t x, int64_t y, Framebuffer& into) const {
    if (shape < 0 || shape >= int64_t(shapes.size())) return;
    const CaptionFont::Glyph& glyph = shapes[size_t(shape)];
    for (size_t i = 0; i < glyph.rows.size(); ++i) {
        const int64_t screenY = y - glyph.baseline + int64_t(i);
        if (screenY < 0 || screenY >= Framebuffer::height) continue;
        const Bytes& row = glyph.rows[i];
        for (size_t j = 0; j < row.size(); ++j) {
            const int64_t screenX = x - glyph.xOrigin + int64_t(j);
            if (row[j] != 0 && screenX >= 0 && screenX < Framebuffer::width) {
                into.pixels[size_t(screenX + Framebuffer::width * screenY)] = row[j];
            }
        }
    }
}

}  // namespace quorvane
