// The picture view's arithmetic without a window: layout and letterbox, the sharp-
// bilinear fragment function, the fitting art scale and the PNG export (its bytes
// decoded by python3's zlib, independently of the encoder).
#include "host/PaletteShader.h"

#include <gtest/gtest.h>

#include "core/replay/Sha256.h"
#include "support/Python.h"

namespace quorvane {
namespace {

// Columns of colour 1 and 2 alternating every texel; colour 1 red, 2 white, 0 green.
ShownPicture stripes(int width = 320, int height = 200) {
    ShownPicture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) p.pixels[size_t(x + width * y)] = uint8_t(1 + x % 2);
    }
    p.palette[1] = 0;
    p.palette[3] = 255;
    p.palette[6] = p.palette[7] = p.palette[8] = 255;
    p.palette[4] = 0;
    p.palette[0 * 3 + 1] = 255;
    return p;
}

const uint8_t* pixel(const PaletteShader::Image& image, int x, int y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

TEST(PaletteShader, LayoutFillsOrLetterboxes) {
    const auto corrected = PaletteShader::layout(960, 720, true);
    EXPECT_DOUBLE_EQ(corrected.scale, 3.0);
    EXPECT_DOUBLE_EQ(corrected.pictureHeight(), 720.0);
    const auto square = PaletteShader::layout(960, 720, false);
    EXPECT_DOUBLE_EQ(square.pictureHeight(), 600.0);
    EXPECT_EQ(PaletteShader::layout(0, 720, true).scale, 0.0);

    // The drawn picture: bands of 60 black rows above and below with square pixels.
    const auto image = PaletteShader::render(stripes(), 960, 720, false);
    EXPECT_EQ(std::vector<uint8_t>(pixel(image, 0, 59), pixel(image, 0, 59) + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixel(image, 0, 60), pixel(image, 0, 60) + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 0, 660)[0], 0);
    EXPECT_EQ(pixel(image, 0, 659)[0], 255);
}

TEST(PaletteShader, InsideATexelExactAcrossAnEdgeBlendedByCoverage) {
    const ShownPicture p = stripes();
    // At scale 3 every screen pixel lies inside one texel: only pure colours.
    const auto sharp = PaletteShader::render(p, 960, 600, false);
    for (int x = 0; x < 12; ++x) {
        const uint8_t* c = pixel(sharp, x, 300);
        EXPECT_EQ(c[1], (x / 3) % 2 == 0 ? 0 : 255) << x;
    }
    // At scale 2.5 the third screen pixel straddles the edge between texel 0 (red) and
    // texel 1 (white) at its middle: half and half.
    const auto blended = PaletteShader::render(p, 800, 500, false);
    EXPECT_EQ(pixel(blended, 0, 250)[1], 0);
    EXPECT_EQ(pixel(blended, 1, 250)[1], 0);
    EXPECT_EQ(pixel(blended, 2, 250)[1], 128);
    EXPECT_EQ(pixel(blended, 3, 250)[1], 255);
    // Below one screen pixel per texel: plain bilinear between palette colours, never
    // between indices (index 1.5 does not exist).
    const auto f = PaletteShader::fragment(p, 1.0f / 320.0f, 0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
}

TEST(PaletteShader, FittingArtScale) {
    struct Case {
        int w, h;
        bool aspect;
        int chosen, expected;
    };
    const Case cases[] = {
        {1280, 960, true, 4, 4}, {1279, 960, true, 4, 2}, {639, 480, true, 4, 0}, {1280, 960, true, 2, 2},
        {1280, 960, true, 0, 0}, {1280, 800, false, 4, 4}, {1280, 799, false, 4, 2}, {1280, 800, true, 4, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteShader::fittingArtScale(c.w, c.h, c.aspect, c.chosen), c.expected)
            << c.w << "x" << c.h << " " << c.aspect << " " << c.chosen;
    }
}

TEST(PaletteShader, ExportSizesForEveryScale) {
    for (int scale : {1, 2, 4}) {
        const ShownPicture p = stripes(320 * scale, 200 * scale);
        const auto corrected = PaletteShader::exportImage(p, true);
        EXPECT_EQ(corrected.width, 1280);
        EXPECT_EQ(corrected.height, 960);
        const auto square = PaletteShader::exportImage(p, false);
        EXPECT_EQ(square.height, 800);
        // Nearest neighbour: the first output column block is texel 0's colour.
        EXPECT_EQ(pixel(square, 0, 0)[1], 0);
        EXPECT_EQ(pixel(square, 1280 / (320 * scale), 0)[1], 255);
    }
    EXPECT_TRUE(PaletteShader::exportImage(ShownPicture{}, true).rgba.empty());  // no pixels
    EXPECT_FALSE(PaletteShader::framePNG(ShownPicture{}, true));
}

// python3 reads a PNG from standard input with zlib and undoes the row filters, leaving
// its header fields in w, h, depth, colour and its rows of RGB bytes in rows.
const std::string pngRows = R"(
import sys, zlib, struct
data = sys.stdin.buffer.read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, colour = ihdr[:4]
raw = zlib.decompress(idat)
bpp, stride = 3, w * 3
rows, prev = [], bytearray(stride)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
)";

TEST(PaletteShader, PNGDecodesToTheSamePixels) {
    ShownPicture p = stripes();
    p.pixels[0] = 3;
    p.palette[9] = p.palette[10] = p.palette[11] = 255;  // pure white stays 255
    const auto png = PaletteShader::framePNG(p, true);
    ASSERT_TRUE(png);
    const auto image = PaletteShader::exportImage(p, true);
    // python3 prints the size and the first pixels of rows 0 and 1.
    const std::string out = test::runPython(pngRows + R"(
print(w, h, depth, colour, ' '.join(str(v) for v in rows[0][:24]), '|', ' '.join(str(v) for v in rows[959][-6:]))
)",
                                                 *png);
    std::string expected = "1280 960 8 2 ";
    for (int x = 0; x < 8; ++x) {
        for (int c = 0; c < 3; ++c) expected += std::to_string(pixel(image, x, 0)[c]) + (x == 7 && c == 2 ? "" : " ");
    }
    expected += " |";
    for (int x = 1278; x < 1280; ++x) {
        for (int c = 0; c < 3; ++c) expected += " " + std::to_string(pixel(image, x, 959)[c]);
    }
    EXPECT_EQ(out, expected + "\n");
    EXPECT_EQ(pixel(image, 0, 0)[0], 255);
    EXPECT_EQ(pixel(image, 0, 0)[2], 255);
}

// Noise does not compress: its PNG, larger than its pixels, still fits the room the
// encoder is given, and decodes to every byte.
TEST(PaletteShader, PNGOfNoiseDecodesWhole) {
    PaletteShader::Image image;
    image.width = 97;
    image.height = 61;
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    std::vector<uint8_t> rgb;
    uint32_t state = 12345;
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        image.rgba[i] = i % 4 == 3 ? 255 : uint8_t(state >> 24);
        if (i % 4 != 3) rgb.push_back(image.rgba[i]);
    }
    const auto png = PaletteShader::encodePNG(image);
    ASSERT_TRUE(png);
    EXPECT_GT(png->size(), rgb.size());
    const std::string out = test::runPython(pngRows + R"(
import hashlib
print(w, h, hashlib.sha256(b''.join(bytes(r) for r in rows)).hexdigest())
)",
                                            *png);
    EXPECT_EQ(out, "97 61 " + Sha256::hex(rgb) + "\n");
}

}  // namespace
}  // namespace quorvane
