/*
 * Builds a font in two stages: the add methods queue glyphs whose rows are already coded, and
 * build lays them out behind a header and a glyph table. Pixel rows pass through encodeRow, while
 * addRaw keeps its bytes unchanged, so a test can supply rows the encoder would not produce. build
 * leaves the writer as it was, so more glyphs can be added and it can be called again.
 */
#include "support/FNTWriter.h"

#include <algorithm>

#include "support/ByteWriter.h"
#include "support/FlexWriter.h"

namespace quorvane::test {

// The row {0, 0, 5, 6, 0} becomes 2, 2, 5, 6, 1: skip two, a span of two, skip one. A zero-width
// row gives no bytes.
Bytes FNTWriter::encodeRow(ByteView row) {
    Bytes out;
    const size_t w = row.size();
    size_t x = 0;
    while (w > 0) {
        size_t ink = x;
        while (ink < w && row[ink] == 0) ++ink;
        const size_t skip = std::min<size_t>(ink - x, 255);
        out.push_back(uint8_t(skip));
        x += skip;
        if (x >= w) break;
        // A span runs to the next blank pixel; a skip cut short at 255 starts one with
        // blank pixels, which the format allows.
        size_t end = x + 1;
        while (end < w && end - x < 255 && row[end] != 0) ++end;
        out.push_back(uint8_t(end - x));
        out.insert(out.end(), row.begin() + long(x), row.begin() + long(end));
        x = end;
        // A row that ends in ink stops here; another pass would append a needless skip of 0.
        if (x == w) break;
    }
    return out;
}

FNTWriter& FNTWriter::add(const std::vector<Bytes>& rows, int xOrigin, int baseline) {
    Glyph glyph;
    // The width comes from the first row alone, and the others are coded at their own length, so
    // rows must be equally long.
    glyph.width = rows.empty() ? 0 : int(rows.front().size());
    glyph.height = int(rows.size());
    glyph.xOrigin = xOrigin;
    glyph.baseline = baseline;
    for (const Bytes& row : rows) {
        const Bytes coded = encodeRow(row);
        glyph.rowData.insert(glyph.rowData.end(), coded.begin(), coded.end());
    }
    glyphs.push_back(std::move(glyph));
    return *this;
}

FNTWriter& FNTWriter::addRaw(int width, int glyphHeight, Bytes rowData, int xOrigin, int baseline) {
    glyphs.push_back({width, glyphHeight, xOrigin, baseline, std::move(rowData), std::nullopt});
    return *this;
}

FNTWriter& FNTWriter::addBlank(int count, int width, int glyphHeight) {
    for (int i = 0; i < count; ++i) add(std::vector<Bytes>(size_t(glyphHeight), Bytes(size_t(width), 0)));
    return *this;
}

Bytes FNTWriter::build() const {
    Bytes out;
    appendLE16(out, height);
    appendLE16(out, maxWidth);
    appendLE16(out, int(glyphs.size()));
    const size_t table = out.size();
    // The table is reserved first because offsets count from the start of the output: with two
    // glyphs it fills bytes 6 to 17 and the first glyph starts at 18.
    out.resize(table + 6 * glyphs.size(), 0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& glyph = glyphs[i];
        const size_t start = out.size();
        appendLE16(out, 0);
        appendLE16(out, glyph.width);
        appendLE16(out, glyph.height);
        appendLE16(out, glyph.xOrigin);
        appendLE16(out, glyph.baseline);
        for (int r = 0; r < glyph.height; ++r) appendLE16(out, 0);  // row offsets: not read
        out.insert(out.end(), glyph.rowData.begin(), glyph.rowData.end());
        // The real size covers the glyph's own header and row offsets as well as its row data.
        // Only its low 16 bits are stored, so 70000 would read back as 4464.
        const size_t size = glyph.size ? *glyph.size : out.size() - start;
        putLE32(out, table + 6 * i, uint32_t(start));
        out[table + 6 * i + 4] = uint8_t(size & 0xFF);
        out[table + 6 * i + 5] = uint8_t((size >> 8) & 0xFF);
    }
    return out;
}

}  // namespace quorvane::test
