// Picture layout (fitting, view point to game pixel and back, clamping, both aspects)
// and the RGBA conversion of a frame.
#include "host/PictureLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/FrameRGBA.h"

namespace quorvane {
namespace {

using Pixel = PictureLayout::Pixel;
using Rect = PictureLayout::Rect;

// The scale is window units per game pixel across, the smaller of width / 320 and height / 200, or
// height / 240 with the aspect corrected. Space left over is split evenly on both sides.
TEST(PictureLayout, FitsAndCentres) {
    struct Case {
        double w, h;
        bool correct;
        double scale;
        Rect rect;
    };
    // 1000x500 uncorrected: min(3.125, 2.5) = 2.5, so the picture is 800 wide with (1000 - 800) /
    // 2 = 100 on the left. 320x1000 corrected: scale 1, height 240, top (1000 - 240) / 2 = 380.
    const std::vector<Case> cases{
        {640, 480, true, 2, {0, 0, 640, 480}},
        {640, 400, false, 2, {0, 0, 640, 400}},
        {1000, 500, false, 2.5, {100, 0, 800, 500}},
        {1000, 500, true, 500.0 / 240, {(1000 - 320 * 500.0 / 240) / 2, 0, 320 * 500.0 / 240, 500}},
        {320, 1000, true, 1, {0, 380, 320, 240}},
    };
    for (const auto& c : cases) {
        const PictureLayout layout(c.w, c.h, c.correct);
        EXPECT_DOUBLE_EQ(layout.scale(), c.scale) << c.w << "x" << c.h;
        const Rect r = layout.rect();
        // A small tolerance, since the expected offsets may be computed in another order and
        // differ in the last bits.
        EXPECT_NEAR(r.x, c.rect.x, 1e-9);
        EXPECT_NEAR(r.y, c.rect.y, 1e-9);
        EXPECT_NEAR(r.w, c.rect.w, 1e-9);
        EXPECT_NEAR(r.h, c.rect.h, 1e-9);
    }
}

TEST(PictureLayout, GamePoints) {
    struct Case {
        double w, h;
        bool correct;
        double x, y;
        // Empty where no game pixel lies under the point: beside the picture, in a window without
        // area, or for NaN.
        std::optional<Pixel> expected;
    };
    // The left and top edges belong to the picture, the right and bottom ones do not. With 640x480
    // corrected a game row is 480 / 200 = 2.4 high, so y 2.39 is still row 0 and 2.4 starts row 1,
    // while x 3 / 2 = 1.5 gives column 1.
    const std::vector<Case> cases{
        {640, 480, true, 0, 0, Pixel{0, 0}},
        {640, 480, true, 639.9, 479.9, Pixel{319, 199}},
        {640, 480, true, 640, 0, std::nullopt},
        {640, 480, true, 0, 480, std::nullopt},
        {640, 480, true, -0.1, 10, std::nullopt},
        {640, 480, true, 3, 2.39, Pixel{1, 0}},
        {640, 480, true, 3, 2.4, Pixel{1, 1}},
        {1000, 500, false, 99, 10, std::nullopt},
        {1000, 500, false, 100, 10, Pixel{0, 4}},
        {1000, 500, false, 899.99, 499.99, Pixel{319, 199}},
        {0, 0, true, 0, 0, std::nullopt},
        {640, 0, false, 0, 0, std::nullopt},
        {640, 480, true, std::numeric_limits<double>::quiet_NaN(), 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureLayout(c.w, c.h, c.correct).gamePoint(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(PictureLayout, WindowPointsRoundTrip) {
    const PictureLayout wide(1000, 500, false);
    const auto origin = wide.windowPoint(0, 0);
    ASSERT_TRUE(origin);
    // The centre of pixel 0: 100 + 0.5 * 2.5 across, 0.5 * 2.5 down.
    EXPECT_DOUBLE_EQ(origin->x, 101.25);
    EXPECT_DOUBLE_EQ(origin->y, 1.25);
    EXPECT_EQ(PictureLayout(0, 0, false).windowPoint(0, 0), std::nullopt);
    // The centre of every pixel maps back to that pixel, for odd sizes and both aspects.
    for (const auto& layout : {PictureLayout(1000, 500, false), PictureLayout(1000, 500, true),
                               PictureLayout(333, 777, true), PictureLayout(321, 201, false)})
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 320; x += 11) {
                const auto v = layout.windowPoint(x, y);
                ASSERT_TRUE(v);
                // The parentheses keep the macro from splitting its arguments at the comma inside
                // the braces.
                EXPECT_EQ(layout.gamePoint(v->x, v->y), (Pixel{x, y})) << layout.width << " " << x << "," << y;
            }
}

TEST(FrameRGBA, ConvertsThroughThePalette) {
    Framebuffer frame;
    for (size_t i = 0; i < 768; ++i) frame.palette[i] = uint8_t(i * 7);
    // Colour 7 starts at byte 3 * 7 = 21 of the palette.
    frame.palette[21] = 10, frame.palette[22] = 20, frame.palette[23] = 30;
    for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint8_t(i * 31 % 251);
    frame.pixels[5] = 7;
    frame.pixels[63999] = 7;

    // Empty, short and long buffers all become exactly one frame's size.
    for (size_t start : {size_t(0), size_t(10), FrameRGBA::size + 3, FrameRGBA::size}) {
        // The filler differs from the opaque alpha 255, so a pixel left unwritten fails below.
        std::vector<uint8_t> pixels(start, 0xEE);
        FrameRGBA::convert(frame, pixels);
        // Stops here on a wrong size, because the loop below indexes up to the last byte.
        ASSERT_EQ(pixels.size(), 256000u);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            const size_t c = frame.pixels[i];
            ASSERT_EQ(pixels[4 * i], frame.palette[3 * c]) << i;
            ASSERT_EQ(pixels[4 * i + 1], frame.palette[3 * c + 1]) << i;
            ASSERT_EQ(pixels[4 * i + 2], frame.palette[3 * c + 2]) << i;
            ASSERT_EQ(pixels[4 * i + 3], 255) << i;
        }
        // Pixel 5 occupies bytes 20 to 23, and the last pixel, 63999, the final four. Both were
        // set to colour 7.
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 20, pixels.begin() + 24), (std::vector<uint8_t>{10, 20, 30, 255}));
        EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{10, 20, 30, 255}));
    }
}

}  // namespace
}  // namespace quorvane
