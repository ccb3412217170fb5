/*
 * Checks three kinds of byte helper: integers cut to a fixed width, buffers cut or zero-filled to
 * a length, and files written whole. The first test compares returned bytes with literal ones. The
 * second works on disk in a temporary folder of its own and ends by counting what is left there.
 */
#include "core/save/SaveBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/TempDir.h"

namespace quorvane {
namespace {

TEST(SaveBytesTest, IntegersAreCutToTheirWidth) {
    const struct {
        int64_t value;
        int count;
        Bytes bytes;
    } cases[] = {
        {0x12345678, 4, {0x78, 0x56, 0x34, 0x12}},
        {0x1234, 1, {0x34}},
        {-1, 2, {0xFF, 0xFF}},
        {-2, 10, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {5, 10, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {7, 0, {}},
    };
    // Widths above eight bytes go on with the sign: -2 in 10 bytes is FE and nine FF, while 5 is
    // followed by nine zeros.
    for (const auto& c : cases) EXPECT_EQ(le(c.value, c.count), c.bytes) << c.value << " in " << c.count;
    EXPECT_EQ(be32(0x1122334455), (Bytes{0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(be32(-1), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(padded(Bytes{1, 2, 3}, 2), (Bytes{1, 2}));
    EXPECT_EQ(padded(Bytes{1}, 3), (Bytes{1, 0, 0}));
}

TEST(SaveBytesTest, FilesAreReplacedWholeAndAFailureLeavesNoTemporaryFile) {
    test::TempDir dir;
    const auto file = dir.path() / "MISC.DAT";
    writeFileWhole(file, Bytes{1, 2, 3});
    writeFileWhole(file, Bytes{4});
    EXPECT_EQ(test::readFile(file), Bytes{4});
    writeFileWhole(file, Bytes{});
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    dir.mkdir("taken/inner");  // a non-empty folder cannot be replaced by a file
    EXPECT_THROW(writeFileWhole(dir.path() / "taken", Bytes{1}), std::system_error);
    EXPECT_THROW(writeFileWhole(dir.path() / "absent" / "x", Bytes{1}), std::system_error);
    // Counted after both failed writes, so a leftover temporary file, or an "absent" folder made
    // on the way, would raise the count above 2.
    size_t count = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(dir.path())) ++count;
    EXPECT_EQ(count, 2u);  // MISC.DAT and the folder
}

}  // namespace
}  // namespace quorvane
