// The room picture drawn in bands on several threads at once: the same pixels as one
// thread draws, picture after picture, while the bands' rows move with the figures.
// Built on its own with the picture's sources (no test support library beyond the CAM
// writer), so that the ThreadSanitizer build compiles it and watches the bands share
// the picture and its marks row by row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "core/picture/Compositor.h"
#include "core/picture/PicturePool.h"
#include "core/picture/Scene.h"
#include "support/CAMWriter.h"

namespace quorvane {
namespace {

CAMFrame noise(int w, int h, int left, int top, uint32_t seed) {
    std::mt19937 random(seed);
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    frame.hotX = -left;
    frame.hotY = -top;
    for (int i = 0; i < w * h; ++i) frame.pixels.push_back(uint8_t(16 + (i / w) / 8 + random() % 4));
    // A gap through the frame, so that what lies behind shows.
    for (int i = 0; i < w * h; ++i) frame.mask.push_back(uint8_t(i % w < w / 3 || i % w > w / 2));
    return frame;
}

// A ball of quadrilaterals closed by triangles, every other quadrilateral textured.
std::shared_ptr<const EORMesh> ball() {
    constexpr int slices = 12, stacks = 8;
    EORMesh mesh;
    mesh.verts.push_back({0, 0, 160});
    for (int k = 1; k < stacks; ++k) {
        const double phi = std::numbers::pi * k / stacks;
        for (int j = 0; j < slices; ++j) {
            const double theta = 2 * std::numbers::pi * j / slices;
            mesh.verts.push_back({160 * std::sin(phi) * std::cos(theta), 160 * std::sin(phi) * std::sin(theta),
                                  160 * std::cos(phi)});
        }
    }
    mesh.verts.push_back({0, 0, -160});
    const int bottom = int(mesh.verts.size()) - 1;
    const auto ring = [&](int k, int j) { return 1 + (k - 1) * slices + (j % slices); };
    EORTexture texture{"SKIN", 8, 8, {}};
    for (int i = 0; i < 64; ++i) texture.pixels.push_back(uint8_t(i % 7 == 0 ? 255 : 64 + i % 32));
    mesh.textures.push_back(texture);
    for (int j = 0; j < slices; ++j) {
        mesh.polys.push_back({0, 130, {0, ring(1, j), ring(1, j + 1)}, std::nullopt, std::nullopt});
        mesh.polys.push_back({0, 170, {bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j)}, std::nullopt, std::nullopt});
    }
    for (int k = 1; k < stacks - 1; ++k) {
        for (int j = 0; j < slices; ++j) {
            EORPoly quad{0, 140 + j % 8, {ring(k, j), ring(k, j + 1), ring(k + 1, j + 1), ring(k + 1, j)}, {}, {}};
            if ((j + k) % 2 == 0) {
                quad.tex = 0;
                quad.uv = std::vector<int>{0, 0, 7, 0, 7, 7, 0, 7};
            }
            mesh.polys.push_back(quad);
        }
    }
    return std::make_shared<const EORMesh>(std::move(mesh));
}

TEST(PictureThreads, BandsOnManyThreadsDrawWhatOneThreadDraws) {
    test::CAMFileWriter writer;
    writer.palette = Bytes(768, 32);
    const auto entry = [](const CAMFrame& frame) { return test::CAMWriter::image({test::CAMWriter::encoded(frame)}); };
    writer.add("BACK", entry(noise(320, 200, 0, 0, 1)), 5000);
    writer.add("PILLAR", entry(noise(40, 160, 60, 20, 2)), 900);
    const Compositor compositor{CAMFile(writer.build())};
    Camera camera;
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const std::vector<FlatCel> flats{{1200, noise(30, 120, 0, 0, 4), 250, 40}};

    const std::shared_ptr<const EORMesh> mesh = ball();
    const std::vector<Scene::Point> shape(mesh->verts.begin(), mesh->verts.end());
    PicturePool one(1), many(4);
    std::mt19937 random(3);
    for (int picture = 0; picture < 40; ++picture) {
        // Figures all over the picture, and on some pictures gathered near one edge.
        std::vector<DrawFigure> figures;
        const int count = 1 + int(random() % 20);
        for (int f = 0; f < count; ++f) {
            const double x = double(int(random() % 1600) - 800);
            const double z = picture % 3 == 0 ? 250 + double(random() % 50) : double(int(random() % 600) - 300);
            const Scene::Point at{x, double(800 + random() % 1400), z};
            figures.push_back({"BALL", mesh, Scene::place(shape, at, double(random() % 360)), {}});
        }
        Framebuffer alone, together;
        compositor.render(camera, figures, {}, flats, alone, one);
        compositor.render(camera, figures, {}, flats, together, many);
        ASSERT_EQ(std::memcmp(alone.pixels.data(), together.pixels.data(), alone.pixels.size()), 0)
            << "picture " << picture;
    }
}

}  // namespace
}  // namespace quorvane
