// The picture view's arithmetic on the CPU: layout, the sharp-bilinear fragment
// function on palette indices, the reference drawing and the PNG export.
#include "host/PaletteShader.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvane {

namespace {

// GLSL's mix: x·(1 − a) + y·a.
float mix(float x, float y, float a) { return x * (1.0f - a) + y * a; }

// Reads without bounds checks, so callers clamp x and y first and pixels must hold width * height
// entries. The palette needs no check: index 255 ends at byte 767, its last.
std::array<float, 4> paletteColour(const ShownPicture& picture, int x, int y) {
    const uint8_t index = picture.pixels[size_t(x) + size_t(picture.width) * size_t(y)];
    const uint8_t* p = &picture.palette[size_t(index) * 3];
    return {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f, 1.0f};
}

// A normalised colour stored in an 8-bit channel, as the GPU writes it.
uint8_t toByte(float c) { return uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

PaletteShader::Layout PaletteShader::layout(int w, int h, bool correctAspect) {
    Layout l;
    l.aspect = correctAspect ? 1.2 : 1.0;
    // The tighter side decides: 1920 x 1080 with correction gives min(6, 4.5) = 4.5, a picture of
    // 1440 x 1080. The outer max turns a negative size into scale 0, for which render draws no
    // picture.
    l.scale = std::max(0.0, std::min(double(w) / 320.0, double(h) / (200.0 * l.aspect)));
    return l;
}

std::array<float, 4> PaletteShader::fragment(const ShownPicture& picture, float u, float v, float rx, float ry) {
    const float size[2] = {float(picture.width), float(picture.height)};
    const float uv[2] = {u, v};
    const float r[2] = {rx, ry};
    int p0[2];
    int p1[2];
    float f[2];
    for (int axis = 0; axis < 2; ++axis) {
        // Subtracting half a texel puts texel centres on whole numbers, so floor finds the centre
        // at or before the point and i + 1 is its neighbour.
        const float t = uv[axis] * size[axis] - 0.5f;
        const float i = std::floor(t);
        // t - i - 0.5 is the distance in texels from the edge between the two. Scaled by r it
        // leaves a ramp one screen pixel wide: with r = 4, 0.125 texel before the edge gives 0,
        // the edge itself 0.5 and 0.125 after it 1. Holding r at 1 or more makes a shrunk picture
        // plain bilinear.
        f[axis] = std::clamp((t - i - 0.5f) * std::max(r[axis], 1.0f) + 0.5f, 0.0f, 1.0f);
        const int last = (axis == 0 ? picture.width : picture.height) - 1;
        // In the outer half texel both neighbours clamp to the same one, so the border blends with
        // itself.
        p0[axis] = std::clamp(int(i), 0, last);
        p1[axis] = std::clamp(int(i) + 1, 0, last);
    }
    const auto c00 = paletteColour(picture, p0[0], p0[1]);
    const auto c10 = paletteColour(picture, p1[0], p0[1]);
    const auto c01 = paletteColour(picture, p0[0], p1[1]);
    const auto c11 = paletteColour(picture, p1[0], p1[1]);
    std::array<float, 4> out{};
    // Colours are blended, not indices, because neighbouring indices need not have similar
    // colours.
    for (size_t c = 0; c < 4; ++c) out[c] = mix(mix(c00[c], c10[c], f[0]), mix(c01[c], c11[c], f[0]), f[1]);
    return out;
}

PaletteShader::Image PaletteShader::render(const ShownPicture& picture, int w, int h, bool correctAspect) {
    Image image;
    image.width = std::max(w, 0);
    image.height = std::max(h, 0);
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    // Opaque black everywhere first, so the letterbox bars and the early return below need no
    // drawing.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    const Layout l = layout(w, h, correctAspect);
    if (l.scale <= 0 || picture.width <= 0 || picture.height <= 0) return image;
    const double pw = l.pictureWidth();
    const double ph = l.pictureHeight();
    const double left = (w - pw) * 0.5;
    const double top = (h - ph) * 0.5;
    // Texels per game pixel, 4 for a picture 1280 wide; at scale 4.5 that leaves rx = 1.125. ry
    // uses the same figure, so the picture's height must be enlarged by the same factor as its
    // width.
    const double texel = double(picture.width) / 320.0;
    const float rx = float(l.scale / texel);
    const float ry = float(l.aspect * l.scale / texel);
    for (int y = 0; y < image.height; ++y) {
        const double cy = y + 0.5 - top;
        if (cy < 0 || cy >= ph) continue;
        const float v = float(cy / ph);
        for (int x = 0; x < image.width; ++x) {
            const double cx = x + 0.5 - left;
            if (cx < 0 || cx >= pw) continue;
            const auto c = fragment(picture, float(cx / pw), v, rx, ry);
            uint8_t* out = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            for (int k = 0; k < 3; ++k) out[k] = toByte(c[size_t(k)]);
        }
    }
    return image;
}

int PaletteShader::fittingArtScale(int w, int h, bool correctAspect, int artScale) {
    // The same scale as layout's, 240 being 200 * 1.2. At 960 x 720 corrected m is 3, so a chosen
    // 4 falls back to 2; below 2 the answer is 0.
    const double m = std::min(double(w) / 320.0, double(h) / (correctAspect ? 240.0 : 200.0));
    if (artScale > 3 && m >= 4) return 4;
    if (artScale > 1 && m >= 2) return 2;
    return 0;
}

PaletteShader::Image PaletteShader::exportImage(const ShownPicture& picture, bool correctAspect) {
    Image image;
    // A width above 1280 would make k zero, and x is divided by k below. Refused pictures give an
    // image with empty rgba, which framePNG tests for.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 1280 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
        return image;
    }
    const int k = 1280 / picture.width;
    image.width = 1280;
    image.height = correctAspect ? 960 : picture.height * k;
    image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
    for (int y = 0; y < image.height; ++y) {
        const int row = int((int64_t(picture.height) * y) / image.height);
        for (int x = 0; x < image.width; ++x) {
            // When the width does not divide 1280, x / k runs past the end: width 500 gives k = 2
            // and columns up to 639, held at 499.
            const int column = std::min(x / k, picture.width - 1);
            const uint8_t index = picture.pixels[size_t(column) + size_t(picture.width) * size_t(row)];
            uint8_t* out = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) out[c] = picture.palette[size_t(index) * 3 + size_t(c)];
            out[3] = 255;
        }
    }
    return image;
}

std::optional<std::vector<uint8_t>> PaletteShader::encodePNG(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return std::nullopt;
    }
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    for (size_t i = 0, j = 0; i < image.rgba.size(); i += 4, j += 3) {
        rgb[j] = image.rgba[i];
        rgb[j + 1] = image.rgba[i + 1];
        rgb[j + 2] = image.rgba[i + 2];
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // Encoded once, into room for the largest PNG of the image's size: asking the
    // encoder for the size first compressed the whole picture twice, which doubled
    // the time of every shot and of Save Frame as PNG on the main thread.
    const size_t room = PNG_IMAGE_PNG_SIZE_MAX(png);
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[room]);
    // Goes in as the buffer's capacity and comes back as the bytes written, the length copied out
    // at the end.
    png_alloc_size_t size = room;
    if (!png_image_write_to_memory(&png, buffer.get(), &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return std::vector<uint8_t>(buffer.get(), buffer.get() + size);
}

std::optional<std::vector<uint8_t>> PaletteShader::framePNG(const ShownPicture& picture, bool correctAspect) {
    const Image image = exportImage(picture, correctAspect);
    if (image.rgba.empty()) return std::nullopt;
    return encodePNG(image);
}

}  // namespace quorvane
