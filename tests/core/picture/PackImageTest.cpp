// The image steps of the art pack build: span widening, Scale2x, the smoothed mask and
// its edge colours, the wrap-around colour fill, the guide's padding and means, room
// frames guided with the screen around them, and standalone images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/picture/Upscaler.h"
#include "support/GameFolderBuilder.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::readFile;

// Records the sizes it is asked for and answers with values of its choosing.
class RecordingUpscaler : public Upscaler {
public:
    std::vector<std::pair<int, int>> sizes;
    std::function<float(size_t x, size_t y, size_t c)> value = [](size_t, size_t, size_t) { return 0.0f; };

    std::vector<float> upscale(ByteView, int width, int height) override {
        sizes.emplace_back(width, height);
        const size_t W = 4 * size_t(width), H = 4 * size_t(height);
        std::vector<float> out(W * H * 3);
        for (size_t y = 0; y < H; ++y) {
            for (size_t x = 0; x < W; ++x) {
                for (size_t c = 0; c < 3; ++c) out[(y * W + x) * 3 + c] = value(x, y, c);
            }
        }
        return out;
    }
};

std::vector<std::string> rows(const Bytes& image, int width) {
    std::vector<std::string> out;
    for (size_t y = 0; y * size_t(width) < image.size(); ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) row += char('0' + image[y * size_t(width) + size_t(x)]);
        out.push_back(row);
    }
    return out;
}

TEST(PackImage, GrowWidensToMultiplesOf32WithinTheLimit) {
    struct Case {
        int a, b, limit, wantA, wantB;
    };
    for (const Case& c : std::vector<Case>{{0, 10, 320, 0, 32},
                                           {300, 315, 320, 288, 320},
                                           {0, 320, 320, 0, 320},
                                           {100, 200, 200, 72, 200},
                                           {76, 164, 320, 76, 172},
                                           {0, 190, 200, 0, 192},
                                           {10, 195, 200, 8, 200}}) {
        EXPECT_EQ(PixelPackBuilder::grow(c.a, c.b, c.limit), std::make_pair(c.wantA, c.wantB))
            << c.a << "," << c.b << " limit " << c.limit;
    }
}

TEST(PackImage, Scale2xRoundsInnerCornersAndEnlargeRepeats) {
    const Bytes mask{1, 0, 1, 1};
    EXPECT_EQ(rows(PixelPackBuilder::scale2x(mask, 2, 2), 4), (std::vector<std::string>{"1100", "1110", "1111", "1111"}));
    EXPECT_EQ(rows(PixelPackBuilder::enlarge(mask, 2, 2, 2), 4), (std::vector<std::string>{"1100", "1100", "1111", "1111"}));
    EXPECT_EQ(rows(PixelPackBuilder::enlarge(Bytes{1, 2}, 2, 1, 4), 8), (std::vector<std::string>(4, "11112222")));
    // A line stays a line: no corner is rounded where up equals down.
    EXPECT_EQ(rows(PixelPackBuilder::scale2x(Bytes{0, 1, 0, 0, 1, 0, 0, 1, 0}, 3, 3), 6),
              (std::vector<std::string>(6, "001100")));
}

TEST(PackImage, SmoothedEdgesTakeTheColourOfTheNearestOpaquePixel) {
    // Factor 2: the one new pixel (row 1, column 2) takes the colour below it.
    const Bytes pixels{3, 9, 4, 5};
    const Bytes mask{1, 0, 1, 1};
    const auto [out, smooth] = PixelPackBuilder::smoothed(PixelPackBuilder::enlarge(pixels, 2, 2, 2), mask, 2, 2, 2);
    EXPECT_EQ(rows(smooth, 4), (std::vector<std::string>{"1100", "1110", "1111", "1111"}));
    EXPECT_EQ(rows(out, 4), (std::vector<std::string>{"3399", "3359", "4455", "4455"}));

    // Factor 4: Scale2x twice; each new pixel takes the first opaque neighbour above,
    // below, left, right; pixels outside the smooth mask keep the enlargement's values.
    const auto [four, smooth4] = PixelPackBuilder::smoothed(PixelPackBuilder::enlarge(pixels, 2, 2, 4), mask, 2, 2, 4);
    EXPECT_EQ(rows(smooth4, 8), (std::vector<std::string>{"11110000", "11111000", "11111000", "11111110", "11111111",
                                                          "11111111", "11111111", "11111111"}));
    EXPECT_EQ(rows(four, 8), (std::vector<std::string>{"33339999", "33333999", "33333999", "33335559", "44445555",
                                                       "44445555", "44445555", "44445555"}));
    // No opaque pixel: nothing to smooth, nothing coloured.
    const auto [none, noMask] = PixelPackBuilder::smoothed(Bytes(16, 6), Bytes(4, 0), 2, 2, 2);
    EXPECT_EQ(none, Bytes(16, 6));
    EXPECT_EQ(noMask, Bytes(16, 0));
}

TEST(PackImage, DilateSpreadsSolidColoursWithWrapAround) {
    // 4 x 1, only pixel 0 solid (red): pass one colours pixel 1 (from its left) and
    // pixel 3 (from its right, wrapping to pixel 0); pass two colours pixel 2.
    const Bytes rgb{200, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    const Bytes out = PixelPackBuilder::dilate(rgb, {true, false, false, false}, 4, 1);
    EXPECT_EQ(out, (Bytes{200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0}));
    // Up before down: in a 1 x 3 column with the top and bottom solid, the middle takes
    // the top's colour (its up neighbour).
    const Bytes column{10, 10, 10, 0, 0, 0, 30, 30, 30};
    EXPECT_EQ(PixelPackBuilder::dilate(column, {true, false, true}, 1, 3), (Bytes{10, 10, 10, 10, 10, 10, 30, 30, 30}));
    // Wrapping vertically: the top row's up neighbour is the bottom row.
    EXPECT_EQ(PixelPackBuilder::dilate(column, {false, true, true}, 1, 3), (Bytes{30, 30, 30, 0, 0, 0, 30, 30, 30}));
    // Nothing solid, or everything: unchanged.
    EXPECT_EQ(PixelPackBuilder::dilate(rgb, std::vector<bool>(4, false), 4, 1), rgb);
    EXPECT_EQ(PixelPackBuilder::dilate(rgb, std::vector<bool>(4, true), 4, 1), rgb);
}

TEST(PackImage, TheGuideIsPaddedToTheUpscalersSizesAndCutBack) {
    struct Case {
        int width, height, factor;
        std::pair<int, int> upscaled;
    };
    for (const Case& c : std::vector<Case>{{33, 20, 2, {64, 32}},
                                           {320, 200, 2, {320, 200}},
                                           {400, 10, 4, {400, 32}},
                                           {320, 193, 2, {320, 200}},
                                           {96, 96, 4, {96, 96}},
                                           {5, 250, 2, {32, 250}},
                                           {320, 192, 2, {320, 192}},
                                           {352, 200, 2, {352, 200}}}) {
        RecordingUpscaler up;
        up.value = [](size_t x, size_t y, size_t c) { return float((x + 3 * y + c) % 256); };
        const Bytes rgb(size_t(c.width) * size_t(c.height) * 3, 7);
        const std::vector<int32_t> g = PixelPackBuilder::guide(up, c.factor, rgb, c.width, c.height);
        ASSERT_EQ(up.sizes, (std::vector<std::pair<int, int>>{c.upscaled})) << c.width << "x" << c.height;
        EXPECT_EQ(g.size(), size_t(c.width * c.factor) * size_t(c.height * c.factor) * 3);
        // The cut keeps the top-left part: guide (x, y) is the whole guide's (x, y).
        const size_t x = size_t(c.width * c.factor - 1), y = size_t(c.height * c.factor - 1);
        const size_t at = (y * size_t(c.width * c.factor) + x) * 3;
        if (c.factor == 4) {
            EXPECT_EQ(g[at], int32_t((x + 3 * y) % 256));
        } else {
            const float sum = float((2 * x + 6 * y) % 256) + float((2 * x + 1 + 6 * y) % 256) +
                              float((2 * x + 6 * y + 3) % 256) + float((2 * x + 1 + 6 * y + 3) % 256);
            EXPECT_EQ(g[at], int32_t(sum * 0.25f));
        }
    }
}

TEST(PackImage, GuideValuesAreTruncatedMeansAndHeldToTheByteRange) {
    // Factor 2: 10.9, 11, 11, 11 give 10.
    RecordingUpscaler up;
    up.value = [](size_t x, size_t y, size_t) { return x % 2 == 0 && y % 2 == 0 ? 10.9f : 11.0f; };
    const Bytes rgb(32 * 32 * 3, 0);
    const std::vector<int32_t> two = PixelPackBuilder::guide(up, 2, rgb, 32, 32);
    EXPECT_EQ(two[0], 10);
    // Factor 4 truncates each value; out-of-range values are held to 0..255, not a
    // number counting as 255.
    up.value = [](size_t x, size_t, size_t) {
        const float values[] = {12.99f, -0.5f, 300.0f, std::numeric_limits<float>::quiet_NaN()};
        return values[x % 4];
    };
    const std::vector<int32_t> four = PixelPackBuilder::guide(up, 4, rgb, 32, 32);
    EXPECT_EQ(four[0], 12);
    EXPECT_EQ(four[3], 0);
    EXPECT_EQ(four[6], 255);
    EXPECT_EQ(four[9], 255);
}

TEST(PackImage, TheScale2xUpscalerEnlargesEachChannelTwice) {
    Scale2xUpscaler up;
    const Bytes rgb{10, 20, 30, 40, 50, 60};
    const std::vector<float> out = up.upscale(rgb, 2, 1);
    ASSERT_EQ(out.size(), 8u * 4u * 3u);
    EXPECT_EQ(out[0], 10.0f);
    EXPECT_EQ(out[(3 * 8 + 7) * 3 + 2], 60.0f);
    EXPECT_THROW(up.upscale(rgb, 3, 1), std::invalid_argument);
}

// A palette whose index i is grey level i.
Bytes greys() {
    Bytes p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = uint8_t(i / 3);
    return p;
}

std::optional<CAMFrame> builtImage(const PixelPackBuilder& pack, const std::string& key) {
    return HiResPack::decode(readFile(pack.fileOf(key)));
}

TEST(PackImage, ARoomFrameIsGuidedOnItsGrownCrop) {
    test::TempDir dir;
    RecordingUpscaler up;
    PixelPackBuilder::Options options;
    options.factor = 2;
    options.pad = 24;
    const PixelPackBuilder builder(GameFolder(dir.path()), dir.path() / "pack", up, options);
    // A 40 x 40 frame at screen (100, 50).
    const CAMFrame frame{40, 40, -100, -50, Bytes(1600, 5), Bytes(1600, 1)};
    const PixelPackBuilder::Entries entries{{"BOX", {frame}}};
    builder.buildRoomFrame("rooms/R", greys(), entries, Bytes(64000, 0), 0, 0);
    // Crop [76, 172) x [26, 122): 96 x 96.
    EXPECT_EQ(up.sizes, (std::vector<std::pair<int, int>>{{96, 96}}));
    const std::optional<CAMFrame> image = builtImage(builder, "rooms/R/BOX.0");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 80);
    EXPECT_EQ(image->height, 80);
}

TEST(PackImage, OnlyTheVisiblePartOfARoomFrameIsFiltered) {
    // A 40 x 10 checkerboard of greys 10 and 90 half off the left edge; the guide says 90
    // everywhere, so the filtered part's 10-pixels each give two sub-pixels to 90 while
    // the blocky part keeps them whole.
    test::TempDir dir;
    RecordingUpscaler up;
    up.value = [](size_t, size_t, size_t) { return 90.0f; };
    PixelPackBuilder::Options options;
    options.factor = 2;
    const PixelPackBuilder builder(GameFolder(dir.path()), dir.path() / "pack", up, options);
    CAMFrame frame{40, 10, 20, 0, Bytes(400), Bytes(400, 1)};
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 40; ++x) frame.pixels[size_t(y * 40 + x)] = (x + y) % 2 ? 90 : 10;
    }
    builder.buildRoomFrame("rooms/R", greys(), {{"HALF", {frame}}}, Bytes(64000, 0), 0, 0);
    const std::optional<CAMFrame> image = builtImage(builder, "rooms/R/HALF.0");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 80);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (frame.pixels[size_t(y * 40 + x)] != 10) continue;
            const uint8_t top = image->pixels[size_t(2 * y * 80 + 2 * x)];
            const uint8_t bottom = image->pixels[size_t((2 * y + 1) * 80 + 2 * x)];
            EXPECT_EQ(top, 10) << x << "," << y;
            EXPECT_EQ(bottom, x < 20 ? 10 : 90) << x << "," << y;
        }
    }
}

TEST(PackImage, AStandaloneImageIs255OutsideItsMask) {
    test::TempDir dir;
    Scale2xUpscaler up;
    for (const int factor : {2, 4}) {
        PixelPackBuilder::Options options;
        options.factor = factor;
        const PixelPackBuilder builder(GameFolder(dir.path()), dir.path() / "pack", up, options);
        // 4 x 4 of grey 40 with a transparent 2 x 2 top-left corner.
        Bytes pixels(16, 40);
        std::vector<bool> solid(16, true);
        for (const size_t i : {0u, 1u, 4u, 5u}) pixels[i] = 255, solid[i] = false;
        builder.buildStandalone("tex/0000abcd", 4, 4, pixels, solid, greys());
        const std::optional<CAMFrame> image = builtImage(builder, "tex/0000abcd");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 4 * factor);
        int opaque = 0;
        for (size_t i = 0; i < image->pixels.size(); ++i) {
            EXPECT_EQ(image->pixels[i] == 255, image->mask[i] == 0) << i;
            if (image->mask[i]) {
                EXPECT_EQ(image->pixels[i], 40);
            }
            opaque += image->mask[i] ? 1 : 0;
        }
        // Twelve solid source pixels, plus the pixels the rounded inner corner adds.
        EXPECT_GT(opaque, 12 * factor * factor);
        EXPECT_FALSE(image->mask[0]);
    }
}

}  // namespace
}  // namespace quorvane
