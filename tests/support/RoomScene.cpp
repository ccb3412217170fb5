/*
 * Supplies the compositor's benchmark scene in two forms: objects ready to draw, and game files
 * with level records for the same scene. Both take their layers and mesh from `frame` and `ball`,
 * and both draw each figure's placement in the order x, y, z, turn. With seed 7 the two forms
 * therefore place and turn their balls alike, so a change to the ranges or the order of the draws
 * belongs in `figures` and `ballLevel` together.
 */
#include "support/RoomScene.h"

#include <cmath>
#include <numbers>
#include <random>

#include "support/BodyWriter.h"
#include "support/CAMWriter.h"
#include "support/EORWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test::RoomScene {

Compositor room() { return Compositor(CAMFile(roomFile())); }

Bytes roomFile() {
    CAMFileWriter writer;
    writer.palette = Bytes(768, 32);
    const auto entry = [](const CAMFrame& frame) { return CAMWriter::image({CAMWriter::encoded(frame)}); };
    writer.add("BACK", entry(frame(320, 200, 0, 0, 1)), 5000);
    // Each frame covers the rectangle it is given: 40 x 160 at (60, 20) fills columns 60 to 99 and
    // rows 20 to 179.
    writer.add("PILLAR", entry(frame(40, 160, 60, 20, 2)), 900);
    writer.add("TABLE", entry(frame(120, 50, 150, 140, 3)), 1400);
    return writer.build();
}

void addBallFigure(GameFolderBuilder& game, const std::string& type) {
    const EORMesh mesh = ball();
    EORBuilder b;
    // The cast drops the fraction, so the file's ball differs slightly from the one in memory: the
    // first vertex of the top ring, about (35.6, 0, 155.99), is stored as (35, 0, 155).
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
            // The map names its face by position among the quadrilaterals, so `quads` also counts
            // the untextured ones but no triangles. The first textured quadrilateral of `ball` is
            // the second one made, number 1.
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
        // The remainder is unsigned, so it becomes an int before 800 is taken off; a small draw
        // would wrap to a huge value otherwise. x runs from -800 to 799, y from 800 to 2199, z
        // from -300 to 299.
        const Scene::Point at{double(int(random() % 1600) - 800), double(800 + random() % 1400),
                              double(int(random() % 600) - 300)};
        std::vector<Scene::Point> points(mesh->verts.begin(), mesh->verts.end());
        std::vector<Scene::Point> placed = Scene::place(points, at, double(random() % 360));
        const auto bounds = Scene::bounds(placed);
        figures.push_back({"BALL", mesh, std::move(placed), {}, bounds});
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
