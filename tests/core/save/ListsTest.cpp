/*
 * Checks that list files survive parsing and encoding byte for byte, and how items are stored as
 * text. Lists::parse and Lists::fromLists both give a value whose flex part holds a header and
 * entries; lists() decodes the entry text on demand and encode() writes the whole back. Some tests
 * edit flex directly to put chosen bytes in front of lists() or encode().
 */
#include "core/save/Lists.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "core/save/Im1.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::toBytes;

const std::vector<LogList> sampleLists = {
    {"DOORS", {{"HALL", 5}, {"B,C", -7}}},
    {"EMPTY", {}},
    {"THIRTEENCHARS", {{"K", 0}}},
};

TEST(ListsTest, ReadsTheTestWriterAndWritesTheSameBytes) {
    const Bytes bytes = test::listsFile({{"DOORS", {{"HALL", 5}, {"B,C", -7}}}, {"EMPTY", {}}, {"THIRTEENCHARS", {{"K", 0}}}});
    const Lists lists = Lists::parse(bytes);
    EXPECT_EQ(lists.lists(), sampleLists);
    EXPECT_EQ(lists.encode(), bytes);
    EXPECT_EQ(Lists::fromLists(sampleLists, std::nullopt).encode(), bytes);
}

TEST(ListsTest, BuildingStoresItemsAsTextAndCutsLongNames) {
    const Lists lists = Lists::fromLists({{"A_VERY_LONG_LIST_NAME", {{"A", 5}, {"B,C", 7}}}}, std::nullopt);
    EXPECT_EQ(lists.flex.esz, 21);
    // The name B,C holds a comma itself. It reads back whole below because the number is what
    // follows the last comma.
    EXPECT_EQ(lists.flex.entries[0].data, toBytes("A,5 B,C,7 "));
    EXPECT_EQ(lists.flex.entries[0].tail, toBytes("A_VERY_LONG_L"));
    const auto read = Lists::parse(lists.encode()).lists();
    EXPECT_EQ(read, (std::vector<LogList>{{"A_VERY_LONG_L", {{"A", 5}, {"B,C", 7}}}}));
    EXPECT_EQ(Bytes(lists.flex.hdr.begin(), lists.flex.hdr.begin() + 28), toBytes(Im1::notice));
}

TEST(ListsTest, ATemplateGivesItsHeaderOnly) {
    Lists templateLists = Lists::fromLists(sampleLists, std::nullopt);
    templateLists.flex.hdr[10] = 'Z';
    templateLists.flex.hdr[120] = 0x55;
    const Lists built = Lists::fromLists({{"ONE", {}}}, templateLists);
    EXPECT_EQ(built.flex.hdr, templateLists.flex.hdr);
    EXPECT_EQ(built.flex.entries.size(), 1u);
    EXPECT_EQ(Lists::parse(built.encode()).flex.hdr[120], 0x55);
}

TEST(ListsTest, PiecesAreCutAtEveryBlankAndNeedAStamp) {
    Lists lists = Lists::fromLists({{"L", {}}}, std::nullopt);
    // Runs of blanks, also at the start and end, give no empty pieces, and a plus sign before the
    // number is accepted.
    lists.flex.entries[0].data = toBytes("\r\nA,1\t\tB,+2\vC,-3\f ");
    EXPECT_EQ(lists.lists()[0].items, (std::vector<LogItem>{{"A", 1}, {"B", 2}, {"C", -3}}));
    // These lack a comma, digits, or a clean end to the number; the last has twenty digits and
    // overflows 64 bits. The valid OK,1 in front shows that one bad piece fails the whole call.
    for (const char* piece : {"NOCOMMA", "A,", "A,x", "A,1x", "A,99999999999999999999"}) {
        lists.flex.entries[0].data = toBytes(std::string("OK,1 ") + piece);
        EXPECT_EQ(test::formatFailureOf([&] { (void)lists.lists(); }), std::string("bad list item ") + piece);
    }
}

TEST(ListsTest, TruncationsOnlyGiveFormatErrors) {
    const Bytes good = Lists::fromLists(sampleLists, std::nullopt).encode();
    // Parsing leaves the item text undecoded, so the reader must also call lists() to reach the
    // number parsing.
    auto reader = [](ByteView bytes) { (void)Lists::parse(bytes).lists(); };
    test::checkTruncations(good, reader);
    test::checkRandomBytes(good, reader);
}

}  // namespace
}  // namespace quorvane
