/*
 * Turns pictures of palette indices into RGB rows and hands them to libpng. Both public writers
 * expand the whole picture in memory first, then open the file, and share one plain function that
 * makes the libpng calls. That function reports failure by its result, and the writers turn it
 * into an exception only after closing the file. A separate helper decides from the environment
 * whether a picture is kept at all.
 */
#include "support/PNGWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::test {

namespace {

// libpng reports failures by a long jump, so this function holds nothing that needs
// its destructor run.
bool writeRows(std::FILE* out, int width, int height, png_bytepp rows) {
    // With no handlers given, libpng uses its own, which print the message and jump to the setjmp
    // point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // The null test comes first, so the jump point is set only when both structures exist. A
    // libpng error in any later call returns here, where both are freed; the file stays open for
    // the caller to close.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePNG(const Framebuffer& picture, const std::filesystem::path& file, int scale) {
    if (scale < 1) throw std::runtime_error("PNG scale below 1");
    const int width = Framebuffer::width * scale;
    const int height = Framebuffer::height * scale;
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(size_t(width) * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division repeats each source pixel: at scale 2, output (5, 3) reads column 2
            // of row 1.
            const uint8_t index = picture.pixels[size_t(x / scale + Framebuffer::width * (y / scale))];
            // Index 40 takes palette bytes 120 to 122, copied as they are with no change of range.
            for (int c = 0; c < 3; ++c) rows[size_t(y)][size_t(3 * x + c)] = picture.palette[size_t(3 * index + c)];
        }
    }
    std::vector<png_bytep> pointers;
    // libpng takes an array of row pointers, so `rows` must stay alive and unresized until the
    // write is done.
    for (auto& row : rows) pointers.push_back(row.data());

    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot open " + file.string());
    const bool written = writeRows(out, width, height, pointers.data());
    // Closing flushes buffered data and can fail by itself, for instance on a full disk, so its
    // result counts too. It runs before the throw, so a failed write doesn't leak the handle.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) throw std::runtime_error("cannot write PNG " + file.string());
}

void writePNG(const HiResFrame& picture, const std::array<uint8_t, 768>& palette, const std::filesystem::path& file) {
    const int width = picture.width();
    const int height = picture.height();
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(size_t(width) * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // There is no scaling here: one picture pixel gives one PNG pixel, and an index of 255
            // reaches the palette's last byte, 767.
            const uint8_t index = picture.pixels[size_t(x + width * y)];
            for (int c = 0; c < 3; ++c) rows[size_t(y)][size_t(3 * x + c)] = palette[size_t(3 * index + c)];
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());

    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot open " + file.string());
    const bool written = writeRows(out, width, height, pointers.data());
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) throw std::runtime_error("cannot write PNG " + file.string());
}

std::optional<std::filesystem::path> keptPicturePath(std::string_view name) {
    const char* folder = std::getenv("QUORVANE_PICTURE_DIR");
    // An empty variable counts as unset. The folder is neither checked nor created here, so a
    // missing one shows up as an open failure in writePNG.
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder) / (std::string(name) + ".png");
}

}  // namespace quorvane::test
