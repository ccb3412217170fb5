// Writes FNT fonts for tests: glyphs from pixel rows (coded as skips and spans) or
// from raw row bytes, laid out after the glyph table in table order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct FNTWriter {
    struct Glyph {
        int width = 0;
        int height = 0;
        int xOrigin = 0;
        int baseline = 0;
        Bytes rowData;  // the rows' bytes, back to back
        std::optional<uint16_t> size;  // the table's size field; absent = the glyph's real size
    };

    int height = 0;
    int maxWidth = 0;
    std::vector<Glyph> glyphs;

    // A glyph from `height` rows of `width` indices each (0 = no ink).
    FNTWriter& add(const std::vector<Bytes>& rows, int xOrigin = 0, int baseline = 0);
    // A glyph with the given row bytes as they stand.
    FNTWriter& addRaw(int width, int height, Bytes rowData, int xOrigin = 0, int baseline = 0);
    // `count` blank glyphs of the given width and height (no ink).
    FNTWriter& addBlank(int count, int width = 0, int height = 0);
    Bytes build() const;

    // One row's items: skips of at most 255 and spans of 1 to 255 indices.
    static Bytes encodeRow(ByteView row);
};

}  // namespace quorvane::test
