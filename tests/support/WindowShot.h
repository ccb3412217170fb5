// The window tests' shots: a QUORVANE_SHOT PNG read back, compared with the CPU
// reference of the view's fragment function, and both kept for a person when they differ.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/picture/Framebuffer.h"
#include "core/world/GameSession.h"
#include "host/PaletteShader.h"

namespace quorvane::test {

inline std::optional<PaletteShader::Image> readShot(const std::filesystem::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGBA;
    PaletteShader::Image image;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) return std::nullopt;
    return image;
}

// Pixels away from the picture's outer edge (where rasterisation rules may take or leave
// a row of pixels) whose colour differs by more than rounding.
inline int shotMismatches(const PaletteShader::Image& actual, const PaletteShader::Image& expected) {
    const PaletteShader::Layout layout = PaletteShader::layout(actual.width, actual.height, true);
    const double left = (actual.width - layout.pictureWidth()) / 2, top = (actual.height - layout.pictureHeight()) / 2;
    int count = 0;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const double cx = x + 0.5 - left, cy = y + 0.5 - top;
            if (std::abs(cx) < 1.5 || std::abs(cy) < 1.5 || std::abs(cx - layout.pictureWidth()) < 1.5 ||
                std::abs(cy - layout.pictureHeight()) < 1.5) {
                continue;
            }
            const size_t i = (size_t(y) * size_t(actual.width) + size_t(x)) * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
            if (worst > 2) ++count;
        }
    }
    return count;
}

// The picture a session shows now, as the window is handed it: its presentation drawn
// and applied (palette effects, captions) at the game's own size.
inline ShownPicture shownPicture(GameSession& session) {
    Framebuffer frame;
    session.world->picture.renderPresentation(frame);
    session.world->picture.applyPresentation(frame);
    ShownPicture picture;
    picture.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    picture.palette = frame.palette;
    return picture;
}

// Copies the shot and writes the expected picture beside it, as "<name>.actual.png" and
// "<name>.expected.png" in the test's folder, and fails the test naming that folder.
inline void keepShots(const std::filesystem::path& shot, const PaletteShader::Image& expected, const std::string& name) {
    const std::filesystem::path out = std::filesystem::current_path();
    std::filesystem::copy_file(shot, out / (name + ".actual.png"), std::filesystem::copy_options::overwrite_existing);
    if (const auto png = PaletteShader::encodePNG(expected)) {
        std::ofstream(out / (name + ".expected.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
    ADD_FAILURE() << "pictures written to " << out;
}

}  // namespace quorvane::test
