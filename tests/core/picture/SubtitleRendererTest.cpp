// The subtitle box on the 320 x 200 picture: lines split on "~", box tops and baselines,
// centring, the darkening of the box (by 2, or by 4 with readable text), the shadow in
// colour 0, the brighter readable colour and clipping, checked on rendered pictures.
#include "core/picture/SubtitleRenderer.h"

#include <gtest/gtest.h>

#include "core/picture/BrighterColour.h"
#include "support/FNTWriter.h"

namespace quorvane {
namespace {

using SubtitleRenderer::Layout;
using SubtitleRenderer::Line;

// A font whose capital letters are solid 4 x 6 blocks sitting on their baseline (row 5);
// codes below 65 are blank glyphs, code 91 and up have none.
CaptionFont blockFont() {
    test::FNTWriter font;
    font.height = 6;
    font.maxWidth = 4;
    font.addBlank(65, 2, 6);
    for (int c = 65; c <= 90; ++c) font.add(std::vector<Bytes>(6, Bytes(4, 1)), 0, 5);
    return CaptionFont(font.build());
}

// A picture of colour 40 with a palette of greys, except the colours the cases use:
// 40 (100, 60, 20), 41 half of it, 42 a quarter of it, 117 a dim red and 118 a bright one.
Framebuffer picture() {
    Framebuffer frame;
    for (size_t i = 0; i < 256; ++i) frame.palette[3 * i] = frame.palette[3 * i + 1] = frame.palette[3 * i + 2] = uint8_t(i);
    const auto set = [&frame](size_t i, uint8_t r, uint8_t g, uint8_t b) {
        frame.palette[3 * i] = r, frame.palette[3 * i + 1] = g, frame.palette[3 * i + 2] = b;
    };
    set(40, 100, 60, 20);
    set(41, 50, 30, 10);
    set(42, 25, 15, 5);
    set(117, 100, 0, 0);
    set(118, 250, 0, 0);
    frame.pixels.fill(40);
    return frame;
}

uint8_t at(const Framebuffer& frame, int x, int y) { return frame.pixels[size_t(x + 320 * y)]; }

TEST(SubtitleRenderer, LaysOutUpToThreeLines) {
    const CaptionFont font = blockFont();
    const std::string wide(60, 'A');  // 300 pixels
    const struct Case {
        std::string text;
        Layout layout;
    } cases[] = {
        {"ONE~TWO", {175, {{"ONE", 152, 184}, {"TWO", 152, 194}}}},
        {"A~B~C~D", {165, {{"A", 157, 174}, {"B", 157, 184}, {"C~D", 154, 194}}}},
        {"~", {175, {{"", 160, 184}, {"", 160, 194}}}},
        {"", {185, {{"", 160, 194}}}},
        {wide, {185, {{wide, 10, 194}}}},
        {wide + "\x01", {185, {{wide + "\x01", 9, 194}}}},  // 301 pixels: floor(-1 / 2) + 10
        {"\xc3\xa9", {185, {{"\xc3\xa9", 159, 194}}}},       // one character without a glyph: 1 pixel
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitleRenderer::layout(c.text, font), c.layout) << c.text;
}

TEST(SubtitleRenderer, DarkensTheBoxAndDrawsShadowedText) {
    const CaptionFont font = blockFont();
    const struct Case {
        bool readable;
        uint8_t dark;
        uint8_t ink;
    } cases[] = {{false, 41, 117}, {true, 42, 118}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readable);
        Framebuffer frame = picture();
        SubtitleRenderer::render(SubtitleEvent{0, 1, 117, "ONE~TWO", 10}, font, c.readable, frame);
        // The box: rows 175 to 198, columns 5 to 315, whatever the text's width.
        EXPECT_EQ(at(frame, 5, 175), c.dark);
        EXPECT_EQ(at(frame, 315, 198), c.dark);
        EXPECT_EQ(at(frame, 4, 180), 40);
        EXPECT_EQ(at(frame, 316, 180), 40);
        EXPECT_EQ(at(frame, 100, 174), 40);
        EXPECT_EQ(at(frame, 100, 199), 40);
        // ONE: three blocks from column 152 on rows 179 to 184, one column apart, each
        // with its shadow one pixel right and down in colour 0.
        EXPECT_EQ(at(frame, 152, 179), c.ink);
        EXPECT_EQ(at(frame, 155, 184), c.ink);
        EXPECT_EQ(at(frame, 156, 185), 0);  // the shadow of the block's last pixel
        EXPECT_EQ(at(frame, 156, 180), 0);  // the shadow column in the gap
        EXPECT_EQ(at(frame, 157, 180), c.ink);
        EXPECT_EQ(at(frame, 152, 178), c.dark);
        EXPECT_EQ(at(frame, 151, 180), c.dark);
        // TWO on baseline 194: its shadow reaches row 195, still inside the box.
        EXPECT_EQ(at(frame, 152, 189), c.ink);
        EXPECT_EQ(at(frame, 153, 195), 0);
        EXPECT_EQ(at(frame, 152, 196), c.dark);
    }
}

TEST(SubtitleRenderer, ClipsAtTheEdges) {
    const CaptionFont font = blockFont();
    Framebuffer frame = picture();
    // 70 letters, 350 pixels: the line starts at -15 and ends past column 319.
    SubtitleRenderer::render(SubtitleEvent{0, 1, 117, std::string(70, 'A'), 10}, font, false, frame);
    EXPECT_EQ(at(frame, 0, 190), 117);
    EXPECT_EQ(at(frame, 318, 190), 117);
    EXPECT_EQ(at(frame, 319, 190), 0);  // the shadow of the last glyph, cut at the edge
    // Only the frame changed; colours below 32 and past the font draw nothing.
    Framebuffer control = picture();
    SubtitleRenderer::render(SubtitleEvent{0, 1, 117, "\x01\x02\xc3\xa9", 10}, font, false, control);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(at(control, x, 194), x >= 5 && x <= 315 ? 41 : 40) << x;
}

TEST(SubtitleRenderer, BrighterColourKeepsTheHue) {
    Framebuffer frame = picture();
    EXPECT_EQ(brighterIndex(117, frame.palette), 118);
    EXPECT_EQ(brighterIndex(0, frame.palette), 0);      // black stays
    EXPECT_EQ(brighterIndex(118, frame.palette), 118);  // already at 250
    EXPECT_EQ(brighterIndex(200, frame.palette), 250);  // grey 200 to the nearest grey to 250
    EXPECT_EQ(brighterIndex(117, std::vector<uint8_t>(10, 0)), 117);
}

// At 2x and 4x the box and the glyphs cover exactly the blocks of their 320 x 200
// pixels, so a subtitle drawn into an enlarged picture equals the enlarged picture of
// the subtitle drawn at 320 x 200; text running off the right edge and a readable
// colour included.
TEST(SubtitleRenderer, HighResolutionTextCoversTheBlocksOfItsPixels) {
    struct Case {
        const char* text;
        bool readable;
    } cases[] = {{"AB~CD", false}, {"ONE~TWO~THREE~FOUR", true}, {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false}};
    const CaptionFont font = blockFont();
    for (const int scale : {2, 4}) {
        for (const Case& c : cases) {
            const SubtitleEvent event{0, 1, 117, c.text, 10};
            Framebuffer small = picture();
            HiResFrame big(small, scale);
            SubtitleRenderer::render(event, font, c.readable, small);
            SubtitleRenderer::render(event, font, small.palette, c.readable, big);
            EXPECT_EQ(big, HiResFrame(small, scale)) << c.text << " at " << scale;
        }
    }
}

}  // namespace
}  // namespace quorvane
