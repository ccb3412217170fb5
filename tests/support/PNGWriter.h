// Writes a framebuffer as a PNG picture (8-bit RGB through its palette) so that a
// person can look at what the compositor drew. Set QUORVANE_PICTURE_DIR to a folder
// and the tests that compose views keep their pictures there.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"

namespace quorvane::test {

// Each framebuffer pixel becomes a `scale` x `scale` block. Throws std::runtime_error
// when the file cannot be written.
void writePNG(const Framebuffer& picture, const std::filesystem::path& file, int scale = 1);
// A high-resolution picture through the palette of the frame it goes with.
void writePNG(const HiResFrame& picture, const std::array<uint8_t, 768>& palette, const std::filesystem::path& file);

// "<QUORVANE_PICTURE_DIR>/<name>.png" when that variable names a folder, else none.
std::optional<std::filesystem::path> keptPicturePath(std::string_view name);

}  // namespace quorvane::test
