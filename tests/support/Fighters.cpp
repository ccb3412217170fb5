/*
 * Supplies the skeleton, frames and motions of a simple fighting figure and writes them as a set
 * of body files. motions builds its list from plan, which repeats one frame for the whole motion,
 * and addTo combines that list, or the caller's own, with limbs and the sample mesh. The limb
 * order, the two angle triples in each frame and the limb count in plan must agree.
 */
#include "support/Fighters.h"

#include "support/EORWriter.h"
#include "support/SampleFigure.h"

namespace quorvane::test::Fighters {

namespace {

// Each plan names the arm as its striking limb, even for motions that do not strike; kind and
// strength are what set PUNCH and JAB apart. Looping is expressed by the single code 254, and
// one-shot motions have no codes.
BodyWriter::MotionPlan plan(std::string name, int frameCount, bool loops, const MotionFrame& each, int kind = 0,
                            int strength = 0) {
    BodyWriter::MotionPlan p;
    p.name = std::move(name);
    p.frameTime = 1;
    p.kind = kind;
    p.strength = strength;
    p.strikeLimb = armLimb;
    if (loops) p.codes = {254};
    p.limbCount = 2;
    p.frames.assign(size_t(frameCount), each);
    return p;
}

}  // namespace

// The order is fixed by bodyLimb (0) and armLimb (1), which the motions and the collision volume
// use as indices.
std::vector<Limb> limbs() {
    return {
        Limb{"BODY", -1, {64, 0, 0}, {0, 0, 0}, bodyLength, {0, 0, 0}},
        Limb{"ARM", -1, {128, 0, 0}, {0, 0, 0}, armLength, {0, 0, 0}},
    };
}

// The cast to 16 bits and back extends the sign, so a word of 0x8000 is held as -32768 with its
// low 16 bits unchanged.
MotionFrame frame(int32_t top, int32_t middle, int32_t bottom) {
    return MotionFrame{{0, 0, 50}, {int32_t(int16_t(top)), int32_t(int16_t(middle)), int32_t(int16_t(bottom))},
                       {{0, 0, 0}, {0, 0, 0}}};
}

std::vector<BodyWriter::MotionPlan> motions() {
    // bothSides(2) in GUARD gives 2 + 512 = 514, and bothSides(1) in EXPOSED gives 257.
    return {
        plan("STAND", 2, true, frame()),
        plan("GUARD", 2, true, frame(0, bothSides(2), 0)),
        plan("EXPOSED", 2, true, frame(0, bothSides(1), 0)),
        plan("PUNCH", 10, false, frame(), 1, strikeStrength),
        plan("JAB", 10, false, frame(), 1, 10),
        plan("SUPER_REC_ML", 3, false, frame()),
        plan("SUPER_REC_MR", 3, false, frame()),
        plan("RECOIL_TL", 3, false, frame()),
        plan("RECOIL_TR", 3, false, frame()),
        plan("DIE", 3, false, frame()),
        plan("ATK_STAND", 2, true, frame()),
    };
}

void addTo(GameFolderBuilder& game, const std::string& name, const std::vector<BodyWriter::MotionPlan>& plans) {
    game.file("BODY/" + name + ".BED", BodyWriter::bed({{"REAL", {name + ".EOR"}},
                                                        {"SKEL", {name + ".SKL"}},
                                                        {"SKIN", {name + ".SKN"}},
                                                        {"LIST", {name + ".MTN"}}}));
    game.file("BODY/" + name + ".EOR", SampleFigure::mesh().build());
    game.file("BODY/" + name + ".SKL", BodyWriter::skeleton(limbs()));
    // One zero per link of the sample figure, so the list follows the mesh if its links change.
    game.file("BODY/" + name + ".SKN", BodyWriter::skin(std::vector<int>(SampleFigure::links().size(), 0)));
    game.file("BODY/" + name + ".MTN", BodyWriter::motionFile(plans));
    game.file("BODY/" + name + ".COL", BodyWriter::collision({{bodyLimb, 0, volumeHalf}}));
}

}  // namespace quorvane::test::Fighters
