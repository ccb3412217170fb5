/*
 * Defines one small figure type as plain data and writes it as body files. The tables depend on
 * each other by position: a limb's place in `limbs` is the number that `links` uses, and the order
 * of `verts` fixes both the entries of `links` and the corners in `mesh`. Inserting a limb or a
 * vertex therefore means renumbering the other tables.
 */
#include "support/SampleFigure.h"

#include "support/CosTableWriter.h"

namespace quorvane::test::SampleFigure {

std::vector<Limb> limbs() {
    // The pelvis turns a quarter turn about x so that its y axis points up; the legs a
    // further half turn so that they point down from the hips.
    return {
        Limb{"PELVIS", -1, {64, 0, 0}, {0, 0, 0}, 30, {0, 0, 0}},
        Limb{"CHEST", 0, {0, 0, 0}, {0, 0, 0}, 40, {0, 0, 0}},
        Limb{"HEAD", 1, {0, 0, 0}, {0, 0, 0}, 20, {0, 0, 0}},
        Limb{"LLEG", 0, {128, 0, 0}, {0, 0, 0}, 50, {-10, -30, 0}},
        Limb{"RLEG", 0, {128, 0, 0}, {0, 0, 0}, 50, {10, -30, 0}},
    };
}

std::vector<std::array<int32_t, 3>> verts() {
    return {{0, 0, 90}, {-5, 0, 70}, {5, 0, 70}, {0, 5, 30}, {-10, 0, -50}, {10, 0, -50}, {-10, 5, -50}, {10, 5, -50}};
}

// One limb number for each vertex of `verts`, in the same order: vertex 0 at the top goes to the
// head (2), 1 and 2 to the chest, 3 to the pelvis, 4 and 6 to LLEG (3), 5 and 7 to RLEG (4).
std::vector<int> links() { return {2, 1, 1, 0, 3, 4, 3, 4}; }

EORBuilder mesh() {
    EORBuilder b;
    b.verts = verts();
    const Bytes t0 = EORRecords::face(1, 10, {0, 1, 2});
    const Bytes t1 = EORRecords::face(1, 11, {1, 2, 3});
    b.trisFaces.insert(b.trisFaces.end(), t0.begin(), t0.end());
    b.trisFaces.insert(b.trisFaces.end(), t1.begin(), t1.end());
    // Only triangle 0 gets a map, so the mesh has both a textured and an untextured triangle.
    b.trisMaps = EORRecords::maps(0, 0, {0, 0, 3, 0, 0, 3});
    // The corners go round the rectangle; in the order 4, 5, 6, 7 its sides would cross.
    b.quadFaces = EORRecords::face(2, 12, {4, 5, 7, 6});
    Bytes pixels(16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(32 + i);
    b.txmp.push_back(EORRecords::txmp("SKIN", 4, 4, pixels));
    return b;
}

std::vector<BodyWriter::MotionPlan> motions() {
    BodyWriter::MotionPlan stand;
    stand.name = "STAND";
    stand.frameTime = 4;
    stand.codes = {254};
    // Must equal the number of triples in the last list of each frame, one per limb.
    stand.limbCount = 5;
    stand.frames = {
        MotionFrame{{0, 0, 50}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        MotionFrame{{0, 0, 50}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 8}, {0, 0, 0}, {0, 0, 0}}},
    };

    BodyWriter::MotionPlan walk;
    walk.name = "WALK";
    walk.frameTime = 3;
    walk.codes = {1};
    walk.limbCount = 5;
    walk.runLength = true;
    for (int f = 0; f < 4; ++f) {
        // The legs swing in opposition and change over every frame: LLEG gets 16, -16, 16, -16
        // while RLEG gets the negatives.
        const int swing = (f % 2 == 0 ? 16 : -16);
        walk.frames.push_back(MotionFrame{
            {0, 10 * f, 50}, {0, 0, 0}, {{0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {swing, 0, 0}, {-swing, 0, 0}}});
    }
    return {stand, walk};
}

std::vector<ColVolume> volumes() { return {{0, 1, 20}, {2, 2, 10}}; }

void addTo(GameFolderBuilder& game, const std::string& type) {
    game.file("BODY/" + type + ".BED", BodyWriter::bed({{"REAL", {type + ".EOR"}},
                                                        {"SKEL", {type + ".SKL"}},
                                                        {"SKIN", {type + ".SKN"}},
                                                        {"LIST", {type + ".MTN"}}}));
    game.file("BODY/" + type + ".EOR", mesh().build());
    game.file("BODY/" + type + ".SKL", BodyWriter::skeleton(limbs()));
    game.file("BODY/" + type + ".SKN", BodyWriter::skin(links()));
    game.file("BODY/" + type + ".MTN", BodyWriter::motionFile(motions()));
    game.file("BODY/" + type + ".COL", BodyWriter::collision(volumes()));
}

void addCosTable(GameFolderBuilder& game, const CosTable& table) { game.file("QUORVANE.EXE", exeWithCosTable(table)); }

}  // namespace quorvane::test::SampleFigure
