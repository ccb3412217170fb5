// The palette filter: canonical indices, the candidates of the 3 x 3 neighbourhood, the
// half of each pixel's sub-pixels that may change, and dithering kept as dithering.
#include "core/picture/PixelFilter.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace quorvane {
namespace {

// A palette whose index i is (i, 255 - i, i / 2) unless set otherwise.
Bytes rampPalette() {
    Bytes p(768);
    for (int i = 0; i < 256; ++i) p[3 * i] = uint8_t(i), p[3 * i + 1] = uint8_t(255 - i), p[3 * i + 2] = uint8_t(i / 2);
    return p;
}

void setColour(Bytes& palette, int index, int r, int g, int b) {
    palette[3 * index] = uint8_t(r), palette[3 * index + 1] = uint8_t(g), palette[3 * index + 2] = uint8_t(b);
}

// A guide of one colour everywhere.
std::vector<int32_t> flatGuide(int width, int height, int factor, std::array<int32_t, 3> rgb) {
    std::vector<int32_t> g;
    for (int i = 0; i < width * height * factor * factor; ++i) g.insert(g.end(), rgb.begin(), rgb.end());
    return g;
}

TEST(PixelFilter, CanonMapsEveryColourToItsLowestIndex) {
    Bytes palette = rampPalette();
    setColour(palette, 7, 0, 0, 0);
    setColour(palette, 200, 0, 0, 0);
    setColour(palette, 0, 1, 2, 3);  // index 0 always maps to itself
    setColour(palette, 9, 1, 2, 3);
    const std::array<int, 256> c = PixelFilter::canon(palette);
    EXPECT_EQ(c[7], 7);
    EXPECT_EQ(c[200], 7);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[9], 0);
    EXPECT_EQ(c[100], 100);
    EXPECT_THROW(PixelFilter::canon(Bytes(767)), std::invalid_argument);
}

TEST(PixelFilter, AUniformNeighbourhoodKeepsItsColourWhateverTheGuide) {
    for (const int factor : {2, 4}) {
        const Bytes src(9, 40);
        const Bytes out = PixelFilter::constrain(src, 3, 3, flatGuide(3, 3, factor, {255, 0, 255}), rampPalette(),
                                                 std::nullopt, factor);
        EXPECT_EQ(out, Bytes(size_t(9 * factor * factor), 40)) << "factor " << factor;
    }
}

TEST(PixelFilter, HalfTheSubPixelsTakeTheNeighboursColourLowerRowFirstOnTies) {
    // A 2 x 1 image: pixel 0 (index 10) far from a guide that is exactly index 200's
    // colour; its neighbour is 200. Equal costs: the two later sub-pixels change.
    const Bytes palette = rampPalette();
    const Bytes src{10, 200};
    const std::vector<int32_t> guide = flatGuide(2, 1, 2, {200, 55, 100});
    const Bytes out = PixelFilter::constrain(src, 2, 1, guide, palette, std::nullopt, 2);
    // Output is 4 x 2: pixel 0's block is columns 0-1.
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[4], 200);
    EXPECT_EQ(out[5], 200);
    // Pixel 1 already has the guide's colour: all costs -1, it stays.
    EXPECT_EQ(out[2], 200);
    EXPECT_EQ(out[7], 200);

    // At factor 4, exactly 8 of the 16 sub-pixels change, the last eight on ties.
    const Bytes four = PixelFilter::constrain(src, 2, 1, flatGuide(2, 1, 4, {200, 55, 100}), palette, std::nullopt, 4);
    int changed = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool isNew = four[size_t(y * 8 + x)] == 200;
            changed += isNew ? 1 : 0;
            EXPECT_EQ(isNew, y >= 2) << x << "," << y;
        }
    }
    EXPECT_EQ(changed, 8);
}

TEST(PixelFilter, TheMostDisagreeingSubPixelsChange) {
    // Sub-pixels whose guide is farthest from the source colour change first.
    const Bytes palette = rampPalette();
    const Bytes src{10, 200};
    std::vector<int32_t> guide = flatGuide(2, 1, 2, {10, 245, 5});  // the source's own colour
    auto setGuide = [&](int x, int y, std::array<int32_t, 3> rgb) { std::copy(rgb.begin(), rgb.end(), guide.begin() + (y * 4 + x) * 3); };
    setGuide(0, 0, {200, 55, 100});  // top-left: exactly the neighbour
    setGuide(1, 1, {150, 105, 75});  // bottom-right: between, nearer the neighbour
    const Bytes out = PixelFilter::constrain(src, 2, 1, guide, palette, std::nullopt, 2);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[5], 200);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[4], 10);
}

TEST(PixelFilter, ATransparentNeighbourNeverLendsItsColour) {
    const Bytes palette = rampPalette();
    const Bytes src{10, 200};
    const std::vector<int32_t> guide = flatGuide(2, 1, 2, {200, 55, 100});
    const Bytes out = PixelFilter::constrain(src, 2, 1, guide, palette, std::vector<bool>{true, false}, 2);
    for (const int x : {0, 1}) {
        EXPECT_EQ(out[size_t(x)], 10);
        EXPECT_EQ(out[size_t(4 + x)], 10);
    }
}

TEST(PixelFilter, ACheckerboardKeepsItsTwoColoursInsteadOfAThird) {
    // Dithered black and white under a guide of the blended grey, which the palette also
    // holds (index 3) and which sits in the picture's corner: snapping the guide to the
    // nearest colour would give grey; the filter keeps the dither.
    Bytes palette = rampPalette();
    setColour(palette, 1, 0, 0, 0);
    setColour(palette, 2, 254, 254, 254);
    setColour(palette, 3, 127, 127, 127);
    const int w = 8, h = 8;
    Bytes src(size_t(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) src[size_t(y * w + x)] = (x + y) % 2 ? 2 : 1;
    }
    src[size_t(w * h - 1)] = 3;
    const Bytes out = PixelFilter::constrain(src, w, h, flatGuide(w, h, 2, {127, 127, 127}), palette, std::nullopt, 2);
    std::map<int, int> counts;
    // Away from the grey corner every new pixel is black or white.
    for (int y = 0; y < 2 * (h - 2); ++y) {
        for (int x = 0; x < 2 * (w - 2); ++x) ++counts[out[size_t(y * 2 * w + x)]];
    }
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    // Next to the grey pixel the guide's grey may be taken, by half the sub-pixels.
    EXPECT_EQ(out[size_t((2 * h - 3) * 2 * w + 2 * w - 3)], 3);
}

TEST(PixelFilter, MismatchedSizesAreRefused) {
    const Bytes palette = rampPalette();
    EXPECT_THROW(PixelFilter::constrain(Bytes(3), 2, 1, flatGuide(2, 1, 2, {0, 0, 0}), palette, std::nullopt, 2),
                 std::invalid_argument);
    EXPECT_THROW(PixelFilter::constrain(Bytes(2), 2, 1, flatGuide(2, 1, 4, {0, 0, 0}), palette, std::nullopt, 2),
                 std::invalid_argument);
    EXPECT_THROW(PixelFilter::constrain(Bytes(2), 2, 1, flatGuide(2, 1, 2, {0, 0, 0}), palette, std::vector<bool>(3), 2),
                 std::invalid_argument);
}

}  // namespace
}  // namespace quorvane
