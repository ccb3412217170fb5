// Figures moving through boxes, tick by tick: falls with their speeds, hold and AI
// suspension and landing motions; floor following up and down steps; walls that stop,
// slide and are never entered; low steps climbed and high ones not; mantling; trigger
// boxes with a block stopping a fast move; the bump and bounce sounds; moves that would
// leave the 32-bit world; hulls of no size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/audio/SoundBank.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/BodyWriter.h"
#include "support/LevelWriter.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::SyntheticGame;
using test::LevelRecords::phys;

MotionFrame frameAt(int32_t x, int32_t y) {
    return MotionFrame{{x, y, 0}, {0, 0, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
}

test::BodyWriter::MotionPlan plan(const std::string& name, std::vector<MotionFrame> frames, bool loops) {
    test::BodyWriter::MotionPlan p = test::motionPlan(name, std::move(frames), loops ? std::vector<uint8_t>{254}
                                                                                     : std::vector<uint8_t>{});
    p.frameTime = 1;
    return p;
}

// "FALLER": EXTENT 20 20 20 (a hull 818 wide and 409 high with no foot), STAND, WALK
// (60 units along -y a frame), and the landing, edge and mantle motions.
void addFaller(SyntheticGame& game, const std::string& extra = "") {
    const MotionFrame still = frameAt(0, 0);
    std::vector<test::BodyWriter::MotionPlan> plans{
        plan("STAND", {still, still}, true),
        plan("WALK", {frameAt(0, 0), frameAt(0, -60), frameAt(0, -120), frameAt(0, -180)}, true)};
    for (const char* once : {"LAND_SOFT", "LAND_MEDIUM", "LAND_HARD", "WHOAH_FORWARD", "WHOAH_BACKWARD",
                             "WHOAH_LEFT", "WHOAH_RIGHT", "MANTLE_3", "MANTLE_6", "MANTLE_9"}) {
        plans.push_back(plan(once, {still, still, still}, false));
    }
    test::addFigureType(game.builder, "FALLER", plans);
    // A collision volume, so that the type loads without a word.
    game.builder.file("BODY/FALLER.COL", test::BodyWriter::collision({{0, 0, 10}}));
    game.script("FIGURES.SCP", SyntheticGame::figuresScript() + "{ FALLER\n<EXTENT = 20 20 20>\n}\n" +
                                   "{ POINT\n<EXTENT = 0 0 0>\n}\n" + extra);
    test::addFigureType(game.builder, "POINT", plans);
}

void put32(Bytes& out, size_t at, int32_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A physics box with a material name at 45 and the flags byte at 21.
Bytes box(const std::string& name, test::LevelPoint lo, test::LevelPoint hi, uint8_t state, uint8_t flags,
          const std::string& material) {
    Bytes out = test::LevelRecords::base(name, lo, 60);
    put32(out, 33, hi[0]);
    put32(out, 37, hi[1]);
    put32(out, 41, hi[2]);
    out[21] = flags;
    for (size_t i = 0; i < material.size() && i < 9; ++i) out[45 + i] = uint8_t(material[i]);
    out.back() = state;
    return out;
}

struct Rig {
    SyntheticGame game;
    std::shared_ptr<GameSession> session;
    std::shared_ptr<World> world;

    explicit Rig(LevelWriter level, std::string_view scripts = "{ WAITER\n  WAIT 1000\n}\n") {
        addFaller(game);
        game.level("TEST", level.version());
        game.script("TEST.SCP", scripts);
        game.builder.file("SCRIPT/TEST.LVL", test::levelList({"TEST.scr"}));
        session = std::make_shared<GameSession>(game.resources(), "TEST", std::nullopt, std::nullopt);
        world = session->world;
    }

    std::shared_ptr<Figure> add(const std::string& name, Vec3 pos, const std::string& motion = "STAND",
                                double heading = 0, const std::string& type = "FALLER") {
        auto f = std::make_shared<Figure>(name, type, world->asset(type), pos, heading, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        EXPECT_TRUE(f->setMotion(motion, true, false, false, false));
        f->footOverride = 0;
        world->figures.set(name, f);
        session->vm->objects[world->objectKey(name)][0] = ScriptValue(int64_t(10));
        return f;
    }

    // The volume by which the figure's hull cuts into any solid box (0 when none).
    int64_t inSolid(Figure& f) {
        const World::Hull h = world->motion.hull(f, *f.pos, std::nullopt);
        int64_t worst = 0;
        for (const PhysBox& b : world->motion.physBoxes()) {
            if (b.state != 1) continue;
            int64_t v = 1;
            for (size_t i = 0; i < 3; ++i) v *= std::max<int64_t>(0, std::min(h.hi[i], b.hi[i]) - std::max(h.lo[i], b.lo[i]));
            worst = std::max(worst, v);
        }
        return worst;
    }
};

LevelWriter room() {
    LevelWriter level;
    level.add("PHYS", phys("ROOM", {0, 0, 0}, {20000, 20000, 30000}, 0));
    return level;
}

TEST(WorldMovement, AFallGathersSpeedToItsLimitSuspendsTheAIAndLandsHard) {
    Rig rig(room());
    const auto f = rig.add("F", {5000, 5000, 12000});
    const ScriptProcessPtr ai = rig.session->vm->spawn(std::string_view("WAITER"));
    f->aiProc = ai;
    std::vector<int64_t> speeds;
    std::vector<double> heights;
    for (int t = 0; t < 16; ++t) {
        rig.session->tick();
        speeds.push_back(f->vz);
        heights.push_back((*f->pos)[2]);
        if (t < 15) {
            EXPECT_TRUE(f->falling) << t;
            EXPECT_EQ(f->hold, 1) << t;
            EXPECT_TRUE(ai->suspended) << t;
        }
    }
    std::vector<int64_t> want;
    for (int k = 1; k <= 13; ++k) want.push_back(-102 * k);
    want.insert(want.end(), {-1326, -1326, 0});
    EXPECT_EQ(speeds, want);
    double z = 12000;
    for (size_t t = 0; t < 15; ++t) {
        z += double(want[t]);
        EXPECT_EQ(heights[t], z) << t;
    }
    // The 16th tick's move hits the floor: on it, the fall over, a hard landing.
    EXPECT_EQ(heights[15], 0);
    EXPECT_FALSE(f->falling);
    EXPECT_EQ(f->hold, 0);
    EXPECT_FALSE(ai->suspended);
    EXPECT_EQ(f->motion, "LAND_HARD");
}

TEST(WorldMovement, TheLandingMotionFollowsTheImpactSpeed) {
    // Hull 409 high: a fall starts more than 204 above the floor.
    for (const auto& [height, motion] : std::vector<std::pair<double, std::string>>{
             {300, "LAND_SOFT"}, {700, "LAND_MEDIUM"}, {3000, "LAND_HARD"}}) {
        Rig rig(room());
        const auto f = rig.add("F", {5000, 5000, height});
        for (int t = 0; t < 40 && (t == 0 || f->falling); ++t) rig.session->tick();
        EXPECT_FALSE(f->falling) << height;
        EXPECT_EQ((*f->pos)[2], 0) << height;
        EXPECT_EQ(f->motion, motion) << height;
    }
    // Less than the threshold above the floor: no fall, the figure is put on it.
    Rig rig(room());
    const auto f = rig.add("F", {5000, 5000, 200});
    rig.session->tick();
    EXPECT_FALSE(f->falling);
    EXPECT_EQ((*f->pos)[2], 0);
    EXPECT_EQ(f->motion, "STAND");
}

// A foot offset of 100 units is 4 cm to the hull (81 units) but the whole 100 to
// placing. The figure falls inside a once-only trigger box of its room and lands there:
// the box fires once. The landing stays where it is placed instead of probing its way
// into the room next door, which would clear the figure's inside flag so that the box
// fired again.
TEST(WorldMovement, ALandingWithAFootOffsetStaysInItsAreaAndATriggerFiresOnce) {
    LevelWriter level = room();
    level.add("PHYS", phys("NEXTDOOR", {20000, 0, 0}, {40000, 20000, 30000}, 0))
        .add("IMAG", test::LevelRecords::imag("T", {14000, 4000, 0}, {16000, 6000, 5000}, 1, ""));
    Rig rig(level, "{ T_F\n  ~0 = 1\n}\n");
    World& w = *rig.world;
    const auto f = rig.add("F", {15000, 5000, 3000});
    f->footOverride = 100;
    for (int t = 0; t < 40 && (t == 0 || f->falling); ++t) rig.session->tick();
    ASSERT_FALSE(f->falling);
    EXPECT_EQ(*f->pos, (Vec3{15000, 5000, 100}));
    EXPECT_EQ(f->motion, "LAND_HARD");
    for (int t = 0; t < 3; ++t) rig.session->tick();
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].block, "T_F");
}

// A figure with a foot offset of 100 units lands with its hull reaching 300 units out of
// the room's free space at +y. Probes alternate +x and -y, 256 units further each time,
// and the first that fits at the height the landing placed the figure (its floor plus
// 100) frees it.
TEST(WorldMovement, ALandedFigureStuckOutsideFreeSpaceIsFreedByTheFirstProbeThatFits) {
    struct Case {
        std::string what;
        std::vector<Bytes> boxes;  // besides the room
        Vec3 freed;
    };
    const double x = 10000, y = 20000 - 409 + 300;
    const std::vector<Case> cases = {
        // Probe 1 (256 along -y) still reaches out; probe 2 (512 along +x) too.
        {"at the third probe", {}, {x, y - 768, 100}},
        // The third probe stands on a step 50 high, not at the landing height; an alcove
        // beyond the room's side from x 10800 on takes the fourth (1024 along +x).
        {"at the landing height",
         {phys("STEP", {0, 0, 0}, {20000, 19400, 50}, 1), phys("ALCOVE", {10800, 19000, 0}, {20000, 21000, 30000}, 0)},
         {x + 1024, y, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LevelWriter level = room();
        for (const Bytes& b : c.boxes) level.add("PHYS", b);
        Rig rig(level);
        World& w = *rig.world;
        const auto f = rig.add("F", {x, y, 300});
        f->footOverride = 100;
        f->falling = true;
        f->vz = -500;
        // Blocked 300 above the floor: the hull's bottom is 81 below that.
        w.motion.verticalResponse(*f, *f->pos, *f->pos, 300 - 81);
        EXPECT_EQ(*f->pos, c.freed);
        const World::HullQuery q = w.motion.queryHull(*f, std::nullopt);
        EXPECT_LE(w.motion.collisionScore(w.motion.allBoxes(), q.lo, q.hi), 0);
        EXPECT_FALSE(f->falling);
        EXPECT_EQ(f->motion, "LAND_MEDIUM");
    }
}

// Steps of 50 (an eighth of the hull's height) are walked up and down again: climbed
// as the walk reaches them, and followed down at the start of the tick after the move
// off a step, so that no tick ends below the floor.
TEST(WorldMovement, AWalkingFigureFollowsItsFloorUpAndDownSteps) {
    LevelWriter level = room();
    const int32_t tops[] = {50, 100, 150, 200, 150, 100, 50, 0};
    for (int i = 0; i < 8; ++i) {
        const int32_t y0 = 9000 - 500 * i;
        level.add("PHYS", phys("STEP" + std::to_string(i), {0, y0, 0}, {20000, y0 + 500, tops[i]}, 1));
    }
    Rig rig(level);
    World& w = *rig.world;
    const auto f = rig.add("F", {10000, 10000, 0}, "WALK");
    std::vector<double> heights;
    for (int t = 0; t < 160; ++t) {
        rig.session->tick();
        const World::Hull h = w.motion.hull(*f, *f->pos, std::nullopt);
        EXPECT_GE(int64_t((*f->pos)[2]), w.motion.support(h.lo, h.hi, w.motion.areaOf(*f))) << t;
        EXPECT_FALSE(f->falling) << t;
        EXPECT_EQ(rig.inSolid(*f), 0) << t;
        EXPECT_EQ(f->motion, "WALK") << t;
        if (heights.empty() || heights.back() != (*f->pos)[2]) heights.push_back((*f->pos)[2]);
    }
    EXPECT_EQ(heights, (std::vector<double>{0, 50, 100, 150, 200, 150, 100, 50, 0}));
    EXPECT_LT((*f->pos)[1], 5000);
}

// Walking into a step of a fifth of the hull's height climbs it; a third blocks the walk.
TEST(WorldMovement, LowStepsAreClimbedAndHighOnesBlock) {
    for (const auto& [top, climbed] : std::vector<std::pair<int32_t, bool>>{{81, true}, {136, false}}) {
        LevelWriter level = room();
        level.add("PHYS", phys("STEP", {0, 0, 0}, {20000, 6000, top}, 1));
        Rig rig(level);
        const auto f = rig.add("F", {10000, 6500, 0});
        f->vy = -150;
        for (int t = 0; t < 10; ++t) rig.session->tick();
        EXPECT_EQ((*f->pos)[2], climbed ? top : 0) << top;
        EXPECT_EQ((*f->pos)[1] < 6409, climbed) << top;
        if (!climbed) {
            EXPECT_EQ(f->vy, 0);  // the blocked move drops the velocity
            EXPECT_EQ(rig.inSolid(*f), 0);
        }
    }
}

// Walking at an angle into a wall: the figure stops at it and slides along it.
TEST(WorldMovement, AWallStopsAWalkAndTheWalkSlidesAlongIt) {
    LevelWriter level = room();
    level.add("PHYS", phys("WALL", {0, 5000, 0}, {20000, 5500, 10000}, 1));
    Rig rig(level);
    const auto f = rig.add("F", {10000, 6500, 0}, "WALK", 30);  // toward -y, drifting to -x
    double lastX = 10000;
    for (int t = 0; t < 60; ++t) {
        rig.session->tick();
        EXPECT_EQ(rig.inSolid(*f), 0) << t;
        EXPECT_GE((*f->pos)[1], 5500 + 409) << t;
        EXPECT_LE((*f->pos)[0], lastX) << t;
        lastX = (*f->pos)[0];
    }
    EXPECT_LT((*f->pos)[1], 5500 + 409 + 60);  // it reached the wall
    EXPECT_LT((*f->pos)[0], 10000 - 600);      // and kept sliding along it
}

// From many starting points and headings, walking and with a velocity, no tick ends with
// the hull in a solid box.
TEST(WorldMovement, NoTickEndsInsideASolidBox) {
    LevelWriter level = room();
    level.add("PHYS", phys("WALL", {0, 5000, 0}, {20000, 5500, 10000}, 1))
        .add("PHYS", phys("PILLAR", {8000, 8000, 0}, {9000, 9000, 10000}, 1))
        .add("PHYS", phys("STEP", {12000, 0, 0}, {20000, 20000, 120}, 1))
        .add("PHYS", phys("THIN", {0, 12000, 0}, {20000, 12100, 10000}, 1));
    for (const Vec3 start : {Vec3{10000, 7000, 0}, Vec3{7000, 8500, 0}, Vec3{11500, 10000, 0}, Vec3{5000, 14000, 0}}) {
        for (const double heading : {0.0, 45.0, 90.0, 135.0, 180.0, -60.0}) {
            Rig rig(level);
            const auto f = rig.add("F", start, "WALK", heading);
            f->vx = int64_t(-std::sin(heading * M_PI / 180) * 900);
            f->vy = int64_t(-std::cos(heading * M_PI / 180) * 900);
            for (int t = 0; t < 30; ++t) {
                rig.session->tick();
                ASSERT_EQ(rig.inSolid(*f), 0) << start[0] << "," << start[1] << " heading " << heading << " tick " << t;
            }
        }
    }
}

// A move of many hulls' length in one tick is tested in substeps: it cannot pass a wall
// thinner than the hull, and it stops at the first substep touching a trigger box with a
// block, whose block runs in the same tick.
TEST(WorldMovement, FastMovesStopAtThinWallsAndAtTriggerBoxesWithABlock) {
    LevelWriter level = room();
    level.add("PHYS", phys("THIN", {0, 2000, 0}, {20000, 2100, 10000}, 1))
        .add("IMAG", test::LevelRecords::imag("T", {0, 3000, 0}, {20000, 3100, 1000}, 1, ""));
    Rig rig(level, "{ T_F\n  ~0 = 1\n}\n");
    World& w = *rig.world;
    const auto f = rig.add("F", {10000, 7000, 0});
    f->vy = -3000;
    rig.session->tick();
    EXPECT_EQ((*f->pos)[1], 4000);
    EXPECT_TRUE(w.events.empty());
    rig.session->tick();
    // Seven substeps of -428: the second from 4000 touches the box.
    EXPECT_EQ((*f->pos)[1], 4000 - 2 * 428);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].block, "T_F");
    for (int t = 0; t < 5; ++t) rig.session->tick();
    EXPECT_GE((*f->pos)[1], 2100 + 409);
    EXPECT_EQ(rig.inSolid(*f), 0);
}

// The mantle test: facing along an axis, the hull 614 units inside the box top's sides
// (strictly in x when facing -y), at most 4096 below it.
TEST(WorldMovement, MantleFitsByHeadingSectorAndMargin) {
    Rig rig(room());
    World& w = *rig.world;
    const auto f = rig.add("F", {5000, 5000, 0});
    const Int3L lo{5000 - 409 - 614, 5000 - 409 - 614, 0};
    const Int3L hi{5000 + 409 + 614, 5000 + 409 + 614, 2000};
    struct Case {
        double heading;
        int64_t top;
        int64_t widen;  // added to the box on every side
        bool fits;
        double snapped;
    };
    for (const Case& c : {Case{10, 2000, 0, false, 10}, Case{10, 2000, 1, true, 0}, Case{170, 2000, 0, true, 180},
                          Case{-170, 2000, 0, true, -180}, Case{90, 2000, 0, true, 90}, Case{-80, 2000, 0, true, -90},
                          Case{45, 2000, 100, false, 45}, Case{0, 4096, 1, true, 0}, Case{0, 4097, 1, false, 0}}) {
        f->heading = c.heading;
        const Int3L blo{lo[0] - c.widen, lo[1] - c.widen, lo[2]};
        const Int3L bhi{hi[0] + c.widen, hi[1] + c.widen, c.top};
        EXPECT_EQ(w.motion.mantleFits(*f, blo, bhi), c.fits) << c.heading << " " << c.top;
        EXPECT_EQ(f->heading, c.snapped) << c.heading;
    }
}

// The player walking by the engine into a climbable box that it fits on asks for the
// mantle motion by the height to climb; a box without the climbable mark does not.
TEST(WorldMovement, ThePlayerMantlesOntoAClimbableBoxWhereItFits) {
    for (const auto& [top, flags, motion] : std::vector<std::tuple<int32_t, uint8_t, std::string>>{
             {1000, 2, "MANTLE_3"}, {3000, 2, "MANTLE_6"}, {1000, 0, "WALK"}, {5000, 2, "WALK"}}) {
        LevelWriter level = room();
        level.add("PHYS", box("LEDGE", {3000, 0, 0}, {7000, 6000, top}, 1, flags, "STONE"));
        Rig rig(level);
        World& w = *rig.world;
        const auto p = rig.add("P", {5000, 6600, 0}, "WALK", 0);
        p->setMotion("WALK", true, false, true, false);  // started by the engine
        w.setPlayerName("P");
        for (int t = 0; t < 6 && p->motion == "WALK"; ++t) rig.session->tick();
        EXPECT_EQ(p->motion, motion) << top << " " << int(flags);
        EXPECT_EQ(rig.inSolid(*p), 0);
    }
}

// The bump sound key is "_<type>_BONK_<motion>_<material>", shortened part by part
// until the sound bank knows it.
TEST(WorldMovement, TheBumpSoundFallsBackToShorterKeys) {
    struct Case {
        std::string material;
        std::string bound;  // the key the bank knows
        bool plays;
    };
    for (const Case& c : {Case{"STONE", "_faller_bonk_walk_stone", true}, Case{"STONE", "_faller_bonk_walk", true},
                          Case{"STONE", "_faller", true}, Case{"STONE", "_other_bonk", false},
                          Case{"", "_faller_bonk_walk_", true}}) {
        LevelWriter level = room();
        level.add("PHYS", box("WALL", {0, 5000, 0}, {20000, 5500, 10000}, 1, 0, c.material));
        Rig rig(level);
        World& w = *rig.world;
        w.audio.soundOverrides[SoundBank::key(c.bound)] = 1;
        const auto f = rig.add("F", {10000, 6000, 0}, "WALK", 0);
        for (int t = 0; t < 10; ++t) rig.session->tick();
        EXPECT_EQ(!w.audio.soundLog.empty(), c.plays) << c.bound;
        if (c.plays) {
            EXPECT_EQ(w.audio.soundLog[0].index, 1);
            // The sound belongs to the figure; with no camera to hear it from, it plays at
            // half its volume.
            EXPECT_EQ(w.audio.soundLog[0].volume, 127);
        }
    }
}

// A bouncy ball falling onto the floor goes back up with its speed reflected and damped
// by 200/256, and plays "_<type>_BOUNCE".
TEST(WorldMovement, ABallBouncesOffTheFloor) {
    Rig rig(room());
    World& w = *rig.world;
    w.audio.soundOverrides[SoundBank::key("_faller_bounce")] = 0;
    const auto ball = rig.add("B", {5000, 5000, 700});
    ball->bouncy = true;
    ball->elasticity = 200;
    int64_t impact = 0;
    for (int t = 0; t < 10 && ball->vz <= 0; ++t) {
        impact = ball->vz;
        rig.session->tick();
    }
    ASSERT_GT(ball->vz, 0);
    EXPECT_FALSE(ball->falling);
    // The last speed before the bounce (one more fall step was added on its tick).
    const int64_t w0 = -(impact - 102);
    EXPECT_EQ(ball->vz, w0 - ((w0 * 200) >> 8));
    ASSERT_EQ(w.audio.soundLog.size(), 1u);
    EXPECT_EQ(w.audio.soundLog[0].index, 0);
    EXPECT_EQ(rig.inSolid(*ball), 0);
}

// Velocities far beyond the game's never carry a figure out of the 32-bit world, and a
// hull of no size moves without substeps.
TEST(WorldMovement, MovesStayInsideTheThirtyTwoBitWorld) {
    Rig rig(room());
    const auto ghost = rig.add("G", {5000, 5000, 0});
    ghost->noCollide = true;
    ghost->gravity = false;
    ghost->vx = std::numeric_limits<int64_t>::max();
    ghost->vy = std::numeric_limits<int64_t>::min();
    const auto point = rig.add("P", {5000, 5000, 0}, "STAND", 0, "POINT");
    point->vy = 2000000000;
    for (int t = 0; t < 4; ++t) {
        rig.session->tick();
        for (const auto& f : {ghost, point}) {
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_GE((*f->pos)[i], double(std::numeric_limits<int32_t>::min()));
                EXPECT_LE((*f->pos)[i], double(std::numeric_limits<int32_t>::max()));
            }
        }
    }
    // The point-sized figure ran into the room's wall and stopped there.
    EXPECT_EQ(rig.world->motion.hull(*point, *point->pos, std::nullopt).lo,
              rig.world->motion.hull(*point, *point->pos, std::nullopt).hi);
}

// GO through the script machine across a room with a low step on the way and a wall
// along it: the walk climbs the step, passes the wall and ends on the floor beyond at
// the first frame step (60 units) that comes within the arrival radius of 614.
TEST(WorldMovement, AGoWalkCrossesAStepAlongAWallAndStopsShortOfItsRadius) {
    LevelWriter level = room();
    level.add("PHYS", phys("STEP", {0, 7000, 0}, {20000, 9000, 80}, 1))
        .add("PHYS", phys("WALL", {10500, 3000, 0}, {11000, 11000, 10000}, 1))
        .add("WAYP", test::LevelRecords::wayp("DOOR", {10000, 4000, 0}));
    Rig rig(level, "{ GOER\n  GO \"DOOR\" WALK\n  ~0 = 1\n}\n");
    World& w = *rig.world;
    const auto f = rig.add("F", {10000, 12000, 0});
    ScriptContext context;
    context.curFig = "F";
    const ScriptProcessPtr walk = rig.session->vm->spawn(std::string_view("GOER"), {}, context, true, std::string("level"));
    double highest = 0;
    for (int t = 0; t < 400 && !walk->done; ++t) {
        rig.session->tick();
        ASSERT_EQ(rig.inSolid(*f), 0) << t;
        highest = std::max(highest, (*f->pos)[2]);
    }
    EXPECT_TRUE(walk->done);
    EXPECT_FALSE(f->go);
    EXPECT_EQ(f->motion, "STAND");
    EXPECT_EQ(highest, 80);
    EXPECT_EQ((*f->pos)[0], 10000);
    EXPECT_LT((*f->pos)[1] - 4000, 614);
    EXPECT_GE((*f->pos)[1] - 4000, 614 - 60);
    EXPECT_EQ((*f->pos)[2], 0);
    EXPECT_TRUE(w.warnings.empty()) << ::testing::PrintToString(w.warnings);
}

}  // namespace
}  // namespace quorvane
