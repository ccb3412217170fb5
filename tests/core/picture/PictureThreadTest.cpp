// The room picture drawn in bands on several threads at once: the same pixels as one
// thread draws, picture after picture, while the bands' rows move with the figures.
// Built on its own with the picture's sources (no test support library beyond the CAM
// writer and the room's shapes), so that the ThreadSanitizer build compiles it and watches the bands share
// the picture and its marks row by row.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/picture/Compositor.h"
#include "core/picture/PicturePool.h"
#include "core/picture/Scene.h"
#include "support/CAMWriter.h"
#include "support/RoomShapes.h"

namespace quorvane {
namespace {

// A layer frame of the benchmark room's kind with a gap through it, so that what lies
// behind shows.
CAMFrame gapped(int w, int h, int left, int top, uint32_t seed) {
    CAMFrame frame = test::RoomScene::frame(w, h, left, top, seed);
    for (int i = 0; i < w * h; ++i) frame.mask[size_t(i)] = uint8_t(i % w < w / 3 || i % w > w / 2);
    return frame;
}

TEST(PictureThreads, BandsOnManyThreadsDrawWhatOneThreadDraws) {
    test::CAMFileWriter writer;
    writer.palette = Bytes(768, 32);
    const auto entry = [](const CAMFrame& frame) { return test::CAMWriter::image({test::CAMWriter::encoded(frame)}); };
    writer.add("BACK", entry(gapped(320, 200, 0, 0, 1)), 5000);
    writer.add("PILLAR", entry(gapped(40, 160, 60, 20, 2)), 900);
    const Compositor compositor{CAMFile(writer.build())};
    Camera camera;
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const std::vector<FlatCel> flats{{1200, gapped(30, 120, 0, 0, 4), 250, 40}};

    // A smaller ball than the room's figures: 12 slices by 8 stacks, an 8 x 8 texture.
    const auto mesh = std::make_shared<const EORMesh>(test::RoomScene::ball(12, 8, 8));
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
            std::vector<Scene::Point> placed = Scene::place(shape, at, double(random() % 360));
            // Every other picture's figures come with their bounds, as the world's do.
            const auto bounds = picture % 2 == 0 ? Scene::bounds(placed) : std::nullopt;
            figures.push_back({"BALL", mesh, std::move(placed), {}, bounds});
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
