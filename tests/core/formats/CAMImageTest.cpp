/*
 * Checks the CAM picture format in both directions: palettes, files made of a palette entry and
 * image entries, and the frames inside an image. Inputs are built in memory by the CAMWriter
 * helpers, or byte by byte where a header must be damaged, and decoded results are compared as
 * pixels plus a mask that tells present pixels from holes. Failures are compared by their exact
 * message, so the tests also fix which read is refused first and that size limits apply before
 * decoding. The encoder is checked against literal bytes first and then by round trips through the
 * decoder.
 */
#include "core/formats/CAMImage.h"

#include <gtest/gtest.h>

#include "support/Failure.h"

#include <random>

#include "support/CAMWriter.h"
#include "support/FlexWriter.h"
#include "support/Fuzz.h"

namespace quorvane {
namespace {

using test::CAMFileWriter;
namespace CAMWriter = test::CAMWriter;

using test::formatFailureOf;

// The frame starts at offset 0, so the offsets in the failure messages can be counted directly
// from the frame's first byte.
CAMFrame decodeOnly(const Bytes& frame) { return CAMImage::decodeFrame(frame, 0); }

TEST(CAMImage, PaletteWidensSixBitLevelsRoundingDown) {
    const Bytes in{0, 1, 31, 32, 62, 63, 64, 255};
    // A level v becomes v * 255 / 63 without rounding up: 31 gives 125.47, hence 125, and 62 gives
    // 250.95, hence 250. Levels above 63 are capped at 255.
    EXPECT_EQ(CAMImage::palette(in), (Bytes{0, 4, 125, 129, 250, 255, 255, 255}));
    EXPECT_EQ(CAMImage::palette(Bytes{}), Bytes{});
    // At most 768 bytes come out, which is 256 colours of three levels.
    EXPECT_EQ(CAMImage::palette(Bytes(800, 63)), Bytes(768, 255));
}

TEST(CAMFile, EntriesBecomePaletteAndImages) {
    CAMFileWriter writer;
    writer.palette = {63, 32, 0};
    writer.add("BACK", CAMWriter::image({}), 0).add("", {}).add("MID", CAMWriter::image({}), 350);
    const CAMFile file(writer.build());
    EXPECT_EQ(file.palette, (Bytes{255, 129, 0}));
    ASSERT_EQ(file.images.size(), 2u);  // the size-0 entry is not an image
    EXPECT_EQ(file.images[0].name, "BACK");
    // The entry was written with depth 0, which reads back as 99999; a non-zero depth such as
    // MID's 350 is kept as it is.
    EXPECT_EQ(file.images[0].depth, 99999);
    EXPECT_EQ(file.images[1].name, "MID");
    // The index counts the file's records and not the images: the palette is 0, BACK 1, the empty
    // entry 2 and so MID 3.
    EXPECT_EQ(file.images[1].index, 3);
    EXPECT_EQ(file.images[1].depth, 350);
}

TEST(CAMFile, PaletteOnlyEmptyPaletteAndNoEntries) {
    CAMFileWriter onlyPalette;
    onlyPalette.palette = Bytes(768, 1);
    EXPECT_TRUE(CAMFile(onlyPalette.build()).images.empty());

    // An empty palette entry is accepted and gives an empty palette; a file without entries is
    // refused.
    CAMFileWriter emptyPalette;
    emptyPalette.add("A", CAMWriter::image({}));
    const CAMFile file(emptyPalette.build());
    EXPECT_TRUE(file.palette.empty());
    EXPECT_EQ(file.images.size(), 1u);

    test::FlexWriter none;
    EXPECT_EQ(formatFailureOf([&] { CAMFile(none.build()); }), "CAM without palette entry");
    EXPECT_EQ(formatFailureOf([] { CAMFile(Bytes(10, 0)); }), "read of 4 bytes at 84 outside 10-byte buffer");
}

TEST(CAMFile, BackgroundByNameElseLargest) {
    CAMFileWriter writer;
    // These bodies are filler and not valid images: choosing a background goes by entry name and
    // size and decodes nothing. The name match ignores case and beats size, so HALL finds the
    // 5-byte entry although larger ones exist.
    writer.add("small", Bytes(10, 1)).add("BigOne", Bytes(30, 1)).add("Twin", Bytes(30, 2)).add("hall", Bytes(5, 1));
    const CAMFile file(writer.build());
    EXPECT_EQ(file.background("HALL")->name, "hall");
    EXPECT_EQ(file.background("Small")->name, "small");
    EXPECT_EQ(file.background("missing")->name, "BigOne");  // first of the two largest
    CAMFileWriter empty;
    EXPECT_EQ(CAMFile(empty.build()).background("X"), std::nullopt);
}

TEST(CAMFile, FramesOfAnImageEntry) {
    const Bytes one = CAMWriter::rawFrame(false, 2, 1, 0, 0, {{0, 2, 7, 8}});
    // In a run-length frame the count byte 3 is odd, so it means a run of 3 / 2 = 1 pixel, here of
    // colour 9. The plain frame above takes its count byte 2 as two literal pixels.
    const Bytes two = CAMWriter::rawFrame(true, 1, 1, -3, 4, {{0, 3, 9}});
    CAMFileWriter writer;
    writer.add("SPRITE", CAMWriter::image({one, two}));
    const CAMFile file(writer.build());
    const auto frames = file.frames(file.images[0]);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, (Bytes{7, 8}));
    EXPECT_EQ(frames[1].pixels, (Bytes{9}));
    EXPECT_EQ(frames[1].hotX, -3);
    EXPECT_EQ(frames[1].hotY, 4);
}

TEST(CAMImage, FrameOffsetsAndTheirBounds) {
    const Bytes entry = CAMWriter::image({Bytes(12, 0), Bytes(12, 0)});
    EXPECT_EQ(CAMImage::frameOffsets(entry), (std::vector<uint32_t>{18, 30}));
    EXPECT_EQ(formatFailureOf([] { CAMImage::frameOffsets(Bytes(5, 0)); }), "read of 2 bytes at 4 outside 5-byte buffer");
    // The second frame's offset is read at 12 and needs the bytes up to 16, but the cut leaves 14,
    // so the table itself fails before any frame is looked at.
    Bytes cut(entry.begin(), entry.begin() + 14);
    EXPECT_EQ(formatFailureOf([&] { CAMImage::frameOffsets(cut); }), "read of 4 bytes at 12 outside 14-byte buffer");
    // A frame offset beyond the entry fails at the frame's first header word.
    EXPECT_EQ(formatFailureOf([] { CAMImage::decodeFrame(Bytes(20, 0), 19); }), "read of 2 bytes at 19 outside 20-byte buffer");
}

// One frame given as raw row bytes, with the picture it must decode to. A row is a sequence of
// spans: a skip byte, then, unless the skip has reached the width, a count byte and its data. The
// mask is needed beside the pixels because index 0 can be a real pixel as well as a hole.
struct SpanCase {
    const char* what;
    bool runLength;
    int width;
    int height;
    std::vector<Bytes> rows;
    Bytes pixels;
    Bytes mask;
};

TEST(CAMImage, DecodesSpans) {
    // With run lengths the count byte holds twice the length, plus 1 for a run: 7 is a run of 3, 4
    // is two literals. So count 1 is a run of length 0 that still has its colour byte, and count 0
    // has no data. A span that overruns its row writes on into the next one; that row then starts
    // from its own offset, and its skip of 2 passes over the spilled pixels without clearing them.
    const std::vector<SpanCase> cases = {
        {"plain span after a skip", false, 4, 1, {{1, 2, 5, 6, 1}}, {0, 5, 6, 0}, {0, 1, 1, 0}},
        {"plain skip reaching the width ends the row", false, 3, 2, {{3}, {0, 3, 1, 2, 3}}, {0, 0, 0, 1, 2, 3}, {0, 0, 0, 1, 1, 1}},
        {"run and literal", true, 6, 1, {{0, 7, 4, 0, 4, 8, 9, 1}}, {4, 4, 4, 8, 9, 0}, {1, 1, 1, 1, 1, 0}},
        {"count 1 consumes its index and writes nothing", true, 3, 1, {{0, 1, 9, 0, 5, 6, 3}}, {6, 6, 0}, {1, 1, 0}},
        {"count 0 consumes no index", true, 3, 1, {{1, 0, 0, 2, 8, 5}}, {0, 8, 0}, {0, 1, 0}},
        {"span ending exactly at the width completes the row", true, 2, 2, {{0, 5, 3}, {1, 2, 4}}, {3, 3, 0, 4}, {1, 1, 0, 1}},
        {"span longer than its row continues in the next", false, 2, 2, {{1, 3, 1, 2, 3}, {2}}, {0, 1, 2, 3}, {0, 1, 1, 1}},
        {"run longer than its row continues in the next", true, 2, 2, {{0, 7, 6}, {2}}, {6, 6, 6, 0}, {1, 1, 1, 0}},
        {"pixel index 0 is still a pixel", false, 2, 1, {{0, 1, 0, 1}}, {0, 0}, {1, 0}},
    };
    for (const SpanCase& c : cases) {
        const CAMFrame frame = decodeOnly(CAMWriter::rawFrame(c.runLength, c.width, c.height, 0, 0, c.rows));
        EXPECT_EQ(frame.width, c.width) << c.what;
        EXPECT_EQ(frame.height, c.height) << c.what;
        EXPECT_EQ(frame.pixels, c.pixels) << c.what;
        EXPECT_EQ(frame.mask, c.mask) << c.what;
    }
}

TEST(CAMImage, HeaderFieldsAndRowOffsetsFromTheirOwnEntry) {
    // Two rows pointing at the same data: offsets count from their own table entry.
    Bytes frame = CAMWriter::rawFrame(true, 2, 2, -2, 0x7FFF, {{0, 5, 1}, {}});
    frame[12] = 2;  // row 1's entry at 12: 12 + 2 = 14, row 0's data
    frame[13] = 0;
    const CAMFrame decoded = decodeOnly(frame);
    EXPECT_EQ(decoded.hotX, -2);
    EXPECT_EQ(decoded.hotY, 0x7FFF);
    // Both rows decode the same bytes 0, 5, 1: no skip, then a run of two pixels of colour 1.
    EXPECT_EQ(decoded.pixels, (Bytes{1, 1, 1, 1}));
}

TEST(CAMImage, DecodeFailures) {
    struct Case {
        const char* what;
        Bytes frame;
        std::string message;
    };
    // The header takes 10 bytes and each row offset 2, so the data of a one-row frame starts at
    // 12, and the offsets 12 to 15 in the messages are the first byte that is lacking. In the
    // first case a skip of 1 and a run of 2 need three pixels where the frame has two.
    const std::vector<Case> cases = {
        {"run past the last pixel", CAMWriter::rawFrame(true, 2, 1, 0, 0, {{1, 5, 4}}), "span past end of frame"},
        {"literal past the last pixel", CAMWriter::rawFrame(false, 2, 2, 0, 0, {{2}, {1, 2, 7, 8}}), "span past end of frame"},
        {"missing skip byte", CAMWriter::rawFrame(false, 2, 1, 0, 0, {{}}), "read of 1 bytes at 12 outside 12-byte buffer"},
        {"missing count byte", CAMWriter::rawFrame(false, 2, 1, 0, 0, {{1}}), "read of 1 bytes at 13 outside 13-byte buffer"},
        {"missing run index", CAMWriter::rawFrame(true, 2, 1, 0, 0, {{0, 3}}), "read of 1 bytes at 14 outside 14-byte buffer"},
        {"short literal", CAMWriter::rawFrame(false, 4, 1, 0, 0, {{0, 3, 1}}), "read of 1 bytes at 15 outside 15-byte buffer"},
        {"short header", Bytes{1, 0, 2, 0, 2, 0, 0, 0, 0}, "read of 2 bytes at 8 outside 9-byte buffer"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatFailureOf([&] { decodeOnly(c.frame); }), c.message) << c.what;
}

TEST(CAMImage, WidthZeroChecksEveryRowOffsetButReadsNoRowData) {
    // The header and three row offsets make 16 bytes. Cutting one byte breaks the last offset, at
    // 14, which must be refused although a frame without width has no pixels to read.
    const Bytes frame = CAMWriter::rawFrame(false, 0, 3, 0, 0, {{}, {}, {}});
    const CAMFrame decoded = decodeOnly(frame);
    EXPECT_EQ(decoded.height, 3);
    EXPECT_TRUE(decoded.pixels.empty());
    EXPECT_TRUE(decoded.mask.empty());
    const Bytes cut(frame.begin(), frame.end() - 1);
    EXPECT_EQ(formatFailureOf([&] { decodeOnly(cut); }), "read of 2 bytes at 14 outside 15-byte buffer");
}

TEST(CAMImage, DamagedHeadersAreRefusedBeforeAllocating) {
    // A 20-byte entry claiming 65535 x 65535 pixels: the row table does not fit.
    Bytes huge{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 5, 0, 5, 0, 5, 0, 5, 0, 5, 0};
    EXPECT_EQ(formatFailureOf([&] { decodeOnly(huge); }), "read of 2 bytes at 20 outside 20-byte buffer");
    huge.resize(21);  // an odd tail still names the first row entry that does not fit
    EXPECT_EQ(formatFailureOf([&] { decodeOnly(huge); }), "read of 2 bytes at 20 outside 21-byte buffer");

    // A table that fits, for a size no game picture has.
    Bytes wide{0, 0, 0xFF, 0xFF, 0x01, 0x01};
    // The table for 257 rows fits exactly, so the row check passes and it is the pixel count,
    // 65535 * 257, that has to stop the decoder.
    wide.resize(10 + 2 * 257, 0);
    EXPECT_EQ(formatFailureOf([&] { decodeOnly(wide); }), "CAM frame of 65535 x 257 pixels is too large");

    // The largest frame decodes; many records naming it (its rows share their data) are
    // refused before any is decoded.
    const int side = 1024;
    const Bytes shared = CAMWriter::transparentSquare(side);
    EXPECT_EQ(decodeOnly(shared).pixels.size(), size_t(side) * side);
    // Five frames of 2^20 pixels claim 5242880, above the limit of 4194304, which is four such
    // frames. The second check names a single stored frame five times, so the claim has to be
    // counted per record and not from the bytes present.
    EXPECT_EQ(formatFailureOf([&] { CAMImage::frames(CAMWriter::image(std::vector<Bytes>(5, shared))); }),
              "CAM image has more than 4194304 pixels");
    EXPECT_EQ(formatFailureOf([&] { CAMImage::frames(CAMWriter::imageRepeating(shared, 5)); }),
              "CAM image has more than 4194304 pixels");
}

// A file of a few kilobytes whose records list one image many times (Flex entries may
// overlap), the image's frames all pointing at one large transparent frame.
TEST(CAMFile, AnImageListedManyTimesIsDecodedOnce) {
    const Bytes entry = CAMWriter::imageRepeating(CAMWriter::transparentSquare(1024), 4);
    const Bytes data = CAMWriter::overlappingImages(entry, std::vector<uint32_t>(1000, uint32_t(entry.size())));
    // Decoding each record separately would produce 1000 * 4 * 2^20 pixels, over four thousand
    // million, from this small input. The call below succeeds because repeated records count once
    // towards the file's pixel budget and share one result.
    EXPECT_LT(data.size(), 40'000u);
    const CAMFile file(data);
    ASSERT_EQ(file.images.size(), 1000u);
    const auto all = file.allFrames();
    ASSERT_EQ(all.size(), 1000u);
    ASSERT_EQ(all[0]->size(), 4u);
    EXPECT_EQ((*all[0])[3].pixels.size(), size_t(1024) * 1024);
    for (const auto& frames : all) EXPECT_EQ(frames.get(), all[0].get());  // one decoded list, shared
    // Frames 0 and 1 were decoded from the same bytes, so they are equal in content.
    EXPECT_EQ(file.allFrames()[999]->front(), (*all[0])[1]);
}

TEST(CAMFile, TheImagesOfAFileClaimABoundedNumberOfPixels) {
    // Each image claims 4 x 512 x 512 = 2^20 pixels; overlapping records with different
    // sizes are different images. Four fit the file's budget, five are refused before
    // any frame is decoded. (Padding keeps the shortened entries decodable.)
    Bytes entry = CAMWriter::imageRepeating(CAMWriter::transparentSquare(512), 4);
    entry.resize(entry.size() + 8, 0);
    const auto size = uint32_t(entry.size());
    // Six records but four different sizes, so the claim is 4 * 2^20 pixels; the two repeats add
    // nothing. The size - 4 added later is the fifth distinct image.
    std::vector<uint32_t> sizes{size, size - 1, size - 2, size - 3, size, size - 1};
    EXPECT_EQ(CAMImage::claimedPixels(entry), int64_t(1) << 20);
    EXPECT_EQ(CAMFile(CAMWriter::overlappingImages(entry, sizes)).allFrames().size(), 6u);
    sizes.push_back(size - 4);
    // Built outside the lambda on purpose: opening the file succeeds, and the refusal belongs to
    // allFrames.
    const CAMFile tooMuch(CAMWriter::overlappingImages(entry, sizes));
    EXPECT_EQ(formatFailureOf([&] { (void)tooMuch.allFrames(); }),
              "CAM file has more than " + std::to_string(CAMImage::maxFilePixels) + " pixels");
}

TEST(CAMImage, EncodesRowsAsSpecified) {
    struct Case {
        const char* what;
        Bytes pixels;
        std::optional<Bytes> mask;
        bool runLength;
        int minRun;
        Bytes row;
    };
    auto repeat = [](std::initializer_list<uint8_t> head, size_t n, uint8_t value, std::initializer_list<uint8_t> tail = {}) {
        Bytes out(head);
        out.insert(out.end(), n, value);
        out.insert(out.end(), tail);
        return out;
    };
    // A plain count byte holds up to 255 pixels, so 320 are split into literals of 255 and 65, the
    // second after a skip of 0.
    Bytes literalRow = repeat({0, 255}, 255, 7, {0, 65});
    literalRow.insert(literalRow.end(), 65, 7);
    // A run holds at most 127 pixels, since its count byte is 2n + 1: 320 splits into 127, 127 and
    // 66, with count bytes 255, 255 and 133. A hole longer than 255 needs an empty span between
    // two skips, as in 255, 0, 65, because a count byte must follow each skip that stops short of
    // the width. A trailing hole is a skip with no count after it.
    const std::vector<Case> cases = {
        {"no pixel present", Bytes(320, 0), Bytes(320, 0), true, 4, {255, 0, 65}},
        {"one colour with runs", Bytes(320, 7), std::nullopt, true, 4, {0, 255, 7, 0, 255, 7, 0, 133, 7}},
        {"one colour without runs", Bytes(320, 7), std::nullopt, false, 4, literalRow},
        {"literal then run", {1, 2, 3, 3, 3, 3}, std::nullopt, true, 4, {0, 4, 1, 2, 0, 9, 3}},
        {"minimum run 0 makes every span a run", {1, 2, 2}, std::nullopt, true, 0, {0, 3, 1, 0, 5, 2}},
        {"holes give skips", {1, 0, 0, 2, 0}, Bytes{1, 0, 0, 1, 0}, true, 4, {0, 2, 1, 2, 2, 2, 1}},
        {"skip past 255 at the row's start", Bytes(300, 5), repeat({}, 299, 0, {1}), false, 4, {255, 0, 44, 1, 5}},
        {"a trailing hole ends in a skip to the width", {4, 4, 0}, Bytes{1, 1, 0}, false, 4, {0, 2, 4, 4, 1}},
        {"a literal stops where a long run begins", {1, 2, 3, 4, 4, 4, 4, 4}, std::nullopt, true, 5, {0, 6, 1, 2, 3, 0, 11, 4}},
        {"short runs stay literal", {1, 1, 1, 2}, std::nullopt, true, 4, {0, 8, 1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        const int width = int(c.pixels.size());
        const Bytes out = CAMImage::encodeFrame(width, 1, c.pixels, 0, 0, c.runLength,
                                                c.mask ? std::optional<ByteView>(*c.mask) : std::nullopt, c.minRun);
        // Ten header bytes and one row offset come before the row's data.
        ASSERT_GE(out.size(), 12u) << c.what;
        EXPECT_EQ(Bytes(out.begin() + 12, out.end()), c.row) << c.what;
    }
}

TEST(CAMImage, EncodedHeaderAndRowTable) {
    const Bytes pixels{1, 2, 3, 4};
    const Bytes out = CAMImage::encodeFrame(2, 2, pixels, -1, 300, true, std::nullopt, 4);
    // The header is the run-length flag, width, height and hot spot as little-endian 16-bit words;
    // -1 is stored as 0xFFFF and 300 as 0x012C. Row 0's offset at 10 leads to 10 + 4 = 14, and row
    // 1's at 12 to 12 + 6 = 18, right after the four bytes of row 0.
    const Bytes header{1, 0, 2, 0, 2, 0, 0xFF, 0xFF, 0x2C, 0x01, 4, 0, 2 + 4, 0};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 14), header);
    EXPECT_EQ(Bytes(out.begin() + 14, out.end()), (Bytes{0, 4, 1, 2, 0, 4, 3, 4}));
    // A row of width 0 writes no bytes: only the header and the table.
    EXPECT_EQ(CAMImage::encodeFrame(0, 2, {}, 0, 0, false, std::nullopt, 4),
              (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 2, 0}));
}

TEST(CAMImage, RowOffsetOverflowIsRefused) {
    // Rows of 255 distinct literal pixels cost 258 bytes each without runs.
    const int width = 255;
    // With 300 rows, row 254 still fits at 2 * 46 + 257 * 254 = 65370, and row 255 comes to 2 * 45
    // + 65535 = 65625.
    const int height = 300;
    Bytes pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 2);
    const std::string message = formatFailureOf([&] { CAMImage::encodeFrame(width, height, pixels, 0, 0, false, std::nullopt, 4); });
    // Row y's offset is 2(h - y) + 257y: the first above 65535 is row 255.
    EXPECT_EQ(message, "row offset " + std::to_string(2 * (height - 255) + 257 * 255) + " does not fit a u16");
}

TEST(CAMImage, RandomFramesRoundTrip) {
    // The fixed seed makes each run draw the same frames, so a trial number in a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        CAMFrame frame;
        frame.width = int(random() % 40);
        if (trial % 10 == 0) frame.width = 250 + int(random() % 300);  // skips over 255
        frame.height = int(random() % 12);
        // Covers the whole signed 16-bit range, -32768 to 32767, that the header words can hold.
        frame.hotX = int(random() % 65536) - 32768;
        frame.hotY = int(random() % 65536) - 32768;
        const size_t n = size_t(frame.width) * size_t(frame.height);
        const int colours = 1 + int(random() % 4);  // few colours make runs
        // At density 0 the whole frame is holes; at 4 about half of the pixels are present.
        const int density = int(random() % 5);
        Bytes mask(n);
        frame.pixels.resize(n);
        for (size_t i = 0; i < n; ++i) {
            frame.pixels[i] = uint8_t(random() % colours * 60 + (random() % 8 == 0 ? random() % 256 : 0));
            mask[i] = uint8_t(random() % 5 < uint32_t(density) ? random() % 3 : 0);  // any non-zero is present
        }
        const bool runLength = random() % 2;
        const int minRun = int(random() % 6);
        const Bytes encoded = CAMImage::encodeFrame(frame.width, frame.height, frame.pixels, frame.hotX, frame.hotY,
                                                    runLength, ByteView(mask), minRun);
        const CAMFrame decoded = CAMImage::decodeFrame(encoded, 0);
        CAMFrame expected = frame;
        expected.mask.resize(n);
        // Decoding does not return the input unchanged: any non-zero mask value comes back as 1,
        // and the colour under a hole is not stored, so it comes back as 0.
        for (size_t i = 0; i < n; ++i) {
            expected.mask[i] = mask[i] ? 1 : 0;
            if (!mask[i]) expected.pixels[i] = 0;
        }
        ASSERT_EQ(decoded, expected) << "trial " << trial;
    }
}

TEST(CAMImage, SaveThumbnailForm) {
    Bytes pixels(320 * 200);
    // Seven changing pixels alternate with 28 that keep one colour within a row, so the encoder
    // has to mix literals and runs.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7) % 5 == 0 ? i % 256 : 16 + (i / 320) % 3);
    const Bytes out = CAMImage::encodeFrame(320, 200, pixels, 0, 0, true, std::nullopt, 4);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 10), (Bytes{1, 0, 0x40, 1, 200, 0, 0, 0, 0, 0}));
    const CAMFrame frame = CAMImage::decodeFrame(out, 0);
    EXPECT_EQ(frame.pixels, pixels);
    EXPECT_EQ(frame.mask, Bytes(pixels.size(), 1));
}

TEST(CAMImage, DamagedFilesGiveFormatErrorsOnly) {
    // The pixels mix runs, single colours and index 0; together with the holes cut below, the
    // encoded bytes contain skips, literals and runs to damage.
    const CAMFrame frame{9, 4, 1, 2, {1, 1, 1, 1, 2, 3, 4, 4, 4, 0, 0, 5, 5, 5, 5, 5, 6, 7, 1, 1, 1, 1, 2, 3, 4, 4, 4, 0, 0, 5, 5, 5, 5, 5, 6, 7},
                         Bytes(36, 1)};
    CAMFrame holes = frame;
    for (size_t i = 0; i < holes.mask.size(); i += 3) holes.mask[i] = 0;
    CAMFileWriter writer;
    writer.palette = Bytes(768, 40);
    writer.add("A", CAMWriter::image({CAMWriter::encoded(frame), CAMWriter::encoded(holes, false)}));
    writer.add("B", CAMWriter::image({CAMWriter::encoded(holes, true, 2)}));
    const Bytes file = writer.build();
    // Opens the file, decodes each image and looks up a background, so damage is met at each of
    // these stages. The results are dropped, as damaged data may still decode to some picture.
    auto decodeAll = [](ByteView bytes) {
        const CAMFile cam(Bytes(bytes.begin(), bytes.end()));
        for (const FlexEntry& image : cam.images) cam.frames(image);
        cam.background("A");
    };
    test::checkTruncations(file, decodeAll);
    test::checkRandomBytes(file, decodeAll);
    // The image entry is also damaged on its own, so that the frame decoder meets the damage
    // without the file's record table in front of it.
    const Bytes entry = CAMWriter::image({CAMWriter::encoded(frame), CAMWriter::encoded(holes, false)});
    auto framesOnly = [](ByteView bytes) { CAMImage::frames(bytes); };
    test::checkTruncations(entry, framesOnly);
    test::checkRandomBytes(entry, framesOnly, 500, 256, 2);
}

}  // namespace
}  // namespace quorvane
