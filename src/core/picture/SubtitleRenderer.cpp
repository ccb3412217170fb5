// The subtitle box and its text in the 320 x 200 picture (see SubtitleRenderer.h).
#include "core/picture/SubtitleRenderer.h"

#include <limits>

#include "core/picture/BrighterColour.h"
#include "core/text/Text.h"

namespace quorvane::SubtitleRenderer {

namespace {

// Floor division: a line wider than the box starts left of its centre by the full half.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// One line with its pen starting at x; characters without a glyph advance one pixel.
// `put` draws a glyph with its top-left at a 320 x 200 position.
template <typename Put>
void drawLine(const std::string& text, int x, int baseline, const CaptionFont& font, Put&& put) {
    int pen = x;
    size_t pos = 0;
    while (pos < text.size()) {
        // Moves pos past the character it returns; the loop has no other step forward.
        const char32_t c = nextCodePoint(text, pos);
        const CaptionFont::Glyph* glyph = font.glyph(c);
        if (glyph == nullptr) {
            pen += 1;
            continue;
        }
        // xOrigin and baseline are positions inside the glyph's bitmap, so subtracting them puts
        // those points on the pen and on the line's baseline.
        put(*glyph, pen - glyph->xOrigin, baseline - glyph->baseline);
        pen += glyph->width + 1;
    }
}

// A glyph into the 320 x 200 frame, clipped to it.
void putGlyph(const CaptionFont::Glyph& glyph, int left, int top, uint8_t colour, Framebuffer& into) {
    for (size_t r = 0; r < size_t(glyph.height); ++r) {
        const int y = top + int(r);
        if (y < 0 || y >= Framebuffer::height) continue;
        const ByteView row = glyph.row(r);
        for (size_t k = 0; k < row.size(); ++k) {
            const int px = left + int(k);
            // A zero byte is transparent; any other value only marks the pixel, and the colour
            // comes from the argument.
            if (row[k] != 0 && px >= 0 && px < Framebuffer::width) {
                into.pixels[size_t(px + Framebuffer::width * y)] = colour;
            }
        }
    }
}

// Every line of the box twice: the shadow one pixel down and right in colour 0, then
// the text in `colour`.
template <typename PutIn>
void drawLines(const Layout& box, const CaptionFont& font, uint8_t colour, PutIn&& putIn) {
    for (const Line& line : box.lines) {
        // The shadow goes first so that the text covers it where they overlap.
        drawLine(line.text, line.x + 1, line.baseline + 1, font,
                 [&](const CaptionFont::Glyph& g, int left, int top) { putIn(g, left, top, uint8_t(0)); });
        drawLine(line.text, line.x, line.baseline, font,
                 [&](const CaptionFont::Glyph& g, int left, int top) { putIn(g, left, top, colour); });
    }
}

}  // namespace

// The box grows upwards: the last line sits on baseline 194 whatever the count. Two lines give top
// 175 and baselines 184 and 194.
Layout layout(const std::string& text, const CaptionFont& font) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Stopping at two splits keeps n within the three entries of boxTop and baselines: "a~b~c~d"
    // becomes "a", "b" and "c~d".
    while (lines.size() < 2) {
        const size_t tilde = text.find('~', start);
        if (tilde == std::string::npos) break;
        lines.push_back(text.substr(start, tilde - start));
        start = tilde + 1;
    }
    // Added even when empty, so n is at least 1 and boxTop[n - 1] is a valid entry.
    lines.push_back(text.substr(start));
    Layout out;
    const size_t n = lines.size();
    out.top = boxTop[n - 1];
    for (size_t i = 0; i < n; ++i) {
        const int width = font.textWidth(lines[i]);
        // A width of 100 starts at 100 + 10 = 110; a width of 301 gives floorDiv(-1, 2) = -1 and
        // starts at 9.
        out.lines.push_back(Line{lines[i], floorDiv(300 - width, 2) + 10, baselines[n - 1 - i]});
    }
    return out;
}

std::array<uint8_t, 256> remap(std::span<const uint8_t> palette, int divisor) {
    std::array<uint8_t, 256> map{};
    // The map stays all zero here, so painting through it turns the whole box to index 0.
    if (palette.size() < 768 || divisor <= 0) return map;
    for (size_t i = 0; i < 256; ++i) {
        // The target is the darkened colour: (200, 100, 40) with divisor 2 looks for the entry
        // nearest to (100, 50, 20).
        const int64_t r = palette[3 * i] / divisor, g = palette[3 * i + 1] / divisor, b = palette[3 * i + 2] / divisor;
        int64_t best = 0, bestDistance = std::numeric_limits<int64_t>::max();
        for (size_t j = 0; j < 256; ++j) {
            const int64_t dr = palette[3 * j] - r, dg = palette[3 * j + 1] - g, db = palette[3 * j + 2] - b;
            const int64_t distance = dr * dr + dg * dg + db * db;
            // The strict comparison gives a tie to the lowest index.
            if (distance < bestDistance) {
                best = int64_t(j);
                bestDistance = distance;
            }
        }
        map[i] = uint8_t(best);
    }
    return map;
}

void render(const SubtitleEvent& subtitle, const CaptionFont& font, bool readable, Framebuffer& into) {
    const Layout box = layout(subtitle.text, font);
    const std::array<uint8_t, 256> map = remap(into.palette, readable ? 4 : 2);
    // The box is darkened before the glyphs are drawn; the other order would remap the text as
    // well.
    for (int y = box.top; y <= 198; ++y) {
        for (int x = 5; x <= 315; ++x) {
            uint8_t& pixel = into.pixels[size_t(x + Framebuffer::width * y)];
            pixel = map[pixel];
        }
    }
    auto colour = uint8_t(uint64_t(subtitle.colour));
    if (readable) colour = brighterIndex(colour, into.palette);
    drawLines(box, font, colour, [&](const CaptionFont::Glyph& g, int left, int top, uint8_t c) {
        putGlyph(g, left, top, c, into);
    });
}

void render(const SubtitleEvent& subtitle, const CaptionFont& font, std::span<const uint8_t> palette, bool readable,
            HiResFrame& into) {
    const Layout box = layout(subtitle.text, font);
    const std::array<uint8_t, 256> map = remap(palette, readable ? 4 : 2);
    const int s = into.scale;
    const int width = into.width();
    // The exclusive ends are one past the last row and column of the 320 x 200 box, times the
    // scale, so those are covered in full: at scale 4 the columns run from 20 to 1263 and, for one
    // line of text, the rows from 740 to 795.
    for (int y = s * box.top; y < s * 199; ++y) {
        uint8_t* line = into.pixels.data() + size_t(width) * size_t(y);
        for (int x = s * 5; x < s * 316; ++x) line[x] = map[line[x]];
    }
    auto colour = uint8_t(uint64_t(subtitle.colour));
    if (readable) colour = brighterIndex(colour, palette);
    drawLines(box, font, colour, [&](const CaptionFont::Glyph& g, int left, int top, uint8_t c) {
        // left and top are passed on in 320 x 200 units; unlike the box bounds, they are not
        // multiplied by s here.
        into.drawGlyph(g, left, top, c);
    });
}

}  // namespace quorvane::SubtitleRenderer
