// CAM files, the palette conversion, and the frame decoder and encoder.
#include "core/formats/CAMImage.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "core/text/Text.h"

namespace quorvane {

// Opens a picture archive and converts between stored frames and plain arrays of indices and mask.
// Construction widens the palette and lists the non-empty images; pixels are decoded only when
// frames or allFrames passes an entry's bytes to the CAMImage functions. Those add up the sizes
// claimed by the frame headers before decodeFrame allocates and walks the spans of each row.
// encodeFrame goes the other way, encoding the rows first because the row table written ahead of
// them depends on their lengths.
CAMFile::CAMFile(Bytes data) : flex(std::move(data)) {
    if (flex.entries.empty()) throw FormatError("CAM without palette entry");
    palette = CAMImage::palette(flex.view(flex.entries[0]));
    for (size_t i = 1; i < flex.entries.size(); ++i) {
        // Empty entries leave no gap, so a position in images need not match the entry's index in
        // the archive.
        if (flex.entries[i].size > 0) images.push_back(flex.entries[i]);
    }
}

std::vector<CAMFrame> CAMFile::frames(const FlexEntry& of) const { return CAMImage::frames(flex.view(of)); }

std::vector<std::shared_ptr<const std::vector<CAMFrame>>> CAMFile::allFrames() const {
    using Key = std::pair<uint32_t, uint32_t>;  // an entry's offset and size
    std::map<Key, std::shared_ptr<const std::vector<CAMFrame>>> decoded;
    int64_t claimed = 0;
    for (const FlexEntry& image : images) {
        // Inserts a null list as a marker, so an entry naming bytes already seen is not counted
        // again.
        if (!decoded.try_emplace({image.offset, image.size}).second) continue;
        claimed += CAMImage::claimedPixels(flex.view(image));
        if (claimed > CAMImage::maxFilePixels) {
            throw FormatError("CAM file has more than " + std::to_string(CAMImage::maxFilePixels) + " pixels");
        }
    }
    std::vector<std::shared_ptr<const std::vector<CAMFrame>>> result;
    result.reserve(images.size());
    for (const FlexEntry& image : images) {
        // The first loop put every key in the map; a null list here means that these bytes are not
        // decoded yet.
        auto& shared = decoded[{image.offset, image.size}];
        if (!shared) shared = std::make_shared<const std::vector<CAMFrame>>(frames(image));
        result.push_back(shared);
    }
    return result;
}

std::optional<FlexEntry> CAMFile::background(std::string_view named) const {
    for (const FlexEntry& image : images) {
        if (caseInsensitiveEqual(image.name, named)) return image;
    }
    if (images.empty()) return std::nullopt;
    const FlexEntry* largest = &images.front();
    for (const FlexEntry& image : images) {
        // Compares stored byte counts, not width and height, so a well-compressed large picture
        // can lose to a smaller one.
        if (image.size > largest->size) largest = &image;
    }
    return *largest;
}

namespace CAMImage {

Bytes palette(ByteView bytes) {
    const size_t count = std::min<size_t>(768, bytes.size());
    Bytes out(count);
    // Level 32 gives 8160 / 63 = 129 and 63 gives 255; a byte above 63 would pass 255 and is
    // capped.
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(std::min(255, bytes[i] * 255 / 63));
    return out;
}

std::vector<uint32_t> frameOffsets(ByteView bytes) {
    const int n = u16(bytes, 4);
    std::vector<uint32_t> offsets;
    offsets.reserve(size_t(n));
    // Only the first four bytes of each six-byte record are used; record 2 is read at 18.
    for (int k = 0; k < n; ++k) offsets.push_back(u32(bytes, 6 + 6 * int64_t(k)));
    return offsets;
}

CAMFrame decodeFrame(ByteView bytes, int64_t at) {
    const bool runLength = u16(bytes, at) != 0;
    CAMFrame frame;
    frame.width = u16(bytes, at + 2);
    frame.height = u16(bytes, at + 4);
    frame.hotX = s16(bytes, at + 6);
    frame.hotY = s16(bytes, at + 8);
    const int64_t w = frame.width;
    const int64_t h = frame.height;
    // The header is ten bytes and its last field has been read, so table is at most size and the
    // count of row slots that fit is not negative. With size 100 and table 93, three slots fit and
    // a taller frame fails at offset 99.
    const int64_t table = at + 10;
    const auto size = int64_t(bytes.size());

    // Check the whole row table and the size before allocating anything, so that a
    // damaged header cannot ask for gigabytes. The failure names the first row offset
    // that lies outside the entry, as reading the table row by row would.
    if (table + 2 * h > size) check(bytes, table + 2 * ((size - table) / 2), 2);
    const int64_t total = w * h;
    if (total > maxFramePixels) {
        throw FormatError("CAM frame of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large");
    }
    frame.pixels.assign(size_t(total), 0);
    frame.mask.assign(size_t(total), 0);

    for (int64_t r = 0; r < h; ++r) {
        // A row's offset counts from its own slot in the table, not from the table's start.
        int64_t p = table + 2 * r + u16(bytes, table + 2 * r);
        if (w == 0) continue;
        int64_t x = 0;
        while (true) {
            // A span is a skip byte, a count byte and its data. Each turn that goes on consumes at
            // least two bytes, so a row of zero skips and zero counts ends in a bounds error, not
            // an endless loop.
            x += u8(bytes, p);
            if (x >= w) break;
            const int count = u8(bytes, p + 1);
            // With the flag set, the count's low bit picks the kind and the rest is the length: 7
            // is a run of 3, 6 a literal of 3. Without it, 6 is a literal of 6.
            if (runLength && (count & 1)) {
                const uint8_t index = u8(bytes, p + 2);
                p += 3;
                const int64_t n = count >> 1;
                const int64_t start = r * w + x;
                for (int64_t k = 0; k < n; ++k) {
                    if (start + k >= total) throw FormatError("span past end of frame");
                    frame.pixels[size_t(start + k)] = index;
                    frame.mask[size_t(start + k)] = 1;
                }
                x += n;
            } else {
                // A literal span may run on into the next row; only the frame's end stops it.
                const int64_t length = runLength ? count >> 1 : count;
                const int64_t start = r * w + x;
                for (int64_t k = 0; k < length; ++k) {
                    // The source is tested before the target, so the bounds message wins when both
                    // run out.
                    if (p + 2 + k >= size) check(bytes, p + 2 + k, 1);
                    if (start + k >= total) throw FormatError("span past end of frame");
                    frame.pixels[size_t(start + k)] = bytes[size_t(p + 2 + k)];
                    frame.mask[size_t(start + k)] = 1;
                }
                p += 2 + length;
                x += length;
            }
            // x may have passed w here; pixels that spilled into the next row stay unless that
            // row's own spans overwrite them.
            if (x >= w) break;
        }
    }
    return frame;
}

int64_t decodedBytes(const std::vector<CAMFrame>& frames) {
    int64_t bytes = 0;
    for (const CAMFrame& frame : frames) bytes += int64_t(frame.pixels.size() + frame.mask.size());
    return bytes;
}

int64_t claimedPixels(ByteView bytes) {
    const auto size = int64_t(bytes.size());
    if (size < 6) return 0;
    const int64_t count = u16(bytes, 4);
    int64_t pixels = 0;
    // Stops at the first record whose offset is cut off, where frameOffsets would throw.
    for (int64_t k = 0; k < count && 6 + 6 * k + 4 <= size; ++k) {
        const int64_t offset = u32(bytes, 6 + 6 * k);
        if (offset + 6 > size) continue;
        // At most 65535 records of 65535 x 65535 pixels, about 2.8 x 10^14, so the sum fits in 64
        // bits.
        pixels += int64_t(u16(bytes, offset + 2)) * u16(bytes, offset + 4);
    }
    return pixels;
}

std::vector<CAMFrame> frames(ByteView bytes) {
    const std::vector<uint32_t> offsets = frameOffsets(bytes);
    // Frames may share their data, so a small entry can name many large frames: add up
    // the sizes their headers claim before decoding any. A header that cannot be read
    // fails in decodeFrame, in record order.
    if (claimedPixels(bytes) > maxImagePixels) {
        throw FormatError("CAM image has more than " + std::to_string(maxImagePixels) + " pixels");
    }
    std::vector<CAMFrame> result;
    result.reserve(offsets.size());
    std::map<uint32_t, size_t> first;  // frame offset -> the record that decoded it
    for (const uint32_t offset : offsets) {
        // Stores the index this record is about to take. Offsets 40, 90, 40 decode two frames, and
        // the third is a copy of the first.
        const auto [seen, added] = first.try_emplace(offset, result.size());
        result.push_back(added ? decodeFrame(bytes, offset) : result[seen->second]);
    }
    return result;
}

namespace {

// Keeps the low 16 bits, low byte first; a hot spot of -1 becomes FF FF, which s16 reads back as
// -1.
void putWord(Bytes& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

struct RowEncoder {
    ByteView pixels;
    std::optional<ByteView> mask;
    int64_t width;
    bool runLength;
    int minRun;

    bool present(int64_t i) const { return !mask || (*mask)[size_t(i)] != 0; }

    // True when the `minRun` indices from `i` exist before `end` and are all equal.
    bool runStartsAt(int64_t row, int64_t i, int64_t end) const {
        if (i + minRun > end) return false;
        for (int64_t k = 1; k < minRun; ++k) {
            if (pixels[size_t(row + i + k)] != pixels[size_t(row + i)]) return false;
        }
        return true;
    }

    Bytes encode(int64_t y) const {
        Bytes out;
        if (width == 0) return out;
        const int64_t row = y * width;
        // With the flag, the length shares its byte with the run bit, so 127 is the most it can
        // hold.
        const int64_t longestLiteral = runLength ? 127 : 255;
        int64_t x = 0;
        while (true) {
            int64_t d = x;
            while (d < width && !present(row + d)) ++d;
            // A skip byte holds at most 255, so longer gaps are split by empty spans: 600 becomes
            // 255 0 255 0 90.
            while (d - x > 255) {
                out.push_back(255);
                out.push_back(0);
                x += 255;
            }
            out.push_back(uint8_t(d - x));
            // A gap reaching the row's end is a skip with no count byte, matching the decoder's
            // first width test.
            if (d == width) break;
            int64_t e = d + 1;
            while (e < width && present(row + e)) ++e;
            for (int64_t o = d; o < e;) {
                // A further span in the same stretch of present pixels still needs its skip byte,
                // here zero.
                if (o > d) out.push_back(0);
                const uint8_t index = pixels[size_t(row + o)];
                int64_t g = o + 1;
                while (g < e && pixels[size_t(row + g)] == index) ++g;
                if (runLength && g - o >= minRun) {
                    // The rest of a longer run goes round again: of 130 equal indices, 127 are
                    // written and the last 3 are tested against minRun anew.
                    const int64_t n = std::min<int64_t>(g - o, 127);
                    out.push_back(uint8_t(2 * n + 1));
                    out.push_back(index);
                    o += n;
                    continue;
                }
                int64_t i = o;
                while (i - o < longestLiteral && i < e) {
                    // Ends the literal where a run can start. With minRun 4, the row 1 2 5 5 5 5
                    // becomes 0 4 1 2 0 9 5.
                    if (runLength && minRun > 0 && runStartsAt(row, i, e)) break;
                    ++i;
                }
                const int64_t length = std::max<int64_t>(i - o, 1);
                out.push_back(uint8_t(runLength ? 2 * length : length));
                out.insert(out.end(), pixels.begin() + long(row + o), pixels.begin() + long(row + o + length));
                o += length;
            }
            x = e;
            if (x == width) break;
        }
        return out;
    }
};

}  // namespace

Bytes encodeFrame(int width, int height, ByteView pixels, int hotX, int hotY, bool rle,
                  std::optional<ByteView> mask, int minRun) {
    const RowEncoder encoder{pixels, mask, width, rle, minRun};
    std::vector<Bytes> rows;
    rows.reserve(size_t(std::max(height, 0)));
    for (int y = 0; y < height; ++y) rows.push_back(encoder.encode(y));

    Bytes out;
    putWord(out, rle ? 1 : 0);
    putWord(out, width);
    putWord(out, height);
    putWord(out, hotX);
    putWord(out, hotY);
    int64_t before = 0;  // bytes of the rows above
    for (int y = 0; y < height; ++y) {
        // Distance from this row's slot over the remaining table and the rows above. For two rows,
        // the first of 5 bytes, the slots hold 4 and 7.
        const int64_t offset = 2 * int64_t(height) - 2 * int64_t(y) + before;
        // Tested before putWord, which would silently drop the higher bits.
        if (offset > 65535) throw FormatError("row offset " + std::to_string(offset) + " does not fit a u16");
        putWord(out, int(offset));
        before += int64_t(rows[size_t(y)].size());
    }
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

}  // namespace CAMImage
}  // namespace quorvane
