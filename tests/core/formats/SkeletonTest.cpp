#include "core/formats/Skeleton.h"

#include <gtest/gtest.h>

#include "support/BodyWriter.h"
#include "support/Fuzz.h"
#include "support/IFFWriter.h"

namespace quorvane {
namespace {

namespace BW = test::BodyWriter;

std::string failureOf(const Bytes& data) {
    try {
        Skeleton skeleton(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

const Limb hip{"HIP", -1, {1, -2, 3}, {-4, 5, -6}, 70000, {-100000, 2, 3}};
const Limb thigh{"LEFTTHIGH", 0, {-32768, 32767, 0}, {0, 0, 1}, -5, {7, 8, 9}};

TEST(Skeleton, ReadsLimbRecords) {
    const Skeleton skeleton(BW::skeleton({hip, thigh}));
    EXPECT_EQ(skeleton.limbs, (std::vector<Limb>{hip, thigh}));
}

TEST(Skeleton, LimbCountIsTheSizeOverThirtyNine) {
    const Bytes records = test::IFFWriter::concat({BW::limbRecord(hip), BW::limbRecord(thigh)});
    for (auto [size, count] : {std::pair{38, 0}, {39, 1}, {77, 1}, {78, 2}, {0, 0}}) {
        Bytes data{'L', 'I', 'M', 'B', 0, 0, 0, uint8_t(size)};
        data.insert(data.end(), records.begin(), records.end());
        EXPECT_EQ(Skeleton(data).limbs.size(), size_t(count)) << size;
    }
}

TEST(Skeleton, TheTagIsFoundByAPlainByteSearch) {
    // "LIMB" inside another chunk's data, before the real LIMB chunk, is the one read.
    Bytes decoy{'L', 'I', 'M', 'B', 0, 0, 0, 39};
    const Bytes record = BW::limbRecord(thigh);
    decoy.insert(decoy.end(), record.begin(), record.end());
    const Bytes data = test::IFFWriter::form("SKEL", {test::IFFWriter::chunk("NAME", decoy),
                                                      test::IFFWriter::chunk("LIMB", BW::limbRecord(hip))});
    EXPECT_EQ(Skeleton(data).limbs, std::vector<Limb>{thigh});
}

TEST(Skeleton, ParentFFFFIsTheRoot) {
    Limb root = hip;
    root.parent = 0xFFFF;  // written as the 16-bit pattern
    EXPECT_EQ(Skeleton(BW::skeleton({root})).limbs[0].parent, -1);
}

TEST(Skeleton, Failures) {
    EXPECT_EQ(failureOf(test::IFFWriter::form("SKEL", {test::IFFWriter::chunk("LIMX", Bytes(39))})), "tag LIMB not found");
    EXPECT_EQ(failureOf({'L', 'I', 'M', 'B', 0, 0}), "read of 4 bytes at 4 outside 6-byte buffer");
}

// A size reaching past the end of the file: the second record is read field by field
// and fails at the field it is cut in, sized to the whole file.
TEST(Skeleton, ACutRecordNamesTheFieldItStopsAt) {
    const Bytes whole = BW::skeleton({hip, thigh});
    const auto second = int64_t(whole.size()) - 39;
    struct Case {
        int64_t kept;  // bytes of the second record left in the file
        int64_t at;    // offset of the field that fails, in the record
        int bytes;
    };
    for (const Case& c : {Case{0, 0, 9}, Case{5, 0, 9}, Case{10, 9, 2}, Case{12, 11, 2}, Case{16, 15, 2},
                          Case{18, 17, 2}, Case{24, 23, 4}, Case{26, 23, 4}, Case{30, 27, 4}, Case{38, 35, 4}}) {
        const Bytes data(whole.begin(), whole.begin() + second + c.kept);
        EXPECT_EQ(failureOf(data), "read of " + std::to_string(c.bytes) + " bytes at " + std::to_string(second + c.at) +
                                       " outside " + std::to_string(data.size()) + "-byte buffer")
            << c.kept;
    }
}

TEST(Skeleton, TruncationsAndNoiseNeverCrash) {
    const Bytes valid = BW::skeleton({hip, thigh});
    const auto reader = [](ByteView bytes) { Skeleton skeleton(bytes); };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

}  // namespace
}  // namespace quorvane
