// Physics boxes as the figures meet them: trigger boxes per physics box, the box list
// with the scripts' overrides, areas, hulls, floors under hulls and points with the
// lowered "Q" floors, the fit score, placing a figure, arrival points, the integer
// facing matrix and the hulls the script queries test.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/world/World.h"
#include "support/Python.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::SyntheticGame;
using test::LevelRecords::imag;
using test::LevelRecords::phys;

ScriptValue I(int64_t v) { return ScriptValue(v); }

TEST(WorldPhysics, TriggerBoxesOfAPhysicsBox) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("ROOM", {0, 0, 0}, {100, 100, 100}, 0))
                            .add("PHYS", phys("AWAY", {1000, 1000, 1000}, {1100, 1100, 1100}, 0))
                            .add("IMAG", imag("FACE", {100, 0, 0}, {200, 50, 50}, 0, ""))     // touches x = 100
                            .add("IMAG", imag("PAST", {101, 0, 0}, {200, 50, 50}, 0, ""))     // one beyond
                            .add("IMAG", imag("INSIDE", {10, 10, 10}, {20, 20, 20}, 0, ""))
                            .add("IMAG", imag("BOTH", {90, 90, 90}, {1000, 1000, 1000}, 0, "")));
    const auto w = test::makeWorld(game);
    // The level load asked for every box.
    EXPECT_EQ(w->motion.areaTriggerCache, (std::map<int64_t, std::vector<int64_t>>{{0, {0, 2, 3}}, {1, {3}}}));
    EXPECT_EQ(w->motion.areaTriggers(0), (std::vector<int64_t>{0, 2, 3}));

    // Corners are cut toward zero before the comparison: -0.5 to 0 and 10.9 to 10.
    w->data.phys[0].lo = {-0.5, -0.5, -0.5};
    w->data.phys[0].hi = {99.9, 99.9, 99.9};
    EXPECT_EQ(w->motion.areaTriggers(0), (std::vector<int64_t>{0, 2, 3}));  // answered from the store
    w->motion.areaTriggerCache.clear();
    EXPECT_EQ(w->motion.areaTriggers(0), (std::vector<int64_t>{2, 3}));
    w->data.triggers[2].hi = {-1, -1, -1};  // INSIDE now ends just below the cut corner
    w->data.triggers[2].lo = {-5, -5, -5};
    w->motion.areaTriggerCache.clear();
    EXPECT_EQ(w->motion.areaTriggers(0), (std::vector<int64_t>{3}));
    EXPECT_TRUE(w->motion.areaTriggers(7).empty());
    EXPECT_EQ(w->motion.areaTriggerCache.count(7), 0u);

    // A level without trigger boxes has empty lists, stored too.
    SyntheticGame plain;
    plain.level("TITLE", LevelWriter().add("PHYS", phys("ROOM", {0, 0, 0}, {100, 100, 100}, 0)));
    EXPECT_EQ(test::makeWorld(plain)->motion.areaTriggerCache, (std::map<int64_t, std::vector<int64_t>>{{0, {}}}));
}

TEST(WorldPhysics, BoxStatesAndAreasFollowTheScriptsOverrides) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("HALL", {0, 0, 0}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("DOOR", {1000, 0, 0}, {1100, 1000, 1000}, 1))
                            .add("PHYS", phys("FAR", {9000, 0, 0}, {9100, 100, 100}, 1)));
    const auto w = test::makeWorld(game);
    const auto states = [&] {
        std::vector<int64_t> out;
        for (const PhysBox& b : w->motion.physBoxes()) out.push_back(b.state);
        return out;
    };
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 1, 1}));
    const auto areas = w->motion.physAreas();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (PhysArea{0, {0, 1}}));  // FAR lies beyond the reach of 4096

    const auto machine = test::attachMachine(w);
    machine->globals["_door_space"] = I(256);
    machine->globals["_far_space"] = ScriptValue("open");
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 0, 1}));
    // A string keeps the stored state but still makes an anchor.
    EXPECT_EQ(w->motion.physAreas(), (std::vector<PhysArea>{{0, {0, 1}}, {1, {0, 1}}, {2, {2}}}));

    // The tick's box list is used while it is set; areas are kept only with it.
    w->motion.boxes = w->motion.physBoxes();
    machine->globals["_door_space"] = I(1);
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 0, 1}));
    EXPECT_FALSE(w->motion.areaCache);
    w->motion.physAreas();
    EXPECT_TRUE(w->motion.areaCache);
}

TEST(WorldPhysics, FloorsUnderAHull) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("ROOM", {0, 0, 100}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("BLOCK", {0, 0, 0}, {1000, 1000, 300}, 1))
                            .add("PHYS", phys("ODD", {0, 0, 0}, {1000, 1000, 1000}, 2))
                            .add("PHYS", phys("BEAM", {0, 0, 900}, {1000, 1000, 950}, 1)));
    const auto w = test::makeWorld(game);
    const Int3L lo{400, 400, 350};
    const Int3L hi{600, 600, 700};
    const PhysArea all{0, {0, 1, 2, 3}};
    EXPECT_EQ(w->motion.support(lo, hi, std::nullopt), 300);
    EXPECT_EQ(w->motion.support(lo, hi, PhysArea{1, {}}), 300);  // a solid anchor: its top
    EXPECT_EQ(w->motion.support(lo, hi, PhysArea{0, {}}), 100);  // a free anchor: its bottom
    EXPECT_EQ(w->motion.support(lo, hi, PhysArea{2, {}}), -819200);
    EXPECT_EQ(w->motion.support(lo, hi, PhysArea{2, {3}}), -819200);  // the beam lies above the hull
    // A solid box that reaches into the hull from above counts with its top.
    EXPECT_EQ(w->motion.support(lo, {600, 600, 920}, PhysArea{2, {3}}), 950);

    // An empty level: no areas, no floor, and a hull never fits.
    SyntheticGame empty;
    empty.level("TITLE", LevelWriter());
    const auto bare = test::makeWorld(empty);
    EXPECT_TRUE(bare->motion.physAreas().empty());
    EXPECT_EQ(bare->motion.support(lo, hi, std::nullopt), -819200);
    EXPECT_EQ(bare->motion.collisionScore({}, {0, 0, 0}, {512, 512, 512}), 512 * 512 / 256 * 512 / 256);
}

TEST(WorldPhysics, LoweredFloorsNeedTheHullToFit) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("QWELL", {300, 300, -500}, {700, 700, 10}, 0))
                            .add("PHYS", phys("QNARROW", {480, 480, -900}, {520, 520, 10}, 0)));
    const auto w = test::makeWorld(game);
    // The well takes the hull, the narrow shaft does not.
    EXPECT_EQ(w->motion.support({400, 400, 0}, {600, 600, 300}, std::nullopt), -500);
    // Standing on a solid box that the hull sits in, no floor is lowered.
    SyntheticGame solid;
    solid.level("TITLE", LevelWriter()
                             .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                             .add("PHYS", phys("QWELL", {300, 300, -500}, {700, 700, 10}, 0))
                             .add("PHYS", phys("SLAB", {0, 0, -50}, {1000, 1000, 20}, 1)));
    EXPECT_EQ(test::makeWorld(solid)->motion.support({400, 400, 0}, {600, 600, 300}, std::nullopt), 20);
}

// The fit score against python3 with 32-bit wrap-around.
TEST(WorldPhysics, FitScoreWrapsLikeThirtyTwoBitArithmetic) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("A", {0, 0, 0}, {100000, 100000, 100000}, 0))
                            .add("PHYS", phys("B", {50000, 50000, 50000}, {150000, 150000, 150000}, 0))
                            .add("PHYS", phys("C", {-100000, 0, 0}, {1000, 1000, 1000}, 1)));
    const auto w = test::makeWorld(game);
    const std::vector<std::pair<Int3L, Int3L>> hulls = {
        {{10, 10, 10}, {20, 20, 20}},           {{0, 0, 0}, {100000, 100000, 100000}},
        {{-5000, 0, 0}, {120000, 90000, 70000}}, {{40000, 40000, 40000}, {60000, 60000, 60000}},
        {{1000, 0, 0}, {2000, 10, 10}},         {{-2147483648LL, 0, 0}, {2147483647LL, 300, 300}},
    };
    std::ostringstream ours;
    std::ostringstream script;
    script << "def s32(v):\n"
              "    v &= 0xFFFFFFFF\n"
              "    return v - (1 << 32) if v >= 1 << 31 else v\n"
              "def vol(dx, dy, dz):\n"
              "    v = s32(s32(s32(dx) * s32(dy)) >> 8)\n"
              "    v = s32(s32(v * s32(dz)) >> 8)\n"
              "    return s32(abs(v))\n"
              "boxes = [((0, 0, 0), (100000, 100000, 100000), 0), ((50000, 50000, 50000), (150000, 150000, 150000), 0),"
              " ((-100000, 0, 0), (1000, 1000, 1000), 1)]\n"
              "for lo, hi in [";
    for (const auto& [lo, hi] : hulls) {
        ours << w->motion.collisionScore({0, 1, 2}, lo, hi) << "\n";
        script << "((" << lo[0] << "," << lo[1] << "," << lo[2] << "),(" << hi[0] << "," << hi[1] << "," << hi[2]
               << ")),";
    }
    script << "]:\n"
              "    score = vol(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2])\n"
              "    for blo, bhi, state in boxes:\n"
              "        olo = [max(a, b) for a, b in zip(lo, blo)]\n"
              "        ohi = [min(a, b) for a, b in zip(hi, bhi)]\n"
              "        ov = vol(*[b - a for a, b in zip(olo, ohi)]) if all(b > a for a, b in zip(olo, ohi)) else 0\n"
              "        score = s32(score - ov if state == 0 else score + ov)\n"
              "    print(score)\n";
    EXPECT_EQ(ours.str(), test::runPython(script.str()));
    // Free boxes that overlap each other count their common part twice.
    EXPECT_EQ(w->motion.collisionScore({0, 1}, {49900, 49900, 49900}, {50100, 50100, 50100}), 121 - 121 - 15);
}

TEST(WorldPhysics, HullsAndAreasOfAFigure) {
    SyntheticGame game;
    test::addFigureType(game.builder, "STEPPER",
                        {test::motionPlan("STAND", {test::limbFrame(0)}, {254}),
                         test::motionPlan("CROUCH", {test::limbFrame(-20)}, {254})});
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("LOW", {0, 0, 0}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("HIGH", {0, 0, 1000}, {1000, 1000, 2000}, 0)));
    const auto w = test::makeWorld(game);
    auto f = std::make_shared<Figure>("S", "STEPPER", w->asset("STEPPER"), Vec3{500.5, 499.5, 0}, 0.0, 512, 200,
                                      std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    f->setMotion("STAND", true, false, false, false);
    f->footOverride = 100;  // 4 cm: 81 units after quantising
    // Extent 10 cm: 204 units to each side and up; positions round halves to even.
    const World::Hull h = w->motion.hull(*f, *f->pos, std::nullopt);
    EXPECT_EQ(h, (World::Hull{{500 - 204, 500 - 204, -81}, {500 + 204, 500 + 204, 204}}));
    EXPECT_EQ(w->motion.hull(*f, *f->pos, 10.0).hi[2], 214);

    // The area whose anchor box holds the point; kept while the point stays inside.
    EXPECT_EQ(w->motion.updateArea(*f, std::nullopt, std::nullopt)->anchor, 0);
    EXPECT_EQ(f->area, 0);
    f->pos = Vec3{500, 500, 1000};  // on the shared face: the current area holds
    EXPECT_EQ(w->motion.updateArea(*f, std::nullopt, std::nullopt)->anchor, 0);
    f->inTrig = std::vector<uint8_t>{1, 1};
    f->pos = Vec3{500, 500, 1500};
    EXPECT_EQ(w->motion.updateArea(*f, std::nullopt, std::nullopt)->anchor, 1);
    EXPECT_EQ(f->inTrig, (std::vector<uint8_t>{0, 0}));  // no trigger boxes in the new area
    f->pos = Vec3{5000, 5000, 5000};  // outside everything: the last area stays
    EXPECT_EQ(w->motion.updateArea(*f, std::nullopt, std::nullopt)->anchor, 1);

}

TEST(WorldPhysics, AHullBottomJustBelowTheFloorIsLiftedDuringALoweredFrame) {
    SyntheticGame game;
    test::addFigureType(game.builder, "STEPPER", {test::motionPlan("CROUCH", {test::limbFrame(-20)}, {254})});
    game.level("TITLE", LevelWriter().add("PHYS", phys("LOW", {0, 0, 0}, {1000, 1000, 1000}, 0)));
    const auto w = test::makeWorld(game);
    auto f = std::make_shared<Figure>("S", "STEPPER", w->asset("STEPPER"), Vec3{}, 0.0, 512, 200, std::nullopt,
                                      std::nullopt, std::map<std::string, TextureAnim>{});
    f->setMotion("CROUCH", true, false, false, false);
    f->footOverride = 0;
    // The floor is the free box's bottom, 0; the root height is -20.
    for (const auto& [below, lifted] : std::vector<std::pair<int64_t, bool>>{{10, true}, {20, true}, {30, false}}) {
        f->pos = Vec3{500, 500, double(20 - below)};
        const World::HullQuery q = w->motion.queryHull(*f, std::nullopt);
        EXPECT_EQ(q.sup, 0);
        EXPECT_EQ(q.lo[2], lifted ? 0 : -below) << below;
    }
}

TEST(WorldPhysics, HullsFromTheExtentInCentimetresAndTheQuantisedFoot) {
    SyntheticGame game;  // DUMMY: EXTENT 20 20 180; VOD: 25 25 190; STEPPER: none (10 cm)
    test::addFigureType(game.builder, "STEPPER", {test::motionPlan("RAISED", {test::limbFrame(50)}, {254})});
    const auto w = test::makeWorld(game);
    struct Case {
        std::string type;
        bool raised;  // root height 50
        std::optional<int64_t> foot;
        Vec3 pos;
        std::optional<double> z;
        World::Hull hull;
    };
    for (const Case& c : {
             // 10 cm: 204; a foot of 100 is 4 cm, 81 units; x 0.5 rounds to 0, y 1.5 to 2.
             Case{"STEPPER", true, 100, {0.5, 1.5, 10}, std::nullopt, {{-204, -202, 60 - 81}, {204, 206, 60 + 204}}},
             // 20 cm: 409, 180 cm: 3686; a foot of -30 is -2 cm, -40 units; z 7.5 rounds to 8.
             Case{"DUMMY", false, -30, {1000, -1000, 0}, 7.5, {{591, -1409, 48}, {1409, -591, 8 + 3686}}},
             // 25 cm: 512, 190 cm: 3891; a foot of 2048 is exactly 100 cm.
             Case{"VOD", false, 2048, {-0.5, 2.5, -1.5}, std::nullopt, {{-512, -510, -2050}, {512, 514, 3889}}},
             Case{"VOD", false, 20, {0, 0, 0}, std::nullopt, {{-512, -512, -20}, {512, 512, 3891}}},
             // The type in any case names the same EXTENT; a type without one has 10 cm;
             // a type met before keeps its own after others.
             Case{"vod", false, 20, {0, 0, 0}, std::nullopt, {{-512, -512, -20}, {512, 512, 3891}}},
             Case{"Ghost", false, 20, {0, 0, 0}, std::nullopt, {{-204, -204, -20}, {204, 204, 204}}},
             Case{"DUMMY", false, 20, {0, 0, 0}, std::nullopt, {{-409, -409, -20}, {409, 409, 3686}}},
         }) {
        auto f = std::make_shared<Figure>("S", c.type, w->asset(c.type), c.pos, 0.0, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        if (c.raised) {
            ASSERT_TRUE(f->setMotion("RAISED", true, false, false, false));
        }
        f->footOverride = c.foot;
        EXPECT_EQ(w->motion.hull(*f, c.pos, c.z), c.hull) << c.type;
    }
}

// One level for the floors under points and hulls: a room, a wide pit and a narrow shaft
// of free space named "Q...", and a slab standing in another "Q" pit.
std::shared_ptr<World> floorLevel() {
    static SyntheticGame game;
    static bool written = false;
    if (!written) {
        game.level("TITLE", LevelWriter()
                                .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                                .add("PHYS", phys("QPIT", {400, 400, -500}, {600, 600, 10}, 0))
                                .add("PHYS", phys("QSHAFT", {480, 480, -900}, {520, 520, 10}, 0))
                                .add("PHYS", phys("QLOW", {700, 700, -300}, {900, 900, 10}, 0))
                                .add("PHYS", phys("SLAB", {800, 800, -20}, {900, 900, 5}, 1)));
        written = true;
    }
    return test::makeWorld(game);
}

TEST(WorldPhysics, FloorsUnderAPointAreLoweredIntoAnyQBoxBelow) {
    const auto w = floorLevel();
    struct Case {
        const char* what;
        int64_t x, y, bottom, top;
        std::optional<PhysArea> area;
        int64_t floor;
    };
    for (const Case& c : {
             Case{"down the narrow shaft", 500, 500, 0, 300, std::nullopt, -900},
             Case{"a bottom above the pits", 500, 500, 20, 300, std::nullopt, 0},
             Case{"beside the pits", 100, 100, 0, 300, std::nullopt, 0},
             Case{"on the room's corner", 1000, 1000, 0, 300, std::nullopt, 0},
             Case{"outside every box", 2000, 2000, 0, 300, std::nullopt, -819200},
             Case{"standing in the slab", 850, 850, 0, 300, std::nullopt, 5},
             Case{"above the slab", 850, 850, 10, 300, std::nullopt, -300},
             Case{"the slab as the area", 850, 850, 10, 300, PhysArea{4, {4}}, 5},
             Case{"a free anchor alone", 850, 850, 10, 300, PhysArea{0, {}}, 0},
         }) {
        EXPECT_EQ(w->motion.pointFloor(c.x, c.y, c.bottom, c.top, c.area), c.floor) << c.what;
    }
}

TEST(WorldPhysics, FloorsUnderAHullAreLoweredOnlyWhereTheHullFits) {
    const auto w = floorLevel();
    struct Case {
        const char* what;
        Int3L lo, hi;
        int64_t floor;
    };
    for (const Case& c : {
             // The pit takes the hull; the shaft under its middle is too narrow.
             Case{"into the pit", {400, 400, 0}, {600, 600, 300}, -500},
             Case{"wider than the pit", {390, 400, 0}, {600, 600, 300}, 0},
             Case{"above the pits", {400, 400, 20}, {600, 600, 300}, 0},
             Case{"standing in the slab", {800, 800, 0}, {900, 900, 300}, 5},
             Case{"above the slab: the hull would cut into it down in the pit", {800, 800, 10}, {900, 900, 300}, 5},
         }) {
        EXPECT_EQ(w->motion.support(c.lo, c.hi, std::nullopt), c.floor) << c.what;
    }
}

TEST(WorldPhysics, PlacingAFigureClearsItsMotionAndPutsItOnTheFloor) {
    SyntheticGame game;
    test::addFigureType(game.builder, "STEPPER", {test::motionPlan("STAND", {test::limbFrame(0)}, {254})});
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("SHELF", {0, 0, 0}, {1000, 1000, 300}, 1))
                            .add("PHYS", phys("FAR", {5000, 5000, 0}, {6000, 6000, 100}, 1)));
    const auto w = test::makeWorld(game);
    struct Case {
        const char* what;
        bool raw, rises, gravity, motion;
        Vec3 to;
        double z;
    };
    for (const Case& c : {
             Case{"onto the shelf, foot above it", false, false, true, true, {500, 500, 700}, 300 + 100},
             Case{"raw: where it is put", true, false, true, true, {500, 500, 700}, 700},
             Case{"rising", false, true, false, true, {500, 500, 700}, 700},
             Case{"without gravity", false, false, false, true, {500, 500, 700}, 700},
             Case{"without frames", false, false, true, false, {500, 500, 700}, 700},
             Case{"in no area", false, false, true, true, {5500, 5500, 700}, 700},
         }) {
        auto f = std::make_shared<Figure>("S", "STEPPER", w->asset("STEPPER"), std::nullopt, 0.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        if (c.motion) f->setMotion("STAND", true, false, false, false);
        f->footOverride = 100;  // unquantised here
        f->rises = c.rises;
        f->gravity = c.gravity;
        f->vx = 5;
        f->vz = -7;
        f->step = {1, 2, 3};
        f->storedHull = Figure::StoredHull{1, {}, {}};
        w->motion.setPosTrace = std::vector<Vec3>{};
        w->motion.setPos(*f, c.to, c.raw);
        const Vec3 want{c.to[0], c.to[1], c.z};
        EXPECT_EQ(f->pos, want) << c.what;
        EXPECT_EQ(f->prevPos, want) << c.what;
        EXPECT_EQ(f->lastGood, want) << c.what;
        EXPECT_EQ(*w->motion.setPosTrace, std::vector<Vec3>{c.to}) << c.what;
        EXPECT_EQ(f->area, c.to[0] < 1000 ? std::optional<int64_t>(0) : std::nullopt) << c.what;
        EXPECT_EQ(f->vx, 0);
        EXPECT_EQ(f->vz, 0);
        EXPECT_EQ(f->step, (Int3L{0, 0, 0}));
        EXPECT_FALSE(f->storedHull);
        EXPECT_FALSE(f->rawSetPos);
    }
}

TEST(WorldPhysics, ArrivalPointsPreferWayPointsAndTakeTheBaseOfABox) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("IMAG", imag("DOOR", {0, 0, 0}, {100, 100, 100}, 0, ""))
                            .add("WAYP", test::LevelRecords::wayp("DOOR", {7, 8, 9}))
                            .add("PHYS", phys("gate", {100, 300, 50}, {201, 200, -50}, 0))
                            .add("WAYP", test::LevelRecords::wayp("MARK", {-1, -2, -3})));
    const auto w = test::makeWorld(game);
    EXPECT_EQ(w->motion.arrivalPoint("DOOR"), (Vec3{7, 8, 9}));
    EXPECT_EQ(w->motion.arrivalPoint("GATE"), (Vec3{150.5, 250, -50}));
    EXPECT_EQ(w->motion.arrivalPoint("MARK"), (Vec3{-1, -2, -3}));
    EXPECT_FALSE(w->motion.arrivalPoint("NOWHERE"));
    EXPECT_FALSE(w->motion.arrivalPoint("gate"));  // callers pass the name upper-cased
}

// Heading h faces (-sin h, -cos h): the model's y axis (row 1) points to (sin h, cos h)
// and its x axis (row 0) to (cos h, -sin h), each scaled by 256 over the game's table.
TEST(WorldPhysics, TheFacingMatrixTurnsOverTheCosineTable) {
    SyntheticGame game;
    const auto w = test::makeWorld(game);
    auto f = std::make_shared<Figure>("S", "VOD", w->asset("VOD"), Vec3{}, 0.0, 512, 200, std::nullopt, std::nullopt,
                                      std::map<std::string, TextureAnim>{});
    for (const double heading : {0.0, 90.0, 180.0, -90.0, 45.0, 30.0, 359.5}) {
        f->heading = heading;
        const FixedMat m = w->motion.orientation(*f);
        const double h = heading * M_PI / 180;
        const std::array<double, 6> want{256 * std::cos(h), -256 * std::sin(h), 256 * std::sin(h),
                                         256 * std::cos(h), 0, 0};
        const std::array<double, 6> got{double(m[0][0]), double(m[0][1]), double(m[1][0]),
                                        double(m[1][1]), double(m[0][2]), double(m[1][2])};
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 2.0) << heading << " " << i;
        EXPECT_EQ(m[2], (Int3L{0, 0, 256}));
    }
    f->heading = 0;
    EXPECT_EQ(w->motion.orientation(*f), (FixedMat{{{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}}));
}

TEST(WorldPhysics, TheHullsOfScriptObjects) {
    SyntheticGame game;
    test::addFigureType(game.builder, "STEPPER", {test::motionPlan("CROUCH", {test::limbFrame(-20)}, {254})});
    game.level("TITLE", LevelWriter().add("PHYS", phys("LOW", {0, 0, 0}, {1000, 1000, 1000}, 0)));
    const auto w = test::makeWorld(game);
    auto item = std::make_shared<Item>("ROCK", "ROCK", std::nullopt);
    item->physicsLoaded = true;
    item->extent = {10, 20, 30};
    item->pos = Vec3{100.5, 0, -1.5};
    EXPECT_EQ(w->motion.objectHull({nullptr, item}), (World::Hull{{90, -20, -32}, {110, 20, 28}}));
    item->pos.reset();
    item->owner = "NOBODY";
    EXPECT_FALSE(w->motion.objectHull({nullptr, item}));

    auto f = std::make_shared<Figure>("S", "STEPPER", w->asset("STEPPER"), Vec3{500, 500, 10}, 0.0, 512, 200,
                                      std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    f->footOverride = 0;
    EXPECT_FALSE(w->motion.objectHull({f, nullptr}));  // no frames yet
    f->setMotion("CROUCH", true, false, false, false);
    // The crouch lowers the hull's bottom to -10, which is lifted onto the floor at 0.
    EXPECT_EQ(w->motion.objectHull({f, nullptr}), (World::Hull{{296, 296, 0}, {704, 704, 194}}));
    f->pos.reset();
    EXPECT_FALSE(w->motion.objectHull({f, nullptr}));
    EXPECT_FALSE(w->motion.objectHull({nullptr, nullptr}));
}

}  // namespace
}  // namespace quorvane
