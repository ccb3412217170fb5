#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/formats/Skeleton.h"
#include "support/CosTableWriter.h"
#include "support/SampleFigure.h"

namespace quorvane {
namespace {

void expectNear(const Vec3& got, const Vec3& want, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << what << " component " << k;
}

Skeleton sample() {
    Skeleton s;
    s.limbs = test::SampleFigure::limbs();
    return s;
}

MotionFrame frameAt(int32_t z, std::vector<Int3> limbs = {}) { return MotionFrame{{0, 0, z}, {0, 0, 0}, std::move(limbs)}; }

TEST(SkeletonPose, OneStraightLimb) {
    Skeleton s;
    s.limbs = {Limb{"A", -1, {}, {}, 100, {}}, Limb{"B", 0, {}, {}, 0, {}}};
    const MotionFrame frame = frameAt(30);
    const SkeletonPose posed = s.solve(&frame);
    EXPECT_EQ(posed.start[0], (Vec3{0, 0, 30}));
    EXPECT_EQ(posed.start[1], (Vec3{0, 100, 30}));  // the child starts at its parent's end
    EXPECT_EQ(posed.rot[0], Mat3::identity);
    EXPECT_EQ(s.solve().start[0], (Vec3{0, 0, 0}));
    const CosTable table = test::gameLikeCosTable();
    EXPECT_EQ(s.solveFixed(table).pos[0], (std::array<int64_t, 3>{0, 100, 0}));
    EXPECT_EQ(s.footDepth(table), 0);
}

TEST(SkeletonPose, SampleFigureAtRestAndStanding) {
    const Skeleton s = sample();
    const SkeletonPose rest = s.solve();
    expectNear(rest.start[0], {0, 0, 0}, "pelvis");
    expectNear(rest.start[1], {0, 0, 30}, "chest");
    expectNear(rest.start[2], {0, 0, 70}, "head");
    expectNear(rest.start[3], {-10, 0, 0}, "left leg");
    expectNear(rest.start[4], {10, 0, 0}, "right leg");
    expectNear(rest.rot[0].r[1], {0, 0, 1}, "pelvis points up");
    expectNear(rest.rot[3].r[1], {0, 0, -1}, "leg points down");
    // A frame lifts the root to its height.
    const MotionFrame stand = frameAt(50, std::vector<Int3>(5, Int3{}));
    const SkeletonPose standing = s.solve(&stand);
    expectNear(standing.start[2], {0, 0, 120}, "head");
    expectNear(standing.start[4], {10, 0, 50}, "right leg");
}

TEST(SkeletonPose, RestRotationsTurnZThenXThenY) {
    Skeleton s;
    s.limbs = {Limb{"A", -1, {64, 0, 64}, {}, 10, {}}, Limb{"B", -1, {0, 64, 0}, {}, 10, {}}};
    const SkeletonPose posed = s.solve();
    // z first: x -> y, y -> -x; then x: y -> z.
    expectNear(posed.rot[0].r[0], {0, 1, 0}, "row 0");
    expectNear(posed.rot[0].r[1], {0, 0, 1}, "row 1");
    expectNear(posed.rot[0].r[2], {1, 0, 0}, "row 2");
    expectNear(posed.rot[1].r[0], {0, 0, -1}, "about y");
}

TEST(SkeletonPose, FrameRotationsFollowTheRestRotationAndStopAtTheFramesLimbs) {
    Skeleton s;
    s.limbs = {Limb{"A", -1, {64, 0, 0}, {}, 10, {}}, Limb{"B", 0, {0, 0, 0}, {}, 10, {}}};
    // The frame turns limb 0 a quarter turn about its own x, after the rest rotation;
    // limb 1 has no entry in the frame and keeps its rest rotation relative to limb 0.
    const MotionFrame frame = frameAt(0, {Int3{64, 0, 0}});
    const SkeletonPose posed = s.solve(&frame);
    expectNear(posed.rot[0].r[1], {0, -1, 0}, "half turn about x");
    expectNear(posed.start[1], {0, -10, 0}, "child at the turned end");
    expectNear(posed.rot[1].r[1], {0, -1, 0}, "child keeps the parent's turn");
}

TEST(SkeletonPose, PoseCarriesVerticesWithTheirLimbs) {
    const Skeleton s = sample();
    std::vector<Vec3> verts;
    for (const auto& v : test::SampleFigure::verts()) verts.push_back({double(v[0]), double(v[1]), double(v[2])});
    const std::vector<int> links = test::SampleFigure::links();
    // Standing still at height 50 lifts every vertex by 50.
    const std::vector<Vec3> lifted = s.pose(verts, links, frameAt(50, std::vector<Int3>(5, Int3{})));
    ASSERT_EQ(lifted.size(), verts.size());
    for (size_t i = 0; i < verts.size(); ++i) expectNear(lifted[i], {verts[i][0], verts[i][1], verts[i][2] + 50}, "lifted");
    // Turning the head by 8 (1/32 turn) about its z swings the head top about the neck.
    std::vector<Int3> turned(5, Int3{});
    turned[2] = {0, 0, 8};
    const std::vector<Vec3> nodding = s.pose(verts, links, frameAt(50, turned));
    const double c = std::cos(std::numbers::pi / 16);
    const double sn = std::sin(std::numbers::pi / 16);
    expectNear(nodding[0], {-20 * sn, 0, 120 + 20 * c}, "head top");
    expectNear(nodding[1], {-5, 0, 120}, "chest vertex stays");
    // As many points as the shorter list.
    EXPECT_EQ(s.pose(std::vector<Vec3>(verts.begin(), verts.begin() + 5), {0, 1, 2, 3}, frameAt(0)).size(), 4u);
    EXPECT_EQ(s.pose(std::vector<Vec3>(verts.begin(), verts.begin() + 3), links, frameAt(0)).size(), 3u);
}

TEST(SkeletonPose, LinksToMissingLimbsLeaveTheirVertexInPlace) {
    // A damaged skin names limbs 5 and 65535 of a five-limb skeleton.
    const Skeleton s = sample();
    const std::vector<Vec3> verts{{1, 2, 3}, {0, 0, 90}, {4, 5, 6}};
    const std::vector<Vec3> posed = s.pose(verts, {5, 2, 65535}, frameAt(50, std::vector<Int3>(5, Int3{})));
    ASSERT_EQ(posed.size(), 3u);
    EXPECT_EQ(posed[0], verts[0]);
    expectNear(posed[1], {0, 0, 140}, "carried vertex");
    EXPECT_EQ(posed[2], verts[2]);
    EXPECT_EQ(Skeleton().pose(verts, {0, 0, 0}, frameAt(9)), verts);
}

TEST(SkeletonPose, ParentsNotListedEarlierArePlacedLikeRoots) {
    Skeleton s;
    s.limbs = {Limb{"A", -1, {}, {}, 10, {}}, Limb{"B", 1, {}, {}, 10, {1, 2, 3}}, Limb{"C", 7, {}, {}, 10, {4, 5, 6}}};
    const MotionFrame frame = frameAt(100);
    const SkeletonPose posed = s.solve(&frame);
    EXPECT_EQ(posed.start[1], (Vec3{1, 2, 103}));
    EXPECT_EQ(posed.start[2], (Vec3{4, 5, 106}));
    const CosTable table = test::gameLikeCosTable();
    const FixedPose fixed = s.solveFixed(table);
    EXPECT_EQ(fixed.pos[1], (std::array<int64_t, 3>{1, 12, 3}));
    EXPECT_EQ(fixed.pos[2], (std::array<int64_t, 3>{4, 15, 6}));
}

TEST(SkeletonPose, LengthsAreTwentyFourBitForTheFixedPose) {
    struct Case {
        int32_t length;
        int64_t taken;
    };
    for (const Case& c : {Case{100, 100}, Case{0x01000064, 100}, Case{0x00FFFFFF, -1}, Case{0x00800000, -0x800000},
                          Case{0x007FFFFF, 0x7FFFFF}, Case{-1, -1}}) {
        EXPECT_EQ(length24(c.length), c.taken) << c.length;
    }
}

TEST(SkeletonPose, FixedPoseAndFootDepth) {
    const CosTable table = test::gameLikeCosTable();
    // A root pointing up 100 units, a leg hanging from its end (offset 3 units along the
    // root's z row, which points to -y, and 1 unit down its length), and a foot whose
    // rest and second angle cancel, so that it hangs on down.
    Skeleton s;
    s.limbs = {
        Limb{"ROOT", -1, {64, 0, 0}, {0, 0, 0}, 100, {0, 0, 0}},
        Limb{"LEG", 0, {128, 0, 0}, {0, 0, 0}, 30, {0, -1, -3}},
        Limb{"FOOT", 1, {64, 0, 0}, {-64, 0, 0}, 0x01000000 + 10, {0, 0, 0}},
    };
    const FixedPose fixed = s.solveFixed(table);
    EXPECT_EQ(fixed.pos[0], (std::array<int64_t, 3>{0, 0, 100}));
    EXPECT_EQ(fixed.mat[0], (FixedMat{{{256, 0, 0}, {0, 0, 256}, {0, -256, 0}}}));
    EXPECT_EQ(fixed.pos[1], (std::array<int64_t, 3>{0, 3, 69}));
    EXPECT_EQ(fixed.mat[1], (FixedMat{{{256, 0, 0}, {0, 0, -256}, {0, 256, 0}}}));
    EXPECT_EQ(fixed.pos[2], (std::array<int64_t, 3>{0, 3, 59}));
    EXPECT_EQ(s.footDepth(table), 41);

    // A root pointing down: the root's own length, taken along its row 1, reaches below
    // every limb end.
    Skeleton down;
    down.limbs = {Limb{"ROOT", -1, {-64, 0, 0}, {0, 0, 0}, 100, {0, 0, 0}}};
    EXPECT_EQ(down.solveFixed(table).pos[0], (std::array<int64_t, 3>{0, 0, -100}));
    EXPECT_EQ(down.footDepth(table), 100);

    EXPECT_EQ(Skeleton().footDepth(table), 0);
    // The sample: hips 30 units below the pelvis end, legs 50 long below the hips.
    EXPECT_EQ(sample().footDepth(table), 80);
}

}  // namespace
}  // namespace quorvane
