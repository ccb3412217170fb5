/*
 * Builds CAM test data from the inside out: frames become bytes, an image entry indexes its frames
 * by offset, and a flex archive holds the palette in record 0 with the images after it. Offsets
 * are computed from the table sizes before the data is appended, so each table's length must match
 * what is written. The file writer only collects images until its build lays them out in the order
 * they were added.
 */
#include "support/CAMWriter.h"

#include <string>

#include "support/ByteWriter.h"
#include "support/FlexWriter.h"

namespace quorvane::test {

namespace CAMWriter {

Bytes image(const std::vector<Bytes>& frames) {
    Bytes out(4, 0);
    appendLE16(out, int(frames.size()));
    // Offsets count from the start of the entry, past the 6-byte head and the whole table: frames
    // of 10 and 20 bytes get 18 and 28.
    uint32_t offset = uint32_t(6 + 6 * frames.size());
    for (const Bytes& frame : frames) {
        // Writing at the current end makes putLE32 grow the buffer, so this appends.
        putLE32(out, out.size(), offset);
        appendLE16(out, 0);
        offset += uint32_t(frame.size());
    }
    for (const Bytes& frame : frames) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

Bytes transparentSquare(int side) {
    Bytes out;
    for (const int word : {0, side, side, 0, 0}) appendLE16(out, word);
    // A row offset counts from its own table slot, so the shrinking values all lead to the byte
    // just after the table.
    for (int r = 0; r < side; ++r) appendLE16(out, 2 * (side - r));
    // Each pair skips 255 pixels and draws none; side 300 gets two pairs, 510 skipped, enough to
    // pass the row's end.
    for (int k = 0; k < side / 255 + 1; ++k) {
        out.push_back(255);
        out.push_back(0);
    }
    return out;
}

Bytes imageRepeating(const Bytes& frame, int count) {
    Bytes out(4, 0);
    appendLE16(out, count);
    for (int k = 0; k < count; ++k) {
        putLE32(out, out.size(), uint32_t(6 + 6 * count));
        appendLE16(out, 0);
    }
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

Bytes overlappingImages(const Bytes& entry, const std::vector<uint32_t>& sizes) {
    FlexWriter flex;
    flex.recordSize = 21;
    flex.add(Bytes(768, 0), "PALETTE");
    flex.add(entry, "IMG0");
    for (size_t k = 1; k < sizes.size(); ++k) {
        flex.addEmpty();
        flex.entries.back().name = "IMG" + std::to_string(k);
    }
    Bytes out = flex.build();
    // The offset is known only after the build; the table starts at byte 128, so record 1 lies at
    // 128 + 21 = 149.
    const uint32_t offset = uint32_t(out[149]) | uint32_t(out[150]) << 8 | uint32_t(out[151]) << 16 |
                            uint32_t(out[152]) << 24;  // record 1's offset
    // Record 0, the palette, stays as built; the first size also replaces IMG0's real length.
    for (size_t k = 0; k < sizes.size(); ++k) {
        putLE32(out, 128 + 21 * (k + 1), offset);
        putLE32(out, 128 + 21 * (k + 1) + 4, sizes[k]);
    }
    return out;
}

Bytes rawFrame(bool runLength, int width, int height, int hotX, int hotY, const std::vector<Bytes>& rows) {
    Bytes out;
    appendLE16(out, runLength ? 1 : 0);
    appendLE16(out, width);
    appendLE16(out, height);
    appendLE16(out, hotX);
    appendLE16(out, hotY);
    size_t before = 0;
    for (size_t y = 0; y < rows.size(); ++y) {
        // Relative to its own slot: rows of 3 and 5 bytes give 4, then 2 + 3 = 5.
        appendLE16(out, int(2 * rows.size() - 2 * y + before));
        before += rows[y].size();
    }
    for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

Bytes encoded(const CAMFrame& frame, bool runLength, int minRun) {
    return CAMImage::encodeFrame(frame.width, frame.height, frame.pixels, frame.hotX, frame.hotY, runLength,
                                 ByteView(frame.mask), minRun);
}

}  // namespace CAMWriter

CAMFileWriter& CAMFileWriter::add(std::string name, Bytes entry, int32_t depth) {
    images.push_back({std::move(name), depth, std::move(entry)});
    return *this;
}

Bytes CAMFileWriter::build() const {
    FlexWriter flex;
    flex.recordSize = recordSize;
    flex.add(palette, "PALETTE");
    for (const Image& image : images) {
        // An empty entry still takes up a record, keeping later images at their indices, but its
        // name and depth are not passed on.
        if (image.entry.empty()) {
            flex.addEmpty();
        } else {
            flex.add(image.entry, image.name, image.depth);
        }
    }
    return flex.build();
}

Bytes monitorFile(const std::vector<std::string>& entries) {
    CAMFileWriter file;
    file.palette = Bytes(768, 30);
    const Bytes frame = CAMWriter::encoded(CAMFrame{2, 2, 0, 0, Bytes(4, 7), Bytes(4, 1)});
    for (const std::string& name : entries) file.add(name, CAMWriter::image({frame, frame}));
    return file.build();
}

}  // namespace quorvane::test
