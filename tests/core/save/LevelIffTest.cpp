/*
 * Tests reading a saved level, an IFF FORM of type LEVL, and writing it back byte for byte. parse
 * splits the file into chunks, each with its data and pad byte, and keeps bytes behind the form as
 * a trailer. encode depends on those extras, including the flag for a missing last pad, to restore
 * files that are not quite regular. On top of the chunks, objects gives tags and names, and
 * records adds decoded views, which makes it the stricter of the two.
 */
#include "core/save/LevelIff.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/ObjRecWriter.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::toBytes;

TEST(LevelIffTest, ReadsChunksWithTheirPadsAndWritesTheSameBytes) {
    const Bytes bytes = test::saveLevelFile(test::sampleLevelChunks());
    const LevelIff level = LevelIff::parse(bytes);
    EXPECT_EQ(level.formType, toBytes("LEVL"));
    ASSERT_EQ(level.chunks.size(), 4u);
    EXPECT_EQ(level.chunks[1].id, "ITEM");
    EXPECT_EQ(level.chunks[1].data.size(), 13u);
    // 13 bytes are odd, so one pad byte follows to bring the next chunk to an even offset. The pad
    // is held apart from the data and not counted in the chunk's size.
    EXPECT_EQ(level.chunks[1].pad, Bytes{0});
    EXPECT_TRUE(level.chunks[2].pad.empty());
    EXPECT_FALSE(level.shortPad);
    EXPECT_TRUE(level.trailer.empty());
    EXPECT_EQ(level.encode(), bytes);
}

TEST(LevelIffTest, AMissingFinalPadByteIsKept) {
    Bytes full = test::saveLevelFile({{"VERS", {1}}, {"ITEM", toBytes("ODD")}});
    // The three bytes of "ODD" make the pad the very last byte of the file, which the edit and the
    // cut below rely on.
    ASSERT_EQ(full.back(), 0);
    full.back() = 0x5A;  // a pad byte that is not zero comes back as it was
    EXPECT_EQ(LevelIff::parse(full).chunks[1].pad, Bytes{0x5A});
    EXPECT_EQ(LevelIff::parse(full).encode(), full);

    const Bytes cut(full.begin(), full.end() - 1);
    const LevelIff level = LevelIff::parse(cut);
    // An empty pad after odd data would otherwise look like something to fill in. The flag tells
    // encode to leave the byte off again.
    EXPECT_TRUE(level.shortPad);
    EXPECT_TRUE(level.chunks[1].pad.empty());
    EXPECT_EQ(level.chunks[1].data, toBytes("ODD"));
    EXPECT_EQ(level.encode(), cut);
}

TEST(LevelIffTest, BytesAfterTheFormAreTheTrailer) {
    // "AB" is even and needs no pad, so the added bytes start right behind the form, whose size
    // does not include them.
    Bytes bytes = test::saveLevelFile({{"ITEM", toBytes("AB")}});
    bytes.insert(bytes.end(), {9, 8, 7});
    const LevelIff level = LevelIff::parse(bytes);
    EXPECT_EQ(level.trailer, (Bytes{9, 8, 7}));
    EXPECT_EQ(level.encode(), bytes);
}

// Written again, the cut chunk is whole and padded, so the file reads back.
TEST(LevelIffTest, ADataCutShortAtTheFormEndReadsWhatIsThere) {
    Bytes bytes = test::saveLevelFile({{"ITEM", toBytes("ABCDEF")}});
    // Both declared sizes stay as they were and still agree with each other. Only the file is
    // shorter, and that is read as far as it goes rather than refused.
    bytes.resize(bytes.size() - 3);
    const LevelIff level = LevelIff::parse(bytes);
    EXPECT_EQ(level.chunks[0].data, toBytes("ABC"));
    const Bytes out = level.encode();
    // The form size is worked out anew: 4 for the type, 8 for the chunk header, 3 for "ABC" and 1
    // for the pad, 16 in all.
    EXPECT_EQ(u32be(out, 4), 4u + 8u + 3u + 1u);
    const LevelIff again = LevelIff::parse(out);
    EXPECT_EQ(again.chunks[0].data, toBytes("ABC"));
    EXPECT_EQ(again.encode(), out);
}

TEST(LevelIffTest, EmptyFormHasNoChunks) {
    const Bytes bytes = test::saveLevelFile({});
    const LevelIff level = LevelIff::parse(bytes);
    EXPECT_TRUE(level.chunks.empty());
    EXPECT_EQ(level.encode(), bytes);
}

TEST(LevelIffTest, BrokenFilesFailWithTheirMessage) {
    const Bytes good = test::saveLevelFile({{"ITEM", toBytes("ABCD")}});  // 20 bytes
    // Works on a copy, so each case starts from the intact file. Sizes are big-endian: b[7] is the
    // low byte of the form size and b[19] that of the chunk size. With 6 the chunk runs past the
    // form, and with 2 it leaves two bytes that cannot hold another header.
    auto edited = [&](auto edit) {
        Bytes bytes = good;
        edit(bytes);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"not FORM", toBytes("LIST"), "not an IFF FORM"},
        {"empty", {}, "not an IFF FORM"},
        {"no size", toBytes(std::string_view("FORM\0\0", 6)), "read of 4 bytes at 4 outside 6-byte buffer"},
        {"chunk too long", edited([](Bytes& b) { b[19] = 6; }), "malformed IFF chunk sizes"},
        {"chunk too short", edited([](Bytes& b) { b[19] = 2; }), "malformed IFF chunk sizes"},
        {"stray bytes", edited([](Bytes& b) {
             b.insert(b.end(), {1, 2, 3});
             // The form size grows with the file, otherwise the three bytes would count as a
             // trailer and be accepted. Inside the form they are too few for an 8-byte chunk
             // header.
             b[7] += 3;
         }),
         "malformed IFF chunk sizes"},
        {"header past the end", edited([](Bytes& b) {
             // The first chunk header starts at 12 with its size at 16. The form claims 100 bytes
             // but the file stops at 14, so reading that size fails.
             b.resize(14);
             b[7] = 100;
         }),
         "read of 4 bytes at 16 outside 14-byte buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { LevelIff::parse(c.bytes); }), c.message) << c.what;
    }
}

TEST(LevelIffTest, ObjectsSkipVersionChunksAndRecordsReadTheirViews) {
    test::ObjRecPlan item;
    item.tag = "ITEM";
    item.name = "LANTERN";
    const Bytes bytes = test::saveLevelFile(
        {{"VERS", {1}}, {"ITEM", item.build()}, {"CAMR", toBytes("NINECHARSX")}, {"VERS", {2}}, {"FIGR", {1, 2}}});
    const LevelIff level = LevelIff::parse(bytes);
    const auto objects = level.objects();
    // Five chunks less the two VERS chunks.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].name, "LANTERN");
    EXPECT_EQ(objects[1].tag, "CAMR");
    // The data holds ten characters, and the name takes only the first nine.
    EXPECT_EQ(objects[1].name, "NINECHARS");
    // objects accepted the same 2-byte FIGR chunk, but records has to decode it and fails as a
    // whole, without returning the good ones.
    EXPECT_EQ(test::formatFailureOf([&] { level.records(); }),
              "FIGR record of 2 bytes does not match the decoded layout");

    const LevelIff good = LevelIff::parse(test::saveLevelFile({{"ITEM", item.build()}, {"CAMR", toBytes("C")}}));
    const auto records = good.records();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_TRUE(records[0].rec.has_value());
    EXPECT_EQ(records[0].rec->name(), "LANTERN");
    // A CAMR chunk is listed but has no decoded view, so callers must test `rec` before using it.
    EXPECT_FALSE(records[1].rec.has_value());
}

TEST(LevelIffTest, TruncationsOnlyGiveFormatErrors) {
    // The sample has odd and even chunks, so cuts fall in headers, data and pad bytes alike.
    const Bytes good = test::saveLevelFile(test::sampleLevelChunks());
    auto reader = [](ByteView bytes) { LevelIff::parse(bytes); };
    test::checkTruncations(good, reader);
    test::checkRandomBytes(good, reader);
}

}  // namespace
}  // namespace quorvane
