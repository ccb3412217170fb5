// Moving floors through the script machine: SETFLOOROFPHYS on solid and free boxes,
// floors read from their low 16 bits, list arguments, the tick's box list rebuilt;
// TELEPORTALLONPHYS carrying figures and items between boxes of equal and of different
// size, the strict footprint test, items at any height, and the hulls remembered by a
// floor move earlier in the same tick; and every warning.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using test::LevelRecords::phys;

ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(v); }

// The title level with a lift (solid, 2048 high), an upper landing of the same size, a
// landing half as wide and long, and a free shaft 2048 high.
void addBoxes(test::SyntheticGame& game) {
    test::LevelWriter level = test::SyntheticGame::titleLevel();
    level.add("PHYS", phys("LIFT", {20000, 0, -2048}, {22000, 2000, 0}, 1))
        .add("PHYS", phys("UPPER", {30000, 0, 3000}, {32000, 2000, 3072}, 1))
        .add("PHYS", phys("HALF", {40000, 0, 0}, {41000, 1000, 100}, 1))
        .add("PHYS", phys("SHAFT", {50000, 0, 0}, {52000, 2000, 2048}, 0));
    game.level("TITLE", level);
}

struct Floors {
    ScriptedWorld s{addBoxes};

    const Phys& box(const std::string& name) { return *s.world->motion.physNamed(name); }
    // A VOD figure (hull 1024 units wide) standing at the point.
    std::shared_ptr<Figure> stand(const std::string& name, const Vec3& at) {
        auto f = std::make_shared<Figure>(name, "VOD", s.world->asset("VOD"), at, 0.0, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->setMotion("STAND", true, false, false, false);
        s.world->figures.set(name, f);
        return f;
    }
};

TEST(WorldFloors, SetFloorKeepsTheHeight) {
    struct Case {
        const char* body;
        const char* box;
        double lo, hi;
    };
    const Case cases[] = {
        {"SETFLOOROFPHYS \"lift\" 12\n", "LIFT", 1024, 3072},
        {"SETFLOOROFPHYS \"SHAFT\" 12\n", "SHAFT", 3072, 5120},
        {"SETFLOOROFPHYS \"LIFT\" 65548\n", "LIFT", 1024, 3072},  // the low 16 bits: 12
        {"SETFLOOROFPHYS \"LIFT\" 65535\n", "LIFT", -2304, -256},  // -1 x 256
        {"SETFLOOROFPHYS \"LIFT\" -4\n", "LIFT", -3072, -1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Floors f;
        f.s.run(c.body);
        EXPECT_EQ(f.box(c.box).lo[2], c.lo);
        EXPECT_EQ(f.box(c.box).hi[2], c.hi);
        EXPECT_TRUE(f.s.world->warnings.empty());
    }

    // Values inside a list count as separate arguments.
    Floors f;
    ScriptProcess& p = *f.s.run("WAIT 1000\n");
    f.s.world->motion.cmdSetFloorOfPhys(p, {ScriptValue(ScriptValue::List{S("lift"), I(12)})});
    EXPECT_EQ(f.box("LIFT").hi[2], 3072);

    // The tick's box list follows at once; the areas are worked out again when asked.
    f.s.world->motion.boxes = f.s.world->motion.physBoxes();
    f.s.world->motion.physAreas();
    f.s.run("SETFLOOROFPHYS \"SHAFT\" 1\n");
    ASSERT_TRUE(f.s.world->motion.boxes);
    EXPECT_FALSE(f.s.world->motion.areaCache);
    const auto shaft = std::find_if(f.s.world->motion.boxes->begin(), f.s.world->motion.boxes->end(),
                                    [](const PhysBox& b) { return b.name == "SHAFT"; });
    ASSERT_NE(shaft, f.s.world->motion.boxes->end());
    EXPECT_EQ(shaft->lo[2], 256);
    EXPECT_EQ(shaft->hi[2], 2304);
}

TEST(WorldFloors, Warnings) {
    struct Case {
        const char* body;
        const char* warning;
    };
    const Case cases[] = {
        {"SETFLOOROFPHYS\n", "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"},
        {"SETFLOOROFPHYS 12\n", "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"},
        {"SETFLOOROFPHYS \"LIFT\"\n", "SETFLOOROFPHYS LIFT: needs a non-zero floor (error 0xfd)"},
        {"SETFLOOROFPHYS \"LIFT\" 65536\n", "SETFLOOROFPHYS LIFT: needs a non-zero floor (error 0xfd)"},
        {"SETFLOOROFPHYS \"nosuch\" 3\n", "SETFLOOROFPHYS NOSUCH: no such PHYS (error 0x8b)"},
        {"SETFLOOROFPHYS \"DOOR\" 3\n", "SETFLOOROFPHYS DOOR: no such PHYS (error 0x8b)"},  // a way point
        {"TELEPORTALLONPHYS \"LIFT\"\n", "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"},
        {"TELEPORTALLONPHYS \"LIFT\" \"\"\n", "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"},
        {"TELEPORTALLONPHYS \"nosuch\" \"other\"\n", "TELEPORTALLONPHYS NOSUCH: no such PHYS (error 0x15)"},
        {"TELEPORTALLONPHYS \"LIFT\" \"other\"\n", "TELEPORTALLONPHYS OTHER: no such PHYS (error 0x15)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Floors f;
        const std::shared_ptr<Figure> rider = f.stand("RIDER", {21000, 1000, 0});
        f.s.run(c.body);
        EXPECT_EQ(f.s.world->warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(f.box("LIFT").hi[2], 0);
        EXPECT_EQ((*rider->pos)[0], 21000);
    }

    // A box whose script state is neither free nor solid is refused by both.
    Floors f;
    const std::shared_ptr<Figure> rider = f.stand("RIDER", {21000, 1000, 0});
    f.s.vm->setGlobal("_lift_space", I(2));
    f.s.vm->setGlobal("_upper_space", I(0x102));
    f.s.run("SETFLOOROFPHYS \"LIFT\" 3\nTELEPORTALLONPHYS \"LIFT\" \"UPPER\"\n");
    EXPECT_EQ(f.s.world->warnings, (std::vector<std::string>{"SETFLOOROFPHYS LIFT: PHYS state 2 (error 0x100)",
                                                             "TELEPORTALLONPHYS UPPER: PHYS state 2"}));
    EXPECT_EQ(f.box("LIFT").hi[2], 0);
    EXPECT_EQ((*rider->pos)[0], 21000);
}

TEST(WorldFloors, TeleportCarriesWhatStandsOnTheBox) {
    Floors f;
    const std::shared_ptr<Figure> rider = f.stand("RIDER", {21000.4, 1000, 0});
    const std::shared_ptr<Figure> edge = f.stand("EDGE", {20512, 1000, 0});  // its hull reaches x = 20000
    const std::shared_ptr<Figure> away = f.stand("AWAY", {0, 0, 0});
    auto crate = std::make_shared<Item>("CRATE", "CRATE", std::nullopt);
    crate->pos = Vec3{20500, 300, 99999};  // far above the footprint: carried all the same
    crate->vel = {1, 2, 3};
    crate->step = {4, 5, 6};
    auto heavy = std::make_shared<Item>("HEAVY", "HEAVY", std::nullopt);
    heavy->pos = Vec3{21999, 1999, -500};
    heavy->physicsLoaded = true;
    heavy->extent = {10, 10, 40};
    f.s.world->addItem(crate);
    f.s.world->addItem(heavy);

    f.s.run("TELEPORTALLONPHYS \"lift\" \"upper\"\n");
    EXPECT_TRUE(f.s.world->warnings.empty());
    // Boxes of equal size keep the offsets within the box; the hull lands on the top.
    EXPECT_EQ((*rider->pos)[0], 31000);
    EXPECT_EQ((*rider->pos)[1], 1000);
    EXPECT_EQ(f.s.world->motion.hull(*rider, *rider->pos, std::nullopt).lo[2], 3072);
    EXPECT_EQ(rider->prevPos, rider->pos);
    EXPECT_EQ((*edge->pos)[0], 20512);
    EXPECT_EQ((*away->pos)[0], 0);
    EXPECT_EQ(crate->pos, (Vec3{30500, 300, 3072}));
    EXPECT_EQ(crate->vel, (Int3L{0, 0, 0}));
    EXPECT_EQ(crate->step, (Int3L{0, 0, 0}));
    EXPECT_EQ(heavy->pos, (Vec3{31999, 1999, 3112}));  // raised by its z extent

    // To a box half as wide and long: every offset is scaled by 128/256.
    f.s.run("TELEPORTALLONPHYS \"upper\" \"half\"\n");
    EXPECT_EQ((*rider->pos)[0], 40500);
    EXPECT_EQ((*rider->pos)[1], 500);
    EXPECT_EQ(crate->pos, (Vec3{40250, 150, 100}));
    EXPECT_EQ(heavy->pos, (Vec3{40999, 999, 140}));
}

TEST(WorldFloors, TeleportUsesTheHullRememberedThisTick) {
    Floors f;
    const std::shared_ptr<Figure> rider = f.stand("RIDER", {21000, 1000, 0});
    f.s.run("SETFLOOROFPHYS \"LIFT\" 12\n");
    ASSERT_TRUE(rider->storedHull);
    EXPECT_EQ(rider->storedHull->tick, f.s.vm->tick);
    const Figure::StoredHull before = *rider->storedHull;
    // A second move in the same tick keeps what stood there first.
    f.s.run("SETFLOOROFPHYS \"LIFT\" 20\n");
    EXPECT_EQ(*rider->storedHull, before);

    // The remembered hull decides: moved out of the footprint, the figure stays.
    rider->storedHull->lo[0] -= 2000;
    f.s.run("TELEPORTALLONPHYS \"LIFT\" \"UPPER\"\n");
    EXPECT_EQ((*rider->pos)[0], 21000);
    // From another tick it is not used.
    rider->storedHull->tick -= 1;
    f.s.run("TELEPORTALLONPHYS \"LIFT\" \"UPPER\"\n");
    EXPECT_EQ((*rider->pos)[0], 31000);
    EXPECT_FALSE(rider->storedHull);
}

}  // namespace
}  // namespace quorvane
