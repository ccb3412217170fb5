/*
 * Covers packing save members into an .IM1 archive and taking them out again, in memory or into a
 * folder. The archive is a 128-byte head, an index of equal records and then the data, with record
 * zero set aside for the thumbnail. Some tests compare pack with bytes worked out by hand, and
 * others feed unpack with archives from the test writer, which can hold faults and orders that
 * pack does not produce. Unpacking to a folder has stricter rules for names than unpacking in
 * memory, and the tests for the two differ accordingly.
 */
#include "core/save/Im1.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/SaveWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::Im1Member;
using test::toBytes;

// Listed out of packing order on purpose of the sorting checks, and with one empty member so that
// zero-length data makes the round trip too.
const SaveFiles saveMembers = {
    {"VARS.DEF", toBytes("{ VARS\r\n}\r\n")},
    {"SOUNDS.DEF", toBytes("{ SOUNDS\r\n}\r\n")},
    {"MISC.DAT", Bytes(449, 3)},
    {"SCRIPT.DAT", toBytes("script")},
    {"LISTS.FLX", {}},
};

TEST(Im1Test, PackingNothingGivesThe142ByteFile) {
    const Bytes bytes = Im1::pack(SaveFiles{}, std::nullopt);
    // Only the head at first. The index record is added at the end, giving 128 + 14 = 142 bytes.
    Bytes expected(128, 0);
    const std::string notice = "(C) 1994 Lanthe Studios Inc.";
    ASSERT_EQ(notice.size(), 28u);
    std::copy(notice.begin(), notice.end(), expected.begin());
    expected[81] = 0x1A;
    expected[82] = 0xA1;
    expected[83] = 0xA1;
    expected[84] = 1;   // one entry
    expected[88] = 6;
    expected[96] = 14;  // record size
    // Has to come after the fields above are set, since the checksum depends on them.
    test::fixSaveFlexChecksum(expected);
    expected.resize(142, 0);
    EXPECT_EQ(bytes, expected);
    // The head counts one entry even here, because the thumbnail's record is present without a
    // thumbnail. It is not reported as a member.
    const auto read = Im1::entries(bytes);
    EXPECT_TRUE(read.members.empty());
    EXPECT_TRUE(read.thumbnail.empty());
    EXPECT_EQ(Im1::pack(SaveFiles{}, Bytes{}), bytes);  // an empty thumbnail counts as none
}

TEST(Im1Test, MembersAreSortedByBytesAndShareOneNameField) {
    SaveFiles files = saveMembers;
    // Upper-case letters have lower byte values than lower-case ones, so "alpha" goes behind
    // VARS.DEF.
    files["alpha"] = toBytes("lower case sorts last");
    const Bytes bytes = Im1::pack(files, std::nullopt);
    const auto read = Im1::entries(bytes);
    std::vector<std::string> names;
    for (const auto& member : read.members) names.push_back(member.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LISTS.FLX", "MISC.DAT", "SCRIPT.DAT", "SOUNDS.DEF", "VARS.DEF",
                                               "alpha"}));
    // The longest names, SCRIPT.DAT and SOUNDS.DEF, have 10 characters. The other 14 bytes are
    // what a record takes with no name at all, as in the 142-byte file.
    EXPECT_EQ(read.flex.esz, 10 + 14);
    // VARS.DEF follows SOUNDS.DEF and keeps its leftover "F" behind the NUL.
    const Bytes& varsTail = read.flex.entries[5].tail;
    const std::string field(varsTail.begin() + 5, varsTail.end());
    EXPECT_EQ(field, std::string("VARS.DEF\0F\0\0", 11));
    EXPECT_EQ(read.members[4].originalSize, int64_t(files["VARS.DEF"].size()));
    EXPECT_EQ(read.members[1].data, Bytes(449, 3));
    const Bytes head(bytes.begin(), bytes.begin() + 28);
    EXPECT_EQ(head, toBytes("(C) 1994 Lanthe Studios Inc."));
}

TEST(Im1Test, ThumbnailIsEntryZeroUnderTheSignature) {
    const Bytes thumbnail = toBytes("CAM picture");
    const Bytes bytes = Im1::pack(saveMembers, thumbnail);
    ASSERT_EQ(Im1::comment.size(), 62u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 62), Bytes(Im1::comment.begin(), Im1::comment.end()));
    EXPECT_EQ(bytes[62], 0);
    const auto unpacked = Im1::unpack(bytes);
    EXPECT_EQ(unpacked.thumbnail, thumbnail);
    EXPECT_EQ(unpacked.files, saveMembers);
    EXPECT_EQ(unpacked.names.front(), "LISTS.FLX");
    // Thumbnail data lies first, right after the index.
    const int64_t dataAt = 128 + 6 * (10 + 14);
    EXPECT_EQ(Bytes(bytes.begin() + dataAt, bytes.begin() + dataAt + 11), thumbnail);
}

TEST(Im1Test, RepackingWhatUnpackingReturnedGivesTheSameBytes) {
    for (const auto& thumbnail : {Bytes{}, toBytes("thumb")}) {
        const Bytes bytes = Im1::pack(saveMembers, thumbnail);
        const auto unpacked = Im1::unpack(bytes);
        // For the first case the thumbnail returned is empty rather than absent, so this also
        // relies on pack treating the two alike.
        EXPECT_EQ(Im1::pack(unpacked.files, unpacked.thumbnail), bytes);
    }
}

// `names` follows the order in the archive, not the sorted order that pack would write, so a
// caller can still see how the file was laid out.
TEST(Im1Test, ReadsArchivesOfTheTestWriterInAnyOrder) {
    const Bytes bytes = test::im1File({{"VARS.DEF", toBytes("v")}, {"MISC.DAT", toBytes("mm")}}, toBytes("t"));
    const auto unpacked = Im1::unpack(bytes);
    EXPECT_EQ(unpacked.names, (std::vector<std::string>{"VARS.DEF", "MISC.DAT"}));
    EXPECT_EQ(unpacked.files.at("MISC.DAT"), toBytes("mm"));
    EXPECT_EQ(unpacked.thumbnail, toBytes("t"));
}

TEST(Im1Test, MemberFaultsFailWithTheirMessage) {
    // A 12-byte record leaves only a 4-byte tail. Reading one byte at offset 4 then falls just
    // past its end, which is the failure expected below.
    test::SaveFlexPlan shortTails;
    shortTails.esz = 12;
    shortTails.data = {{}, toBytes("x")};
    test::SaveFlexPlan none;
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"no entries", none.build(), "empty .IM1"},
        {"short tail", shortTails.build(), "read of 1 bytes at 4 outside 4-byte buffer"},
        {"compressed", test::im1File({{"A.DAT", toBytes("abc"), 1}}), "compressed .IM1 member (codec 11c8:0837 not implemented)"},
        {"size", test::im1File({{"A.DAT", toBytes("abc"), 0, 4}}), "A.DAT: stored size 3 != original size 4"},
        {"not an archive", Bytes(100, uint8_t('h')), "not a Flex archive (magic)"},
        {"cut short", toBytes("hello"), "read of 4 bytes at 84 outside 5-byte buffer"},
    };
    // Five bytes fail on the read at offset 84, while 100 bytes are long enough for that read and
    // fail on the magic instead.
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { Im1::unpack(c.bytes); }), c.message) << c.what;
    }
}

// The nameless member has codec 9 and a wrong size of 77, either of which would fail under a name,
// so it must be skipped before those checks. Of two members with one name, both stay in `names`
// and the later one's data ends up in `files`.
TEST(Im1Test, NamelessMembersAreSkippedAndRepeatsKept) {
    const Bytes bytes = test::im1File({{"", toBytes("junk"), 9, 77},
                                       {"A.DAT", toBytes("first")},
                                       {"A.DAT", toBytes("second")}});
    const auto unpacked = Im1::unpack(bytes);
    EXPECT_EQ(unpacked.names, (std::vector<std::string>{"A.DAT", "A.DAT"}));
    EXPECT_EQ(unpacked.files, (SaveFiles{{"A.DAT", toBytes("second")}}));
}

TEST(Im1Test, UnpacksIntoAFolderReplacingFiles) {
    test::TempDir dir;
    const auto folder = dir.path() / "GAME1.d" / "deeper";
    std::filesystem::create_directories(folder);
    // An older file under a member's name, which unpacking has to overwrite.
    dir.write("GAME1.d/deeper/MISC.DAT", "old");
    const Bytes bytes = Im1::pack(saveMembers, toBytes("thumb"));
    const auto unpacked = Im1::unpack(bytes, folder);
    EXPECT_EQ(unpacked.files, saveMembers);
    size_t count = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        ++count;
        // at() throws for a name that is not a member, so an unexpected file in the folder fails
        // the test as well. The thumbnail is not written as a file.
        EXPECT_EQ(test::readFile(item.path()), saveMembers.at(item.path().filename().string()));
    }
    EXPECT_EQ(count, saveMembers.size());  // no temporary files left behind
}

// The checks have to cover the whole archive before the first write: in several cases a good
// MISC.DAT comes ahead of the bad member, and still not even the folder may appear. Repeated
// names, which unpacking in memory accepts, are refused here because the two members would land in
// one file. Names that differ only in case count as repeated too.
TEST(Im1Test, HostileOrDamagedArchivesWriteNothing) {
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"parent", test::im1File({{"MISC.DAT", toBytes("m")}, {"../escape", toBytes("x")}}),
         "member ../escape is not a plain file name"},
        {"nested", test::im1File({{"a/b", toBytes("x")}}), "member a/b is not a plain file name"},
        {"absolute", test::im1File({{"/tmp/x", toBytes("x")}}), "member /tmp/x is not a plain file name"},
        {"backslash", test::im1File({{"..\\x", toBytes("x")}}), "member ..\\x is not a plain file name"},
        {"dot", test::im1File({{".", toBytes("x")}}), "member . is not a plain file name"},
        {"dot dot", test::im1File({{"..", toBytes("x")}}), "member .. is not a plain file name"},
        {"damaged later member", test::im1File({{"MISC.DAT", toBytes("m")}, {"Z", toBytes("z"), 0, 9}}),
         "Z: stored size 1 != original size 9"},
        {"repeated name", test::im1File({{"MISC.DAT", toBytes("m")}, {"VARS.DEF", toBytes("v")}, {"MISC.DAT", toBytes("x")}}),
         "MISC.DAT appears twice in the save"},
        {"names differing in case", test::im1File({{"CHAOS.IFF", toBytes("c")}, {"chaos.iff", toBytes("x")}}),
         "CHAOS.IFF and chaos.iff name one file of the save"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so that a file left by one cannot be blamed on the next.
        test::TempDir dir;
        const auto folder = dir.path() / "out";
        EXPECT_EQ(test::formatFailureOf([&] { Im1::unpack(c.bytes, folder); }), c.message) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.what;
        // Looks at the parent of the target as well, since "../escape" would land there and not in
        // `out`.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << c.what;
    }
}

TEST(Im1Test, PacksAFolderWithItsHiddenFilesAndWithoutSubfolders) {
    test::TempDir dir;
    dir.write("save/MISC.DAT", "misc");
    dir.write("save/.hidden", "h");
    dir.write("save/sub/INNER.DAT", "inner");
    const auto unpacked = Im1::unpack(Im1::pack(dir.path() / "save", std::nullopt));
    EXPECT_EQ(unpacked.files, (SaveFiles{{".hidden", toBytes("h")}, {"MISC.DAT", toBytes("misc")}}));
    // A missing source folder is an error of the file system, not of the format, and so arrives as
    // a different exception type.
    EXPECT_THROW(Im1::pack(dir.path() / "missing", std::nullopt), std::system_error);
}

TEST(Im1Test, TruncatedAndDamagedFilesOnlyGiveFormatErrors) {
    // Includes a thumbnail and an empty member, so the cuts and changes reach those parts of the
    // layout as well.
    const Bytes good = Im1::pack(saveMembers, toBytes("thumb"));
    auto reader = [](ByteView bytes) { Im1::unpack(bytes); };
    test::checkTruncations(good, reader);
    test::checkRandomBytes(good, reader);
}

}  // namespace
}  // namespace quorvane
