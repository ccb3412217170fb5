/*
 * Describes a small set of motions as plans and writes them with the sample figure's body files
 * under one type name. Each plan is made of frames from frame(), which fixes the limb count at
 * five. addTo() takes the plans as an argument, so a caller can extend the list from motions()
 * before writing it.
 */
#include "support/MotionFigure.h"

#include "support/SampleFigure.h"

namespace quorvane::test::MotionFigure {

namespace {

// Only the first limb's third angle can vary; the second triple and the other four limbs stay
// zero.
MotionFrame frame(std::array<int32_t, 3> root, int32_t turn = 0) {
    return MotionFrame{root, {0, 0, 0}, {{0, 0, turn}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
}

BodyWriter::MotionPlan plan(std::string name, int frameTime, bool loops, std::vector<MotionFrame> frames,
                            int flags = 0) {
    BodyWriter::MotionPlan p;
    p.name = std::move(name);
    p.frameTime = frameTime;
    p.flags = flags;
    // Code 254 is given to looping plans only; a motion that plays once has no codes.
    if (loops) p.codes = {254};
    // Must match the five limb angles that frame() writes.
    p.limbCount = 5;
    p.frames = std::move(frames);
    return p;
}

// The direction is the sign of the steps: 1 gives angles 0, 8, 16 and -1 gives 0, -8, -16. The
// root stays in place, and the final 1 sets the flag bit of turning motions.
BodyWriter::MotionPlan turn(std::string name, int32_t direction) {
    return plan(std::move(name), 1, true,
                {frame({0, 0, 50}), frame({0, 0, 50}, 8 * direction), frame({0, 0, 50}, 16 * direction)}, 1);
}

}  // namespace

std::vector<BodyWriter::MotionPlan> motions() {
    const MotionFrame still = frame({0, 0, 50});
    return {
        plan("STAND", 4, true, {still, still}),
        plan("ATK_STAND", 4, true, {still, still}),
        plan("WALK", 1, true, {frame({0, 0, 50}), frame({0, -20, 50}), frame({0, -40, 50}), frame({0, -60, 50})}),
        plan("WAVE", 1, false, {still, frame({0, 0, 50}, 4), still}),
        plan("LAND_SOFT", 1, false, {still, still, still}),
        turn("TURN_LEFT", 1),
        turn("TURN_RIGHT", -1),
        turn("ATK_M4", 1),
        turn("ATK_M6", -1),
        plan("STILL", 0, true, {still, still, still}),
    };
}

void addTo(GameFolderBuilder& game, const std::string& type, const std::vector<BodyWriter::MotionPlan>& plans) {
    // The BED lists the other body files by name, so these names must agree with the files written
    // below. The COL file is written beside them but has no entry in the list.
    game.file("BODY/" + type + ".BED", BodyWriter::bed({{"REAL", {type + ".EOR"}},
                                                        {"SKEL", {type + ".SKL"}},
                                                        {"SKIN", {type + ".SKN"}},
                                                        {"LIST", {type + ".MTN"}}}));
    game.file("BODY/" + type + ".EOR", SampleFigure::mesh().build());
    game.file("BODY/" + type + ".SKL", BodyWriter::skeleton(SampleFigure::limbs()));
    game.file("BODY/" + type + ".SKN", BodyWriter::skin(SampleFigure::links()));
    game.file("BODY/" + type + ".MTN", BodyWriter::motionFile(plans));
    game.file("BODY/" + type + ".COL", BodyWriter::collision(SampleFigure::volumes()));
}

}  // namespace quorvane::test::MotionFigure
