// Motion frame durations: other figures by difficulty, and the player's combo attacks
// growing longer with each repeat, the motions that never build a combo, the ATK_F9
// timer and the 16-bit wrap of the bonus; a duration below 1 still plays.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

const std::vector<std::string> fighterMotions{"STAND", "ATK_H1", "ATK_HX", "ATK_F1", "ATK_F2B",
                                              "ATK_SHOVE", "ATK_F9", "ATK_F9B", "KICK"};

struct Fighter {
    ScriptedWorld s{[](test::SyntheticGame& game) {
        std::vector<test::BodyWriter::MotionPlan> plans;
        for (const std::string& name : fighterMotions) {
            test::BodyWriter::MotionPlan plan = test::motionPlan(name, {test::limbFrame(0), test::limbFrame(0)}, {254});
            plan.frameTime = 1;
            plans.push_back(plan);
        }
        test::addFigureType(game.builder, "FIGHTER", plans);
    }};
    std::shared_ptr<Figure> f;

    explicit Fighter(bool player, int64_t difficulty) {
        f = std::make_shared<Figure>("F", "FIGHTER", s.world->asset("FIGHTER"), Vec3{}, 0.0, 512, 200, std::nullopt,
                                     std::nullopt, std::map<std::string, TextureAnim>{});
        s.world->figures.set("F", f);
        if (player) s.world->setPlayerName("F");
        s.vm->globals["_difficulty_level"] = ScriptValue(difficulty);
    }

    // Starts the motion and asks for its duration.
    int64_t play(const std::string& motion) {
        EXPECT_TRUE(f->setMotion(motion, true, false, false, false)) << motion;
        return s.world->motion.motionDuration(*f);
    }
};

TEST(WorldMotionFrames, OtherFiguresPlayByDifficulty) {
    for (const auto& [difficulty, duration] :
         std::vector<std::pair<int64_t, int64_t>>{{0, 640}, {1, 448}, {2, 384}, {8, 0}, {9, -64}}) {
        Fighter fighter(false, difficulty);
        // Repeats build nothing for them.
        EXPECT_EQ(fighter.play("ATK_H1"), duration) << difficulty;
        EXPECT_EQ(fighter.play("ATK_H1"), duration) << difficulty;
        EXPECT_EQ(fighter.f->comboCount, 0);
    }
}

TEST(WorldMotionFrames, ThePlayersRepeatedComboAttacksGrowLonger) {
    struct Step {
        std::string motion;
        int64_t duration;
        int64_t count;
    };
    // Difficulty 2: each repeat adds 2 x 16 x 64 = 2048.
    const std::vector<Step> steps{
        {"ATK_H1", 512, 0},    {"ATK_H1", 2560, 1},    {"ATK_H1", 4608, 2},  // base, +2048, +4096
        {"ATK_HX", 512, 0},                                                  // another combo attack
        {"ATK_HX", 2560, 1},   {"ATK_F2B", 512, 0},                          // ATK_F2 resets it
        {"ATK_HX", 512, 0},    {"ATK_HX", 2560, 1},    {"ATK_SHOVE", 512, 0},  // so does ATK_SHO
        {"ATK_F1", 512, 0},    {"ATK_F1", 2560, 1},    {"KICK", 512, 0},     // and any other motion
        {"ATK_F1", 512, 0},    {"ATK_F1", 2560, 1},                          // ATK_F flurries count too
    };
    Fighter fighter(true, 2);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(fighter.play(steps[i].motion), steps[i].duration) << i << " " << steps[i].motion;
        EXPECT_EQ(fighter.f->comboCount, steps[i].count) << i;
    }
    // Asking again for the same motion answers the stored value and builds nothing.
    EXPECT_EQ(fighter.s.world->motion.motionDuration(*fighter.f), 2560);
    EXPECT_EQ(fighter.f->comboCount, 1);
}

// An ATK_F9 motion keeps the combo alive for 45 half ticks (22.5 ticks), the frozen
// time not counted; after that the combo lapses.
TEST(WorldMotionFrames, AnAtkF9KeepsTheComboForItsWindow) {
    for (const auto& [wait, kept] : std::vector<std::pair<int64_t, bool>>{{22, true}, {23, false}}) {
        Fighter fighter(true, 1);
        World& w = *fighter.s.world;
        fighter.s.vm->tick = 100;
        EXPECT_EQ(fighter.play("ATK_H1"), 512);
        EXPECT_EQ(fighter.play("ATK_H1"), 512 + 1024);
        EXPECT_EQ(fighter.play("ATK_F9"), 512);
        EXPECT_EQ(w.motion.comboTimer, 200);
        EXPECT_EQ(fighter.play("ATK_F9B"), 512);
        EXPECT_EQ(w.motion.comboTimer, 200);  // a running timer is not restarted
        // Frozen ticks do not count.
        w.picture.show.frozenTicks = 50;
        fighter.s.vm->tick = 100 + 50 + wait;
        EXPECT_EQ(fighter.play("ATK_H1"), kept ? 512 + 2048 : 512) << wait;
        EXPECT_EQ(fighter.f->comboCount, kept ? 2 : 0);
        EXPECT_EQ(w.motion.comboTimer, 0);
    }
}

// The bonus is a 16-bit product: difficulty 3 with a count of 11 adds -31744, and the
// frame step that leaves below 1 still plays a frame a tick.
TEST(WorldMotionFrames, TheComboBonusWrapsAtSixteenBits) {
    Fighter fighter(true, 3);
    fighter.f->setMotion("ATK_H1", true, false, false, false);
    fighter.f->comboName = "ATK_H1";
    fighter.f->comboCount = 10;
    EXPECT_EQ(fighter.s.world->motion.motionDuration(*fighter.f), 512 - 31744);
    EXPECT_EQ(fighter.f->comboCount, 11);
    fighter.f->idx = 0;
    for (int t = 1; t <= 3; ++t) {
        fighter.s.world->step();
        EXPECT_EQ(fighter.f->idx, t % 2);
        EXPECT_EQ(fighter.f->phase, 0);
    }
    // A count of 255 goes round to 0.
    fighter.f->comboCount = 255;
    EXPECT_EQ(fighter.play("ATK_H1"), 512);
    EXPECT_EQ(fighter.f->comboCount, 0);
}

}  // namespace
}  // namespace quorvane
