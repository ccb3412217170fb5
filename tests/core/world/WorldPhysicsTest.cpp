// Physics boxes as the world core uses them: trigger boxes per physics box, the box
// list with the scripts' overrides, areas, hulls, floors and the fit score.
#include <gtest/gtest.h>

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
    EXPECT_EQ(w->areaTriggerCache, (std::map<int64_t, std::vector<int64_t>>{{0, {0, 2, 3}}, {1, {3}}}));
    EXPECT_EQ(w->areaTriggers(0), (std::vector<int64_t>{0, 2, 3}));

    // Corners are cut toward zero before the comparison: -0.5 to 0 and 10.9 to 10.
    w->data.phys[0].lo = {-0.5, -0.5, -0.5};
    w->data.phys[0].hi = {99.9, 99.9, 99.9};
    EXPECT_EQ(w->areaTriggers(0), (std::vector<int64_t>{0, 2, 3}));  // answered from the store
    w->areaTriggerCache.clear();
    EXPECT_EQ(w->areaTriggers(0), (std::vector<int64_t>{2, 3}));
    w->data.triggers[2].hi = {-1, -1, -1};  // INSIDE now ends just below the cut corner
    w->data.triggers[2].lo = {-5, -5, -5};
    w->areaTriggerCache.clear();
    EXPECT_EQ(w->areaTriggers(0), (std::vector<int64_t>{3}));
    EXPECT_TRUE(w->areaTriggers(7).empty());
    EXPECT_EQ(w->areaTriggerCache.count(7), 0u);

    // A level without trigger boxes has empty lists, stored too.
    SyntheticGame plain;
    plain.level("TITLE", LevelWriter().add("PHYS", phys("ROOM", {0, 0, 0}, {100, 100, 100}, 0)));
    EXPECT_EQ(test::makeWorld(plain)->areaTriggerCache, (std::map<int64_t, std::vector<int64_t>>{{0, {}}}));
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
        for (const PhysBox& b : w->physBoxes()) out.push_back(b.state);
        return out;
    };
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 1, 1}));
    const auto areas = w->physAreas();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (PhysArea{0, {0, 1}}));  // FAR lies beyond the reach of 4096

    const auto machine = test::attachMachine(w);
    machine->globals["_door_space"] = I(256);
    machine->globals["_far_space"] = ScriptValue("open");
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 0, 1}));
    // A string keeps the stored state but still makes an anchor.
    EXPECT_EQ(w->physAreas(), (std::vector<PhysArea>{{0, {0, 1}}, {1, {0, 1}}, {2, {2}}}));

    // The tick's box list is used while it is set; areas are kept only with it.
    w->boxes = w->physBoxes();
    machine->globals["_door_space"] = I(1);
    EXPECT_EQ(states(), (std::vector<int64_t>{0, 0, 1}));
    EXPECT_FALSE(w->areaCache);
    w->physAreas();
    EXPECT_TRUE(w->areaCache);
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
    EXPECT_EQ(w->support(lo, hi, std::nullopt), 300);
    EXPECT_EQ(w->support(lo, hi, PhysArea{1, {}}), 300);  // a solid anchor: its top
    EXPECT_EQ(w->support(lo, hi, PhysArea{0, {}}), 100);  // a free anchor: its bottom
    EXPECT_EQ(w->support(lo, hi, PhysArea{2, {}}), -819200);
    EXPECT_EQ(w->support(lo, hi, PhysArea{2, {3}}), -819200);  // the beam lies above the hull
    // A solid box that reaches into the hull from above counts with its top.
    EXPECT_EQ(w->support(lo, {600, 600, 920}, PhysArea{2, {3}}), 950);

    // An empty level: no areas, no floor, and a hull never fits.
    SyntheticGame empty;
    empty.level("TITLE", LevelWriter());
    const auto bare = test::makeWorld(empty);
    EXPECT_TRUE(bare->physAreas().empty());
    EXPECT_EQ(bare->support(lo, hi, std::nullopt), -819200);
    EXPECT_EQ(bare->collisionScore({}, {0, 0, 0}, {512, 512, 512}), 512 * 512 / 256 * 512 / 256);
}

TEST(WorldPhysics, LoweredFloorsNeedTheHullToFit) {
    SyntheticGame game;
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                            .add("PHYS", phys("QWELL", {300, 300, -500}, {700, 700, 10}, 0))
                            .add("PHYS", phys("QNARROW", {480, 480, -900}, {520, 520, 10}, 0)));
    const auto w = test::makeWorld(game);
    // The well takes the hull, the narrow shaft does not.
    EXPECT_EQ(w->support({400, 400, 0}, {600, 600, 300}, std::nullopt), -500);
    // Standing on a solid box that the hull sits in, no floor is lowered.
    SyntheticGame solid;
    solid.level("TITLE", LevelWriter()
                             .add("PHYS", phys("ROOM", {0, 0, 0}, {1000, 1000, 1000}, 0))
                             .add("PHYS", phys("QWELL", {300, 300, -500}, {700, 700, 10}, 0))
                             .add("PHYS", phys("SLAB", {0, 0, -50}, {1000, 1000, 20}, 1)));
    EXPECT_EQ(test::makeWorld(solid)->support({400, 400, 0}, {600, 600, 300}, std::nullopt), 20);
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
        ours << w->collisionScore({0, 1, 2}, lo, hi) << "\n";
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
    EXPECT_EQ(w->collisionScore({0, 1}, {49900, 49900, 49900}, {50100, 50100, 50100}), 121 - 121 - 15);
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
    const World::Hull h = w->hull(*f, *f->pos, std::nullopt);
    EXPECT_EQ(h, (World::Hull{{500 - 204, 500 - 204, -81}, {500 + 204, 500 + 204, 204}}));
    EXPECT_EQ(w->hull(*f, *f->pos, 10.0).hi[2], 214);

    // The area whose anchor box holds the point; kept while the point stays inside.
    EXPECT_EQ(w->updateArea(*f, std::nullopt, std::nullopt)->anchor, 0);
    EXPECT_EQ(f->area, 0);
    f->pos = Vec3{500, 500, 1000};  // on the shared face: the current area holds
    EXPECT_EQ(w->updateArea(*f, std::nullopt, std::nullopt)->anchor, 0);
    f->inTrig = std::vector<uint8_t>{1, 1};
    f->pos = Vec3{500, 500, 1500};
    EXPECT_EQ(w->updateArea(*f, std::nullopt, std::nullopt)->anchor, 1);
    EXPECT_EQ(f->inTrig, (std::vector<uint8_t>{0, 0}));  // no trigger boxes in the new area
    f->pos = Vec3{5000, 5000, 5000};  // outside everything: the last area stays
    EXPECT_EQ(w->updateArea(*f, std::nullopt, std::nullopt)->anchor, 1);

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
        const World::HullQuery q = w->queryHull(*f, std::nullopt);
        EXPECT_EQ(q.sup, 0);
        EXPECT_EQ(q.lo[2], lifted ? 0 : -below) << below;
    }
}

}  // namespace
}  // namespace quorvane
