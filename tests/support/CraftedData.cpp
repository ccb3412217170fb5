// The crafted fonts and room pictures (see CraftedData.h).
#include "support/CraftedData.h"

#include <fstream>

#include "support/ByteWriter.h"
#include "support/CAMWriter.h"

namespace quorvane::test::CraftedData {

namespace {

// An FNT header and glyph table: (offset, size) per record.
Bytes fontTable(const std::vector<std::pair<uint32_t, int>>& records) {
    // The header takes 6 bytes and each record 6 more, so the first glyph can start at 6 + 6 *
    // records, the offset both font makers use.
    Bytes out;
    appendLE16(out, 16);  // line height
    appendLE16(out, 16);  // widest glyph
    appendLE16(out, int(records.size()));
    for (const auto& [offset, size] : records) {
        appendLE32(out, offset);
        appendLE16(out, size);
    }
    return out;
}

void appendGlyphHeader(Bytes& out, int width, int height) {
    for (const int word : {0, width, height, 0, 0}) appendLE16(out, word);
}

}  // namespace

// The size is 10 header bytes, 2 per row offset and 1 per row of data. With 2000 records and 1000
// rows the glyph lies at 12006 and takes 3010 bytes: a file of 15016 bytes whose records name 2
// million pixels.
Bytes fontOfOneTallGlyph(int records, int height) {
    const uint32_t at = uint32_t(6 + 6 * records);
    const int size = 10 + 3 * height;
    Bytes out = fontTable(std::vector<std::pair<uint32_t, int>>(size_t(records), {at, size}));
    appendGlyphHeader(out, 1, height);
    out.resize(out.size() + 2 * size_t(height), 0);  // row offsets: not read
    out.resize(out.size() + size_t(height), 1);      // each row a skip of 1
    return out;
}

Bytes fontOfOverlappingGlyphs(int count, int height, int width) {
    const uint32_t first = uint32_t(6 + 6 * count);
    std::vector<std::pair<uint32_t, int>> records;
    // Starting 10 bytes later and having 5 rows fewer (10 bytes less of row offsets) cancel out,
    // so each glyph's row data begins at first + 10 + 2 * height. For height 3000, glyph 1 has its
    // header at 10 and 5990 bytes of offsets, ending at 6010 just as glyph 0's do.
    for (int k = 0; k < count; ++k) records.emplace_back(first + uint32_t(10 * k), 10 + 3 * (height - 5 * k));
    Bytes out = fontTable(records);
    // Glyph 0's header and row offsets, where the others' headers lie.
    Bytes block(10 + 2 * size_t(height), 0);
    // The last header must end inside the block: at height 3000, k = 600 fills bytes 6000 to 6009
    // exactly, and one more glyph would write past the end.
    for (int k = 0; k < count; ++k) {
        Bytes header;
        appendGlyphHeader(header, width, height - 5 * k);
        std::copy(header.begin(), header.end(), block.begin() + 10 * k);
    }
    out.insert(out.end(), block.begin(), block.end());
    out.resize(out.size() + size_t(height), uint8_t(width));  // each row one skip to the width
    return out;
}

Bytes roomListingOnePicture(int entries) {
    const Bytes picture = CAMWriter::imageRepeating(CAMWriter::transparentSquare(1024), 4);
    return CAMWriter::overlappingImages(picture, std::vector<uint32_t>(size_t(entries), uint32_t(picture.size())));
}

Bytes roomOverlappingPastItsLimit(int distinct) {
    Bytes picture = CAMWriter::imageRepeating(CAMWriter::transparentSquare(1024), 4);
    picture.resize(picture.size() + size_t(distinct), 0);  // the shortened entries still decode
    std::vector<uint32_t> sizes;
    // Entry k drops k bytes from the end, so the sizes all differ. The largest cut is distinct - 1
    // bytes, which takes only padding and leaves the picture whole.
    for (int k = 0; k < distinct; ++k) sizes.push_back(uint32_t(picture.size()) - uint32_t(k));
    return CAMWriter::overlappingImages(picture, sizes);
}

// The two overlapping fonts differ in what they decode to: 600 glyphs of width 1 add up to 901,500
// pixels, 90 of width 64 to about 16 million, though neither file reaches 13 KB.
std::vector<File> fontAndArtCases() {
    return {
        {"DATA/1.FNT", fontOfOneTallGlyph(2000, 1000), "the caption font: 2000 records naming one glyph of 1000 rows"},
        {"DATA/MOUSE.SHP", fontOfOverlappingGlyphs(600, 3000, 1), "the pointer shapes: 600 glyphs 1 pixel wide over one block of 3000 rows"},
        {"DATA/3.FNT", fontOfOverlappingGlyphs(90, 3000, 64), "a monitor font: 90 glyphs 64 pixels wide over one block of 3000 rows, refused"},
        {"ROOMS/CRAFTA.CAM", roomListingOnePicture(100), "a room of 100 entries naming one picture of 4 M pixels"},
        {"ROOMS/CRAFTB.CAM", roomOverlappingPastItsLimit(16), "a room of 16 overlapping pictures of 4 M pixels each, refused"},
    };
}

void write(const std::filesystem::path& root, const std::vector<File>& files) {
    for (const File& file : files) {
        const std::filesystem::path path = root / file.path;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps bytes equal to a newline from being translated on Windows.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
    }
}

}  // namespace quorvane::test::CraftedData
