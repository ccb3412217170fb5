// FNT bitmap fonts: a header, a glyph table and one run-coded glyph image per
// character code. Captions, subtitles, monitor texts, the options dialog and the
// settings screen draw with them, and the mouse pointer shapes use the same format.
// The reader is strict: every glyph is decoded at once and any inconsistency rejects
// the whole font.
//
// A decoded font keeps all its glyphs' pixels in one block that the glyphs share (so
// copies of a font or of a glyph copy no pixels), and glyph records that name the same
// bytes of the file share one decoded image: what a font holds is its block and its
// glyph records, told by heldBytes() and bounded by maxHeldBytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct GameFolder;

struct CaptionFont {
    struct Glyph {
        Glyph() = default;  // not an aggregate: made by the reader, not from lists

        int width = 0;
        int height = 0;
        int xOrigin = 0;   // signed offset of the image from the pen position
        int baseline = 0;  // the baseline row

        // The glyph's height rows of width colour indices, row by row; 0 = no ink.
        ByteView pixels() const;
        // Row r (0 to height - 1) of the image.
        ByteView row(size_t r) const { return pixels().subspan(r * size_t(width), size_t(width)); }

        // Same size, placing and pixels (wherever they are held).
        bool operator==(const Glyph& other) const;

        // The font's pixel block and where this glyph's image starts in it.
        std::shared_ptr<const Bytes> ink;
        size_t offset = 0;
    };

    // Decoding refuses fonts whose glyph records together name more than this many
    // pixels and rows (records naming one glyph counted each time): no font has that
    // many, whatever its records share.
    static constexpr int64_t maxPixels = int64_t(1) << 24;
    // And fonts that would hold more than this many bytes (the distinct glyphs' pixels
    // and the glyph records). The game's fonts hold a few tens of KB.
    static constexpr int64_t maxHeldBytes = int64_t(1) << 22;

    int height = 0;
    int maxWidth = 0;           // read from the header, not computed
    std::vector<Glyph> glyphs;  // one per character code from 0

    CaptionFont() = default;
    // Throws FormatError "FNT header is truncated", "FNT glyph table is truncated",
    // "FNT glyph <i> ..." for the first inconsistent glyph, or a size refusal ("FNT
    // glyphs hold more than <n> pixels", "FNT font would hold more than <n> bytes").
    explicit CaptionFont(ByteView data);
    // The font file at `path` of the game folder; its failures name the file ("DATA/1.FNT
    // not found in <folder>", "DATA/1.FNT: FNT glyph 2 is outside the file").
    static CaptionFont load(const GameFolder& game, const std::string& path);

    // The glyph of a character code, or null below 32 and at or beyond the glyph count.
    const Glyph* glyph(char32_t c) const;
    // The glyph's width plus 1, or 1 without a glyph.
    int advance(char32_t c) const;
    // The sum of the advances of the text's code points (UTF-8 text).
    int textWidth(std::string_view text) const;

    // The bytes the decoded font holds: its pixel block and its glyph records.
    int64_t heldBytes() const;

    // Whether no glyph has a pixel of ink: every text drawn with the font shows
    // nothing, as from a file zeroed or cut to its head.
    bool drawsNothing() const;
};

// Where a reader of fonts gets them: the font file at a path of the game folder
// ("DATA/3.FNT"), decoded once and shared by every reader. Throws the FormatError of
// CaptionFont::load.
using FontSource = std::function<std::shared_ptr<const CaptionFont>(const std::string& path)>;

}  // namespace quorvane
