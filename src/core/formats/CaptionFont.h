// FNT bitmap fonts: a header, a glyph table and one run-coded glyph image per
// character code. Captions, subtitles, monitor texts, the options dialog and the
// settings screen draw with them, and the mouse pointer shapes use the same format.
// The reader is strict: every glyph is decoded at once and any inconsistency rejects
// the whole font.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct CaptionFont {
    struct Glyph {
        int width = 0;
        int height = 0;
        int xOrigin = 0;   // signed offset of the image from the pen position
        int baseline = 0;  // the baseline row
        std::vector<Bytes> rows;  // height rows of width colour indices; 0 = no ink

        bool operator==(const Glyph&) const = default;
    };

    // Decoding refuses fonts whose glyphs together hold more than this many pixels
    // and rows: glyph records may share their data, so a small file could otherwise
    // ask for a great deal of memory.
    static constexpr int64_t maxPixels = int64_t(1) << 24;

    int height = 0;
    int maxWidth = 0;           // read from the header, not computed
    std::vector<Glyph> glyphs;  // one per character code from 0

    CaptionFont() = default;
    // Throws FormatError "FNT header is truncated", "FNT glyph table is truncated",
    // "FNT glyph <i> ..." for the first inconsistent glyph, or the size refusal.
    explicit CaptionFont(ByteView data);

    // The glyph of a character code, or null below 32 and at or beyond the glyph count.
    const Glyph* glyph(char32_t c) const;
    // The glyph's width plus 1, or 1 without a glyph.
    int advance(char32_t c) const;
    // The sum of the advances of the text's code points (UTF-8 text).
    int textWidth(std::string_view text) const;
    // Whether no glyph has a pixel of ink: every text drawn with the font shows
    // nothing, as from a file zeroed or cut to its head.
    bool drawsNothing() const;
};

}  // namespace quorvane
