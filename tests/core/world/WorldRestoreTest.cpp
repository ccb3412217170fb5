// Applying a figure record's saved state to a newly made figure.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/ObjRecWriter.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ObjRecPlan;
using test::SyntheticGame;

// Object ids 1 to 3 of a level: a way point, the player's record and a figure.
std::optional<std::string> nameOf(int64_t id) {
    static const std::vector<std::string> names = {"POST", "HERO", "GUARD"};
    // Ids count from 1, so 0 and anything above 3 have no name. The tests use 0 for no enemy and 9
    // for an id the level does not know.
    if (id < 1 || id > 3) return std::nullopt;
    return names[size_t(id - 1)];
}
// The tag is what singles out the player's record: id 2 has the name HERO, but its PLAY tag makes
// it resolve to PLAYER.
std::optional<std::string> tagOf(int64_t id) {
    static const std::vector<std::string> tags = {"WAYP", "PLAY", "FIGR"};
    if (id < 1 || id > 3) return std::nullopt;
    return tags[size_t(id - 1)];
}

struct Restoring {
    SyntheticGame game;
    std::shared_ptr<World> world;
    std::shared_ptr<Figure> figure;

    // The figure is not entered into the world's list; records are applied to it directly. MORTAL
    // has to be added to the game before the world is made and asked for that asset.
    Restoring() {
        test::addMortal(game.builder);
        world = test::makeWorld(game);
        figure = std::make_shared<Figure>("VICTIM", "MORTAL", world->asset("MORTAL"), Vec3{0, 0, 100}, 0.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        figure->setMotion("STAND", true, false, false, false);
    }
    // Can be called repeatedly on the same figure, each time on top of the state left by the
    // record before.
    void apply(const ObjRecPlan& plan) {
        world->applyFigureRecord(*figure, ObjRec(plan.tag, plan.build()), "VICTIM", nameOf, tagOf);
    }
};

TEST(WorldRestore, AFigureTakesItsRecordsState) {
    Restoring r;
    ObjRecPlan plan;
    plan.motion = "stand";
    // flagCollisions and flagBouncy are left out here and set in the second record. The sense of
    // the first is easy to get backwards: with flagCollisions set, noCollide becomes true.
    plan.flags = ObjRec::flagGravity | ObjRec::flagHidden | ObjRec::flagInvulnerable | ObjRec::flagCombat | 0x20;
    plan.teeter = true;
    plan.zCap = -300;
    plan.foot = 7;
    plan.velocity = {1, -2, 3};
    plan.enemy = 2;
    // Id 9 does not resolve, yet its entry is kept with an empty name and its distance of 50, and
    // no warning is given.
    plan.avoid = {{1, 100}, {9, 50}};
    plan.locals = {10};
    r.apply(plan);
    const Figure& f = *r.figure;
    EXPECT_EQ(f.motion, "STAND");
    EXPECT_TRUE(f.loop);
    EXPECT_FALSE(f.finished);
    EXPECT_TRUE(f.gravity);
    EXPECT_FALSE(f.noCollide);
    EXPECT_TRUE(f.hidden);
    EXPECT_TRUE(f.invulnerable);
    EXPECT_FALSE(f.bouncy);
    EXPECT_TRUE(f.combat);
    EXPECT_TRUE(f.teeter);
    EXPECT_EQ(f.zCap, -300);
    EXPECT_EQ(f.footOverride, 7);
    EXPECT_EQ(f.vx, 1);
    EXPECT_EQ(f.vy, -2);
    EXPECT_EQ(f.vz, 3);
    EXPECT_EQ(f.enemy, "PLAYER");  // the player's record
    EXPECT_EQ(f.avoid, (std::vector<Figure::Avoid>{{"POST", 100}, {"", 50}}));
    EXPECT_TRUE(r.world->warnings.empty());

    ObjRecPlan other;
    other.enemy = 3;
    other.flags = ObjRec::flagCollisions | ObjRec::flagBouncy;
    other.foot = int32_t(r.figure->assets->footOffset);  // the type's own foot: no override
    // Cleared by hand first, so the check below shows only that a foot equal to the type's own
    // creates no override.
    r.figure->footOverride.reset();
    r.apply(other);
    EXPECT_EQ(f.enemy, "GUARD");
    EXPECT_FALSE(f.gravity);
    EXPECT_TRUE(f.noCollide);
    EXPECT_TRUE(f.bouncy);
    // The first record had switched these on; a flag missing from a record has to switch its state
    // off, not leave it as it was.
    EXPECT_FALSE(f.hidden || f.combat);
    EXPECT_FALSE(f.footOverride);
    EXPECT_TRUE(f.avoid.empty());
    // Id 0 stands for no enemy and must remove the GUARD set just before.
    other.enemy = 0;
    r.apply(other);
    EXPECT_FALSE(f.enemy);
}

TEST(WorldRestore, TheRecordsMotionStartsWithoutItsOwnHeight) {
    Restoring r;
    ObjRecPlan plan;
    plan.motion = "die";
    plan.locals = {3};
    plan.motionTask = 1;  // a task still plays it
    // The height is set to a known value so that any shift from starting DIE would show in it.
    r.figure->pos = Vec3{0, 0, 100};
    r.apply(plan);
    EXPECT_EQ(r.figure->motion, "DIE");
    EXPECT_EQ((*r.figure->pos)[2], 100);  // DIE's first frame stands at root height 0
    EXPECT_FALSE(r.figure->finished);

    Restoring missing;
    plan.motion = "fly'ing";
    // An unknown motion is no failure: the figure keeps the STAND it was made with, and the
    // warning quotes the record's spelling unchanged.
    missing.apply(plan);
    EXPECT_EQ(missing.figure->motion, "STAND");
    EXPECT_EQ(missing.world->warnings, (std::vector<std::string>{"resume: VICTIM: motion \"fly'ing\" not found"}));
}

TEST(WorldRestore, OneShotAndDeathMotionsStandOnTheirLastFrame) {
    struct Case {
        const char* motion;
        int64_t task;
        int32_t hitPoints;
        bool finished;
        bool frozen;
    };
    const Case cases[] = {
        {"WALK", 0, 10, true, false},   // one-shot without a task
        {"WALK", 4, 10, false, false},  // a task plays it on
        {"SWAY", 0, 10, false, false},  // comes back to its start: a cycle
        {"LURCH", 0, 10, true, false},
        {"STAND", 0, 10, false, false},
        {"DIE", 4, 0, true, true},      // dead whatever the task
        {"DIE", 4, -1, true, true},
        {"DIE", 4, 1, false, false},
    };
    // A dead figure, with 0 or fewer hit points in its first local, stands frozen on DIE's last
    // frame even with a task. Otherwise a non-zero task keeps the motion running from frame 0, and
    // so does a motion that cycles, such as SWAY. What is left, WALK or LURCH without a task, is
    // finished at once.
    for (const Case& c : cases) {
        Restoring r;
        ObjRecPlan plan;
        plan.motion = c.motion;
        plan.motionTask = uint16_t(c.task);
        plan.locals = {c.hitPoints};
        r.apply(plan);
        const Figure& f = *r.figure;
        EXPECT_EQ(f.finished, c.finished) << c.motion << " " << c.task << " " << c.hitPoints;
        // loop is the opposite of finished in every case, so WALK under task 4 is restored as
        // looping.
        EXPECT_EQ(f.loop, !c.finished) << c.motion;
        EXPECT_EQ(f.idx, c.finished ? int64_t(f.frames->size()) - 1 : 0) << c.motion;
        EXPECT_EQ(f.frozen, c.frozen) << c.motion;
        EXPECT_EQ(f.noIdle, c.frozen);
        EXPECT_EQ(f.stopped, c.frozen);
    }
}

}  // namespace
}  // namespace quorvane
