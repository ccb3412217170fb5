/*
 * Turns framebuffers into palette pictures, stores them as PNG files through libpng, and compares
 * them with expected files by colour. A test makes an IndexedPicture with indexed(), which copies
 * the pixels through cropOf, and hands it to matchesExpected. That reads the expected file as RGB,
 * expands the picture through its own palette, and compares pixel by pixel, so two pictures with
 * different indices but equal colours match. The libpng calls sit in two helpers that report
 * failure as false, and their callers open and close the files.
 */
#include "support/ExpectedPicture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorvane::test {

namespace {

// libpng reports failures by a long jump, so these functions hold nothing that needs
// its destructor run between the jump's setting and the calls that may jump.
bool writePaletteRows(std::FILE* out, int width, int height, png_colorp colours, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // A failure in a later libpng call returns here with a nonzero value, so this branch also
    // cleans up after those calls. `png` and `info` are set before setjmp and not changed after
    // it, which keeps their values defined after the jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Reads the header, then the rows into `pixels` (sized by the caller's callback).
bool readRows(std::FILE* in, RGBImage* image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    // These four requests bring palette, grey, 16-bit and transparent files to the same three
    // bytes a pixel. They take effect in the row size only after png_read_update_info, so the
    // check on the row size has to follow it.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    const auto width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // Rows of any other size would not fit the buffer laid out below. The limit on each side keeps
    // that buffer to at most 8192 x 8192 x 3 bytes, about 201 MB, whatever the header claims.
    if (png_get_rowbytes(png, info) != size_t(width) * 3 || width > 8192 || height > 8192) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image->width = int(width);
    image->height = int(height);
    image->rgb.assign(size_t(width) * height * 3, 0);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image->rgb.data() + size_t(y) * width * 3;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The area may reach past the picture: `pixel` is called only for places inside it, and the rest
// gets index 0. A crop with x = -2 and width 4 gives two columns of index 0, then columns 0 and 1.
template <typename Pixel>
IndexedPicture cropOf(int width, int height, Pixel&& pixel, const std::array<uint8_t, 768>& palette,
                      std::optional<Crop> crop) {
    const Crop area = crop ? *crop : Crop{0, 0, width, height};
    IndexedPicture out;
    out.width = area.width;
    out.height = area.height;
    out.palette = palette;
    out.pixels.reserve(size_t(area.width) * size_t(area.height));
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            out.pixels.push_back(x >= 0 && y >= 0 && x < width && y < height ? pixel(x, y) : uint8_t(0));
        }
    }
    return out;
}

}  // namespace

// Index 2 takes palette bytes 6, 7 and 8.
std::vector<uint8_t> IndexedPicture::rgb() const {
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 3);
    for (const uint8_t index : pixels) {
        for (int c = 0; c < 3; ++c) out.push_back(palette[size_t(3 * index + c)]);
    }
    return out;
}

IndexedPicture indexed(const Framebuffer& picture, std::optional<Crop> crop) {
    return cropOf(
        Framebuffer::width, Framebuffer::height,
        [&](int x, int y) { return picture.pixels[size_t(x + Framebuffer::width * y)]; }, picture.palette, crop);
}

IndexedPicture indexed(const HiResFrame& picture, const std::array<uint8_t, 768>& palette, std::optional<Crop> crop) {
    return cropOf(
        picture.width(), picture.height(),
        [&](int x, int y) { return picture.pixels[size_t(x) + size_t(picture.width()) * size_t(y)]; }, palette,
        crop);
}

void writeIndexedPNG(const IndexedPicture& picture, const std::filesystem::path& file) {
    std::array<png_color, 256> colours{};
    for (size_t i = 0; i < 256; ++i) {
        colours[i] = png_color{picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    }
    // libpng takes row pointers to bytes that aren't const, so the rows point into a copy, which
    // must live until the write is done.
    std::vector<uint8_t> pixels = picture.pixels;
    std::vector<png_bytep> rows;
    for (int y = 0; y < picture.height; ++y) rows.push_back(pixels.data() + size_t(y) * size_t(picture.width));
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot open " + file.string());
    const bool written = writePaletteRows(out, picture.width, picture.height, colours.data(), rows.data());
    // Closing flushes what is still buffered, so a full disk may show only here. The file is
    // closed before either failure throws.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) throw std::runtime_error("cannot write PNG " + file.string());
}

std::optional<RGBImage> readPNG(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    RGBImage image;
    const bool read = readRows(in, &image);
    std::fclose(in);
    // A read that fails midway may leave the image partly filled, so none of it is returned.
    if (!read) return std::nullopt;
    return image;
}

::testing::AssertionResult matchesExpected(const IndexedPicture& picture, const std::filesystem::path& folder,
                                           std::string_view name) {
    const std::filesystem::path expectedFile = folder / (std::string(name) + ".png");
    const std::filesystem::path actualFile = folder / (std::string(name) + ".actual.png");
    const char* update = std::getenv("QUORVANE_UPDATE_PICTURES");
    // Only the exact value 1 rewrites the expected file. The test then passes without a
    // comparison, and a failed write throws out of this function.
    if (update != nullptr && std::string(update) == "1") {
        writeIndexedPNG(picture, expectedFile);
        return ::testing::AssertionSuccess() << "rewrote " << expectedFile;
    }
    const std::optional<RGBImage> expected = readPNG(expectedFile);
    std::string why;
    if (!expected) {
        why = "cannot read " + expectedFile.string();
    } else if (expected->width != picture.width || expected->height != picture.height) {
        why = "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " against " +
              std::to_string(expected->width) + "x" + std::to_string(expected->height);
    } else {
        // The sizes are equal by now, so one offset serves both buffers, provided the picture
        // holds width x height pixels.
        const std::vector<uint8_t> actual = picture.rgb();
        size_t differing = 0, first = actual.size();
        for (size_t i = 0; i < actual.size(); i += 3) {
            if (actual[i] != expected->rgb[i] || actual[i + 1] != expected->rgb[i + 1] ||
                actual[i + 2] != expected->rgb[i + 2]) {
                // `first` counts pixels, not bytes. In a picture 320 wide, pixel 645 is reported
                // as (5, 2).
                if (differing++ == 0) first = i / 3;
            }
        }
        if (differing == 0) {
            // A match clears away the picture left by an earlier failure. With the error code, a
            // missing file doesn't throw.
            std::error_code ignored;
            std::filesystem::remove(actualFile, ignored);
            return ::testing::AssertionSuccess();
        }
        why = std::to_string(differing) + " pixels differ, the first at (" +
              std::to_string(first % size_t(picture.width)) + ", " + std::to_string(first / size_t(picture.width)) +
              ")";
    }
    // If the actual picture can't be written either, the reason for the mismatch is still
    // reported, with the write error after it.
    try {
        writeIndexedPNG(picture, actualFile);
        return ::testing::AssertionFailure() << name << ": " << why << "; the actual picture is " << actualFile;
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << name << ": " << why << "; " << e.what();
    }
}

}  // namespace quorvane::test
