// FNT font reader and the text metrics the drawers use.
#include "core/formats/CaptionFont.h"

#include <algorithm>
#include <string>

#include "core/text/Text.h"

namespace quorvane {

CaptionFont::CaptionFont(ByteView data) {
    const auto size = int64_t(data.size());
    if (size < 6) throw FormatError("FNT header is truncated");
    height = u16(data, 0);
    maxWidth = u16(data, 2);
    const int64_t count = u16(data, 4);
    if (size < 6 + 6 * count) throw FormatError("FNT glyph table is truncated");

    int64_t budget = maxPixels;
    glyphs.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const std::string name = "FNT glyph " + std::to_string(i);
        const int64_t o = u32(data, 6 + 6 * i);
        const int64_t z = u16(data, 10 + 6 * i);
        const int64_t end = o + z;
        if (o > size || end > size) throw FormatError(name + " is outside the file");
        if (z < 10) throw FormatError(name + " header is truncated");
        Glyph glyph;
        glyph.width = u16(data, o + 2);
        glyph.height = u16(data, o + 4);
        glyph.xOrigin = s16(data, o + 6);
        int64_t p = o + 10 + 2 * int64_t(glyph.height);
        if (p > end) throw FormatError(name + " row offsets are truncated");
        glyph.baseline = u16(data, o + 8);

        const int64_t w = glyph.width;
        budget -= (w + 1) * glyph.height;
        if (budget < 0) throw FormatError("FNT glyphs hold more than " + std::to_string(maxPixels) + " pixels");
        glyph.rows.reserve(size_t(glyph.height));
        for (int r = 0; r < glyph.height; ++r) {
            Bytes row(size_t(w), 0);
            int64_t x = 0;
            while (w > 0) {
                if (p >= end) throw FormatError(name + " row is truncated");
                x += data[size_t(p)];
                ++p;
                if (x >= w) break;
                if (p >= end) throw FormatError(name + " run count is truncated");
                const int64_t c = data[size_t(p)];
                if (c == 0 || x + c > w || p + 1 + c > end) throw FormatError(name + " has an invalid run");
                std::copy_n(data.begin() + long(p + 1), c, row.begin() + long(x));
                p += 1 + c;
                x += c;
                if (x == w) break;
            }
            glyph.rows.push_back(std::move(row));
        }
        if (p != end) throw FormatError(name + " size does not match its rows");
        glyphs.push_back(std::move(glyph));
    }
}

const CaptionFont::Glyph* CaptionFont::glyph(char32_t c) const {
    if (c < 32 || c >= glyphs.size()) return nullptr;
    return &glyphs[c];
}

int CaptionFont::advance(char32_t c) const {
    const Glyph* g = glyph(c);
    return g ? g->width + 1 : 1;
}

int CaptionFont::textWidth(std::string_view text) const {
    int width = 0;
    for (size_t pos = 0; pos < text.size();) width += advance(nextCodePoint(text, pos));
    return width;
}

bool CaptionFont::drawsNothing() const {
    for (const Glyph& glyph : glyphs) {
        for (const Bytes& row : glyph.rows) {
            if (std::any_of(row.begin(), row.end(), [](uint8_t b) { return b != 0; })) return false;
        }
    }
    return true;
}

}  // namespace quorvane
