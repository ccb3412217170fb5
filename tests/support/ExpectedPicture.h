// Pictures compared with expected PNG files kept in the source tree. A picture is kept
// as 8-bit palette indices with its palette (so the files stay small) and compared as
// colours. When it differs, or the expected file is missing, the actual picture is
// written beside the expected one as "<name>.actual.png" so that a person can look at
// both; with QUORVANE_UPDATE_PICTURES=1 the expected file is (re)written instead.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"

namespace quorvane::test {

// An indexed picture with the palette it is shown with.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height
    std::array<uint8_t, 768> palette{};

    // The colours, three bytes a pixel.
    std::vector<uint8_t> rgb() const;
};

// A part of a picture: columns x to x + width, rows y to y + height.
struct Crop {
    int x = 0, y = 0, width = 0, height = 0;
};

IndexedPicture indexed(const Framebuffer& picture, std::optional<Crop> crop = std::nullopt);
IndexedPicture indexed(const HiResFrame& picture, const std::array<uint8_t, 768>& palette,
                       std::optional<Crop> crop = std::nullopt);

// Writes a palette PNG; throws std::runtime_error when it cannot.
void writeIndexedPNG(const IndexedPicture& picture, const std::filesystem::path& file);
// The colours of a PNG file (any colour type libpng expands to 8-bit RGB), with its
// width and height; none when it cannot be read.
struct RGBImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
std::optional<RGBImage> readPNG(const std::filesystem::path& file);

// Whether `picture` shows the same colours as "<folder>/<name>.png".
::testing::AssertionResult matchesExpected(const IndexedPicture& picture, const std::filesystem::path& folder,
                                           std::string_view name);

}  // namespace quorvane::test
