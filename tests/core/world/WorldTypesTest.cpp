/*
 * Checks how figures and items start out, how a figure changes and stops its motion, and how
 * skeleton poses are cached and blended. Most figure tests build one through mover(), set its
 * index, phase or flags by hand in place of running ticks, then call setMotion or stopMotion and
 * read the fields back. The expected headings and heights follow from the small motion table in
 * moverAssets(), so a change to its frames changes numbers in many tests. The pose tests use the
 * same table and compare cached results with poses computed directly from the frames.
 */
#include "core/world/WorldTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/world/World.h"
#include "support/BodyWriter.h"
#include "support/GameFolderBuilder.h"
#include "support/SampleFigure.h"

namespace quorvane {
namespace {

using test::BodyWriter::MotionPlan;

// Only the third angle of limb 0 can be set, because that is the angle the heading takes over when
// a motion is replaced or stopped. The five limb entries match the limbCount of 5 in plan().
MotionFrame frame(Int3 root, int32_t turn = 0) {
    return MotionFrame{root, {0, 0, 0}, {{0, 0, turn}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
}

MotionPlan plan(std::string name, int flags, std::vector<MotionFrame> frames, int frameTime = 4) {
    MotionPlan p;
    p.name = std::move(name);
    p.flags = flags;
    p.frameTime = frameTime;
    p.limbCount = 5;
    p.frames = std::move(frames);
    return p;
}

// A figure type of the sample skeleton and mesh with motions that exercise every rule:
// a turning motion (flags bit 0), a rising one (bit 1) and plain ones of low and high
// final root height.
std::shared_ptr<WorldAssets> moverAssets() {
    // The files are built and loaded once per process, on the first call. Each call still wraps
    // them in a new WorldAssets, so poses cached by one test cannot turn up in another.
    static const std::shared_ptr<const FigureAssets> loaded = [] {
        test::GameFolderBuilder game;
        test::SampleFigure::addTo(game, "MOVER");
        game.file("BODY/MOVER.MTN",
                  test::BodyWriter::motionFile({
                      plan("STAND", 0, {frame({0, 0, 50}), frame({0, 0, 50})}),
                      plan("TURN_LEFT", 1, {frame({0, 0, 50}, 0), frame({0, 0, 50}, 4), frame({0, 0, 50}, 8)}),
                      plan("RISE", 2, {frame({0, 0, 0}), frame({0, 0, 60}), frame({0, 0, 120})}),
                      plan("HOVER", 0, {frame({0, 0, 0}), frame({0, 0, 150})}),
                      plan("LOW", 0, {frame({0, 0, 0}), frame({0, 0, 40})}),
                      plan("DIE", 0, {frame({0, 0, 30}), frame({0, 0, 10})}),
                      plan("BLEND", 0, {frame({0, 0, 0}, 0), frame({10, -3, 7}, -3)}),
                  }));
        return std::make_shared<const FigureAssets>("MOVER", game.folder());
    }();
    return std::make_shared<WorldAssets>(*loaded, 12);
}

// Uses the one position for all three position arguments. The other numbers are heading 90, speed
// 512 and elasticity 150; later tests compute from the heading, the speed and the start height of
// 300.
std::shared_ptr<Figure> mover(std::optional<Vec3> pos = Vec3{100, 200, 300}) {
    return std::make_shared<Figure>("HERO", "MOVER", moverAssets(), pos, 90.0, 512, 150, pos, pos,
                                    std::map<std::string, TextureAnim>{{"SKIN", TextureAnim{1, 2, 3, 4, 5}}});
}

TEST(Figure, StartsWithTheCreatorsValuesAndTheDefaults) {
    const auto f = mover();
    EXPECT_EQ(f->name, "HERO");
    EXPECT_EQ(f->type, "MOVER");
    EXPECT_EQ(f->heading, 90.0);
    EXPECT_EQ(f->speed, 512);
    EXPECT_EQ(f->elasticity, 150);
    EXPECT_EQ(f->anim.at("SKIN"), (TextureAnim{1, 2, 3, 4, 5}));
    EXPECT_FALSE(f->motion);
    EXPECT_FALSE(f->frames);
    EXPECT_TRUE(f->loop);
    EXPECT_TRUE(f->gravity);
    // No motion carries the number -1, since motId starts at 0 and counts up, so a new figure has
    // no cached duration that could count as current.
    EXPECT_EQ(f->durId, -1);
    EXPECT_EQ(f->step, (Int3L{0, 0, 0}));
    EXPECT_EQ(f->rootDelta, (std::array<double, 2>{0, 0}));
    EXPECT_TRUE(f->collisions());
    f->noCollide = true;
    EXPECT_FALSE(f->collisions());

    // The velocity interface reads and writes the figure's own fields.
    VelocityObject& v = *f;
    // Six different values, so that a setter writing to the wrong axis or field would show.
    v.setVelocityX(1);
    v.setVelocityY(2);
    v.setVelocityZ(3);
    v.setVelocityStep({4, 5, 6});
    EXPECT_EQ(f->vx, 1);
    EXPECT_EQ(f->vy, 2);
    EXPECT_EQ(f->vz, 3);
    EXPECT_EQ(f->step, (Int3L{4, 5, 6}));
    EXPECT_EQ(v.position(), f->pos);
}

TEST(Item, StartsWithItsKeyEqualToItsNameAndTheDefaults) {
    Item item("KEY", "BRASSKEY", std::string("HERO"));
    EXPECT_EQ(item.key, "KEY");
    EXPECT_EQ(item.type, "BRASSKEY");
    EXPECT_EQ(item.owner, "HERO");
    EXPECT_FALSE(item.slot);
    EXPECT_FALSE(item.pos);
    EXPECT_TRUE(item.gravity);
    EXPECT_EQ(item.elasticity, 200);
    EXPECT_FALSE(item.physicsLoaded);
    EXPECT_EQ(item.extent, (Int3L{0, 0, 0}));

    VelocityObject& v = item;
    v.setVelocityX(-1);
    v.setVelocityY(-2);
    v.setVelocityZ(-3);
    // An item keeps its velocity in one vector, where a figure has a field per axis; the shared
    // interface hides the difference.
    EXPECT_EQ(item.vel, (Int3L{-1, -2, -3}));
    EXPECT_EQ(v.velocityZ(), -3);
}

TEST(Figure, SetMotionStartsTheMotionAndClearsTheMotionFlags) {
    const auto f = mover();
    f->gravity = false;
    // Everything the start must clear is first set to a non-default value, otherwise a setMotion
    // that left these fields alone would pass too.
    f->finished = f->hitDone = f->stopped = f->unwaited = f->idleRequest = true;
    f->taskName = "OLD";
    f->pendingIdle = Figure::PendingIdle{"STAND", 3};
    // The lower-case name finds the motion, and the figure then holds the upper-case one. The
    // first flag after the name is the loop flag.
    ASSERT_TRUE(f->setMotion("rise", false, true, true, true));
    EXPECT_EQ(f->motion, "RISE");
    ASSERT_TRUE(f->frames);
    EXPECT_EQ(f->frames->size(), 3u);
    ASSERT_TRUE(f->motionInfo);
    EXPECT_EQ(f->motionInfo->name, "RISE");
    EXPECT_EQ(f->idx, 0);
    EXPECT_EQ(f->phase, 0);
    EXPECT_FALSE(f->loop);
    EXPECT_TRUE(f->frozen);
    EXPECT_TRUE(f->noIdle);
    EXPECT_TRUE(f->engineRequest);
    EXPECT_TRUE(f->hoverMotion);  // started without gravity
    EXPECT_TRUE(f->rootStart);
    EXPECT_TRUE(f->rises);  // flags bit 1
    // Each accepted start raises motId by one, which lets values stored for an earlier motion be
    // told from current ones.
    EXPECT_EQ(f->motId, 1);
    EXPECT_FALSE(f->finished || f->hitDone || f->stopped || f->unwaited || f->idleRequest);
    EXPECT_FALSE(f->taskName);
    EXPECT_FALSE(f->pendingIdle);

    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
    EXPECT_FALSE(f->rises);
    EXPECT_EQ(f->motId, 2);
}

TEST(Figure, SetMotionRefusals) {
    // A name the type lacks: nothing changes, not even the turn.
    const auto f = mover();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    // At frame 2 the limb has turned by 8 units, so an accepted change would move the heading to
    // 78.75. The heading staying at 90 shows that the name is looked up before the turn is baked
    // in.
    f->idx = 2;
    EXPECT_FALSE(f->setMotion("FLY", true, false, false, false));
    EXPECT_EQ(f->heading, 90.0);
    EXPECT_EQ(f->motion, "TURN_LEFT");
    EXPECT_EQ(f->motId, 1);

    // A dying figure finishes its death first.
    const auto d = mover();
    ASSERT_TRUE(d->setMotion("DIE", false, false, false, false));
    d->idx = 1;
    EXPECT_FALSE(d->setMotion("STAND", true, false, false, false));
    EXPECT_EQ(d->motion, "DIE");
    EXPECT_EQ(d->idx, 1);
    EXPECT_EQ(d->motId, 1);
    // The refusal depends on the finished flag, not on the frame index: index 1 is already the
    // last frame of DIE, yet the change was refused until now.
    d->finished = true;
    EXPECT_TRUE(d->setMotion("STAND", true, false, false, false));
    EXPECT_EQ(d->motion, "STAND");
}

TEST(Figure, SetMotionBakesTheTurnAndKeepsTheReplacedRootHeight) {
    const auto f = mover();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    f->idx = 2;  // limb 0 turned by 8 units since frame 0: -11.25 degrees
    // Marks the first frame's root as applied; only then does the next start record the replaced
    // motion's root height, here the 50 of TURN_LEFT.
    f->rootStart = false;
    ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
    // A full turn is 256 units, so 8 units are 8 * 360 / 256 = 11.25 degrees, and a positive limb
    // turn lowers the heading.
    EXPECT_DOUBLE_EQ(f->heading, 90.0 - 11.25);
    EXPECT_EQ(f->appliedRootZ, 50);

    // While the first frame's root is still to be applied the old value stays.
    f->appliedRootZ = 7;
    // Starting STAND set rootStart again, so its root height of 50 does not replace the 7.
    ASSERT_TRUE(f->setMotion("LOW", true, false, false, false));
    EXPECT_EQ(f->appliedRootZ, 7);
}

TEST(Figure, FinishedRisingAndHoveringMotionsCommitTheirHeight) {
    struct Case {
        const char* what;
        const char* motion;
        bool gravity;
        bool finished;
        double z;      // pos z after the next motion starts, from 300
        bool teeter;
    };
    const Case cases[] = {
        {"rising, finished: last root height added once", "RISE", true, true, 420, true},
        {"rising, not finished: only teeter", "RISE", true, false, 300, true},
        {"hovering, finished, root 150", "HOVER", false, true, 450, false},
        {"hovering, finished, root 40 (below 100)", "LOW", false, true, 300, false},
        {"hovering, not finished", "HOVER", false, false, 300, false},
        {"with gravity the hover rule is off", "HOVER", true, true, 300, false},
    };
    // The start height is 300. RISE ends at root height 120, giving 420, and HOVER at 150, giving
    // 450; LOW ends at 40, too low for the hover rule, and adds nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = mover();
        f->gravity = c.gravity;
        ASSERT_TRUE(f->setMotion(c.motion, false, false, false, false));
        // The index is still 0, where the root height is 0, so a height gained below must come
        // from the motion's last frame and not from the current one.
        f->finished = c.finished;
        ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
        EXPECT_EQ((*f->pos)[2], c.z);
        EXPECT_EQ(f->teeter, c.teeter);
        // The STAND being replaced here is neither rising nor finished, so a second change must
        // leave the height alone.
        ASSERT_TRUE(f->setMotion("STAND", true, false, false, false));
        EXPECT_EQ((*f->pos)[2], c.z);  // added once only
    }
}

TEST(Figure, StopMotionFreezesTheCurrentPose) {
    const auto f = mover();
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));
    f->idx = 1;
    f->phase = 300;
    f->go = std::make_shared<Go>(std::array<double, 2>{1, 2}, 0.0, "WALK", 10);
    const auto token = std::make_shared<MotionToken>();
    f->afterGo = Figure::AfterGo{"LOW", true, token};
    f->pendingIdle = Figure::PendingIdle{"STAND", 1};
    f->stopMotion();
    // Frame 1 has turned by 4 units, which is 4 * 360 / 256 = 5.625 degrees.
    EXPECT_DOUBLE_EQ(f->heading, 90.0 - 5.625);  // the turn now lives in the heading
    ASSERT_TRUE(f->frames);
    // The whole motion is replaced by the one frozen frame, which is why the index and phase must
    // return to 0, while the motion's name and info stay.
    ASSERT_EQ(f->frames->size(), 1u);
    EXPECT_EQ(f->frames->front().limbs[0][2], 0);  // ... and not in the frame
    EXPECT_EQ(f->idx, 0);
    EXPECT_EQ(f->phase, 0);
    EXPECT_FALSE(f->loop);
    EXPECT_TRUE(f->frozen && f->finished && f->stopped);
    EXPECT_FALSE(f->go);
    EXPECT_FALSE(f->afterGo);
    // The deferred motion never started, so its token is marked with -1 for whoever still holds
    // it.
    EXPECT_EQ(token->id, -1);
    EXPECT_FALSE(f->pendingIdle);
    // Stopping also takes a new number, so a duration cached for the running motion no longer
    // counts.
    EXPECT_EQ(f->motId, 2);
    EXPECT_EQ(f->motion, "TURN_LEFT");
    EXPECT_TRUE(f->motionInfo);

    // A rising motion puts its root height into the position.
    const auto r = mover();
    ASSERT_TRUE(r->setMotion("RISE", false, false, false, false));
    // Frame 1 has root height 60, so the position becomes 300 + 60 = 360. The frame's own height
    // must drop to 0, or the figure would be drawn 60 too high. Unlike a change of motion, a stop
    // commits the current frame's height without waiting for the finish.
    r->idx = 1;
    r->stopMotion();
    EXPECT_EQ((*r->pos)[2], 360);
    EXPECT_EQ(r->frames->front().pos[2], 0);
    EXPECT_FALSE(r->rises);
    EXPECT_TRUE(r->teeter);

    // Without frames only the pending idle goes.
    const auto none = mover();
    none->pendingIdle = Figure::PendingIdle{"STAND", 1};
    none->stopMotion();
    EXPECT_FALSE(none->pendingIdle);
    // With no frames there is no pose to freeze, so neither the motion number nor the stopped flag
    // changes.
    EXPECT_EQ(none->motId, 0);
    EXPECT_FALSE(none->stopped);
}

// The gate goes by the running task's name and the finished flag. In these cases an unfinished
// recoil or death refuses a different motion, while an attack refuses only a repeat of itself;
// SUPER alone does not block, SUPER_RECOIL does.
TEST(Figure, MotionGate) {
    struct Case {
        std::optional<std::string> task;
        bool finished;
        const char* asked;
        bool refuses;
    };
    const Case cases[] = {
        {std::nullopt, false, "WALK", false},
        {"RECOIL_1", false, "WALK", true},
        {"RECOIL_1", true, "WALK", false},
        {"DIE", false, "STAND", true},
        {"SUPER_RECOIL", false, "RUN", true},
        {"SUPER", false, "RUN", false},
        {"ATK_M1", false, "ATK_M1", true},
        {"ATK_M1", false, "WALK", false},
    };
    for (const Case& c : cases) {
        const auto f = mover();
        f->taskName = c.task;
        f->finished = c.finished;
        EXPECT_EQ(f->motionGateRefuses(c.asked), c.refuses) << c.task.value_or("none") << " / " << c.asked;
    }
}

TEST(Figure, DropDeferredMarksOnlyAnUnstartedToken) {
    const auto f = mover();
    const auto waiting = std::make_shared<MotionToken>();
    f->afterGo = Figure::AfterGo{"RUN", false, waiting};
    f->dropDeferred();
    EXPECT_EQ(waiting->id, -1);
    EXPECT_FALSE(f->afterGo);

    const auto started = std::make_shared<MotionToken>();
    // An id other than the unstarted one means the motion did begin, so dropping the request must
    // not overwrite it.
    started->id = 4;
    f->afterGo = Figure::AfterGo{"RUN", false, started};
    f->dropDeferred();
    EXPECT_EQ(started->id, 4);
    EXPECT_FALSE(f->afterGo);
}

TEST(WorldAssets, PoseCachesFramePosesAndBlendsWithoutCaching) {
    const auto assets = moverAssets();
    const Motion& blend = *assets->assets.motion("BLEND");
    const std::vector<Vec3> first = assets->pose(blend, 0);
    EXPECT_EQ(first, assets->assets.pose(blend.frames[0]));
    // Cache keys are the motion name, a # and the frame index.
    ASSERT_TRUE(assets->cachedPose("BLEND#0"));

    // A cached entry comes back as it is.
    assets->cachePose("BLEND#1", {Vec3{9, 9, 9}});
    EXPECT_EQ(assets->pose(blend, 1), (std::vector<Vec3>{Vec3{9, 9, 9}}));
    EXPECT_EQ(assets->pose(blend, 1, 0.5), (std::vector<Vec3>{Vec3{9, 9, 9}}));  // last frame: no blend
    EXPECT_EQ(assets->pose(blend, 0, 0.0), first);

    // Halfway: root (10, -3, 7) and limb turn -3 halve toward zero to (5, -1, 3) and -1.
    MotionFrame half = blend.frames[0];
    half.pos = {5, -1, 3};
    half.limbs[0][2] = -1;
    const size_t cached = assets->cache->size();
    EXPECT_EQ(assets->pose(blend, 0, 0.5), assets->assets.pose(half));
    // The key has no room for a fraction; a stored blend would later be returned as the plain
    // frame.
    EXPECT_EQ(assets->cache->size(), cached);

    // BLEND has only frames 0 and 1; an index outside them gives an empty pose.
    EXPECT_TRUE(assets->pose(blend, 2).empty());
    EXPECT_TRUE(assets->pose(blend, -1).empty());
}

// The picture poses figures of one type on several threads at once: every pose is the
// one a single thread makes, and each frame is cached once. Each round starts the
// threads together on an empty cache, so that they fill it at the same time.
TEST(WorldAssets, ThreadsPoseFromOneCacheAtOnce) {
    const auto first = moverAssets();
    std::vector<const Motion*> motions;
    for (const char* name : {"STAND", "TURN_LEFT", "RISE", "HOVER", "LOW", "DIE", "BLEND"}) {
        motions.push_back(first->assets.motion(name));
    }
    // Computed from the frames directly, without the cache, in motion and frame order. The seven
    // motions have 16 frames together, which is also the cache size expected after each round.
    std::vector<std::vector<Vec3>> expected;
    for (const Motion* motion : motions) {
        for (size_t frame = 0; frame < motion->frames.size(); ++frame) {
            expected.push_back(first->assets.pose(motion->frames[frame]));
        }
    }
    // A race need not show in a single run, hence the many rounds, each with its own empty cache.
    for (int round = 0; round < 100; ++round) {
        const auto assets = std::make_shared<WorldAssets>(first->assets, first->footOffset);
        std::atomic<int> ready{0}, wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                // Each thread reports in and then spins until all six have, so that none fills the
                // cache before the others begin.
                ready.fetch_add(1);
                while (ready.load() < 6) std::this_thread::yield();
                // Runs on across motions, in the same order in which the expected poses were
                // stored; the two loops must stay alike.
                size_t k = 0;
                for (const Motion* motion : motions) {
                    for (size_t frame = 0; frame < motion->frames.size(); ++frame, ++k) {
                        // Blends (not cached) between the frames for some threads.
                        if ((k + size_t(t)) % 3 == 0) assets->pose(*motion, int64_t(frame), 0.5);
                        // Threads only count mismatches; the main thread asserts after the join,
                        // where a failure can end the test.
                        if (assets->pose(*motion, int64_t(frame)) != expected[k]) wrong.fetch_add(1);
                    }
                }
            });
        }
        // The threads use this round's locals by reference, so they must end before the results
        // are read and the round's objects go away.
        for (std::thread& thread : threads) thread.join();
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
        ASSERT_EQ(assets->cache->size(), expected.size()) << "round " << round;
    }
}

TEST(World, PoseStateOfAFigure) {
    const auto f = mover();
    // Without a motion there is no pose state at all.
    EXPECT_FALSE(World::poseState(*f));
    ASSERT_TRUE(f->setMotion("TURN_LEFT", true, false, false, false));  // frame time 4
    f->idx = 1;
    f->phase = 1024;
    // speed 512 x frame time 4 = 2048 phase units a frame.
    auto held = World::poseState(*f);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->motion, "TURN_LEFT");
    EXPECT_EQ(held->idx, 1);
    EXPECT_EQ(held->frames, *f->frames);
    // Phase 1024 of 2048 is halfway to the next frame.
    EXPECT_DOUBLE_EQ(held->fraction, 0.5);

    f->duration = 4096;  // a cached duration counts only for the current motion
    f->durId = f->motId;
    // The cached 4096 replaces the computed 2048, so the same phase gives 1024 / 4096 = 0.25.
    EXPECT_DOUBLE_EQ(World::poseState(*f)->fraction, 0.25);
    f->durId = f->motId - 1;
    EXPECT_DOUBLE_EQ(World::poseState(*f)->fraction, 0.5);

    f->frozen = true;
    // The phase is still 1024, so the 0 comes from the frozen flag.
    EXPECT_DOUBLE_EQ(World::poseState(*f)->fraction, 0.0);
    f->frozen = false;
    // Speed 0 makes the computed frame length 0 x 4 = 0; the fraction must then be 0 and not the
    // result of a division by zero.
    f->speed = 0;
    EXPECT_DOUBLE_EQ(World::poseState(*f)->fraction, 0.0);
    f->idx = 7;
    // TURN_LEFT has three frames, so an index past the end is held at the last one, 2.
    EXPECT_EQ(World::poseState(*f)->idx, 2);
}

}  // namespace
}  // namespace quorvane
