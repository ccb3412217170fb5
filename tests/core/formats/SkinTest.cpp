/*
 * Checks that LINK data becomes a list of limb numbers, two bytes each, and that damaged input
 * ends in a FormatError whose text names the cause.
 */
#include "core/formats/Skin.h"

#include <gtest/gtest.h>

#include "support/BodyWriter.h"
#include "support/Fuzz.h"

namespace quorvane {
namespace {

std::string failureOf(const Bytes& data) {
    try {
        Skin skin(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

TEST(Skin, ReadsOneLimbIndexPerVertex) {
    // Links are unsigned, so 65535 comes back as 65535 and not as -1.
    EXPECT_EQ(Skin(test::BodyWriter::skin({0, 1, 65535, 2})).links, (std::vector<int>{0, 1, 65535, 2}));
    // An odd size drops its last byte; a size below 2 gives no links.
    EXPECT_EQ(Skin(Bytes{'L', 'I', 'N', 'K', 0, 0, 0, 3, 5, 0, 6}).links, std::vector<int>{5});
    EXPECT_TRUE(Skin(Bytes{'L', 'I', 'N', 'K', 0, 0, 0, 1, 5}).links.empty());
}

TEST(Skin, Failures) {
    EXPECT_EQ(failureOf({'L', 'I', 'N', 'X', 0, 0, 0, 0}), "tag LINK not found");
    // Size 4 promises two links from offset 8; the second starts at 10, where one byte is left.
    EXPECT_EQ(failureOf({'L', 'I', 'N', 'K', 0, 0, 0, 4, 1, 0, 2}), "read of 2 bytes at 10 outside 11-byte buffer");
}

TEST(Skin, TruncationsAndNoiseNeverCrash) {
    const Bytes valid = test::BodyWriter::skin({0, 1, 2, 3, 4});
    const auto reader = [](ByteView bytes) { Skin skin(bytes); };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

}  // namespace
}  // namespace quorvane
