/*
 * Pins down the fixed 449-byte MISC.DAT record: its fields, and what encoding changes in it. A
 * Misc is built from bytes or by Misc::make, its public fields are edited, and encode() lays them
 * over the bytes it came from. That is why the tests compare whole ranges with the input and not
 * just the decoded values.
 */
#include "core/save/Misc.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/SaveWriter.h"

namespace quorvane {
namespace {

TEST(MiscTest, ReadsEveryFieldAndWritesTheSameBytes) {
    test::MiscPlan plan;
    // Both fields get nonzero values so that the round trip proves they are carried through and
    // not written as zero.
    plan.zero1 = 0x1234;
    plan.zero2 = 0xFFFF;
    plan.nextSerial = 0x89ABCDEF;
    const Bytes bytes = plan.build();
    const Misc misc(bytes);
    EXPECT_EQ(misc.saveName, "SLOT ONE");
    EXPECT_EQ(misc.level, "HALL.IFF");
    EXPECT_EQ(misc.camera, "CAM1");
    EXPECT_EQ(misc.flag50bd, 1);
    EXPECT_EQ(misc.autoCamera, 1);
    EXPECT_EQ(misc.zero1, 0x1234);
    EXPECT_EQ(misc.zero2, 0xFFFF);
    EXPECT_EQ(misc.nextSerial, 0x89ABCDEF);
    ASSERT_EQ(misc.serials.size(), 100u);
    EXPECT_EQ(misc.serials[0], 1000);
    EXPECT_EQ(misc.serials[99], 1099);
    EXPECT_EQ(misc.objA, 3);
    EXPECT_EQ(misc.objB, 4);
    EXPECT_EQ(misc.encode(), bytes);  // leftovers behind the texts' NULs included
}

TEST(MiscTest, OnlyChangedTextsAreRewritten) {
    const Bytes bytes = test::MiscPlan{}.build();
    Misc misc(bytes);
    misc.saveName = "SLOT ONE";  // the same text: bytes stay
    misc.camera = "TWENTY_CHARACTERS_XX";
    const Bytes out = misc.encode();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 26), Bytes(bytes.begin(), bytes.begin() + 26));
    // The camera field is the nine bytes from 26 to 35: eight characters and a NUL. The explicit
    // length 9 keeps that NUL in the expected string.
    const std::string camera(out.begin() + 26, out.begin() + 35);
    EXPECT_EQ(camera, std::string("TWENTY_C\0", 9));
    misc.saveName = "A LONGER SAVE NAME";
    // Thirteen bytes hold the save name, so twelve characters remain before the NUL.
    EXPECT_EQ(Misc(misc.encode()).saveName, "A LONGER SAV");
    misc.level = "É.IFF";  // Latin-1 on disk
    // The level starts at byte 13. Its first letter takes two bytes in UTF-8 but the single byte
    // C9 in Latin-1.
    EXPECT_EQ(misc.encode()[13], 0xC9);
    EXPECT_EQ(Misc(misc.encode()).level, "É.IFF");
}

TEST(MiscTest, NumbersAreCutToTheirFieldAndShortSerialListsKeepTheRest) {
    const Bytes bytes = test::MiscPlan{}.build();
    Misc misc(bytes);
    misc.objA = -1;
    // One byte is stored at 36, so 0x1FF leaves 0xFF.
    misc.autoCamera = 0x1FF;
    misc.serials = {7, 8, 9};
    const Bytes out = misc.encode();
    EXPECT_EQ(out[445], 0xFF);
    EXPECT_EQ(out[446], 0xFF);
    EXPECT_EQ(out[36], 0xFF);
    EXPECT_EQ(u32(out, 45), 7u);
    EXPECT_EQ(u32(out, 53), 9u);
    // Serials are 32-bit values from byte 45. Three of them end at 45 + 3 * 4 = 57, and the other
    // 97 up to byte 445 keep their old values.
    EXPECT_EQ(Bytes(out.begin() + 57, out.begin() + 445), Bytes(bytes.begin() + 57, bytes.begin() + 445));
}

TEST(MiscTest, NewRecordIsZeroesAndItsTexts) {
    const Bytes out = Misc::make("NEW", "CELLAR.IFF", "").encode();
    Bytes expected(449, 0);
    for (const auto& [at, text] : {std::pair<size_t, std::string>{0, "NEW"}, {13, "CELLAR.IFF"}}) {
        std::copy(text.begin(), text.end(), expected.begin() + int64_t(at));
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Misc(out).serials, std::vector<int64_t>(100, 0));
}

TEST(MiscTest, AnyOtherLengthFails) {
    for (size_t size : {0u, 448u, 450u}) {
        EXPECT_EQ(test::formatFailureOf([&] { Misc(Bytes(size, 0)); }), "MISC.DAT must be 449 bytes") << size;
    }
}

}  // namespace
}  // namespace quorvane
