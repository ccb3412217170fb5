#include "core/formats/Motion.h"

#include <gtest/gtest.h>

#include "support/BodyWriter.h"
#include "support/Fuzz.h"
#include "support/IFFWriter.h"

namespace quorvane {
namespace {

namespace BW = test::BodyWriter;
using test::IFFWriter::chunk;
using test::IFFWriter::form;

std::string failureOf(const Bytes& data) {
    try {
        Motion::load(data);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

BW::MotionPlan samplePlan(bool runLength) {
    BW::MotionPlan plan;
    plan.name = "Walk_Fast";
    plan.frameTime = 6;
    plan.flags = 0x81;
    plan.strength = 200;
    plan.strikeLimb = 3;
    plan.kind = 1;
    plan.codes = {7, 254};
    plan.limbCount = 2;
    plan.runLength = runLength;
    const int big = runLength ? 127 : 3000;
    plan.frames = {
        MotionFrame{{1, -2, 300000}, {0x1234, -2, 255}, {{-128, 0, 5}, {big, -7, 0}}},
        MotionFrame{{-70000, 0, 7}, {0, 0, 0}, {{0, 0, 0}, {1, 2, 3}}},
        MotionFrame{{0, 0, 0}, {1, 1, 1}, {{4, 4, 4}, {4, 4, 4}}},
    };
    return plan;
}

TEST(Motion, BothEncodingsReadBack) {
    for (bool runLength : {false, true}) {
        const BW::MotionPlan plan = samplePlan(runLength);
        BW::MotionPlan second = samplePlan(!runLength);
        second.name = "SECOND";
        second.codes = {};
        const std::vector<Motion> motions = Motion::load(BW::motionFile({plan, second}));
        ASSERT_EQ(motions.size(), 2u);
        EXPECT_EQ(motions[0], BW::expected(plan)) << runLength;
        EXPECT_EQ(motions[1], BW::expected(second)) << runLength;
        EXPECT_EQ(motions[0].name, "Walk_Fast");  // names are kept as read
    }
}

TEST(Motion, LoopsFollowsTheCodeList) {
    struct Case {
        std::vector<uint8_t> codes;
        std::optional<bool> loops;
    };
    for (const Case& c : {Case{{}, std::nullopt}, Case{{1, 254, 3}, true}, Case{{1, 2}, false}, Case{{254}, true}}) {
        BW::MotionPlan plan;
        plan.name = "M";
        plan.codes = c.codes;
        EXPECT_EQ(Motion::load(BW::motionFile({plan}))[0].loops, c.loops) << c.codes.size();
    }
}

// A motion with a hand-made pose chunk of id `poseId`.
Bytes withPose(int limbs, int frames, const Bytes& pose, const char* poseId = "PRLE", int recordSize = 0) {
    BW::MotionPlan plan;
    plan.name = "M";
    plan.limbCount = limbs;
    plan.recordSize = recordSize;
    Bytes head = BW::motionHead(plan);
    head[81] = uint8_t(frames);
    head[82] = uint8_t(frames >> 8);
    return form("MTN ", {chunk("HEAD", head), chunk(poseId, pose)});
}

Bytes frameHeads(int frames) { return Bytes(size_t(18 * frames), 0); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Motion, RunLengthControlBytes) {
    // 131 repeats 255 three times (-1); 2 takes two literals (5 and 250 = -6); 128 is an
    // empty run; the planes of one limb over two frames are x: -1 -1, y: -1 5, z: -6 7.
    const Bytes stream{131, 255, 2, 5, 250, 128, 9, 1, 7};
    const std::vector<Motion> motions = Motion::load(withPose(1, 2, concat(frameHeads(2), stream)));
    ASSERT_EQ(motions[0].frames.size(), 2u);
    EXPECT_EQ(motions[0].frames[0].limbs, (std::vector<Int3>{Int3{-1, -1, -6}}));
    EXPECT_EQ(motions[0].frames[1].limbs, (std::vector<Int3>{Int3{-1, 5, 7}}));
}

TEST(Motion, RunLengthPlanesRunLimbByLimbThenFrameByFrame) {
    Bytes stream{18};
    for (uint8_t v = 0; v < 18; ++v) stream.push_back(v);
    Bytes heads = frameHeads(3);
    heads[2 * 18 + 8] = 42;  // frame 2's pos z
    const Motion motion = Motion::load(withPose(2, 3, concat(heads, stream)))[0];
    EXPECT_EQ(motion.frames[2].limbs[1], (Int3{5, 11, 17}));
    EXPECT_EQ(motion.frames[1].limbs[0], (Int3{1, 7, 13}));
    EXPECT_EQ(motion.frames[2].pos, (Int3{0, 0, 42}));
}

TEST(Motion, RunLengthStreamLengths) {
    // Five values for one limb over two frames is one too few.
    EXPECT_EQ(failureOf(withPose(1, 2, concat(frameHeads(2), {5, 1, 2, 3, 4, 5}))), "PRLE stream too short");
    // Extra values are ignored, and a literal run cut by the chunk's end keeps what is there.
    const Motion motion = Motion::load(withPose(1, 2, concat(frameHeads(2), {100, 1, 2, 3, 4, 5, 6})))[0];
    EXPECT_EQ(motion.frames[1].limbs[0], (Int3{2, 4, 6}));
    // A repeat whose value is missing fails, sized to the pose chunk.
    EXPECT_EQ(failureOf(withPose(1, 2, concat(frameHeads(2), {6, 1, 2, 3, 4, 5, 6, 130}))),
              "read of 1 bytes at 44 outside 44-byte buffer");
    // Frame heads missing with no limbs to decode: the head read fails.
    EXPECT_EQ(failureOf(withPose(0, 2, frameHeads(1))), "read of 4 bytes at 18 outside 18-byte buffer");
}

TEST(Motion, PlainRecordsAtTheirRecordSize) {
    // Record size 40 with one limb: frame f at 40 f, the limb at 18.
    Bytes pose(80, 0);
    pose[8] = 1;
    pose[18] = 0xFE;
    pose[19] = 0xFF;  // -2
    pose[40 + 8] = 2;
    pose[40 + 22] = 9;
    const Motion motion = Motion::load(withPose(1, 2, pose, "POSE", 40))[0];
    ASSERT_EQ(motion.frames.size(), 2u);
    EXPECT_EQ(motion.frames[0].pos, (Int3{0, 0, 1}));
    EXPECT_EQ(motion.frames[0].limbs, (std::vector<Int3>{Int3{-2, 0, 0}}));
    EXPECT_EQ(motion.frames[1].pos, (Int3{0, 0, 2}));
    EXPECT_EQ(motion.frames[1].limbs, (std::vector<Int3>{Int3{0, 0, 9}}));
}

TEST(Motion, PlainRecordFailures) {
    // Two frames of 26 bytes declared, 40 bytes present: the second frame's root angles fail.
    EXPECT_EQ(failureOf(withPose(1, 2, Bytes(40, 0), "POSE", 26)), "read of 2 bytes at 40 outside 40-byte buffer");
    // One frame has nothing to overlap with.
    EXPECT_EQ(Motion::load(withPose(1, 1, Bytes(24, 0), "POSE", 0))[0].frames.size(), 1u);
}

TEST(Motion, OverlappingPlainRecordsAreReadAsTheyLie) {
    // Record size 8 with one limb: frame 1 starts at 8, so its root angles are frame 0's
    // bytes 20 to 25 and its limb lies at 26.
    Bytes pose(40, 0);
    for (size_t i = 0; i < pose.size(); i += 2) pose[i] = uint8_t(i);
    const Motion motion = Motion::load(withPose(1, 2, pose, "POSE", 8))[0];
    ASSERT_EQ(motion.frames.size(), 2u);
    EXPECT_EQ(motion.frames[0].rootAngle, (Int3{12, 14, 16}));
    EXPECT_EQ(motion.frames[0].limbs, (std::vector<Int3>{Int3{18, 20, 22}}));
    EXPECT_EQ(motion.frames[1].rootAngle, (Int3{20, 22, 24}));
    EXPECT_EQ(motion.frames[1].limbs, (std::vector<Int3>{Int3{26, 28, 30}}));
    // Record size 0: every frame is the first.
    const Motion same = Motion::load(withPose(3, 50, Bytes(64, 1), "POSE", 0))[0];
    ASSERT_EQ(same.frames.size(), 50u);
    for (const MotionFrame& frame : same.frames) EXPECT_EQ(frame, same.frames[0]);
}

TEST(Motion, OneFileHoldsABoundedNumberOfRotations) {
    // One record of 2,058 bytes standing for 65535 frames of 255 limbs (16.7 million
    // rotations): refused before the frames are made.
    const Bytes big = withPose(255, 65535, Bytes(18 + 8 * 255, 0), "POSE", 0);
    const std::string refusal = "MTN frames take more than " + std::to_string(Motion::maxFrameBytes) + " bytes";
    EXPECT_EQ(failureOf(big), refusal);
    // Within the budget, the same overlapping chunk loads.
    EXPECT_EQ(Motion::load(withPose(255, 2000, Bytes(18 + 8 * 255, 0), "POSE", 0))[0].frames.size(), 2000u);
    // The budget is the file's, not each motion's: one motion of 65535 frames of 3 limbs
    // fits, a second one beside it does not.
    const auto motions = [](int count) {
        BW::MotionPlan plan;
        plan.name = "M";
        plan.limbCount = 3;
        plan.recordSize = 0;
        Bytes head = BW::motionHead(plan);
        head[81] = 0xFF;
        head[82] = 0xFF;
        std::vector<Bytes> children;
        for (int i = 0; i < count; ++i) {
            children.push_back(chunk("HEAD", head));
            children.push_back(chunk("POSE", Bytes(18 + 8 * 3, 0)));
        }
        return form("MTN ", children);
    };
    ASSERT_LT(65535 * Motion::frameBytes(3), Motion::maxFrameBytes);
    EXPECT_EQ(Motion::load(motions(1))[0].frames.size(), 65535u);
    EXPECT_EQ(failureOf(motions(2)), refusal);
}

TEST(Motion, ZeroFramesInEitherForm) {
    for (const char* id : {"POSE", "PRLE"}) {
        const std::vector<Motion> motions = Motion::load(withPose(4, 0, {}, id));
        ASSERT_EQ(motions.size(), 1u);
        EXPECT_TRUE(motions[0].frames.empty()) << id;
    }
}

TEST(Motion, ChildrenPairUp) {
    BW::MotionPlan plan;
    plan.name = "ONLY";
    const Bytes withTail = form("MTN ", {chunk("HEAD", BW::motionHead(plan)), chunk("POSE", {}), chunk("HEAD", Bytes(3))});
    EXPECT_EQ(Motion::load(withTail).size(), 1u);
    EXPECT_TRUE(Motion::load(form("MTN ", {chunk("HEAD", BW::motionHead(plan))})).empty());
}

TEST(Motion, Failures) {
    EXPECT_EQ(failureOf({}), "MTN is not an IFF FORM");
    EXPECT_EQ(failureOf(chunk("HEAD", Bytes(83))), "MTN is not an IFF FORM");
    EXPECT_EQ(failureOf(form("MTN ", {})), "MTN is not an IFF FORM");
    EXPECT_EQ(failureOf(form("MTN ", {chunk("HEAD", Bytes(50)), chunk("POSE", {})})),
              "read of 1 bytes at 77 outside 50-byte buffer");
    EXPECT_EQ(failureOf(form("MTN ", {chunk("HEAD", Bytes(82)), chunk("POSE", {})})),
              "read of 2 bytes at 81 outside 82-byte buffer");
    Bytes head(83, 0);
    head[28] = 60;  // a code list running past the head
    EXPECT_EQ(failureOf(form("MTN ", {chunk("HEAD", head), chunk("POSE", {})})),
              "read of 60 bytes at 32 outside 83-byte buffer");
}

TEST(Motion, GuardBytesAreTheRootAngleBytes) {
    MotionFrame frame;
    frame.rootAngle = {0x1234, -2, 0x00FF};
    const int expected[] = {0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frame.guardByte(i), expected[i]) << i;
}

TEST(Motion, TruncationsAndNoiseNeverCrash) {
    const Bytes valid = BW::motionFile({samplePlan(false), samplePlan(true)});
    const auto reader = [](ByteView bytes) { Motion::load(bytes); };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

}  // namespace
}  // namespace quorvane
