/*
 * Checks how Flex parses an archive held in memory and how it treats damaged ones. The tests get
 * their bytes from FlexWriter or patch a zeroed buffer: count at byte 84, kind at 88, record size
 * at 96 for kind 6, table from 128. The constructor turns the table into entries and throws
 * FormatError when the header or table can't be read. An entry whose data lies past the end
 * doesn't fail there: bytes() clamps it and cutShort() reports it.
 */
#include "core/formats/Flex.h"

#include <gtest/gtest.h>

#include "support/FlexWriter.h"
#include "support/Fuzz.h"

namespace quorvane {
namespace {

using test::FlexWriter;
using test::putLE32;

// Only FormatError becomes text; any other exception escapes and fails the calling test.
std::string failureOf(Bytes data) {
    try {
        Flex flex(std::move(data));
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(Flex, PlainRecordsGiveOffsetsAndSizes) {
    FlexWriter writer;
    writer.add({1, 2, 3}).addEmpty().add({4});
    const Bytes data = writer.build();
    const Flex flex(data);
    ASSERT_EQ(flex.entries.size(), 3u);
    // Three 8-byte records follow the 128-byte header, so the first data starts at 152. The fields
    // are index, offset, size, name and depth.
    EXPECT_EQ(flex.entries[0], (FlexEntry{0, 128 + 24, 3, "", std::nullopt}));
    EXPECT_EQ(flex.entries[1], (FlexEntry{1, 0, 0, "", std::nullopt}));
    EXPECT_EQ(flex.bytes(flex.entries[0]), (Bytes{1, 2, 3}));
    EXPECT_EQ(flex.bytes(flex.entries[2]), (Bytes{4}));
    EXPECT_TRUE(flex.bytes(flex.entries[1]).empty());
}

TEST(Flex, NamedRecordsWithDepth) {
    FlexWriter writer;
    // 21 bytes are offset and size (8), name (9) and depth (4, from byte 17 of the record).
    writer.recordSize = 21;
    writer.add({9}, "BACK", 0).add({8}, "FRONT", -1).add({7}, "MIDDLE", 350).add({6}, "", 5);
    const Flex flex(writer.build());
    ASSERT_EQ(flex.entries.size(), 4u);
    EXPECT_EQ(flex.entries[0].name, "BACK");
    // A stored depth of 0 reads as 99999, while other values, negative ones included, stay as they
    // are.
    EXPECT_EQ(flex.entries[0].depth, 99999);
    EXPECT_EQ(flex.entries[1].depth, -1);
    EXPECT_EQ(flex.entries[2].depth, 350);
    EXPECT_EQ(flex.entries[2].name, "MIDDLE");
    EXPECT_EQ(flex.entries[3].name, "");
}

TEST(Flex, NineCharacterNameRunsIntoTheDepthBytes) {
    FlexWriter writer;
    writer.recordSize = 21;
    // Nine characters leave no room for a terminating zero, so the name runs on until the first
    // zero byte, here the third depth byte. The depth is still read from all four.
    writer.add({1}, "ABCDEFGHI", 0x4241);  // depth bytes 'A' 'B' 0 0 follow the name
    const Flex flex(writer.build());
    EXPECT_EQ(flex.entries[0].name, "ABCDEFGHIAB");
    EXPECT_EQ(flex.entries[0].depth, 0x4241);
}

TEST(Flex, OtherRecordSizesGiveNamesWithoutDepth) {
    FlexWriter writer;
    // 16 bytes leave 8 for the name and none for a depth. EIGHTCHR fills them, so the end of the
    // record must end the name too.
    writer.recordSize = 16;
    writer.add({1}, "\xe9t\xe9", 0).add({2}, "EIGHTCHR", 0);
    const Flex flex(writer.build());
    EXPECT_EQ(flex.entries[0].name, "\u00e9t\u00e9");  // bytes E9 74 E9 read as Latin-1
    EXPECT_EQ(flex.entries[1].name, "EIGHTCHR");
    EXPECT_EQ(flex.entries[1].depth, std::nullopt);
}

TEST(Flex, KindSixWithEightByteRecordsReadsLikePlain) {
    FlexWriter plain;
    plain.add({1, 2}).add({3});
    Bytes data = plain.build();
    const Flex a(data);
    putLE32(data, 88, 6);
    putLE32(data, 96, 8);
    const Flex b(data);
    EXPECT_EQ(a.entries, b.entries);
}

TEST(Flex, EntriesOutsideTheArchiveAreClamped) {
    Bytes data(1020, 0);
    putLE32(data, 84, 2);
    putLE32(data, 128, 1000);
    putLE32(data, 132, 50);
    putLE32(data, 136, 5000);
    putLE32(data, 140, 10);
    const Flex flex(data);
    // Only 1020 - 1000 = 20 of the 50 bytes exist; the second entry starts past the end and gives
    // nothing.
    EXPECT_EQ(flex.bytes(flex.entries[0]).size(), 20u);
    EXPECT_TRUE(flex.bytes(flex.entries[1]).empty());
    // Full 32-bit offset and size do not overflow.
    putLE32(data, 128, 0xFFFFFFFF);
    putLE32(data, 132, 0xFFFFFFFF);
    EXPECT_TRUE(Flex(data).bytes(Flex(data).entries[0]).empty());
}

// The first entry reaching past the end tells a file cut short; empty entries and those
// ending exactly at the end are whole.
TEST(Flex, CutShortNamesTheFirstEntryPastTheEnd) {
    FlexWriter writer;
    writer.add({1, 2, 3}).addEmpty().add({4, 5});
    const Bytes whole = writer.build();
    EXPECT_EQ(Flex(whole).cutShort(), "");
    EXPECT_EQ(Flex(Bytes(128, 0)).cutShort(), "");
    Bytes cut = whole;
    cut.pop_back();
    // The whole file is 152 + 3 + 2 = 157 bytes. At 156 only entry 2 is short; at 153 entry 0,
    // ending at 155, is short as well and is the one named.
    EXPECT_EQ(Flex(cut).cutShort(), "cut short: entry 2 ends at byte " + std::to_string(whole.size()) +
                                        ", past the end (" + std::to_string(cut.size()) + " bytes)");
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Flex(cut).cutShort(), "cut short: entry 0 ends at byte " + std::to_string(whole.size() - 2) +
                                        ", past the end (" + std::to_string(cut.size()) + " bytes)");
    Bytes far(1020, 0);
    putLE32(far, 84, 1);
    putLE32(far, 128, 0xFFFFFFFF);
    putLE32(far, 132, 0xFFFFFFFF);
    // The sum of two 0xFFFFFFFF values needs 64 bits; wrapped to 32 it would be 4294967294.
    EXPECT_EQ(Flex(far).cutShort(), "cut short: entry 0 ends at byte 8589934590, past the end (1020 bytes)");
}

TEST(Flex, CountZeroIgnoresTheRest) {
    // 92 bytes end right after the kind field, the least a header of kind 0 needs.
    Bytes data(92, 0);
    EXPECT_TRUE(Flex(data).entries.empty());
}

TEST(Flex, EntriesCompareOverAllFields) {
    EXPECT_NE((FlexEntry{0, 1, 2, "A", 5}), (FlexEntry{0, 1, 2, "B", 5}));
    EXPECT_NE((FlexEntry{0, 1, 2, "A", 5}), (FlexEntry{0, 1, 2, "A", std::nullopt}));
    EXPECT_EQ((FlexEntry{3, 1, 2, "A", 5}), (FlexEntry{3, 1, 2, "A", 5}));
}

TEST(Flex, HeaderAndTableBoundsFailWithTheFieldOffset) {
    struct Case {
        Bytes data;
        const char* message;
    };
    // The count is 0 here, yet the record size is still read, so the buffer must reach byte 100.
    Bytes kindSixShort(98, 0);
    putLE32(kindSixShort, 88, 6);
    // Record 0 fits and record 1 has its offset at 136, but its size at 140 is past the end.
    Bytes overlong(128 + 8 + 4, 0);
    putLE32(overlong, 84, 2);
    // The depth at 128 + 17 = 145 is reported though the offset and size would fit, so it is read
    // before them.
    Bytes depthFirst(128 + 20, 0);
    putLE32(depthFirst, 84, 1);
    putLE32(depthFirst, 88, 6);
    putLE32(depthFirst, 96, 21);
    // 16 records fit between 128 and 256, so the claimed count fails at the 17th.
    Bytes huge(256, 0);
    putLE32(huge, 84, 0xFFFFFFFF);
    for (const Case& c : {Case{Bytes(80, 0), "read of 4 bytes at 84 outside 80-byte buffer"},
                          Case{Bytes(90, 0), "read of 4 bytes at 88 outside 90-byte buffer"},
                          Case{kindSixShort, "read of 4 bytes at 96 outside 98-byte buffer"},
                          Case{overlong, "read of 4 bytes at 140 outside 140-byte buffer"},
                          Case{depthFirst, "read of 4 bytes at 145 outside 148-byte buffer"},
                          Case{huge, "read of 4 bytes at 256 outside 256-byte buffer"}}) {
        EXPECT_EQ(failureOf(c.data), c.message);
    }
}

TEST(Flex, RecordSizeBelowEightIsRefused) {
    // Offset and size alone take 8 bytes, and a size of 0 would never advance through the table.
    for (uint32_t size : {0u, 1u, 7u}) {
        Bytes data(4096, 0);
        putLE32(data, 84, 0xFFFFFFFF);
        putLE32(data, 88, 6);
        putLE32(data, 96, size);
        EXPECT_EQ(failureOf(data), "Flex table record size " + std::to_string(size) + " is below 8 bytes");
        // With no records to read, the same bad size is accepted.
        putLE32(data, 84, 0);
        EXPECT_TRUE(Flex(data).entries.empty());
    }
}

TEST(Flex, TruncationsAndNoiseNeverCrash) {
    FlexWriter writer;
    writer.recordSize = 21;
    writer.add({1, 2, 3}, "LAYER", 40).add({4, 5}, "SPRITE", 0);
    const Bytes valid = writer.build();
    const auto reader = [](ByteView bytes) {
        const Flex flex(Bytes(bytes.begin(), bytes.end()));
        // Fetching each entry's data also puts the clamping to work on damaged offsets and sizes.
        for (const FlexEntry& e : flex.entries) flex.bytes(e);
    };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
    // Header-sized noise reaches the table more often.
    for (uint32_t seed = 1; seed <= 20; ++seed) test::checkRandomBytes({}, reader, 50, 300, seed);
}

}  // namespace
}  // namespace quorvane
