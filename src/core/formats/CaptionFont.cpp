// FNT font reader and the text metrics the drawers use.
#include "core/formats/CaptionFont.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// For each glyph record, the first record naming the same bytes of the file (its
// offset and size), itself when it is the first.
std::vector<uint32_t> firstOfSameBytes(ByteView data, int64_t count) {
    // Sorting the pairs brings records with the same offset and size together, lowest record
    // number first, so the duplicates are found without comparing each pair of records.
    std::vector<std::pair<uint64_t, uint32_t>> keys;
    keys.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        // The 16-bit size fills the low bits below the 32-bit offset, so two keys are equal
        // exactly when both values are.
        const uint64_t key = (uint64_t(u32(data, 6 + 6 * i)) << 16) | u16(data, 10 + 6 * i);
        keys.emplace_back(key, uint32_t(i));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> first(static_cast<size_t>(count));
    for (size_t k = 0; k < keys.size(); ++k) {
        const bool same = k > 0 && keys[k].first == keys[k - 1].first;
        // Within a group the answer is handed along from the previous entry, which is already
        // filled in: if records 3, 5 and 9 match, 5 takes 3 from record 3, and 9 takes 3 from
        // record 5.
        first[keys[k].second] = same ? first[keys[k - 1].second] : keys[k].second;
    }
    return first;
}

}  // namespace

ByteView CaptionFont::Glyph::pixels() const {
    // A glyph that was never given a block counts as having no pixels. The returned view owns
    // nothing, so it is valid only while something keeps the block alive.
    if (!ink) return {};
    return ByteView(*ink).subspan(offset, size_t(width) * size_t(height));
}

bool CaptionFont::Glyph::operator==(const Glyph& other) const {
    const ByteView mine = pixels(), theirs = other.pixels();
    // The four-iterator form of std::equal also compares the lengths, so a glyph without a block
    // can be compared with one that has pixels.
    return width == other.width && height == other.height && xOrigin == other.xOrigin &&
           baseline == other.baseline && std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
}

CaptionFont::CaptionFont(ByteView data) {
    const auto size = int64_t(data.size());
    if (size < 6) throw FormatError("FNT header is truncated");
    height = u16(data, 0);
    maxWidth = u16(data, 2);
    const int64_t count = u16(data, 4);
    if (size < 6 + 6 * count) throw FormatError("FNT glyph table is truncated");

    const std::vector<uint32_t> first = firstOfSameBytes(data, count);
    // The pixel block is sized from the distinct glyphs' headers first, so that it is
    // allocated once and never grows past what the glyphs fill.
    int64_t claimedInk = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t o = u32(data, 6 + 6 * i);
        // The width and height end at o + 6. A header beyond the file is passed over here without
        // an error, because the decoding loop below reports it with the glyph's number.
        if (first[size_t(i)] != i || o + 6 > size) continue;
        // Capping the sum at each step keeps the reservation within maxHeldBytes, whatever sizes
        // the headers claim.
        claimedInk = std::min(maxHeldBytes, claimedInk + int64_t(u16(data, o + 2)) * u16(data, o + 4));
    }
    Bytes block;
    block.reserve(size_t(claimedInk));

    int64_t pixelBudget = maxPixels;
    // The glyph records count from the start, so the pixels get what the table leaves of the
    // limit.
    int64_t held = int64_t(sizeof(CaptionFont)) + count * int64_t(sizeof(Glyph));
    glyphs.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const std::string name = "FNT glyph " + std::to_string(i);
        const int64_t o = u32(data, 6 + 6 * i);
        const int64_t z = u16(data, 10 + 6 * i);
        const int64_t end = o + z;
        if (o > size || end > size) throw FormatError(name + " is outside the file");
        // The fixed header takes 10 bytes, and this check must come before the reads of its fields
        // below.
        if (z < 10) throw FormatError(name + " header is truncated");
        Glyph glyph;
        glyph.width = u16(data, o + 2);
        glyph.height = u16(data, o + 4);
        glyph.xOrigin = s16(data, o + 6);
        // The table of 2-byte row offsets is stepped over, not read, since the rows are decoded
        // one after another. For a height of 12 the rows start 10 + 24 = 34 bytes into the glyph.
        int64_t p = o + 10 + 2 * int64_t(glyph.height);
        if (p > end) throw FormatError(name + " row offsets are truncated");
        glyph.baseline = u16(data, o + 8);

        const int64_t w = glyph.width;
        // The extra 1 for each row makes a glyph of width 0 cost something too: 8 x 12 costs 108,
        // and 0 x 12 costs 12.
        pixelBudget -= (w + 1) * glyph.height;
        if (pixelBudget < 0) throw FormatError("FNT glyphs hold more than " + std::to_string(maxPixels) + " pixels");
        // A record naming the bytes of an earlier one is that glyph again: it shares
        // the image decoded for the first (which decoded without a failure).
        if (const uint32_t earlier = first[size_t(i)]; earlier != i) {
            // The earlier record has a lower number, so its glyph is already in the list. Its
            // offset is copied with it, and the block pointer follows after the loop.
            glyphs.push_back(glyphs[earlier]);
            continue;
        }
        held += w * glyph.height;
        if (held > maxHeldBytes) {
            throw FormatError("FNT font would hold more than " + std::to_string(maxHeldBytes) + " bytes");
        }
        // The start is kept as an offset, which stays right when the block is moved into its
        // shared holder.
        glyph.offset = block.size();
        // The new pixels start at 0, so the decoder can pass over gaps without writing them.
        block.resize(block.size() + size_t(w * glyph.height), 0);
        uint8_t* const image = block.data() + glyph.offset;
        for (int64_t r = 0; r < glyph.height; ++r) {
            uint8_t* const row = image + r * w;
            int64_t x = 0;
            while (w > 0) {
                if (p >= end) throw FormatError(name + " row is truncated");
                // Each step is a skip count, then a run count and that many pixels. With width 5,
                // the bytes 1, 2, a, b, 2 put a and b in columns 1 and 2, and the last skip ends
                // the row.
                x += data[size_t(p)];
                ++p;
                if (x >= w) break;
                if (p >= end) throw FormatError(name + " run count is truncated");
                const int64_t c = data[size_t(p)];
                // The run must fit both the row and the glyph's bytes before it is copied, or the
                // copy would write into the next row or read beyond the glyph.
                if (c == 0 || x + c > w || p + 1 + c > end) throw FormatError(name + " has an invalid run");
                std::copy_n(data.begin() + long(p + 1), c, row + x);
                p += 1 + c;
                x += c;
                // A run that reaches the right edge ends the row, with no closing skip byte to
                // read.
                if (x == w) break;
            }
        }
        if (p != end) throw FormatError(name + " size does not match its rows");
        glyphs.push_back(std::move(glyph));
    }
    // The block is shared only once it is complete, and the same pointer goes to each glyph,
    // repeated records included.
    const auto ink = std::make_shared<const Bytes>(std::move(block));
    for (Glyph& glyph : glyphs) glyph.ink = ink;
}

CaptionFont CaptionFont::load(const GameFolder& game, const std::string& path) {
    const Bytes data = game.read(path);  // its failure names the file
    try {
        return CaptionFont(data);
    } catch (const FormatError& error) {
        throw FormatError(path + ": " + error.what());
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
    // The loop has no step of its own and relies on nextCodePoint to move pos forward.
    for (size_t pos = 0; pos < text.size();) width += advance(nextCodePoint(text, pos));
    return width;
}

int64_t CaptionFont::heldBytes() const {
    int64_t bytes = int64_t(sizeof(CaptionFont)) + int64_t(glyphs.capacity() * sizeof(Glyph));
    // The block is counted once, through the first glyph, because the glyphs share it.
    if (!glyphs.empty() && glyphs.front().ink) bytes += int64_t(glyphs.front().ink->capacity());
    return bytes;
}

bool CaptionFont::drawsNothing() const {
    for (const Glyph& glyph : glyphs) {
        const ByteView pixels = glyph.pixels();
        if (std::any_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0; })) return false;
    }
    return true;
}

}  // namespace quorvane
