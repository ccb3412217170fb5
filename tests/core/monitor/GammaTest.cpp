/*
 * Checks the path from a gamma setting to a palette: the setting gives an offset, the offset
 * shifts 64 brightness levels within their limits, and the resulting 256-entry table replaces each
 * palette byte.
 */
#include "core/monitor/Gamma.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(Gamma, OffsetTruncatesTowardZero) {
    struct Case {
        int64_t gamma, offset;
    };
    // The expected values fit (gamma - 30) * 8 / 25 with the fraction dropped: 26 gives -1.28, so
    // -1, and 27 gives -0.96, so 0.
    for (const Case& c : {Case{0, -9}, Case{10, -6}, Case{20, -3}, Case{29, 0}, Case{30, 0}, Case{31, 0},
                          Case{40, 3}, Case{50, 6}, Case{60, 9}, Case{100, 22}, Case{27, 0}, Case{26, -1},
                          Case{-100, -41}}) {
        EXPECT_EQ(Gamma::offset(c.gamma), c.offset) << c.gamma;
    }
    // Levels far outside the dialog's range do not overflow.
    EXPECT_EQ(Gamma::offset(std::numeric_limits<int64_t>::max()), 2951479051793528248);
    EXPECT_EQ(Gamma::offset(std::numeric_limits<int64_t>::min()), -2951479051793528268);
}

TEST(Gamma, NeutralTableKeepsTheSixBitLevels) {
    const auto table = Gamma::lut(30);
    for (int v = 0; v < 64; ++v) EXPECT_EQ(table[size_t(v * 255 / 63)], v * 255 / 63) << v;
    EXPECT_EQ(table[1], 4);
    EXPECT_EQ(table[255], 255);
    // Every other byte rises to the next level value.
    for (int i = 0; i < 256; ++i) {
        // Neighbouring levels lie 4 or 5 apart, so a byte between two of them rises by at most 4.
        EXPECT_GE(table[size_t(i)], i);
        EXPECT_LT(table[size_t(i)] - i, 5);
    }
}

TEST(Gamma, DarkAndBrightTablesClamp) {
    const auto dark = Gamma::lut(0);
    // Gamma 0 shifts by -9 levels. Byte 36 is level 9 and lands on 0; byte 37 counts as level 10
    // and lands on level 1, which is 4.
    for (int i = 0; i <= 36; ++i) EXPECT_EQ(dark[size_t(i)], 0) << i;
    EXPECT_EQ(dark[37], 4);
    EXPECT_EQ(dark[255], 54 * 255 / 63);
    const auto bright = Gamma::lut(100);
    EXPECT_EQ(bright[0], 89);
    EXPECT_EQ(bright[255], 255);
    for (int64_t extreme : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        const auto table = Gamma::lut(extreme);
        for (uint8_t entry : table) EXPECT_EQ(entry, extreme < 0 ? 0 : 255);
    }
}

TEST(Gamma, ApplyMapsEveryByte) {
    Bytes palette(768);
    // The product wraps at 256, and as 7 is odd, every byte value occurs, three times each.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    const Bytes out = Gamma::apply(palette, 45);
    const auto table = Gamma::lut(45);
    ASSERT_EQ(out.size(), palette.size());
    for (size_t i = 0; i < palette.size(); ++i) EXPECT_EQ(out[i], table[palette[i]]);
    EXPECT_TRUE(Gamma::apply(Bytes{}, 45).empty());
}

}  // namespace
}  // namespace quorvane
