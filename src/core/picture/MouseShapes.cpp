// The pointer shapes (see MouseShapes.h).
#include "core/picture/MouseShapes.h"

#include "core/formats/FormatError.h"

namespace quorvane {

// The font reader's two size numbers change roles here: what it calls the height is kept as the
// box width, and its maximum width as the box height.
MouseShapes::MouseShapes(ByteView data) {
    CaptionFont font(data);
    boxWidth = font.height;
    boxHeight = font.maxWidth;
    shapes = std::move(font.glyphs);
}

MouseShapes MouseShapes::load(const GameFolder& game) {
    static constexpr const char* path = "DATA/MOUSE.SHP";
    // Read outside the try block, so that the prefix added below goes only on errors from parsing
    // the bytes.
    const Bytes data = game.read(path);  // its failure names the file
    try {
        return MouseShapes(data);
    } catch (const FormatError& error) {
        throw FormatError(std::string(path) + ": " + error.what());
    }
}

std::string MouseShapes::problem() const {
    // The highest shape number must be a valid index, so three shapes or more pass; two give
    // "DATA/MOUSE.SHP: 2 shapes, of the 3 the pointer uses".
    if (shapes.size() > size_t(hourglass)) return {};
    return "DATA/MOUSE.SHP: " + std::to_string(shapes.size()) + " shapes, of the " + std::to_string(hourglass + 1) +
           " the pointer uses";
}

int64_t MouseShapes::heldBytes() const {
    int64_t bytes = int64_t(sizeof(MouseShapes)) + int64_t(shapes.capacity() * sizeof(CaptionFont::Glyph));
    // The glyphs share one ink block, so it is counted once, through the first glyph.
    if (!shapes.empty() && shapes.front().ink) bytes += int64_t(shapes.front().ink->capacity());
    return bytes;
}

void MouseShapes::draw(int64_t shape, int64_t x, int64_t y, Framebuffer& into) const {
    if (shape < 0 || shape >= int64_t(shapes.size())) return;
    const CaptionFont::Glyph& glyph = shapes[size_t(shape)];
    for (size_t i = 0; i < size_t(glyph.height); ++i) {
        // With y = 0 and a baseline of 3, rows 0 to 2 fall above the screen and are skipped.
        const int64_t screenY = y - glyph.baseline + int64_t(i);
        if (screenY < 0 || screenY >= Framebuffer::height) continue;
        const ByteView row = glyph.row(i);
        for (size_t j = 0; j < row.size(); ++j) {
            const int64_t screenX = x - glyph.xOrigin + int64_t(j);
            if (row[j] != 0 && screenX >= 0 && screenX < Framebuffer::width) {
                into.pixels[size_t(screenX + Framebuffer::width * screenY)] = row[j];
            }
        }
    }
}

}  // namespace quorvane
