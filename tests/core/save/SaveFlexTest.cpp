/*
 * Checks the Flex archive of a save in both directions. Most tests build bytes with a separate
 * test writer from a plan, parse them, and compare the entries or encode them again and expect the
 * same bytes. Others start from SaveFlex::make, or damage a good archive and compare the exact
 * failure message. The layout behind the numbers is a 128-byte header, then one index record per
 * entry (offset, size and a tail filling the record), then the entries' data without gaps.
 */
#include "core/save/SaveFlex.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/SaveWriter.h"

namespace quorvane {
namespace {

using test::SaveFlexPlan;

Bytes flexText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Three 12-byte records put the data at 128 + 36 = 164. "alpha" ends at 169, the empty entry takes
// no room, and "gamma!" ends the file at 175; the offsets in the damage cases below rest on these
// numbers. A record has 12 - 8 = 4 tail bytes, so shorter tails are filled with zeros.
SaveFlexPlan threeEntryPlan() {
    SaveFlexPlan plan;
    plan.comment = "three entries";
    plan.esz = 12;
    plan.data = {flexText("alpha"), {}, flexText("gamma!")};
    plan.tails = {{1, 2, 3, 4}, {5}, {}};
    return plan;
}

TEST(SaveFlexTest, EmptyArchiveIsTheHeaderAlone) {
    const SaveFlex made = SaveFlex::make(flexText("note"), 8, {});
    const Bytes bytes = made.encode();
    SaveFlexPlan plan;
    plan.comment = "note";
    EXPECT_EQ(bytes, plan.build());
    ASSERT_EQ(bytes.size(), 128u);
    const SaveFlex read = SaveFlex::parse(bytes);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_FALSE(read.order.has_value());
    EXPECT_EQ(read.hdr, bytes);
}

TEST(SaveFlexTest, ReadsEntriesAndTailsAndWritesTheSameBytes) {
    const Bytes bytes = threeEntryPlan().build();
    const SaveFlex flex = SaveFlex::parse(bytes);
    EXPECT_EQ(flex.esz, 12);
    ASSERT_EQ(flex.entries.size(), 3u);
    EXPECT_EQ(flex.entries[0], (SaveFlexEntry{flexText("alpha"), {1, 2, 3, 4}}));
    EXPECT_EQ(flex.entries[1], (SaveFlexEntry{{}, {5, 0, 0, 0}}));
    EXPECT_EQ(flex.entries[2], (SaveFlexEntry{flexText("gamma!"), {0, 0, 0, 0}}));
    EXPECT_FALSE(flex.order.has_value());
    EXPECT_EQ(flex.encode(), bytes);
}

TEST(SaveFlexTest, DataOutOfIndexOrderKeepsItsOrder) {
    SaveFlexPlan plan = threeEntryPlan();
    plan.data[1] = flexText("b");
    // The data lies as alpha at 164, gamma! at 169 and b at 175, so the offsets do not rise with
    // the index. Parse must record that order, or encode would write b before gamma! and change
    // the file.
    plan.order = {0, 2, 1};
    const Bytes bytes = plan.build();
    const SaveFlex flex = SaveFlex::parse(bytes);
    ASSERT_TRUE(flex.order.has_value());
    EXPECT_EQ(*flex.order, (std::vector<int64_t>{0, 2, 1}));
    EXPECT_EQ(flex.encode(), bytes);
}

TEST(SaveFlexTest, EmptyEntriesAreLeftOutOfTheContiguityTestAndWrittenAtOffsetZero) {
    Bytes bytes = threeEntryPlan().build();
    // The stray offset is not kept: encoding writes zero there again, so the result equals the
    // undamaged archive and not the bytes that were read.
    test::putLE32(bytes, 128 + 12, 0xDEAD);  // entry 1: size 0, stray offset
    const SaveFlex flex = SaveFlex::parse(bytes);
    EXPECT_TRUE(flex.entries[1].data.empty());
    EXPECT_EQ(flex.encode(), threeEntryPlan().build());
}

TEST(SaveFlexTest, EncodeFitsTailsAndListedEmptyEntriesTakeTheCurrentPosition) {
    // Records of 9 bytes leave one byte for the tail, so {1, 2, 3} is cut to {1}. The data starts
    // at 155; entry 1 is listed first but adds nothing, so entry 0 gets the same offset and entry
    // 2 follows at 156.
    SaveFlex flex = SaveFlex::make(flexText("x"), 9, {{{7}, {1, 2, 3}}, {{}, {}}, {{8, 9}, {}}});
    flex.order = std::vector<int64_t>{1, 0, 2};
    const Bytes bytes = flex.encode();
    const int64_t dataAt = 128 + 3 * 9;
    EXPECT_EQ(u32(bytes, 128 + 9), uint32_t(dataAt));  // listed, empty: the position
    EXPECT_EQ(u32(bytes, 128), uint32_t(dataAt));
    EXPECT_EQ(bytes[128 + 8], 1);  // tail cut to one byte
    const SaveFlex read = SaveFlex::parse(bytes);
    EXPECT_EQ(read.entries[0].tail, Bytes{1});
    EXPECT_EQ(read.entries[2].data, (Bytes{8, 9}));
}

TEST(SaveFlexTest, ChecksumSkipsItsOwnWordAndTheHighHalves) {
    Bytes header(128, 0);
    for (size_t i = 0; i < header.size(); ++i) header[i] = uint8_t(i * 7 + 1);
    uint32_t sum = 0;
    for (size_t at = 0; at < 128; at += 4) {
        // Only the low half of each little-endian word is added, and the word at 100 is left out
        // because it holds the checksum itself.
        if (at != 100) sum += uint32_t(header[at] | header[at + 1] << 8);
    }
    EXPECT_EQ(SaveFlex::checksum(header), int(sum & 0xFFFF));
    Bytes changed = header;
    changed[86] ^= 0xFF;  // high half of the entry count
    changed[87] ^= 0x0F;
    changed[100] ^= 0xFF;
    EXPECT_EQ(SaveFlex::checksum(changed), SaveFlex::checksum(header));
    // The last word starts at 124 and its low half needs two bytes, but a 125-byte buffer has only
    // one there.
    EXPECT_EQ(test::formatFailureOf([&] { SaveFlex::checksum(Bytes(125, 0)); }),
              "read of 2 bytes at 124 outside 125-byte buffer");
}

TEST(SaveFlexTest, BrokenFilesFailWithTheirMessage) {
    const Bytes good = threeEntryPlan().build();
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
        {"magic", edited([](Bytes& b) { b[82] = 0; }), "not a Flex archive (magic)"},
        {"cut inside the magic", Bytes(good.begin(), good.begin() + 82), "read of 4 bytes at 84 outside 82-byte buffer"},
        {"no magic", Bytes(good.begin(), good.begin() + 80), "read of 4 bytes at 84 outside 80-byte buffer"},
        {"wrong start of a cut magic", edited([](Bytes& b) {
             // Keeps the first two bytes of the magic and spoils the second. A cut magic is still
             // compared as far as it goes, whereas the correct two bytes above get past it and
             // fail at the next read.
             b.resize(82);
             b[81] = 0x1B;
         }),
         "not a Flex archive (magic)"},
        {"short header", Bytes(good.begin(), good.begin() + 90), "read of 4 bytes at 96 outside 90-byte buffer"},
        {"checksum", edited([](Bytes& b) { b[4] ^= 1; }), "Flex header checksum mismatch"},
        {"checksum before index",
         edited([](Bytes& b) {
             // Both the count and the checksum are wrong here; the message shows that the checksum
             // is tested before the index size.
             test::putLE32(b, 84, 0xFFFFFFFF);
             b[0] ^= 1;
         }),
         "Flex header checksum mismatch"},
        {"record size below 8",
         edited([](Bytes& b) {
             test::putLE32(b, 96, 7);
             // The checksum must be made right again after a header edit, or its mismatch would be
             // reported in place of the record size.
             test::fixSaveFlexChecksum(b);
         }),
         "Flex index record size 7 is below 8"},
        {"record size 0",
         edited([](Bytes& b) {
             test::putLE32(b, 96, 0);
             test::fixSaveFlexChecksum(b);
         }),
         "Flex index record size 0 is below 8"},
        {"billions of records",
         edited([](Bytes& b) {
             // The product of the two is about 1.8e19, beyond a signed 64-bit integer, so the size
             // check must not be fooled by a product that wrapped.
             test::putLE32(b, 84, 0xFFFFFFFF);
             test::putLE32(b, 96, 0xFFFFFFFF);
             test::fixSaveFlexChecksum(b);
         }),
         "Flex index of 4294967295 records of 4294967295 bytes does not fit in 175-byte file"},
        {"index past the end",
         edited([](Bytes& b) {
             // Four records need 128 + 48 = 176 bytes, one more than the file has.
             test::putLE32(b, 84, 4);
             test::fixSaveFlexChecksum(b);
         }),
         "Flex index of 4 records of 12 bytes does not fit in 175-byte file"},
        {"gap", edited([](Bytes& b) { test::putLE32(b, 128, 165); }), "entry 0: data not contiguous (165 != 164)"},
        {"overlap", edited([](Bytes& b) { test::putLE32(b, 128 + 24, 166); }),
         "entry 2: data not contiguous (166 != 169)"},
        {"trailing byte", edited([](Bytes& b) { b.push_back(0); }), "trailing bytes after the last Flex entry"},
        {"data past the end", edited([](Bytes& b) { b.pop_back(); }), "trailing bytes after the last Flex entry"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { SaveFlex::parse(c.bytes); }), c.message) << c.what;
    }
}

TEST(SaveFlexTest, EncodeRefusesWhatTheFormatCannotHold) {
    // Making an archive with records of 7 bytes is accepted; encode is where it is refused.
    SaveFlex small = SaveFlex::make({}, 7, {});
    EXPECT_EQ(test::formatFailureOf([&] { small.encode(); }), "Flex index record size 7 is below 8");
    SaveFlex missing = SaveFlex::make({}, 8, {{{1}, {}}});
    missing.order = std::vector<int64_t>{0, 3};
    EXPECT_EQ(test::formatFailureOf([&] { missing.encode(); }), "Flex data order names entry 3 of 1");
}

TEST(SaveFlexTest, OrderLeavingOutAnEntryWithDataMakesAnUnreadableFile) {
    // With two 8-byte records the data starts at 144. Entry 0 is not in the order, so its data is
    // not written and its offset stays 0 while its size is 2. Encode accepts this, and parse then
    // refuses the result.
    SaveFlex flex = SaveFlex::make({}, 8, {{{1, 2}, {}}, {{3}, {}}});
    flex.order = std::vector<int64_t>{1};
    EXPECT_EQ(test::formatFailureOf([&] { SaveFlex::parse(flex.encode()); }),
              "entry 0: data not contiguous (0 != 144)");
}

TEST(SaveFlexTest, TruncatedAndDamagedFilesOnlyGiveFormatErrors) {
    const Bytes good = threeEntryPlan().build();
    // The parsed archive is dropped, since only the way parse ends matters here.
    auto reader = [](ByteView bytes) { SaveFlex::parse(bytes); };
    test::checkTruncations(good, reader);
    test::checkRandomBytes(good, reader);
}

}  // namespace
}  // namespace quorvane
