// The script position and distance queries: centimetres from the engine's integer
// lengths with their + 128 rounding, hulls touching way points and boxes, COMPASS,
// HEADING of the last move in the engine's integer arithmetic with its 666, the enemy
// and item distances and their warnings; scripts written as text on the real script
// machine against the motion stage (support/MotionStage.h).
#include <gtest/gtest.h>

#include <functional>

#include "core/world/World.h"
#include "support/MotionStage.h"

namespace quorvane {
namespace {

using test::MotionStage;
using test::ScriptedWorld;
using Strings = std::vector<std::string>;

constexpr Vec3 walkway{25000, 6000, 0};

struct Query {
    const char* expression;
    std::function<void(MotionStage&, Figure&)> setup;
    int64_t expected;
    Strings warnings = {};
};

void check(const Query& q) {
    SCOPED_TRACE(q.expression);
    MotionStage m;
    const auto f = m.add("F", walkway);
    if (q.setup) q.setup(m, *f);
    EXPECT_EQ(m.s.value(q.expression, ScriptedWorld::as("F")), ScriptValue(q.expected));
    EXPECT_EQ(m.s.world->warnings, q.warnings);
}

// Puts the figure at an offset from the way point HERE (25000, 6000, 0).
std::function<void(MotionStage&, Figure&)> offset(double dx, double dy, double dz) {
    return [=](MotionStage&, Figure& f) { f.pos = Vec3{walkway[0] + dx, walkway[1] + dy, walkway[2] + dz}; };
}

TEST(WorldQueries, WaypointDistancesAnglesAndHulls) {
    // The hull's x side and bottom face of a figure standing at the origin.
    const auto onFace = [](double shift) {
        return [=](MotionStage& m, Figure& f) {
            const World::Hull h = m.s.world->motion.hull(f, Vec3{0, 0, 0}, std::nullopt);
            f.pos = Vec3{walkway[0] - double(h.hi[0]) - shift, walkway[1], walkway[2] - double(h.lo[2])};
        };
    };
    const Query queries[] = {
        {"DISTFROMWAYPOINT(CURFIG, \"here\")", offset(2048, 0, 0), 100},
        {"DISTFROMWAYPOINT(CURFIG, \"here\")", offset(0, 0, -20), 1},  // (20 x 100 + 128) / 2048
        {"DISTFROMWAYPOINT(CURFIG, \"here\")", offset(0, 0, 0), 0},
        {"2DDISTFROMWAYPOINT(CURFIG, \"HERE\")", offset(0, -2048, 4000), 100},
        // Heading 0 faces -y: a point ahead is at 0, one to the -x side at -90.
        {"ANGLEFROMWAYPOINT(CURFIG, \"here\")", offset(0, 1000, 0), 0},
        {"ANGLEFROMWAYPOINT(CURFIG, \"here\")", offset(1000, 0, 0), -90},
        {"AMINWAYPOINT(CURFIG, \"here\")", onFace(0), 1},
        {"AMINWAYPOINT(CURFIG, \"here\")", onFace(1), 0},
        {"AMINWAYPOINT(CURFIG, \"here\")", [](MotionStage&, Figure& f) { f.pos.reset(); }, 0},
        {"DISTFROMWAYPOINT(CURFIG, \"attic\")", nullptr, 0,
         {"DISTFROMWAYPOINT CURFIG attic: no such waypoint"}},
        {"2DDISTFROMWAYPOINT(\"nobody\", \"here\")", nullptr, 0,
         {"2DDISTFROMWAYPOINT nobody here: no such object"}},
        {"AMINWAYPOINT(\"nobody\", \"attic\")", nullptr, 0, {"AMINWAYPOINT nobody attic: no such object"}},
    };
    for (const Query& q : queries) check(q);
}

TEST(WorldQueries, BoxesTriggersAndPoints) {
    const auto inRoomA = [](MotionStage&, Figure& f) { f.pos = Vec3{10500, 500, 100}; };
    const Query queries[] = {
        {"AMINEXTENT(\"rooma\", CURFIG)", inRoomA, 1},
        {"AMINEXTENT(\"ROOMB\", CURFIG)", inRoomA, 0},
        {"AMINEXTENT(\"attic\", CURFIG)", inRoomA, 0, {"AMINEXTENT CURFIG attic: no such extent"}},
        {"AMINEXTENT(\"\", CURFIG)", inRoomA, 0, {"AMINEXTENT CURFIG : no such object"}},
        {"AMINEXTENT(\"rooma\", \"nobody\")", nullptr, 0, {"AMINEXTENT nobody rooma: no such object"}},
        // To the centre (10500, 500, 2550) of ROOMA: 2450 units, 119 cm.
        {"DISTFROMEXTENT(CURFIG, \"rooma\")", inRoomA, 119},
        {"DISTFROMEXTENT(CURFIG, \"attic\")", inRoomA, 0, {"DISTFROMEXTENT CURFIG attic: no such extent"}},
        {"DISTFROMTRIGGER(CURFIG, \"attic\")", inRoomA, 0, {"DISTFROMTRIGGER CURFIG attic: no such trigger"}},
        {"DISTFROMTRIGGER(\"nobody\", \"toyard\")", nullptr, 0,
         {"DISTFROMTRIGGER nobody toyard: no such object"}},
        {"AMINTRIGGER(CURFIG, \"toyard\")", [](MotionStage&, Figure& f) { f.pos = Vec3{3500, 0, 0}; }, 1},
        {"AMINTRIGGER(CURFIG, \"attic\")", nullptr, 0},
        {"AMINTRIGGER(\"nobody\", \"toyard\")", nullptr, 0},
        // (8 x 256, 0) from a figure at (2048, 0) is no distance at all.
        {"2DDISTFROMCOORDS(CURFIG, 8, 0)", [](MotionStage&, Figure& f) { f.pos = Vec3{2048, 0, 0}; }, 0},
        {"2DDISTFROMCOORDS(CURFIG, 0, 0)", [](MotionStage&, Figure& f) { f.pos = Vec3{2048, 0, 0}; }, 100},
        {"2DDISTFROMCOORDS(\"nobody\", 0, 0)", nullptr, 0, {"2DDISTFROMCOORDS nobody: no such object"}},
    };
    for (const Query& q : queries) check(q);
}

TEST(WorldQueries, EnemyItemAndFacing) {
    const auto enemyAt = [](Vec3 pos) {
        return [=](MotionStage& m, Figure& f) {
            m.add("E", pos);
            f.enemy = "E";
        };
    };
    const Query queries[] = {
        {"ATTACKRADIUS()", nullptr, 45},
        {"ATTACKRADIUS()", [](MotionStage&, Figure& f) { f.pos.reset(); }, 0},
        // The world's property override stands for every figure's own value.
        {"ATTACKRADIUS()", [](MotionStage& m, Figure&) { m.s.world->propOverrides["PERSONAL_RADIUS"] = 30; }, 30},
        {"DISTFROMENEMY()", enemyAt({walkway[0] + 2048, walkway[1], 500}), 100},
        {"ANGLEFROMENEMY()", enemyAt({walkway[0] - 2048, walkway[1], 0}), -90},
        {"DISTFROMENEMY()", nullptr, 0},
        {"COMPASS()", nullptr, 0},
        {"COMPASS()", [](MotionStage&, Figure& f) { f.heading = 180; }, 180},
        {"DISTFROMITEM()", nullptr, 0, {"DISTFROMITEM: no current item"}},
    };
    for (const Query& q : queries) check(q);

    // Item distances are from the process's current item to its current figure, by the
    // engine's estimate: (0, 2048, 2048) is 2752 units long, not 2896.
    MotionStage m;
    m.add("F", walkway);
    m.s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt))->pos =
        Vec3{walkway[0], walkway[1] + 2048, 2048};
    EXPECT_EQ(m.s.value("DISTFROMITEM()", ScriptedWorld::as("F", "LAMP")), ScriptValue(int64_t(134)));
    EXPECT_EQ(m.s.value("2DDISTFROMITEM()", ScriptedWorld::as("F", "LAMP")), ScriptValue(int64_t(100)));
    EXPECT_EQ(m.s.value("2DDISTFROMITEM()", ScriptedWorld::as("nobody", "LAMP")), ScriptValue(int64_t(0)));
    EXPECT_EQ(m.s.world->warnings, Strings{"2DDISTFROMITEM: no current figure"});
}

TEST(WorldQueries, HeadingOfTheLastMove) {
    struct Case {
        Vec3 moved;  // from its previous position
        int64_t heading;
    };
    const Case cases[] = {
        {{0, -50, 0}, 0}, {{0, 50, 0}, 180}, {{0, 0, 0}, 666}, {{0, 0, 300}, 666},
        {{50, 0, 0}, -90}, {{-50, 0, 0}, 90}, {{-30, -30, 0}, 45}, {{30, -30, 0}, -45},
        // The 16-bit sum of the moves overflows to a negative number: no move.
        {{20000, 20000, 0}, 666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moved[0] << " " << c.moved[1]);
        MotionStage m;
        const auto f = m.add("F", walkway);
        f->prevPos = walkway;
        f->pos = Vec3{walkway[0] + c.moved[0], walkway[1] + c.moved[1], walkway[2] + c.moved[2]};
        EXPECT_EQ(m.s.value("HEADING()", ScriptedWorld::as("F")), ScriptValue(c.heading));
        EXPECT_EQ(m.s.value("HEADING(\"f\")"), ScriptValue(c.heading));
    }

    // Not a figure: an item type or CURITEM answers 0 quietly, anything else warns once.
    MotionStage m;
    m.s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    const ScriptProcessPtr p = m.s.run(
        "~0 = HEADING(\"lamp\")\n~1 = HEADING(CURITEM)\n~2 = HEADING(\"ghost\")\n~3 = HEADING(\"ghost\")\n"
        "~4 = HEADING()\n");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p->locals[size_t(i)], ScriptValue(int64_t(0)));
    EXPECT_EQ(m.s.world->warnings, (Strings{"HEADING ghost: no such object", "HEADING CURFIG: no such object"}));
}

TEST(WorldQueries, QueriesMissingArgumentsAnswerZero) {
    const Query queries[] = {
        {"DISTFROMWAYPOINT()", nullptr, 0},      {"ANGLEFROMWAYPOINT(CURFIG)", nullptr, 0},
        {"AMINTRIGGER(CURFIG)", nullptr, 0},     {"AMINEXTENT(\"rooma\")", nullptr, 0},
        {"DISTFROMEXTENT()", nullptr, 0},        {"DISTFROMTRIGGER(CURFIG)", nullptr, 0},
        {"2DDISTFROMCOORDS(CURFIG, 1)", nullptr, 0}, {"2DDISTFROMCOORDS(CURFIG, \"x\", 1)", nullptr, 0},
        {"DISTFROMWAYPOINT(5, 6)", nullptr, 0, {"DISTFROMWAYPOINT 5 6: no such object"}},
    };
    for (const Query& q : queries) check(q);
}

}  // namespace
}  // namespace quorvane
