#include "core/formats/CaptionFont.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/CraftedData.h"
#include "support/FNTWriter.h"
#include "support/FlexWriter.h"
#include "support/Fuzz.h"

namespace quorvane {
namespace {

using test::FNTWriter;

std::string failureOf(ByteView data) {
    try {
        CaptionFont font(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

// A glyph's rows of pixels, one list per row.
std::vector<Bytes> rowsOf(const CaptionFont::Glyph& glyph) {
    std::vector<Bytes> rows;
    for (size_t r = 0; r < size_t(glyph.height); ++r) rows.emplace_back(glyph.row(r).begin(), glyph.row(r).end());
    return rows;
}

// A glyph's size, placing and rows.
std::tuple<int, int, int, int, std::vector<Bytes>> shapeOf(const CaptionFont::Glyph& glyph) {
    return {glyph.width, glyph.height, glyph.xOrigin, glyph.baseline, rowsOf(glyph)};
}

TEST(CaptionFont, ReadsHeaderAndGlyphs) {
    FNTWriter writer;
    writer.height = 9;
    writer.maxWidth = 40;  // kept as read, not computed
    writer.add({{0, 3, 3, 0}, {5, 0, 0, 6}}, -2, 7);
    writer.addRaw(5, 2, {5, 0, 3, 10, 11, 12, 2}, 1, 0);
    writer.addRaw(0, 3, {}, 0, 65535);
    const CaptionFont font(writer.build());
    EXPECT_EQ(font.height, 9);
    EXPECT_EQ(font.maxWidth, 40);
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(shapeOf(font.glyphs[0]), std::tuple(4, 2, -2, 7, std::vector<Bytes>{{0, 3, 3, 0}, {5, 0, 0, 6}}));
    // A skip that reaches the width ends a row; a span, then a skip of 2 ends the next.
    EXPECT_EQ(rowsOf(font.glyphs[1]), (std::vector<Bytes>{{0, 0, 0, 0, 0}, {10, 11, 12, 0, 0}}));
    // Width 0: rows that occupy no bytes.
    EXPECT_EQ(shapeOf(font.glyphs[2]), std::tuple(0, 3, 0, 65535, std::vector<Bytes>{{}, {}, {}}));
}

TEST(CaptionFont, StrictFailures) {
    struct Case {
        const char* what;
        Bytes data;
        std::string message;
    };
    auto font = [](auto&& build) {
        FNTWriter writer;
        writer.add({{1}});  // glyph 0 is good, so glyph 1 names itself
        build(writer);
        return writer.build();
    };
    Bytes outside = font([](FNTWriter& w) { w.add({{1}}); });
    test::putLE32(outside, 6 + 6, uint32_t(outside.size() + 1));
    Bytes endOutside = font([](FNTWriter& w) { w.add({{1}}); });
    endOutside[6 + 6 + 4] = uint8_t(endOutside.size() - endOutside[6 + 6] + 1);  // one byte past the file's end
    const std::vector<Case> cases = {
        {"five bytes", Bytes(5, 0), "FNT header is truncated"},
        {"count 3 in 20 bytes", Bytes{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "FNT glyph table is truncated"},
        {"offset outside", outside, "FNT glyph 1 is outside the file"},
        {"end outside", endOutside, "FNT glyph 1 is outside the file"},
        {"size 9", font([](FNTWriter& w) { w.addRaw(1, 1, {0, 1, 1}); w.glyphs.back().size = 9; }), "FNT glyph 1 header is truncated"},
        {"row offsets past the end", font([](FNTWriter& w) { w.addRaw(1, 3, {}); w.glyphs.back().size = 14; }), "FNT glyph 1 row offsets are truncated"},
        {"row without bytes", font([](FNTWriter& w) { w.addRaw(2, 2, {0, 2, 1, 1}); }), "FNT glyph 1 row is truncated"},
        {"skip without count", font([](FNTWriter& w) { w.addRaw(2, 1, {1}); }), "FNT glyph 1 run count is truncated"},
        {"count 0", font([](FNTWriter& w) { w.addRaw(2, 1, {0, 0, 2}); }), "FNT glyph 1 has an invalid run"},
        {"span past the width", font([](FNTWriter& w) { w.addRaw(2, 1, {1, 2, 7, 7}); }), "FNT glyph 1 has an invalid run"},
        {"span past the glyph", font([](FNTWriter& w) { w.addRaw(3, 1, {0, 3, 7, 7}); }), "FNT glyph 1 has an invalid run"},
        {"spare byte", font([](FNTWriter& w) { w.addRaw(1, 1, {0, 1, 4, 9}); }), "FNT glyph 1 size does not match its rows"},
        {"spare byte of a width-0 glyph", font([](FNTWriter& w) { w.addRaw(0, 1, {0}); }), "FNT glyph 1 size does not match its rows"},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.data), c.message) << c.what;
}

TEST(CaptionFont, GlyphsSharingLargeDataAreRefused) {
    FNTWriter writer;
    writer.addBlank(1, 255 * 8, 1024);  // each row a chain of eight 255-skips
    Bytes data = writer.build();
    EXPECT_EQ(failureOf(data), "no failure");
    // The same glyph named by many records: more pixels than any font holds.
    const uint32_t offset = 6 + 6;
    const uint16_t size = uint16_t(data.size() - offset);
    Bytes shared{0, 0, 0, 0, 0, 0};
    const int count = 10;
    shared[4] = count;
    const uint32_t glyphAt = 6 + 6 * count;
    for (int i = 0; i < count; ++i) {
        test::putLE32(shared, shared.size(), glyphAt);
        shared.push_back(uint8_t(size & 0xFF));
        shared.push_back(uint8_t(size >> 8));
    }
    shared.insert(shared.end(), data.begin() + offset, data.end());
    EXPECT_EQ(failureOf(shared), "FNT glyphs hold more than 16777216 pixels");
}

TEST(CaptionFont, CraftedFontsHoldLittleOrAreRefused) {
    // Files of 6 to 21 KB whose glyphs, decoded a row at a time and a record at a time,
    // came to tens of MB.
    namespace Crafted = test::CraftedData;
    const struct Case {
        const char* what;
        Bytes file;
        int64_t mostHeld;     // what the font may hold; 0: it is refused
        std::string failure;  // when refused
    } cases[] = {
        {"2000 records naming one glyph of 1000 rows", Crafted::fontOfOneTallGlyph(2000, 1000), 256 << 10, ""},
        {"600 glyphs 1 pixel wide over one block of 3000 rows", Crafted::fontOfOverlappingGlyphs(600, 3000, 1),
         1 << 20, ""},
        {"90 glyphs 64 pixels wide over one block of 3000 rows", Crafted::fontOfOverlappingGlyphs(90, 3000, 64), 0,
         "FNT font would hold more than 4194304 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.file.size(), 24u << 10);
        if (c.mostHeld == 0) {
            EXPECT_EQ(failureOf(c.file), c.failure);
            continue;
        }
        const CaptionFont font(c.file);
        EXPECT_LE(font.heldBytes(), c.mostHeld);
        // What it holds counts its glyph records too.
        EXPECT_GE(font.heldBytes(), int64_t(font.glyphs.size() * sizeof(CaptionFont::Glyph)));
    }
}

TEST(CaptionFont, RecordsNamingOneGlyphShareItsImage) {
    FNTWriter writer;
    writer.add({{1, 2}, {3, 4}});
    writer.add({{1, 2}, {3, 4}});  // equal pixels, bytes of its own
    writer.add({{9}});
    Bytes shared = writer.build();
    // Record 2 names glyph 0's bytes (offset and size) instead of its own.
    std::copy_n(shared.begin() + 6, 6, shared.begin() + 6 + 12);
    const CaptionFont font(shared);
    ASSERT_EQ(font.glyphs.size(), 3u);
    EXPECT_EQ(rowsOf(font.glyphs[2]), (std::vector<Bytes>{{1, 2}, {3, 4}}));
    EXPECT_EQ(font.glyphs[2].pixels().data(), font.glyphs[0].pixels().data());
    EXPECT_NE(font.glyphs[1].pixels().data(), font.glyphs[0].pixels().data());
    EXPECT_EQ(font.glyphs[1], font.glyphs[0]);
    // A copy of the font copies no pixels.
    const CaptionFont copy = font;
    EXPECT_EQ(copy.glyphs[0].pixels().data(), font.glyphs[0].pixels().data());
}

TEST(CaptionFont, GlyphAdvanceAndTextWidth) {
    FNTWriter writer;
    writer.addBlank(32, 3, 1);
    writer.add({Bytes(7, 1)});             // 32, the space
    writer.add({Bytes(2, 1), Bytes(2, 1)});  // 33
    writer.addBlank(233 - 34, 1, 1);
    writer.add({Bytes(4, 1)});  // 233, é
    const CaptionFont font(writer.build());
    ASSERT_EQ(font.glyphs.size(), 234u);
    EXPECT_EQ(font.glyph(U' '), &font.glyphs[32]);
    EXPECT_EQ(font.glyph(U'\t'), nullptr);
    EXPECT_EQ(font.glyph(31), nullptr);
    EXPECT_EQ(font.glyph(234), nullptr);
    EXPECT_EQ(font.glyph(U'\u00e9'), &font.glyphs[233]);
    EXPECT_EQ(font.advance(U' '), 8);
    EXPECT_EQ(font.advance(U'\t'), 1);
    EXPECT_EQ(font.advance(0x20AC), 1);
    EXPECT_EQ(font.textWidth(""), 0);
    // 8 + 3 + 1 (tab) + 5 (é, two UTF-8 bytes, one character) + 1 (€, no glyph)
    EXPECT_EQ(font.textWidth(" !\t\u00e9\u20ac"), 18);
}

TEST(CaptionFont, DamagedFilesGiveFormatErrorsOnly) {
    FNTWriter writer;
    writer.height = 8;
    writer.add({{0, 3, 3, 0}, {5, 0, 0, 6}}, -1, 2);
    writer.add({Bytes(300, 4)});
    writer.add({{0, 0, 0}, {1, 2, 0}}, 0, 1);
    const Bytes data = writer.build();
    auto read = [](ByteView bytes) { CaptionFont font(bytes); };
    test::checkTruncations(data, read);
    test::checkRandomBytes(data, read);
}

}  // namespace
}  // namespace quorvane
