// The pure picture functions: the caption formatter and language variants, the channel
// tables with gamma, offsets and fades, and the shake shift's row parity.
#include "core/picture/Presentation.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quorvane {
namespace {

using Args = std::vector<int64_t>;

TEST(Presentation, Sprintf16FormatsLikeTheDOSEngine) {
    const struct Case {
        const char* format;
        Args args;
        std::string expected;
    } cases[] = {
        // Each argument fills two words: a plain %d reads only the low one.
        {"%d %d", {5, 7}, "5 0"},
        {"%ld %ld", {5, 7}, "5 7"},
        {"%d", {65535}, "-1"},
        {"%u", {65535}, "65535"},
        {"%i", {32768}, "-32768"},
        {"%ld", {-2}, "-2"},
        {"%lu", {-2}, "4294967294"},
        {"%ld", {int64_t(1) << 32}, "0"},  // only the low 32 bits are passed
        {"%x %X", {255, 0, 0xABC}, "ff 0"},
        {"%x %x %X", {255, 0xABC}, "ff 0 ABC"},
        {"%5x", {255}, "   ff"},
        {"%05d", {-42}, "00-42"},
        {"%-5d|", {42}, "42   |"},
        {"%-05d|", {42}, "42   |"},
        {"%-4c", {65}, "A   "},
        {"%04c", {65}, "   A"},
        {"%c", {0x1E9}, "\xc3\xa9"},  // the low 8 bits as a Latin-1 character
        {"100%", {}, "100%"},
        {"%%d", {5}, "%d"},
        {"%q%d", {5}, "%q5"},
        {"%5", {}, "%5"},
        {"%l", {}, "%l"},
        {"a%-0", {}, "a%-0"},
        // Twenty words from the first ten arguments; past them every word is 0.
        {"%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "1020304050607080901000"},
        {"%lu", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "1"},
        {"%99999999999999999999d", {7}, "7"},  // a width too large to read counts as none
        {"caf\xc3\xa9 %d", {3}, "caf\xc3\xa9 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Presentation::sprintf16(c.format, c.args), c.expected) << c.format;
}

TEST(Presentation, Sprintf16PaddingStopsPastTheCaptionLimit) {
    // A script may give any width; the text grows no further than a caption can show.
    const std::string text = Presentation::sprintf16("%1000000000000d", Args{7});
    EXPECT_EQ(text.size(), size_t(Presentation::maxPadding) + 1);
    EXPECT_GT(text.size(), 350u);
    EXPECT_EQ(text.back(), '7');
    EXPECT_EQ(Presentation::sprintf16("%-1000000000000c|", Args{65}).size(), size_t(Presentation::maxPadding) + 2);
}

TEST(Presentation, CaptionTextPicksTheLanguageVariant) {
    const struct Case {
        const char* text;
        const char* language;
        const char* expected;
    } cases[] = {
        {"/EHello/GHallo", "G", "Hallo"},
        {"/EHello/GHallo", "F", "Hello"},
        {"/EHello/GHallo", "E", "Hello"},
        {"/FBonjour", "G", "Bonjour"},
        {"/F\xc3\xa9t\xc3\xa9", "G", "\xc3\xa9t\xc3\xa9"},
        {"/\xc3\xa9t\xc3\xa9", "G", "t\xc3\xa9"},  // the slash and one character go
        {"Plain text", "G", "Plain text"},
        {"Left/right", "G", "Left"},
        {"/gHallo", "G", "Hallo"},  // no /G nor /E: the first two characters dropped
        {"", "E", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Presentation::captionText(c.text, c.language), c.expected) << c.text << " in " << c.language;
    }
}

TEST(Presentation, ChannelTablesWithOffsetsAndFades) {
    // Unchanged: every widened six-bit level maps to itself.
    const std::vector<uint8_t> same = Presentation::channelLUT(0, std::nullopt);
    for (int level = 0; level < 64; ++level) EXPECT_EQ(same[size_t(level * 255 / 63)], level * 255 / 63);
    // scale(0) still shows the offset; black shows nothing.
    const std::vector<uint8_t> dim = Presentation::channelLUT(22, PaletteFade::scale(0));
    EXPECT_EQ(dim[0], 22 * 255 / 63);
    EXPECT_EQ(dim[255], 22 * 255 / 63);
    EXPECT_EQ(Presentation::channelLUT(22, PaletteFade::black()), std::vector<uint8_t>(256, 0));
    // Offsets saturate at both ends.
    EXPECT_EQ(Presentation::channelLUT(-9, std::nullopt)[20], 0);
    EXPECT_EQ(Presentation::channelLUT(10, std::nullopt)[250], 255);
    // Half brightness: level 63 scaled by 128/256 is 31.
    EXPECT_EQ(Presentation::channelLUT(0, PaletteFade::scale(128))[255], 31 * 255 / 63);

    // The gamma offset per level: 30 neutral, 100 gives 22, 0 gives -9.
    const std::vector<uint8_t> grey{101, 101, 101, 0, 0, 0};  // level 25
    EXPECT_EQ(Presentation::palette(grey, 30, {0, 0, 0}, std::nullopt), grey);
    const int64_t l = 25;
    EXPECT_EQ(Presentation::palette(grey, 100, {0, 0, 0}, std::nullopt),
              (std::vector<uint8_t>{uint8_t((l + 22) * 255 / 63), uint8_t((l + 22) * 255 / 63),
                                    uint8_t((l + 22) * 255 / 63), 22 * 255 / 63, 22 * 255 / 63, 22 * 255 / 63}));
    EXPECT_EQ(Presentation::palette(grey, 0, {0, 0, 0}, std::nullopt)[3], 0);
    // Channel offsets apply to their own channel only.
    EXPECT_EQ(Presentation::palette(grey, 30, {10, 0, -1}, std::nullopt),
              (std::vector<uint8_t>{uint8_t((l + 10) * 255 / 63), 101, uint8_t((l - 1) * 255 / 63), 40, 0, 0}));
}

TEST(Presentation, ShiftFrameMovesAlternateRows) {
    // A 6 x 4 picture whose pixel is 10 * row + column.
    std::vector<uint8_t> picture(24);
    for (int i = 0; i < 24; ++i) picture[size_t(i)] = uint8_t(10 * (i / 6) + i % 6);
    const auto row = [](const std::vector<uint8_t>& p, int r) {
        return std::vector<uint8_t>(p.begin() + 6 * r, p.begin() + 6 * r + 6);
    };
    using Row = std::vector<uint8_t>;

    // y = 0 with x = 3, xp = -3: the odd rows move right, the even rows left; uncovered
    // columns keep the unshifted pixels.
    const std::vector<uint8_t> across = Presentation::shiftFrame(picture, 6, 4, 3, 0, -3, 99);
    EXPECT_EQ(row(across, 0), (Row{3, 4, 5, 3, 4, 5}));
    EXPECT_EQ(row(across, 1), (Row{10, 11, 12, 10, 11, 12}));
    EXPECT_EQ(row(across, 2), (Row{23, 24, 25, 23, 24, 25}));
    EXPECT_EQ(row(across, 3), (Row{30, 31, 32, 30, 31, 32}));

    // y = 1: the top row is filled; f = 4 - 1 - 1 = 2, so even source rows move by x.
    const std::vector<uint8_t> down = Presentation::shiftFrame(picture, 6, 4, 1, 1, 0, 99);
    EXPECT_EQ(row(down, 0), Row(6, 99));
    EXPECT_EQ(row(down, 1), (Row{10, 0, 1, 2, 3, 4}));  // source row 0, moved by 1
    EXPECT_EQ(row(down, 2), (Row{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(row(down, 3), (Row{30, 20, 21, 22, 23, 24}));

    // y = -2: the bottom two rows are filled; f = 2, so even source rows move by x.
    const std::vector<uint8_t> up = Presentation::shiftFrame(picture, 6, 4, -1, -2, 0, 7);
    EXPECT_EQ(row(up, 0), (Row{21, 22, 23, 24, 25, 5}));
    EXPECT_EQ(row(up, 1), (Row{30, 31, 32, 33, 34, 35}));
    EXPECT_EQ(row(up, 2), Row(6, 7));
    EXPECT_EQ(row(up, 3), Row(6, 7));

    // Offsets of the full width, or rows shifted wholly away, change nothing or fill all.
    EXPECT_EQ(Presentation::shiftFrame(picture, 6, 4, 6, 0, -6, 0), picture);
    EXPECT_EQ(Presentation::shiftFrame(picture, 6, 4, 0, 9, 0, 5), std::vector<uint8_t>(24, 5));
    EXPECT_EQ(Presentation::shiftFrame(picture, 6, 4, 0, -9, 0, 5), std::vector<uint8_t>(24, 5));
}

TEST(Presentation, ShiftFrameParityOnTheFullScreen) {
    // On 200 rows with y >= 0 the odd destination rows move by x, with y < 0 the even.
    std::vector<uint8_t> picture(320 * 200);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i % 320 % 200);
    for (const int64_t y : {0, 1, 2, -1, -2}) {
        const std::vector<uint8_t> out = Presentation::shiftFrame(picture, 320, 200, 5, y, -5, 255);
        for (int r = 0; r < 200; ++r) {
            if (r - y < 0 || r - y >= 200) continue;
            const bool byX = y >= 0 ? r % 2 == 1 : r % 2 == 0;
            // Column 100 of a row moved by 5 holds source column 95, by -5 column 105.
            EXPECT_EQ(out[size_t(320 * r + 100)], byX ? 95 : 105) << "y " << y << " row " << r;
        }
    }
}

}  // namespace
}  // namespace quorvane
