/*
 * Checks how ColVolume::load splits a file into six-byte records, which records it leaves out, and
 * how volumes compare.
 */
#include "core/formats/ColVolume.h"

#include <gtest/gtest.h>

#include "support/BodyWriter.h"
#include "support/Fuzz.h"

namespace quorvane {
namespace {

TEST(ColVolume, RecordsWithAZeroHalfAreSkipped) {
    // The record whose third value is 0 is left out; a 0 in the second value, as in {255, 0,
    // 2147483647}, does not matter.
    Bytes data = test::BodyWriter::collision({{3, 200, -5}, {1, 1, 0}, {255, 0, 2147483647}});
    EXPECT_EQ(ColVolume::load(data), (std::vector<ColVolume>{{3, 200, -5}, {255, 0, 2147483647}}));
    // A 13-byte file holds two records and an ignored byte.
    data.resize(13);
    // The second whole record is {1, 1, 0} and is skipped, so one volume is left.
    EXPECT_EQ(ColVolume::load(data), (std::vector<ColVolume>{{3, 200, -5}}));
    // Five bytes are less than one record.
    EXPECT_TRUE(ColVolume::load(Bytes(5, 1)).empty());
}

TEST(ColVolume, VolumesCompareOverAllFields) {
    EXPECT_EQ((ColVolume{1, 2, 3}), (ColVolume{1, 2, 3}));
    EXPECT_NE((ColVolume{1, 2, 3}), (ColVolume{1, 2, 4}));
    EXPECT_NE((ColVolume{1, 2, 3}), (ColVolume{1, 5, 3}));
    EXPECT_NE((ColVolume{1, 2, 3}), (ColVolume{0, 2, 3}));
}

TEST(ColVolume, NoiseNeverCrashes) {
    test::checkRandomBytes(test::BodyWriter::collision({{1, 2, 3}}), [](ByteView bytes) { ColVolume::load(bytes); });
}

}  // namespace
}  // namespace quorvane
