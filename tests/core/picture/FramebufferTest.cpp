#include "core/picture/Framebuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

// A frame of width x height with pixels 1, 2, 3, ... row by row (wrapping before 255)
// and every pixel present, unless a mask is given.
CAMFrame numbered(int width, int height, int hotX = 0, int hotY = 0) {
    CAMFrame frame;
    frame.width = width;
    frame.height = height;
    frame.hotX = hotX;
    frame.hotY = hotY;
    for (int i = 0; i < width * height; ++i) frame.pixels.push_back(uint8_t(1 + i % 250));
    frame.mask.assign(frame.pixels.size(), 1);
    return frame;
}

// The drawing as the rules state it, pixel by pixel over the whole frame, with every
// bound tested: what the clipped blit must match.
void referenceBlit(Framebuffer& into, const CAMFrame& frame, int64_t x, int64_t y) {
    const int64_t left = x - frame.hotX;
    const int64_t top = y - frame.hotY;
    for (int64_t row = 0; row < frame.height; ++row) {
        if (top + row < 0 || top + row > 199) continue;
        for (int64_t column = 0; column < frame.width; ++column) {
            if (left + column < 0 || left + column > 319) continue;
            const auto i = size_t(row * frame.width + column);
            if (frame.mask[i] == 0) continue;
            into.pixels[size_t(left + column + 320 * (top + row))] = frame.pixels[i];
        }
    }
}

// A screen whose pixels are not all alike, so that a write anywhere shows.
Framebuffer patterned() {
    Framebuffer fb;
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = uint8_t(200 + i % 7);
    for (size_t i = 0; i < fb.palette.size(); ++i) fb.palette[i] = uint8_t(i * 3);
    return fb;
}

TEST(Framebuffer, StartsBlackAndClearKeepsThePalette) {
    const Framebuffer blank;
    EXPECT_EQ(Framebuffer::width, 320);
    EXPECT_EQ(Framebuffer::height, 200);
    EXPECT_EQ(blank.pixels.size(), 64000u);
    EXPECT_EQ(blank.palette.size(), 768u);
    for (uint8_t p : blank.pixels) ASSERT_EQ(p, 0);
    for (uint8_t c : blank.palette) ASSERT_EQ(c, 0);

    Framebuffer fb = patterned();
    const auto palette = fb.palette;
    fb.clear(7);
    for (uint8_t p : fb.pixels) ASSERT_EQ(p, 7);
    EXPECT_EQ(fb.palette, palette);
}

TEST(Framebuffer, CopiesAreIndependent) {
    Framebuffer a = patterned();
    Framebuffer b = a;
    b.clear(1);
    b.palette[0] = 99;
    EXPECT_EQ(a.pixels[0], 200);
    EXPECT_EQ(a.palette[0], 0);
}

TEST(Framebuffer, BlitClipsAtEveryEdge) {
    // A 40 x 30 frame with holes in its mask and a hot spot inside it.
    CAMFrame frame = numbered(40, 30, 5, 7);
    for (size_t i = 0; i < frame.mask.size(); i += 3) frame.mask[i] = 0;
    frame.pixels[1] = 0;  // present and colour 0: written as 0

    struct Case {
        int64_t x, y;
    };
    const std::vector<Case> cases{
        {100, 80},                                      // wholly inside
        {5, 7},                                         // top-left corner on the screen's
        {0, 0}, {-20, 50}, {300, 50}, {150, -10}, {150, 190},  // partly off each edge
        {-30, -20}, {330, 210}, {-3, 195},              // partly off two edges
        {-35, 50}, {-40, 50}, {325, 50}, {324, 50},     // just off and just on left / right
        {100, -23}, {100, -22}, {100, 207}, {100, 206}, // just off and just on top / bottom
    };
    for (const Case& c : cases) {
        Framebuffer fb = patterned();
        Framebuffer expected = fb;
        fb.blit(frame, c.x, c.y);
        referenceBlit(expected, frame, c.x, c.y);
        EXPECT_EQ(fb.pixels, expected.pixels) << c.x << ", " << c.y;
        EXPECT_EQ(fb.palette, expected.palette);
    }

    // Positions at the ends of the integer range draw nothing and do not overflow.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{
             {lowest, 0}, {highest, 0}, {0, lowest}, {0, highest}, {lowest, highest}}) {
        Framebuffer fb = patterned();
        fb.blit(frame, x, y);
        fb.blitTranslucent(frame, x, y);
        EXPECT_EQ(fb, patterned()) << x << ", " << y;
    }

    // The cases do show drawing: the inside one writes colour 0 and keeps the holes.
    Framebuffer fb = patterned();
    fb.blit(frame, 5, 7);
    EXPECT_EQ(fb.pixels[0], 200);  // mask 0
    EXPECT_EQ(fb.pixels[1], 0);    // colour 0, mask set
    EXPECT_EQ(fb.pixels[2], 3);
    EXPECT_EQ(fb.pixels[40], 200 + 40 % 7);  // beyond the frame's width
}

// Frames drawn front to back with blitBehind, over the marks of what nearer ones drew,
// give the picture blit gives drawing them back to front, and mark exactly the pixels
// some frame wrote; a short frame writes and marks only what it holds.
TEST(Framebuffer, BlitBehindFrontToBackMatchesBlitBackToFront) {
    struct Placed {
        CAMFrame frame;
        int64_t x, y;
    };
    std::vector<Placed> frames;
    // Overlapping frames with holes, partly off every edge, at widths that leave runs of
    // fewer than sixteen pixels and not a multiple of sixteen.
    const std::vector<std::array<int, 4>> places{{40, 30, 100, 80}, {17, 50, 110, 60}, {320, 200, 0, 0},
                                                 {33, 21, -10, -5}, {70, 9, 290, 195}, {5, 5, 120, 85}};
    for (size_t i = 0; i < places.size(); ++i) {
        const auto& [w, h, x, y] = places[i];
        CAMFrame frame = numbered(w, h, 2, 3);
        for (size_t k = i; k < frame.mask.size(); k += 2 + i) frame.mask[k] = 0;
        for (uint8_t& pixel : frame.pixels) pixel = uint8_t(pixel + 37 * i);
        frames.push_back({frame, x, y});
    }
    frames.back().frame.pixels.resize(12);  // shorter than its size

    Framebuffer backToFront = patterned(), frontToBack = patterned();
    std::array<uint8_t, Framebuffer::width * Framebuffer::height> written{}, marks{};
    for (const Placed& p : frames) {
        backToFront.blit(p.frame, p.x, p.y);
        Framebuffer probe;
        probe.clear(0);
        CAMFrame ones = p.frame;
        for (uint8_t& pixel : ones.pixels) pixel = 1;
        probe.blit(ones, p.x, p.y);
        for (size_t i = 0; i < written.size(); ++i) written[i] |= probe.pixels[i] != 0 ? 0xff : 0;
    }
    for (auto p = frames.rbegin(); p != frames.rend(); ++p) frontToBack.blitBehind(p->frame, p->x, p->y, marks);
    EXPECT_EQ(frontToBack.pixels, backToFront.pixels);
    EXPECT_EQ(marks, written);

    // Drawn in a band of rows, from one row on to before another (one band reaching past
    // the picture, one empty): those rows and their marks are the whole picture's, and
    // the others are left as they were.
    const Framebuffer before = patterned();
    for (const auto& [first, end] : std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 37}, {37, 37}, {37, 120},
                                                                             {120, 199}, {199, 260}}) {
        Framebuffer band = before;
        std::array<uint8_t, Framebuffer::width * Framebuffer::height> bandMarks{};
        for (auto p = frames.rbegin(); p != frames.rend(); ++p) {
            band.blitBehind(p->frame, p->x, p->y, bandMarks, first, end);
        }
        for (size_t i = 0; i < band.pixels.size(); ++i) {
            const auto row = int64_t(i / Framebuffer::width);
            const bool inside = row >= first && row < end;
            ASSERT_EQ(band.pixels[i], inside ? backToFront.pixels[i] : before.pixels[i])
                << "pixel " << i << ", rows " << first << " to " << end;
            ASSERT_EQ(bandMarks[i], inside ? written[i] : 0) << "mark " << i << ", rows " << first << " to " << end;
        }
    }
}

TEST(Framebuffer, EmptyAndShortFramesDrawOnlyWhatTheyHold) {
    const Framebuffer before = patterned();
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, 0}, {0, 0}, {-5, 3}, {3, -5}}) {
        Framebuffer fb = before;
        CAMFrame frame = numbered(std::max(w, 0), std::max(h, 0));
        frame.width = w;
        frame.height = h;
        frame.pixels.assign(50, 9);
        frame.mask.assign(50, 1);
        fb.blit(frame, 10, 10);
        fb.blitTranslucent(frame, 10, 10);
        EXPECT_EQ(fb, before) << w << " x " << h;
    }

    // A frame value made by hand whose arrays are shorter than its size.
    CAMFrame frame = numbered(4, 4);
    frame.pixels.resize(6);
    frame.mask.resize(10);
    Framebuffer fb = before;
    fb.blit(frame, 0, 0);
    EXPECT_EQ(fb.pixels[0], 1);
    EXPECT_EQ(fb.pixels[3], 4);
    EXPECT_EQ(fb.pixels[320], 5);
    EXPECT_EQ(fb.pixels[321], 6);
    EXPECT_EQ(fb.pixels[322], before.pixels[322]);
    EXPECT_EQ(fb.pixels[640], before.pixels[640]);
}

TEST(Framebuffer, TranslucencyTableHasItsTellingValues) {
    const auto& t = Framebuffer::translucent;
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(t[0][size_t(i)], i);   // row 0: the screen shade itself
        EXPECT_EQ(t[size_t(i)][0], i);   // column 0: the frame shade
        EXPECT_EQ(t[size_t(i)][31], 31);
        EXPECT_EQ(t[31][size_t(i)], 31);
        for (int k = 1; k < 32; ++k) EXPECT_GE(t[size_t(i)][size_t(k)], t[size_t(i)][size_t(k - 1)]);
    }
    const std::vector<int> row10Start{10, 11, 11, 12, 13, 13, 14};
    const std::vector<int> row10End{29, 30, 30, 31};
    for (size_t k = 0; k < row10Start.size(); ++k) EXPECT_EQ(t[10][k], row10Start[k]) << k;
    for (size_t k = 0; k < row10End.size(); ++k) EXPECT_EQ(t[10][28 + k], row10End[k]) << k;
    const std::vector<int> row16Start{16, 16, 17, 17};
    for (size_t k = 0; k < row16Start.size(); ++k) EXPECT_EQ(t[16][k], row16Start[k]) << k;
    EXPECT_EQ(t[10][12], 18);
}

TEST(Framebuffer, BlitTranslucentMixesOverScreenColours128To159) {
    struct Case {
        uint8_t screen, frame;
        uint8_t mask;
        uint8_t expected;
    };
    const std::vector<Case> cases{
        {140, 0x4A, 1, 0x52},  // ramp 0x40, shade 10 over screen shade 12
        {127, 0x4A, 1, 0x4A},  // screen just below the range
        {160, 0x4A, 1, 0x4A},  // screen just above it
        {128, 0x4A, 1, 0x4A},  // screen shade 0 leaves the shade
        {159, 0x4A, 1, 0x5F},  // screen shade 31 lifts to the top of the ramp
        {140, 1, 1, 12},       // lowest mixed colour: (100*12/31 = 38, 1 + (30*38+50)/100)
        {140, 223, 1, 223},    // highest mixed colour, already at the top of its ramp
        {140, 0, 1, 0},        // colour 0 is written unchanged
        {140, 224, 1, 224},    // 224 to 254 are never mixed
        {140, 254, 1, 254},
        {140, 255, 1, 140},    // 255 is never written
        {20, 255, 1, 20},
        {140, 0x4A, 0, 140},   // mask 0
    };
    for (const Case& c : cases) {
        Framebuffer fb;
        fb.clear(c.screen);
        CAMFrame frame = numbered(1, 1);
        frame.pixels[0] = c.frame;
        frame.mask[0] = c.mask;
        fb.blitTranslucent(frame, 319, 199);
        EXPECT_EQ(int(fb.pixels[319 + 320 * 199]), int(c.expected))
            << "screen " << int(c.screen) << " frame " << int(c.frame);
        EXPECT_EQ(int(fb.pixels[0]), int(c.screen));
    }
}

TEST(Framebuffer, BlitTranslucentClipsLikeBlit) {
    // Every colour over the untouched range writes as blit does, so the two must agree
    // pixel for pixel at every placement.
    CAMFrame frame = numbered(40, 30, 5, 7);
    for (size_t i = 0; i < frame.mask.size(); i += 4) frame.mask[i] = 0;
    for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{{-20, -10}, {300, 190}, {100, 100}, {-40, 0}}) {
        Framebuffer a = patterned();
        Framebuffer b = a;
        a.blit(frame, x, y);
        b.blitTranslucent(frame, x, y);
        EXPECT_EQ(a, b) << x << ", " << y;
    }
}

}  // namespace
}  // namespace quorvane
