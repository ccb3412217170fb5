#include "support/RoomScene.h"

#include <cmath>
#include <numbers>
#include <random>

#include "support/BodyWriter.h"
#include "support/CAMWriter.h"
#include "support/EORWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test::RoomScene {

CAMFrame frame(int w, int h, int left, int top, uint32_t seed) {
    std::mt19937 random(seed);
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    frame.hotX = -left;
    frame.hotY = -top;
    for (int i = 0; i < w * h; ++i) frame.pixels.push_back(uint8_t(16 + (i / w) / 8 + random() % 4));
    frame.mask.assign(frame.pixels.size(), 1);
    return frame;
}

Compositor room() { return Compositor(CAMFile(roomFile())); }

Bytes roomFile() {
    CAMFileWriter writer;
    writer.palette = Bytes(768, 32);
    const auto entry = [](const CAMFrame& frame) { return CAMWriter::image({CAMWriter::encoded(frame)}); };
    writer.add("BACK", entry(frame(320, 200, 0, 0, 1)), 5000);
    writer.add("PILLAR", entry(frame(40, 160, 60, 20, 2)), 900);
    writer.add("TABLE", entry(frame(120, 50, 150, 140, 3)), 1400);
    return writer.build();
}

void addBallFigure(GameFolderBuilder& game, const std::string& type) {
    const EORMesh mesh = ball();
    EORBuilder b;
    for (const auto& v : mesh.verts) b.verts.push_back({int32_t(v[0]), int32_t(v[1]), int32_t(v[2])});
    int quads = 0;
    for (const EORPoly& poly : mesh.polys) {
        std::vector<int> vi(poly.vi.begin(), poly.vi.end());
        if (vi.size() == 3) {
            const Bytes face = EORRecords::face(1, poly.color, vi);
            b.trisFaces.insert(b.trisFaces.end(), face.begin(), face.end());
            continue;
        }
        const Bytes face = EORRecords::face(2, poly.color, vi);
        b.quadFaces.insert(b.quadFaces.end(), face.begin(), face.end());
        if (poly.uv) {
            const Bytes map = EORRecords::maps(quads, 0, *poly.uv);
            b.quadMaps.insert(b.quadMaps.end(), map.begin(), map.end());
        }
        ++quads;
    }
    const EORTexture& texture = mesh.textures.front();
    b.txmp.push_back(EORRecords::txmp(texture.name, texture.width, texture.height, texture.pixels));
    game.file("BODY/" + type + ".BED", BodyWriter::bed({{"REAL", {type + ".EOR"}},
                                                        {"SKEL", {type + ".SKL"}},
                                                        {"SKIN", {type + ".SKN"}},
                                                        {"LIST", {type + ".MTN"}}}));
    game.file("BODY/" + type + ".EOR", b.build());
    game.file("BODY/" + type + ".SKL", BodyWriter::skeleton(SampleFigure::limbs()));
    game.file("BODY/" + type + ".SKN", BodyWriter::skin(std::vector<int>(mesh.verts.size(), 0)));
    game.file("BODY/" + type + ".MTN", BodyWriter::motionFile(SampleFigure::motions()));
}

EORMesh ball() {
    constexpr int slices = 20, stacks = 14;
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
    EORTexture texture{"SKIN", 16, 16, {}};
    for (int i = 0; i < 256; ++i) texture.pixels.push_back(uint8_t(i % 7 == 0 ? 255 : 64 + i % 32));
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
                quad.uv = std::vector<int>{0, 0, 15, 0, 15, 15, 0, 15};
            }
            mesh.polys.push_back(quad);
        }
    }
    return mesh;
}

Camera camera() {
    Camera camera;
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return camera;
}

std::vector<DrawFigure> figures(int64_t count, uint32_t seed) {
    // One mesh for every figure, as the figures of one type share their type's mesh.
    const auto mesh = std::make_shared<const EORMesh>(ball());
    std::mt19937 random(seed);
    std::vector<DrawFigure> figures;
    for (int64_t f = 0; f < count; ++f) {
        const Scene::Point at{double(int(random() % 1600) - 800), double(800 + random() % 1400),
                              double(int(random() % 600) - 300)};
        std::vector<Scene::Point> points(mesh->verts.begin(), mesh->verts.end());
        figures.push_back({"BALL", mesh, Scene::place(points, at, double(random() % 360)), {}});
    }
    return figures;
}

std::vector<FlatCel> flats() { return {{1200, frame(30, 30, 0, 0, 4), 250, 60}}; }

LevelWriter ballLevel(int64_t count) {
    LevelRecords::Camera camera;
    camera.name = "ROOM";
    LevelWriter level;
    level.version().camera(camera);
    std::mt19937 random(7);
    for (int64_t f = 0; f < count; ++f) {
        LevelRecords::Figure ball;
        ball.type = "BALL";
        ball.instance = "BALL" + std::to_string(f);
        ball.pos = {int(random() % 1600) - 800, int(800 + random() % 1400), int(random() % 600) - 300};
        ball.flags = 1;
        ball.values = {int32_t(random() % 360), 0, 0, 0, 0, 0, 0, 0, 0, 7};
        ball.viewCameras = {"ROOM"};
        level.figure(ball);
    }
    return level;
}

}  // namespace quorvane::test::RoomScene
