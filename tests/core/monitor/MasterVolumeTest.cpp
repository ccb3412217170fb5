/*
 * Checks the 256-entry volume table at its limits, at sample entries and for steady growth.
 */
#include "core/monitor/MasterVolume.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(MasterVolume, Tables) {
    const std::array<int32_t, 256> zeros{};
    for (int64_t v : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::min()}) {
        EXPECT_EQ(MasterVolume::table(v), zeros) << v;
    }
    const auto full = MasterVolume::table(100);
    // The values fit index * m / 256 rounded down, with m = volume * 255 / 100: volume 50 gives m
    // = 127, and 255 * 127 / 256 gives 126.
    EXPECT_EQ(full[255], 254);
    EXPECT_EQ(full[128], 127);
    EXPECT_EQ(full[1], 0);
    EXPECT_EQ(MasterVolume::table(50)[255], 126);
    EXPECT_EQ(MasterVolume::table(1)[255], 1);  // m = 2
    for (int64_t v : {int64_t(101), int64_t(250), std::numeric_limits<int64_t>::max()}) {
        EXPECT_EQ(MasterVolume::table(v), full) << v;
    }
    // Entries grow with the index.
    const auto half = MasterVolume::table(50);
    for (size_t i = 1; i < 256; ++i) EXPECT_GE(half[i], half[i - 1]);
}

}  // namespace
}  // namespace quorvane
