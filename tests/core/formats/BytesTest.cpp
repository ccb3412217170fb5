/*
 * Pins the bounds-checked reads and the more lenient helpers that work on raw byte buffers. The
 * integer readers, check and find report bad input as a format failure, whose exact text
 * formatFailureOf hands back for comparison, while slice and cString accept a range that reaches
 * outside the buffer. The CAM image tests expect the same read messages, so a change of wording
 * reaches them too.
 */
#include "core/formats/Bytes.h"

#include <gtest/gtest.h>

#include "support/Failure.h"

#include "core/text/Text.h"

namespace quorvane {
namespace {

using test::formatFailureOf;

TEST(Bytes, CheckPassesInsideAndNamesCountOffsetAndSizeOutside) {
    const Bytes eight(8, 0);
    EXPECT_NO_THROW(check(eight, 8, 0));
    EXPECT_NO_THROW(check(eight, 0, 8));
    struct Case {
        int64_t offset, count;
        const char* message;
    };
    // In the two INT64_MAX cases offset + count would overflow a signed 64-bit sum, so the bounds
    // test must not rest on that sum.
    for (const Case& c : {Case{8, 1, "read of 1 bytes at 8 outside 8-byte buffer"},
                          Case{-1, 1, "read of 1 bytes at -1 outside 8-byte buffer"},
                          Case{5, 4, "read of 4 bytes at 5 outside 8-byte buffer"},
                          Case{INT64_MAX, 4, "read of 4 bytes at 9223372036854775807 outside 8-byte buffer"},
                          Case{4, INT64_MAX, "read of 9223372036854775807 bytes at 4 outside 8-byte buffer"}}) {
        EXPECT_EQ(formatFailureOf([&] { check(eight, c.offset, c.count); }), c.message);
    }
}

TEST(Bytes, IntegersLittleAndBigEndian) {
    // Little-endian these bytes are 0x80000001, which as signed is 2147483649 - 2^32 =
    // -2147483647; big-endian they are 0x01000080.
    const Bytes b = {0x01, 0x00, 0x00, 0x80};
    EXPECT_EQ(u32(b, 0), 2147483649u);
    EXPECT_EQ(u32be(b, 0), 16777344u);
    EXPECT_EQ(s32(b, 0), -2147483647);
    EXPECT_EQ(u16(b, 2), 0x8000);
    EXPECT_EQ(s16(b, 2), -32768);
    EXPECT_EQ(u16be(b, 0), 0x0100);
    // The message names the requested count, not the bytes that would be missing.
    EXPECT_EQ(formatFailureOf([&] { u32(b, 1); }), "read of 4 bytes at 1 outside 4-byte buffer");
    EXPECT_EQ(formatFailureOf([&] { u16(b, 3); }), "read of 2 bytes at 3 outside 4-byte buffer");
    EXPECT_EQ(formatFailureOf([&] { u32be(Bytes{}, 0); }), "read of 4 bytes at 0 outside 0-byte buffer");
}

TEST(Bytes, SliceClampsAndNeverFails) {
    // The last argument is an end, not a count: 5 to 2 is empty, and -10 to 3 gives the three
    // bytes from 0.
    const Bytes b = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(slice(b, 5, 2), Bytes{});
    EXPECT_EQ(slice(b, -10, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(slice(b, 0, 106), b);
    EXPECT_EQ(slice(b, 7, 9), Bytes{});
    EXPECT_EQ(slice(b, 4, INT64_MAX), (Bytes{5, 6}));
}

TEST(Bytes, CStringStopsAtZeroAndReadsLatin1) {
    const Bytes b = {0x00, 'A', 0xE9, 0x00, 'B'};
    EXPECT_EQ(cString(b, 0, 5), "");
    EXPECT_EQ(cString(b, 1, 5), "A\u00e9");
    EXPECT_EQ(cString(b, 4, 5), "B");
    EXPECT_EQ(cString(b, 1, 3), "A\u00e9");
    EXPECT_EQ(cString(b, -3, 100), "");
}

TEST(Bytes, FindTakesFirstOccurrenceOrFails) {
    const Bytes b = Bytes{'x', 'x', 'L', 'I', 'N', 'K', 'y', 'y', 'L', 'I', 'N', 'K'};
    EXPECT_EQ(find(b, "LINK"), 2);
    EXPECT_EQ(formatFailureOf([] { find(Bytes{'L', 'I', 'N'}, "LINK"); }), "tag LINK not found");
    EXPECT_EQ(formatFailureOf([&] { find(b, "LIMB"); }), "tag LIMB not found");
    EXPECT_EQ(find(b, "K"), 5);
}

TEST(Bytes, Latin1StringKeepsZeroBytes) {
    const Bytes b = {0x41, 0x00, 0x42};
    const std::string text = latin1String(b);
    ASSERT_EQ(codePointLength(text), 3u);
    // The explicit length is needed, because a plain literal would end at the zero byte.
    EXPECT_EQ(text, std::string("A\0B", 3));
}

}  // namespace
}  // namespace quorvane
