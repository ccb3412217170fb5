// Missiles on a synthetic arena: a free room over a solid floor with a solid wall, the
// guard standing in it and a way point SPOT. FIRE's words, rows, velocity and names;
// the owner's clearance and a start inside the wall; flights that hit the guard (with
// its own hit block or the type's), stop at the wall, reflect off a reflecting figure
// (draws compared with python3) or run out of range; carried figures and items; and
// destroying a missile, also by a level change.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "core/combat/MissileRules.h"
#include "core/world/World.h"
#include "support/Python.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::LevelWriter;
namespace LevelRecords = test::LevelRecords;

LevelWriter arena() {
    LevelRecords::Camera hall;
    hall.name = "HALL";
    hall.pos = {0, -4000, 1500};
    LevelRecords::Figure guard;
    guard.type = "DUMMY";
    guard.instance = "GUARD";
    guard.pos = {2000, 1000, 0};
    guard.flags = 1;
    guard.values = {30, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    LevelWriter level;
    level.version()
        .camera(hall)
        .add("PHYS", LevelRecords::phys("ROOM", {-8000, -8000, 0}, {8000, 8000, 4000}, 0))
        .add("PHYS", LevelRecords::phys("FLOOR", {-8000, -8000, -100}, {8000, 8000, 0}, 1))
        .add("PHYS", LevelRecords::phys("WALL", {6000, -8000, 0}, {6500, 8000, 4000}, 1))
        .add("WAYP", LevelRecords::wayp("SPOT", {1000, 1000, 500}))
        .figure(guard);
    return level;
}

// BOLT: a box of 32 units each way (small boxes measure no volume against walls); ARROW:
// no extent; ROCK: an item carried turned by 90 degrees about x.
// The hit and wall blocks count their runs in globals.
const char* missileScripts =
    "{ BOLT\n<EXTENT = 3200 3200 3200>\n}\n"
    "{ MIRROR\n<EXTENT = 3200 3200 3200>\n<IS_REFLECTIVE = 1>\n}\n"
    "{ ARROW\n}\n"
    "{ ROCK\n<ON_BOLT = 90 0 0 0 0 0 0>\n}\n"
    "{ BOLT_HIT\n_bolt_hit = _bolt_hit + 1\n}\n"
    "{ BOLT_HIT_WALL\n_bolt_wall = _bolt_wall + 1\n}\n"
    "{ ARROW_HIT_WALL\n_arrow_wall = _arrow_wall + 1\n}\n";

struct Arena : test::ScriptedWorld {
    explicit Arena(bool guardBlock = false, const std::string& figureProps = "")
        : test::ScriptedWorld([&](test::SyntheticGame& game) {
              game.level("TITLE", arena());
              for (const char* name : {"_bolt_hit", "_bolt_guard", "_bolt_wall", "_arrow_wall"}) game.scripts.variable(name);
              game.writeLists();
              game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + figureProps);
          }) {
        load(missileScripts);
        if (guardBlock) load("{ BOLT_HIT_GUARD\n_bolt_guard = _bolt_guard + 1\n}\n");
    }

    Figure& guard() { return **world->figures.find("GUARD"); }
    ScriptProcessPtr process(std::optional<std::string> figure = "GUARD") { return run("", as(std::move(figure))); }
    int64_t global(const std::string& name) { return vm->globals[name].intOrZero(); }
    std::shared_ptr<Missile> missile(const std::string& key) {
        const auto* item = world->items.find(key);
        return item ? std::dynamic_pointer_cast<Missile>(*item) : nullptr;
    }
    int64_t fire(const std::vector<ScriptValue>& args) { return world->combat.cmdFire(*process(), args); }
    // A missile of the type at `start` flying along +x, `perTick` units a tick.
    std::shared_ptr<Missile> launch(const std::string& type, Int3L start, int64_t perTick, int64_t distance = 100000,
                                    const std::shared_ptr<Figure>& owner = nullptr) {
        const MissileRows rows{Int3L{0, 0, 256}, Int3L{256, 0, 0}, Int3L{0, 256, 0}};
        return world->combat.spawnMissile(type, start, rows, perTick * 30, distance, {0, 0, 0}, owner);
    }
};

std::vector<ScriptValue> missileArgs(std::initializer_list<ScriptValue> list) { return list; }
ScriptValue n(int64_t value) { return ScriptValue(value); }

TEST(Fire, AimsFromTheStartAtTheDestination) {
    Arena a;
    const int64_t first = a.fire(missileArgs({ScriptValue("bolt"), ScriptValue("SPOT"), ScriptValue("GUARD"), n(10)}));
    const std::shared_ptr<Missile> bolt = a.missile("BOLT");
    ASSERT_TRUE(bolt);
    EXPECT_EQ(first, bolt->handle);
    EXPECT_NE(first, 0);
    // d = (1000, 0, -500): fwd (229, 0, -114), k = 20480 / 30 = 682.
    EXPECT_EQ(bolt->vel, (Int3L{610, 0, -304}));
    EXPECT_EQ(bolt->rows[1], (Int3L{-229, 0, 114}));
    EXPECT_EQ(*bolt->pos, (Vec3{1000, 1000, 500}));
    EXPECT_EQ(bolt->dist, 1172);
    EXPECT_EQ(bolt->extent, (Int3L{32, 32, 32}));
    // A missile has gravity unless its type says otherwise; it only matters to bounces.
    EXPECT_TRUE(bolt->gravity);
    EXPECT_TRUE(bolt->matrix);
    EXPECT_DOUBLE_EQ(bolt->matrix->r[1][0], -229.0 / 256);

    // A second one alive at the same time gets the next name; AT aims at coordinates.
    const int64_t second = a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("at"), n(1), n(2),
                                          n(3), n(10)}));
    const std::shared_ptr<Missile> bolt2 = a.missile("BOLT_2");
    ASSERT_TRUE(bolt2);
    EXPECT_EQ(second, bolt2->handle);
    EXPECT_NE(second, first);
    const Int3L fwd = MissileRules::unit24(Int3L{256 - 1000, 512 - 1000, 768 - 500});
    EXPECT_EQ(bolt2->rows[1], (Int3L{-fwd[0], -fwd[1], -fwd[2]}));
    EXPECT_EQ(bolt2->vel, (Int3L{(fwd[0] * 682) >> 8, (fwd[1] * 682) >> 8, (fwd[2] * 682) >> 8}));
    EXPECT_TRUE(a.world->warnings.empty());

    // Numbers far outside the game wrap rather than overflow; the missile still flies.
    const int64_t big = std::numeric_limits<int64_t>::max();
    EXPECT_NE(a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("AT"), n(big), n(-big - 1),
                                  n(big / 3), n(big), n(big), n(-big), n(1)})),
              0);
    EXPECT_TRUE(a.missile("BOLT_3"));
}

TEST(Fire, WarnsAndLaunchesNothingWithoutItsWords) {
    struct Case {
        std::vector<ScriptValue> args;
        std::string warning;
    } cases[] = {
        {{ScriptValue("BOLT"), ScriptValue("SPOT")}, "FIRE: needs a type, a start and a destination"},
        {{ScriptValue("BOLT"), n(5), ScriptValue("GUARD")}, "FIRE: needs a type, a start and a destination"},
        {{ScriptValue("BOLT"), ScriptValue(""), ScriptValue("GUARD")}, "FIRE: needs a type, a start and a destination"},
        {{ScriptValue("BOLT"), ScriptValue("NOWHERE"), ScriptValue("GUARD")}, "FIRE BOLT NOWHERE GUARD: no such object"},
        {{ScriptValue("bolt"), ScriptValue("SPOT"), ScriptValue("nobody")}, "FIRE bolt SPOT nobody: no such object"},
    };
    for (const Case& c : cases) {
        Arena a;
        const size_t before = a.world->items.size();
        EXPECT_EQ(a.fire(c.args), 0) << c.warning;
        EXPECT_EQ(a.world->warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(a.world->items.size(), before) << c.warning;
    }
}

TEST(Fire, OwnerClearanceAndStartsInsideAWall) {
    Arena a;
    const std::shared_ptr<Figure> guard = *a.world->figures.find("GUARD");
    const World::HullQuery hull = a.world->motion.queryHull(*guard, guard->pos);
    // Pushed out along +x in steps of 256 to the first point whose box clears the hull.
    const std::shared_ptr<Missile> out = a.launch("BOLT", {2000, 1000, 1000}, 0, 100, guard);
    int64_t expected = 2000;
    do expected += 256;
    while (expected - 32 <= hull.hi[0]);
    EXPECT_EQ(*out->pos, (Vec3{double(expected), 1000, 1000}));
    EXPECT_EQ(out->ownerFig, guard);
    EXPECT_TRUE(a.world->warnings.empty());

    // Rows that never leave the hull: 1000 steps, a warning, the missile kept.
    const MissileRows still{Int3L{0, 0, 256}, Int3L{0, 0, 0}, Int3L{0, 256, 0}};
    const std::shared_ptr<Missile> stuck =
        a.world->combat.spawnMissile("BOLT", {2000, 1000, 1000}, still, 0, 100, {}, guard);
    EXPECT_EQ(a.world->warnings, std::vector<std::string>{"BOLT: could not push the missile out of GUARD"});
    EXPECT_EQ(*stuck->pos, (Vec3{2000, 1000, 1000}));
    EXPECT_TRUE(a.world->items.contains(stuck->key));

    // A start inside the wall: distance -9999999, no velocity, the wall block on its
    // first tick.
    const std::shared_ptr<Missile> walled = a.launch("BOLT", {6200, 0, 500}, 100);
    EXPECT_EQ(walled->dist, Missile::startedInWall);
    EXPECT_EQ(walled->vel, (Int3L{0, 0, 0}));
    a.world->combat.tickMissile(*walled);
    EXPECT_TRUE(walled->dead);
    EXPECT_EQ(a.global("_bolt_wall"), 1);
    EXPECT_FALSE(a.world->items.contains(walled->key));
}

TEST(MakeMissile, FromALimbOrFromTheCurrentItem) {
    Arena a;
    Figure& guard = a.guard();
    // Numbers only, or a limb the figure does not have.
    EXPECT_EQ(a.world->combat.cmdMakeMissile(*a.process(), missileArgs({n(5), n(40)})), 0);
    EXPECT_EQ(a.world->warnings, std::vector<std::string>{"MAKEMISSILE: needs a missile type"});
    EXPECT_EQ(
        a.world->combat.cmdMakeMissile(*a.process(), missileArgs({ScriptValue("BOLT"), ScriptValue("TAIL"), n(5)})), 0);
    EXPECT_EQ(a.world->combat.cmdMakeMissile(*a.process(std::nullopt),
                                             missileArgs({ScriptValue("BOLT"), ScriptValue("HEAD")})),
              0);
    EXPECT_FALSE(a.missile("BOLT"));
    EXPECT_EQ(a.world->warnings.size(), 1u);

    // From the head, which points up: speed 10240, range 81920, pushed up out of the
    // guard's hull; the words may come in a list.
    const int64_t handle = a.world->combat.cmdMakeMissile(
        *a.process(), missileArgs({ScriptValue(std::vector<ScriptValue>{ScriptValue("bolt"), ScriptValue("head")}),
                                   n(5), n(40), n(0), n(0), n(7)}));
    const std::shared_ptr<Missile> bolt = a.missile("BOLT");
    ASSERT_TRUE(bolt);
    EXPECT_EQ(handle, bolt->handle);
    EXPECT_EQ(bolt->dist, 81920);
    EXPECT_EQ(bolt->spin, (std::array<int64_t, 3>{0, 0, 7}));
    EXPECT_EQ(bolt->ownerFig.get(), &guard);
    EXPECT_EQ(bolt->vel, (Int3L{0, 0, 341}));
    const World::HullQuery hull = a.world->motion.queryHull(guard, guard.pos);
    EXPECT_GT((*bolt->pos)[2] - 32, double(hull.hi[2]));
    EXPECT_NEAR((*bolt->pos)[0], (*guard.pos)[0], 64);
    EXPECT_NEAR((*bolt->pos)[1], (*guard.pos)[1], 64);

    // The current item's pose goes first: its place, and its rows negated.
    auto stone = std::make_shared<Item>("STONE", "STONE", std::nullopt);
    stone->pos = Vec3{-3000.4, 200.5, 700};
    stone->matrix = Mat3{{Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}};
    a.world->items.set("STONE", stone);
    const ScriptProcessPtr holder = a.run("", test::ScriptedWorld::as(std::string("GUARD"), std::string("STONE")));
    a.world->combat.cmdMakeMissile(*holder, missileArgs({ScriptValue("ARROW"), ScriptValue("HEAD"), n(30)}));
    const std::shared_ptr<Missile> arrow = a.missile("ARROW");
    ASSERT_TRUE(arrow);
    // Row 1 of the pose, negated, is (256, 0, 0): it flies along +x, out of nobody's hull.
    EXPECT_EQ(arrow->vel, (Int3L{2048, 0, 0}));
    // The clearance takes its first step before it looks.
    EXPECT_EQ(*arrow->pos, (Vec3{-3000 + 256, 200, 700}));
}

TEST(MissileFlight, HitsTheGuardWithItsOwnBlockOrTheTypes) {
    for (const bool guardBlock : {false, true}) {
        Arena a(guardBlock);
        a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("GUARD"), n(10)}));
        const std::shared_ptr<Missile> bolt = a.missile("BOLT");
        ASSERT_TRUE(bolt);
        a.world->combat.moveMissile(*bolt);
        ASSERT_EQ(bolt->hit, *a.world->figures.find("GUARD")) << guardBlock;
        a.world->combat.tickMissile(*bolt);
        EXPECT_TRUE(bolt->dead);
        EXPECT_FALSE(a.world->items.contains("BOLT"));
        EXPECT_EQ(a.global("_bolt_guard"), guardBlock ? 1 : 0);
        EXPECT_EQ(a.global("_bolt_hit"), guardBlock ? 0 : 1);
        EXPECT_EQ(a.global("_bolt_wall"), 0);
        // Destroying it again changes nothing.
        a.world->combat.destroyMissile(*bolt);
        EXPECT_EQ(a.global("_bolt_hit") + a.global("_bolt_guard"), 1);
    }
}

TEST(MissileFlight, ProbesInStepsOfItsBoxAndStopsAtTheWall) {
    Arena a;
    // Touching is noted on the probes between two positions: the guard is passed over
    // by an extentless missile and caught by a boxed one.
    for (const char* type : {"ARROW", "BOLT"}) {
        const std::shared_ptr<Missile> m = a.launch(type, {1000, 1000, 500}, 3000);
        a.world->combat.moveMissile(*m);
        EXPECT_EQ(bool(m->hit), std::string(type) == "BOLT") << type;
        EXPECT_EQ(*m->pos, (Vec3{4000, 1000, 500})) << type;
        a.world->combat.destroyMissile(*m);
    }

    // Against the wall at x = 6000 the missile stops at its last free probe: 15 probes of
    // 66 units, the 15th 22 units into the wall, which measures a volume.
    const std::shared_ptr<Missile> m = a.launch("BOLT", {5000, -3000, 500}, 1000);
    a.world->combat.moveMissile(*m);
    EXPECT_EQ(*m->pos, (Vec3{5000 + 14 * 66, -3000, 500}));
    EXPECT_EQ(m->vel, (Int3L{0, 0, 0}));
    EXPECT_EQ(m->step, (Int3L{1000 * 14 / 15, 0, 0}));
    a.world->combat.tickMissile(*m);
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(a.global("_bolt_wall"), 1);
}

TEST(MissileFlight, RunsOutOfRangeOnTheThirdTick) {
    Arena a;
    const std::shared_ptr<Missile> m = a.launch("ARROW", {-5000, -5000, 500}, 40, 100);
    std::vector<int64_t> left;
    for (int tick = 0; tick < 3 && !m->dead; ++tick) {
        a.world->combat.moveMissile(*m);
        a.world->combat.tickMissile(*m);
        left.push_back(m->dist);
    }
    EXPECT_EQ(left, (std::vector<int64_t>{60, 20, -20}));
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(a.global("_arrow_wall"), 1);
}

TEST(MissileFlight, AReflectiveMissileBouncesOffAReflectingFigureWithTwoDraws) {
    Arena a;
    a.world->propOverrides["IS_REFLECTIVE"] = 1;
    a.world->rng = PyRandom(99);
    const std::shared_ptr<Missile> m = a.launch("MIRROR", {1000, 1000, 500}, 700);
    a.world->combat.moveMissile(*m);
    ASSERT_TRUE(m->hit);
    const Int3L before = m->vel;
    EXPECT_FALSE(a.world->combat.missileHit(*m));
    EXPECT_FALSE(m->dead);
    EXPECT_FALSE(m->hit);

    std::ostringstream script;
    script << "import math, random\n"
              "r = random.Random(99)\n"
              "vx, vy, vz = " << before[0] << ", " << before[1] << ", " << before[2] << "\n"
              "speed = math.isqrt(vx*vx + vy*vy + vz*vz)\n"
              "s = float(vx*vx + vy*vy)\n"
              "h = (0, 0) if s == 0 else (round(vx * 256 / math.sqrt(s)), round(vy * 256 / math.sqrt(s)))\n"
              "yaw = math.radians(r.randrange(351) + 5); pitch = math.radians(r.randrange(41) - 20)\n"
              "x = math.cos(yaw) * h[0] - math.sin(yaw) * h[1]\n"
              "y = math.sin(yaw) * h[0] + math.cos(yaw) * h[1]\n"
              "X, Y, Z = round(x * math.cos(pitch)), round(y * math.cos(pitch)), round(256 * math.sin(pitch))\n"
              "print((X * speed) >> 8, (Y * speed) >> 8, (Z * speed) >> 8, r.randrange(1000000))\n";
    std::ostringstream ours;
    ours << m->vel[0] << " " << m->vel[1] << " " << m->vel[2] << " " << a.world->rng.randbelow(1000000) << "\n";
    EXPECT_EQ(ours.str(), test::runPython(script.str()));

    // Without the figure's flag the same missile hits.
    a.world->propOverrides["IS_REFLECTIVE"] = 0;
    m->hit = *a.world->figures.find("GUARD");
    EXPECT_TRUE(a.world->combat.missileHit(*m));
    EXPECT_TRUE(m->dead);
}

TEST(Carrying, TheLoadFollowsTheCarriersPoseAndIsPutDownWhenItEnds) {
    Arena a(false, "{ GUARD\n<ON_BOLT = 0 0 0 100 10 0 0>\n}\n");
    a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("AT"), n(20), n(4), n(2), n(10),
                   ScriptValue("carry"), ScriptValue("CURFIG")}));
    const std::shared_ptr<Missile> bolt = a.missile("BOLT");
    ASSERT_TRUE(bolt);
    Figure& guard = a.guard();
    EXPECT_TRUE(bolt->noCollide);
    EXPECT_EQ(guard.carrier, std::optional<std::string>("BOLT"));
    ASSERT_TRUE(bolt->carried);
    EXPECT_EQ(bolt->carried->figure.get(), &guard);

    // A carrier moves through the guard's place and the wall without touching them.
    a.world->step();
    a.world->step();
    EXPECT_FALSE(bolt->dead);
    const Vec3 at = *bolt->pos;
    const Mat3& m = *bolt->matrix;
    // 10 cm along the missile's x and 100 cm along its row 1.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR((*guard.pos)[i], at[i] + 204 * m.r[0][i] + 2048 * m.r[1][i], 1e-9);
    EXPECT_EQ(guard.prevPos, guard.pos);
    EXPECT_EQ(guard.lastGood, guard.pos);

    // Destroying the carrier puts the guard down where it was carried, raw; twice is
    // harmless.
    const Vec3 carried = *guard.pos;
    a.world->combat.destroyMissile(*bolt);
    a.world->combat.destroyMissile(*bolt);
    EXPECT_FALSE(guard.carrier);
    EXPECT_FALSE(bolt->carried);
    EXPECT_EQ(*guard.pos, carried);
    EXPECT_FALSE(a.world->items.contains("BOLT"));
}

TEST(Carrying, AnItemIsTurnedByItsCarryProperty) {
    Arena a;
    auto rock = std::make_shared<Item>("ROCK", "ROCK", std::nullopt);
    rock->pos = Vec3{0, 0, 500};
    a.world->items.set("ROCK", rock);
    a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("AT"), n(20), n(4), n(2), n(10),
                   ScriptValue("CARRY"), ScriptValue("ROCK")}));
    const std::shared_ptr<Missile> bolt = a.missile("BOLT");
    ASSERT_TRUE(bolt);
    EXPECT_EQ(rock->owner, std::optional<std::string>("BOLT"));
    EXPECT_EQ(rock->slot, std::optional<std::string>("CARRIED"));
    a.world->combat.placeCarried(*bolt);
    EXPECT_EQ(rock->pos, bolt->pos);
    EXPECT_EQ(rock->matrix, bolt->matrix->rotated(90 * 32 / 45, 0));
    a.world->combat.destroyMissile(*bolt);
    EXPECT_FALSE(rock->owner);
    EXPECT_FALSE(rock->slot);
    EXPECT_TRUE(a.world->items.contains("ROCK"));
}

TEST(Carrying, ACarryWithoutALoadOnlyStopsCollisions) {
    Arena a;
    a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("GUARD"), n(10), ScriptValue("CARRY")}));
    a.fire(missileArgs({ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("GUARD"), n(10), ScriptValue("CARRY"),
                   ScriptValue("NOBODY")}));
    for (const char* key : {"BOLT", "BOLT_2"}) {
        ASSERT_TRUE(a.missile(key)) << key;
        EXPECT_TRUE(a.missile(key)->noCollide) << key;
        EXPECT_FALSE(a.missile(key)->carried) << key;
    }
}

TEST(MissileTeardown, ALevelChangeHitsTheTouchedFigureAndDestroysTheRest) {
    Arena a(true);
    const std::shared_ptr<Missile> touching = a.launch("BOLT", {-5000, 0, 500}, 10);
    const std::shared_ptr<Missile> flying = a.launch("BOLT", {-5000, 2000, 500}, 10);
    touching->hit = *a.world->figures.find("GUARD");
    a.world->cmdLoadLevel(missileArgs({ScriptValue("NOSUCHLEVEL")}), *a.process());
    EXPECT_TRUE(touching->dead);
    EXPECT_TRUE(flying->dead);
    EXPECT_EQ(a.global("_bolt_guard"), 1);
    EXPECT_EQ(a.global("_bolt_wall"), 0);
    EXPECT_FALSE(a.world->items.contains(touching->key));
    EXPECT_FALSE(a.world->items.contains(flying->key));
    EXPECT_EQ(a.world->warnings, std::vector<std::string>{"LOADLEVEL NOSUCHLEVEL: no such level (no INITGAME/NOSUCHLEVEL.IFF)"});
}

TEST(ScriptPoint, WaypointsBoxesTriggersAndObjects) {
    Arena a;
    const ScriptProcessPtr p = a.process();
    EXPECT_EQ(a.world->combat.scriptPoint(*p, ScriptValue("spot")), (Int3L{1000, 1000, 500}));
    EXPECT_EQ(a.world->combat.scriptPoint(*p, ScriptValue("CURFIG")), (Int3L{2000, 1000, 0}));
    EXPECT_FALSE(a.world->combat.scriptPoint(*p, ScriptValue("NOWHERE")));
    // A trigger box that is not also a named record gives its centre.
    a.world->data.triggers.push_back(Trigger{"GATE", {100, 200, 301}, {300, 401, 600}, false, "HALL"});
    EXPECT_EQ(a.world->combat.scriptPoint(*p, ScriptValue("GATE")), (Int3L{200, 300, 450}));
}

TEST(PlaceItem, ShortCoordinatesOrNoWayPointFailThePlacement) {
    Arena a;
    const std::shared_ptr<Figure> guard = *a.world->figures.find("GUARD");
    auto stone = std::make_shared<Item>("STONE", "STONE", std::string("GUARD"));
    stone->slot = "RTHAND";
    a.world->items.set("STONE", stone);
    struct Case {
        const char* place;
        std::vector<ScriptValue> where;
        bool placed;
    } cases[] = {
        {"COORDS", {}, false},
        {"COORDS", {n(1), n(2)}, false},
        {"WAYPT", {}, false},
        {"WAYPT", {ScriptValue("SPOT")}, true},
        {"COORDS", {n(1), n(2), n(3)}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.world->combat.placeItem(guard, stone, c.place, c.where), c.placed)
            << c.place << " " << c.where.size();
        // A failed placement leaves the item where it was.
        if (!c.placed) {
            EXPECT_EQ(stone->owner, std::optional<std::string>("GUARD")) << c.place;
        }
    }
}

}  // namespace
}  // namespace quorvane
