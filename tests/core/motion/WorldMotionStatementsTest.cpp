// The statements that move and turn a figure (GO, FACE, TURN, TURNTOENEMY,
// CONFRONTENEMY, MOTION, SNAPTOPOSE, STOPMOTION), the velocity statements and LEAP, and
// FLOATATHEIGHT: scripts written as text run on the real script machine against the
// motion stage (support/MotionStage.h), and the world ticks where a process waits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/world/World.h"
#include "support/MotionStage.h"

namespace quorvane {
namespace {

using test::MotionStage;
using test::ScriptedWorld;
using Strings = std::vector<std::string>;

constexpr Vec3 walkway{25000, 6000, 0};

// --- GO ---

TEST(WorldMotionStatements, GoWalksTowardATargetOrPlacesTheFigureAtOnce) {
    struct Case {
        const char* body;
        std::optional<Vec3> pos;  // afterwards
        std::optional<std::array<double, 3>> go;  // target x, y and z of the walk
        int64_t radius;
        bool waits;
        Strings warnings;
    };
    const Case cases[] = {
        {"GO 100 20 0 \"walk\" 50\n", walkway, std::array<double, 3>{25600, 5120, 0}, 1024, true, {}},
        {"GO 100 20 0 \"WALK\" 0\n", walkway, std::array<double, 3>{25600, 5120, 0}, 614, true, {}},
        {"GO 100 20 0 \"walk\" -1\n", walkway, std::array<double, 3>{25600, 5120, 0}, -20, true, {}},
        {"GO \"east\" \"walk\"\n", walkway, std::array<double, 3>{25000, 2000, 0}, 614, true, {}},
        // A word after coordinates must be WALK or RUN: the warning names it as written.
        {"GO 100 20 0 \"jump\"\n", walkway, std::nullopt, 0, false, {"GO jump: unknown modifier (error 0x120)"}},
        // With two numbers the first is a target name.
        {"GO 100 20 \"walk\"\n", walkway, std::nullopt, 0, false, {"GO 100: unknown target"}},
        {"GO \"nobody\" \"walk\"\n", walkway, std::nullopt, 0, false, {"GO nobody: unknown target"}},
        {"GO \"east\"\n", Vec3{25000, 2000, 0}, std::nullopt, 0, false, {}},
        {"GO \"east\" \"run\"\n", Vec3{25000, 2000, 0}, std::nullopt, 0, false, {"MOVER has no RUN motion (none in the motion files BODY/MOVER.BED lists); snapping"}},
        {"GO \"here\" \"walk\"\n", walkway, std::nullopt, 0, false, {}},
        // A figure target keeps its own height.
        {"GO \"other\" \"walk\"\n", walkway, std::array<double, 3>{21000, 3000, 333}, 614, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway);
        m.add("OTHER", Vec3{21000, 3000, 333});
        const ScriptProcessPtr p = m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->pos, c.pos);
        EXPECT_EQ(p->done, !c.waits);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
        ASSERT_EQ(bool(f->go), bool(c.go));
        if (!c.go) continue;
        EXPECT_EQ(f->go->target, (std::array<double, 2>{(*c.go)[0], (*c.go)[1]}));
        EXPECT_EQ(f->go->z, (*c.go)[2]);
        EXPECT_EQ(f->go->radius, c.radius);
        EXPECT_EQ(f->go->motion, "WALK");
        EXPECT_EQ(f->motion, std::optional<std::string>("WALK"));
        EXPECT_TRUE(f->loop);
        const double dx = (*c.go)[0] - walkway[0], dy = (*c.go)[1] - walkway[1];
        EXPECT_NEAR(f->heading, std::atan2(-dx, -dy) * 57.29577951308232, 1e-9);
    }
}

TEST(WorldMotionStatements, GoStandsTheFigureOnTheFloorUnderItsTarget) {
    struct Case {
        const char* target;
        bool gravity;
        double z;
    };
    // The figure's foot offset is 7; the root of its STAND pose is 50 above its position.
    const Case cases[] = {
        {"\"roomapt\"", true, 100 + 7},
        {"41 1 8", true, 100 + 7},
        // A solid box whose bottom is not below the target does not raise the floor.
        {"\"under\"", true, 0 + 7},
        {"\"over\"", true, 6500 + 7},
        // A "Q" box below the point lowers the floor, unless the last solid box over the
        // point holds it.
        {"\"pitlow\"", true, -2000 + 7},
        {"\"pithigh\"", true, 1000 + 7},
        {"\"slabd\"", true, -2000 + 7},
        {"\"slabe\"", true, 1000 + 7},
        // Above no box a named point is on the lowest floor, script coordinates keep
        // their height.
        {"\"nowhere\"", true, -819200 + 7},
        {"200 200 3", true, 768},
        {"\"under\"", false, 1000 - 50},
        {"41 1 8", false, 2048 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.gravity ? " with gravity" : " without"));
        MotionStage m;
        const auto f = m.add("F", walkway);
        f->gravity = c.gravity;
        f->footOverride = 7;
        f->rootStart = false;  // the pose's root is the frame's
        m.s.run(std::string("GO ") + c.target + "\n", ScriptedWorld::as("F"));
        ASSERT_TRUE(f->pos);
        EXPECT_EQ((*f->pos)[2], c.z);
        EXPECT_TRUE(m.s.world->warnings.empty());
    }
}

TEST(WorldMotionStatements, AWaitingGoResumesOnArrivalAndIsReleasedByWhatEndsTheWalk) {
    {
        MotionStage m;
        const auto f = m.add("F", walkway);
        const ScriptProcessPtr p = m.s.run("GO \"east\" \"walk\"\n~0 = 1\n", ScriptedWorld::as("F"));
        EXPECT_FALSE(p->done);
        EXPECT_GT(m.tickUntilDone(*p), 0);
        EXPECT_EQ(p->locals[0], ScriptValue(int64_t(1)));
        EXPECT_FALSE(f->go);
        EXPECT_EQ(f->motion, std::optional<std::string>("STAND"));
        EXPECT_LT(std::hypot((*f->pos)[0] - 25000, (*f->pos)[1] - 2000), 614);
    }
    const char* enders[] = {"GO \"west\" \"walk\"\n", "STOPMOTION\n", "SNAPTOPOSE \"wave\"\n", "GO \"west\"\n"};
    for (const char* ender : enders) {
        SCOPED_TRACE(ender);
        MotionStage m;
        m.add("F", walkway);
        const ScriptProcessPtr first = m.s.run("GO \"east\" \"walk\"\n", ScriptedWorld::as("F"));
        m.s.run(ender, ScriptedWorld::as("F"));
        m.tick(2);  // the wait began in the machine's current tick: resumed in the next
        EXPECT_TRUE(first->done);
    }
}

// --- MOTION, SNAPTOPOSE ---

TEST(WorldMotionStatements, MotionStartsWithItsWordsOrWarns) {
    struct Case {
        const char* body;
        std::function<void(Figure&)> setup;
        std::optional<std::string> motion;
        bool loop;
        int64_t idx;
        std::optional<std::string> task;
        bool noIdle;
        bool waits;
        Strings warnings;
    };
    const auto wavingTask = [](Figure& f) {
        f.setMotion("WAVE", false, false, false, false);
        f.taskName = "WAVE";
    };
    const Case cases[] = {
        {"MOTION \"wave\"\n", nullptr, "WAVE", false, 0, "WAVE", false, true, {}},
        {"MOTION \"wave\" 1\n", nullptr, "WAVE", false, 1, "WAVE", false, true, {}},
        {"MOTION \"wave\" \"-5\"\n", nullptr, "WAVE", false, 0, "WAVE", false, true, {}},
        {"MOTION \"wave\" 999\n", nullptr, "WAVE", false, 2, "WAVE", false, true, {}},
        {"MOTION \"wave\" \"x\" 1\n", nullptr, "WAVE", false, 1, "WAVE", false, true, {}},
        {"MOTION \"wave\" \"freeze\" \"no_script\"\n", nullptr, "WAVE", false, 0, std::nullopt, true, true, {}},
        {"MOTION \"walk\" \"continue\"\n", nullptr, "WALK", true, 0, "WALK", false, false, {}},
        {"MOTION \"taunt1\" \"continue\"\n", nullptr, "TAUNT1", false, 0, "TAUNT1", false, false, {}},
        // WAVE has no loop mark but ends in the pose it began with: it cycles.
        {"MOTION \"wave\" \"continue\"\n", nullptr, "WAVE", true, 0, "WAVE", false, false, {}},
        {"MOTION \"fly\"\n", nullptr, "STAND", true, 0, std::nullopt, false, false, {"MOVER has no motion FLY (none in the motion files BODY/MOVER.BED lists)"}},
        // A task motion still playing refuses itself, unless NO_SCRIPT.
        {"MOTION \"wave\"\n", wavingTask, "WAVE", false, 0, "WAVE", false, false, {}},
        {"MOTION \"wave\" \"no_script\"\n", wavingTask, "WAVE", false, 0, std::nullopt, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway);
        if (c.setup) c.setup(*f);
        const int64_t before = f->motId;
        const ScriptProcessPtr p = m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->motion, c.motion);
        EXPECT_EQ(f->loop, c.loop);
        EXPECT_EQ(f->idx, c.idx);
        EXPECT_EQ(f->taskName, c.task);
        EXPECT_EQ(f->noIdle, c.noIdle);
        EXPECT_EQ(p->done, !c.waits);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
        if (c.setup && !c.waits) {
            EXPECT_EQ(f->motId, before);  // refused: nothing started
        }
    }
}

TEST(WorldMotionStatements, AWaitingMotionResumesWhenItEndsOrIsReplaced) {
    {
        MotionStage m;
        const auto f = m.add("F", walkway);
        const ScriptProcessPtr p = m.s.run("MOTION \"wave\"\n", ScriptedWorld::as("F"));
        const int ticks = m.tickUntilDone(*p);
        EXPECT_GE(ticks, 2);  // three frames, one a tick
        EXPECT_LE(ticks, 4);
    }
    {
        MotionStage m;
        m.add("F", walkway);
        const ScriptProcessPtr first = m.s.run("MOTION \"wave\"\n", ScriptedWorld::as("F"));
        const ScriptProcessPtr second = m.s.run("MOTION \"walk\"\n", ScriptedWorld::as("F"));
        m.tick(2);
        EXPECT_TRUE(first->done);
        EXPECT_FALSE(second->done);  // WALK loops
    }
}

TEST(WorldMotionStatements, AMotionDuringAWalkWaitsForTheWalkAndThenItsOwnEnd) {
    MotionStage m;
    const auto f = m.add("F", walkway);
    const ScriptProcessPtr walk = m.s.run("GO \"east\" \"walk\"\n", ScriptedWorld::as("F"));
    const ScriptProcessPtr dropped = m.s.run("MOTION \"wave\" 2\n", ScriptedWorld::as("F"));
    ASSERT_TRUE(f->afterGo);
    const std::shared_ptr<MotionToken> firstToken = f->afterGo->token;
    const ScriptProcessPtr kept = m.s.run("MOTION \"wave\"\n", ScriptedWorld::as("F"));
    EXPECT_EQ(f->motion, std::optional<std::string>("WALK"));
    EXPECT_EQ(firstToken->id, std::optional<int64_t>(-1));  // dropped by the second
    ASSERT_TRUE(f->afterGo);
    EXPECT_EQ(f->afterGo->name, "WAVE");
    EXPECT_FALSE(f->afterGo->token->id);

    m.tick(2);
    EXPECT_TRUE(dropped->done);
    EXPECT_FALSE(kept->done);
    // The walk ends first, then the deferred motion plays out.
    int t = 0;
    for (; t < 400 && !walk->done; ++t) m.tick();
    EXPECT_TRUE(walk->done);
    EXPECT_FALSE(kept->done);
    EXPECT_EQ(f->motion, std::optional<std::string>("WAVE"));
    EXPECT_GT(m.tickUntilDone(*kept, 10), 0);

    // A GO that places the figure at once drops a motion deferred behind the walk.
    m.s.run("GO \"east\" \"walk\"\n", ScriptedWorld::as("F"));
    const ScriptProcessPtr behindSnap = m.s.run("MOTION \"wave\"\n", ScriptedWorld::as("F"));
    m.s.run("GO \"west\"\n", ScriptedWorld::as("F"));
    EXPECT_FALSE(f->afterGo);
    m.tick(2);
    EXPECT_TRUE(behindSnap->done);

    // A CONTINUE motion during a walk is deferred without a token and does not wait.
    const ScriptProcessPtr again = m.s.run("GO \"east\" \"walk\"\n", ScriptedWorld::as("F"));
    EXPECT_TRUE(m.s.run("MOTION \"wave\" \"continue\"\n", ScriptedWorld::as("F"))->done);
    ASSERT_TRUE(f->afterGo);
    EXPECT_FALSE(f->afterGo->token);
    EXPECT_FALSE(again->done);
}

TEST(WorldMotionStatements, SnapToPoseShowsAFrameAndFreezesOnlyFromTheThirdArgument) {
    struct Case {
        const char* body;
        std::optional<std::string> motion;
        int64_t idx;
        bool frozen;
        Strings warnings;
    };
    const Case cases[] = {
        {"SNAPTOPOSE \"wave\"\n", "WAVE", 0, false, {}},
        {"SNAPTOPOSE \"wave\" 1\n", "WAVE", 1, false, {}},
        {"SNAPTOPOSE \"wave\" 9\n", "WAVE", 2, false, {}},
        {"SNAPTOPOSE \"wave\" -3\n", "WAVE", 0, false, {}},
        {"SNAPTOPOSE \"wave\" \"freeze\"\n", "WAVE", 0, false, {}},
        {"SNAPTOPOSE \"wave\" 0 \"freeze\"\n", "WAVE", 0, true, {}},
        {"SNAPTOPOSE \"wave\" 2 \"x\" \"FREEZE\"\n", "WAVE", 2, true, {}},
        {"SNAPTOPOSE \"fly\" 1\n", "WALK", 0, false, {"MOVER has no motion FLY (none in the motion files BODY/MOVER.BED lists)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway);
        m.s.run("GO \"east\" \"walk\"\n", ScriptedWorld::as("F"));
        m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->motion, c.motion);
        EXPECT_EQ(f->idx, c.idx);
        EXPECT_EQ(f->frozen, c.frozen);
        EXPECT_EQ(f->loop, !c.warnings.empty());  // WALK's loop when nothing was shown
        EXPECT_EQ(bool(f->go), !c.warnings.empty());  // a snap ends the walk
        EXPECT_EQ(m.s.world->warnings, c.warnings);
    }
}

// --- FACE, TURN, TURNTOENEMY, CONFRONTENEMY ---

TEST(WorldMotionStatements, FacingAndTurning) {
    struct Case {
        const char* body;
        double heading;  // from 40
        Strings warnings;
    };
    const Case cases[] = {
        {"FACE 90\n", 90, {}},
        {"FACE \"west\"\n", 90, {}},    // (-3000, 0) from the figure
        {"FACE \"here\"\n", 40, {}},    // no offset: unchanged
        {"FACE \"nobody\"\n", 40, {"FACE nobody: unknown object"}},
        {"TURN 90\n", -50, {}},
        {"TURN \"x\"\n", 40, {}},
        // The enemy lies at a relative angle of -50 degrees (bearing 90).
        {"TURNTOENEMY\n", 90, {}},
        {"TURNTOENEMY 90\n", 50, {}},
        {"TURNTOENEMY 1\n", 50, {}},
        {"TURNTOENEMY \"x\"\n", 50, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", walkway, 40);
        m.add("E", Vec3{22000, 6000, 0});
        f->enemy = "E";
        m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_NEAR(f->heading, c.heading, 1e-9);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
    }
}

TEST(WorldMotionStatements, ConfrontEnemyTurnsStepByStepAndResumesOnceSettled) {
    MotionStage m;
    const auto f = m.add("F", walkway, 0);
    m.add("E", Vec3{22000, 6000, 0});  // at a relative angle of -90 degrees
    f->enemy = "E";
    const ScriptProcessPtr p = m.s.run("CONFRONTENEMY\n", ScriptedWorld::as("F"));
    ASSERT_TRUE(f->confront);
    EXPECT_FALSE(p->done);
    m.tick();
    EXPECT_EQ(f->motion, std::optional<std::string>("TURN_RIGHT"));
    EXPECT_GT(m.tickUntilDone(*p, 200), 1);
    EXPECT_NEAR(m.s.world->relAngle(*f, Vec3{22000, 6000, 0}), 0, 1e-6);

    // A figure without an enemy, or a STOPMOTION on the way, ends it at once.
    const auto g = m.add("G", Vec3{21000, 6000, 0});
    EXPECT_TRUE(m.s.run("CONFRONTENEMY\n", ScriptedWorld::as("G"))->done);
    g->enemy = "E";
    const ScriptProcessPtr stopped = m.s.run("CONFRONTENEMY\n", ScriptedWorld::as("G"));
    m.s.run("STOPMOTION\n", ScriptedWorld::as("G"));
    m.tick(2);
    EXPECT_TRUE(stopped->done);
}

// --- Velocities and LEAP ---

TEST(WorldMotionStatements, LeapRowsTowardATargetAndFromAnItemsMatrix) {
    MotionStage m;
    const auto f = m.add("F", walkway);
    // Straight up there is no side to the way: the x axis stands in, and the up row
    // made from it takes the whole push once the leap is turned by 90 degrees.
    m.s.run("LEAP CURFIG \"sky\" 0 100\n", ScriptedWorld::as("F"));
    EXPECT_EQ((Int3L{f->vx, f->vy, f->vz}), (Int3L{0, 0, 2048}));
    f->vz = 0;
    m.s.run("LEAP CURFIG \"sky\" 90 100\n", ScriptedWorld::as("F"));
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(std::abs(f->vy), 2048);
    EXPECT_EQ(f->vz, 0);

    // An item's matrix rows scaled by 256 round halves to even: 2.5 to 2, 1.5 to 2,
    // 0.5 to 0.
    auto lamp = m.s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    lamp->pos = Vec3{0, 0, 0};
    Mat3 rows;
    rows.r[1] = Vec3{2.5 / 256, 1.5 / 256, 0.5 / 256};
    lamp->matrix = rows;
    m.s.run("LEAP \"lamp\" 0 100\n");
    EXPECT_EQ(lamp->vel, (Int3L{16, 16, 0}));

    // A target for an object without a position warns and leaves it as it was.
    const auto still = m.add("STILL", std::nullopt);
    m.s.run("LEAP CURFIG \"east\" 0 100\n", ScriptedWorld::as("STILL"));
    EXPECT_EQ((Int3L{still->vx, still->vy, still->vz}), (Int3L{0, 0, 0}));
    EXPECT_EQ(m.s.world->warnings, Strings{"LEAP east: no such object"});

    // SETVELOCITY keeps the low 32 bits, signed.
    m.s.run("SETVELOCITY CURFIG 2147483648 4294967295 7\n", ScriptedWorld::as("F"));
    EXPECT_EQ((Int3L{f->vx, f->vy, f->vz}), (Int3L{-2147483648LL, -1, 7}));
}

// --- FLOATATHEIGHT ---

TEST(WorldMotionStatements, FloatAtHeight) {
    struct Case {
        const char* body;
        std::optional<Vec3> pos;  // the figure's, before
        std::optional<int64_t> foot;  // afterwards
        std::optional<double> z;
        int64_t zCap;
        Strings warnings;
    };
    constexpr Vec3 inRoomA{10500, 500, 100};
    const Case cases[] = {
        // 512 above the floor under the way point: the figure rises to its floor + 512.
        {"FLOATATHEIGHT \"hover\"\n", inRoomA, 512, 612, 0, {}},
        {"FLOATATHEIGHT \"hover\" \"\"\n", inRoomA, 512, 612, 0, {}},
        {"FLOATATHEIGHT \"nowhere\"\n", std::nullopt, 700 + 819200, std::nullopt, 0, {}},
        // The cap over the bottom of the figure's area (ROOMA, z 100).
        {"FLOATATHEIGHT \"hover\" \"maximum\"\n", inRoomA, 0, 100, 512, {}},
        {"FLOATATHEIGHT \"hover\" \"MAXIMUM\"\n", std::nullopt, 0, std::nullopt, 0,
         {"FLOATATHEIGHT hover MAXIMUM: F has no area"}},
        {"FLOATATHEIGHT \"hover\" \"up\"\n", inRoomA, 0, 100, 0, {"FLOATATHEIGHT hover up: expected MAXIMUM"}},
        {"FLOATATHEIGHT \"attic\"\n", inRoomA, 0, 100, 0, {"FLOATATHEIGHT attic: no such waypoint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        const auto f = m.add("F", c.pos);
        m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(f->footOverride, c.foot);
        EXPECT_EQ(f->pos ? std::optional<double>((*f->pos)[2]) : std::nullopt, c.z);
        EXPECT_EQ(f->zCap, c.zCap);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
    }
}

// --- Arguments missing or of the wrong kind ---

// What the statements may change on the figure and the process.
struct Snapshot {
    std::optional<Vec3> pos;
    double heading;
    std::optional<std::string> motion;
    int64_t motId, vx, vy, vz;
    bool go;
    std::vector<Figure::Avoid> avoid;
    std::string name;
    std::optional<int64_t> foot;
    int64_t zCap, hold;
    std::optional<std::string> aiType;
    std::optional<std::vector<std::string>> viewCams;
    std::vector<std::string> cameras;
    std::optional<std::string> curFig;

    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Figure& f, const ScriptProcess* p) {
    return {f.pos,        f.heading, f.motion, f.motId, f.vx, f.vy,    f.vz,     bool(f.go),
            f.avoid,      f.name,    f.footOverride,    f.zCap, f.hold, f.aiType, f.viewCams,
            p ? p->cameras : std::vector<std::string>{},  p ? p->curFig : std::optional<std::string>("F")};
}

TEST(WorldMotionStatements, StatementsWithTooFewOrWrongArgumentsDoNothing) {
    struct Case {
        const char* body;
        Strings warnings;
    };
    const Case cases[] = {
        {"GO\n", {}},
        {"GO 1 2\n", {"GO 1: unknown target"}},
        {"FACE\n", {}},
        {"TURN\n", {}},
        {"TURN \"left\"\n", {}},
        {"TURNTOENEMY\n", {}},  // no enemy
        {"CONFRONTENEMY\n", {}},
        {"MOTION\n", {}},
        {"MOTION 5\n", {"MOVER has no motion 5 (none in the motion files BODY/MOVER.BED lists)"}},
        {"SNAPTOPOSE\n", {}},
        {"SETVELOCITY\n", {}},
        {"SETVELOCITY CURFIG 1 2\n", {}},
        {"SETVELOCITY CURFIG 1 \"x\" 2\n", {}},
        {"STOPVELOCITY\n", {}},
        {"STOPVELOCITY CURITEM\n", {}},
        {"LEAP\n", {}},
        {"LEAP CURFIG 5\n", {}},
        {"LEAP CURFIG 5 \"fast\"\n", {}},
        {"LEAP \"nobody\" 5 5\n", {}},
        {"INDIVIDUALIZE\n", {}},
        {"INDIVIDUALIZE CURFIG\n", {}},
        {"INDIVIDUALIZE \"F\" \"G\"\n", {}},
        {"ADDAVOIDANCEPOINT\n", {}},
        {"ADDAVOIDANCEPOINT \"east\"\n", {}},
        {"ADDAVOIDANCEPOINT \"east\" \"far\"\n", {"ADDAVOIDANCEPOINT EAST far: refused"}},
        {"REMOVEAVOIDANCEPOINT\n", {}},
        {"LINKMETOCAMERAS\n", {}},
        {"LINKMETOCAMERAS 5\n", {"LINKMETOCAMERAS 5: unknown camera (error 0x1e)"}},
        {"ADDVIEWINGCAMS\n", {}},
        {"APPLY\n", {}},
        {"APPLY \"nobody\" \"draw\"\n", {}},
        {"AI\n", {}},
        {"FINDFIRSTFIGURE 1\n", {}},
        {"FLOATATHEIGHT\n", {}},
        {"FLOATATHEIGHT 5\n", {"FLOATATHEIGHT 5: no such waypoint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        MotionStage m;
        m.s.world->figures.remove("GUARD");  // F alone: FINDFIRSTFIGURE keeps it current
        const auto f = m.add("F", walkway, 40);
        f->vx = 5;
        f->viewCams = Strings{"HALL"};
        const Snapshot before = snapshot(*f, nullptr);
        const ScriptProcessPtr p = m.s.run(c.body, ScriptedWorld::as("F"));
        EXPECT_EQ(snapshot(*f, p.get()), before);
        EXPECT_TRUE(p->done);
        EXPECT_EQ(m.s.world->warnings, c.warnings);
    }
}

}  // namespace
}  // namespace quorvane
