// Figure requests and level-change placement: engine motions and idles, stopping and
// snapping, cycles, angles and root heights, live box states, named volumes, placing a
// travelling figure, and the wait conditions and number test of GO and MOTION.
#include <gtest/gtest.h>

#include <limits>

#include "core/world/World.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::limbFrame;
using test::SyntheticGame;
using test::LevelRecords::phys;

std::optional<std::string> N(const char* name) { return std::string(name); }

// Registers the new figure under its name with STAND already looping, so tests start from a figure
// that is playing something. Setting a name that is already taken puts the new figure in the old
// one's place, which the last check of the wait test relies on.
std::shared_ptr<Figure> standing(World& w, const std::string& name, const std::string& type = "DUMMY") {
    auto f = std::make_shared<Figure>(name, type, w.resources->asset(type), Vec3{0, 0, 0}, 0.0, 512, 200,
                                      std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    f->setMotion("STAND", true, false, false, false);
    w.figures.set(name, f);
    return f;
}

TEST(WorldRequests, EngineMotionsGiveTheScriptsTheFirstWord) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto guard = w->figure(N("GUARD"));
    guard->manualControl = true;
    // A request for a motion the type lacks is dropped whole: neither the motion nor manualControl
    // changes. manualControl is set beforehand so that a request which cleared it too early would
    // show.
    w->requestMotion(*guard, "FLY", false);  // the type has no such motion
    EXPECT_EQ(guard->motion, "STAND");
    EXPECT_TRUE(guard->manualControl);

    // An accepted request takes control back from the scripts: it clears manualControl and marks
    // the motion as the engine's own.
    w->requestMotion(*guard, "WALK", false);
    EXPECT_EQ(guard->motion, "WALK");
    EXPECT_FALSE(guard->loop);
    EXPECT_TRUE(guard->engineRequest);
    EXPECT_FALSE(guard->manualControl);

    const auto machine = test::attachMachine(w);
    // The block's name is the figure's type and the requested motion joined by an underscore. When
    // such a block exists, the request spawns it for the figure and starts no motion itself,
    // leaving that choice to the script.
    test::addBlock(*machine, "DUMMY_STAND");
    // The id is kept because the name alone would not show a WALK that had been started over.
    const int64_t motId = guard->motId;
    w->requestMotion(*guard, "STAND", true);
    EXPECT_EQ(guard->motion, "WALK");
    EXPECT_EQ(guard->motId, motId);
    EXPECT_EQ(test::spawned(*machine), (std::vector<test::Spawned>{{"DUMMY_STAND", "GUARD", std::nullopt, "level"}}));
}

TEST(WorldRequests, IdlesWaitForTheEndOfTheWalk) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto guard = w->figure(N("GUARD"));
    guard->setMotion("WALK", false, false, false, false);

    // Without a machine, at once.
    w->requestIdle(*guard);
    EXPECT_EQ(guard->motion, "STAND");
    EXPECT_TRUE(guard->engineRequest);

    const auto machine = test::attachMachine(w);
    guard->setMotion("WALK", false, false, false, false);
    // While the machine is walking its scripts, the request is only noted, together with the
    // current tick. That tick is what later tells the walk that deferred the idle from the one
    // after it.
    machine->tick = 5;
    machine->walking = true;
    w->requestIdle(*guard);
    EXPECT_EQ(guard->motion, "WALK");
    EXPECT_EQ(guard->pendingIdle, (Figure::PendingIdle{"STAND", 5}));
    // The idle is chosen when it is requested: in combat it is ATK_STAND. A later request
    // overwrites the pending one, so the last of the three calls leaves STAND waiting again.
    guard->combat = true;
    w->requestIdle(*guard);
    EXPECT_EQ(guard->pendingIdle, (Figure::PendingIdle{"ATK_STAND", 5}));
    guard->combat = false;
    w->requestIdle(*guard);

    // The walk that deferred it ends: not yet; at the end of the next walk it starts.
    w->endOfWalk();
    // The pending idle carries tick 5 and the machine is still at tick 5, so this end of walk must
    // leave it waiting.
    EXPECT_EQ(guard->motion, "WALK");
    machine->walking = false;
    machine->tickOnce();  // the end of tick 5's walk, then tick 6
    EXPECT_EQ(guard->motion, "WALK");
    machine->tickOnce();
    EXPECT_EQ(guard->motion, "STAND");
    EXPECT_FALSE(guard->pendingIdle);
    EXPECT_TRUE(guard->engineRequest);
}

TEST(WorldRequests, StoppingAFigure) {
    SyntheticGame game;
    test::addMortal(game.builder);
    const auto w = test::makeWorld(game);
    const auto f = standing(*w, "VICTIM", "MORTAL");

    f->setMotion("DIE", false, false, false, false);
    // An unchanged id proves that WALK or DIE was not restarted, which comparing names would miss.
    const int64_t motId = f->motId;
    w->stopFigure(*f, true);
    EXPECT_EQ(f->motId, motId);  // dying: untouched
    EXPECT_FALSE(f->stopped);

    f->finished = true;
    f->setMotion("WALK", false, false, false, false);
    f->confront = std::make_shared<ConfrontTask>();
    // The second argument decides what happens to the confront task: with false it survives the
    // stop, and with true, as in the next stop, it is dropped.
    w->stopFigure(*f, false);
    EXPECT_TRUE(f->stopped);
    EXPECT_TRUE(f->idleRequest);
    EXPECT_TRUE(f->confront);

    // The previous stop left idleRequest true, so the check below also shows that a motion set
    // with no idle does not end up with the old request.
    f->setMotion("WALK", false, false, false, true);  // no idle
    w->stopFigure(*f, true);
    EXPECT_FALSE(f->idleRequest);
    EXPECT_FALSE(f->confront);

    const auto empty = standing(*w, "EMPTY", "MORTAL");
    // With an empty frame list there is nothing to stop, and the confront task stays even though
    // the second argument is true.
    empty->frames = FrameList::owning({});
    empty->confront = std::make_shared<ConfrontTask>();
    w->stopFigure(*empty, true);
    EXPECT_TRUE(empty->confront);

    f->go = std::make_shared<Go>(std::array<double, 2>{0, 0}, 0.0, "WALK", 0);
    // Velocity and step get non-zero values first, so the zeros below must come from goSnap. Left
    // in place, they would carry the figure on past the point it was snapped to.
    f->vx = f->vy = f->vz = 9;
    f->step = {1, 2, 3};
    World::goSnap(*f, {5, 6, 7});
    EXPECT_EQ(f->pos, (Vec3{5, 6, 7}));
    EXPECT_FALSE(f->go);
    EXPECT_EQ(f->vx + f->vy + f->vz, 0);
    EXPECT_EQ(f->step, (Int3L{0, 0, 0}));
}

// Only the first and the last frame are compared, and each difference may be up to 20 in either
// direction: -20 and 20 pass, -21 does not. With fewer than two frames, or a first frame without
// limbs, there is nothing to compare and the motion counts as a cycle. While turning, the third
// angle of the first limb is left out, so 64 there passes, but 64 in the second angle still fails.
TEST(WorldRequests, ACycleEndsWithinTwentyOfItsStart) {
    const struct {
        const char* what;
        std::vector<MotionFrame> frames;
        bool turning;
        bool cycle;
    } cases[] = {
        {"no frames", {}, false, true},
        {"one frame", {limbFrame(0)}, false, true},
        {"first frame without limbs", {MotionFrame{}, limbFrame(0, {0, 0, 0}, 90)}, false, true},
        {"differences of 20", {limbFrame(0), limbFrame(0, {-20, 20, 0}, 20)}, false, true},
        {"a difference of 21", {limbFrame(0), limbFrame(0, {0, 0, 0}, -21)}, false, false},
        {"only the last frame counts", {limbFrame(0), limbFrame(0, {0, 0, 0}, 90), limbFrame(0)}, false, true},
        {"a turn of the first limb", {limbFrame(0), limbFrame(0, {0, 0, 64})}, false, false},
        {"a turn while turning", {limbFrame(0), limbFrame(0, {0, 0, 64})}, true, true},
        {"a tilt while turning", {limbFrame(0), limbFrame(0, {0, 64, 0})}, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(World::isCycle(c.frames, c.turning), c.cycle) << c.what;
}

TEST(WorldRequests, RelativeAnglesAndRootHeights) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto f = standing(*w, "F");
    f->pos = Vec3{100, 100, 0};
    // Heading 0 looks toward smaller y, and angles grow toward larger x. From (100, 100) the point
    // (150, 100) is at 90 and (50, 100) at -90. The heading is added to that: with heading 90 the
    // point (50, 100) gives -90 + 90 = 0. A point straight behind gives 180, not -180, and its
    // height of 999 has no influence.
    const struct {
        double heading;
        Vec3 point;
        double angle;
    } cases[] = {
        {0, {100, 50, 0}, 0},     {0, {150, 100, 0}, 90},  {0, {50, 100, 0}, -90},
        {0, {100, 150, 999}, 180}, {90, {100, 50, 0}, 90}, {90, {50, 100, 0}, 0},
        {0, {150, 50, 0}, 45},
    };
    for (const auto& c : cases) {
        f->heading = c.heading;
        EXPECT_NEAR(World::relAngle(*f, c.point), c.angle, 1e-9) << c.heading;
    }

    // STAND's frames stand at root height 50.
    f->rootStart = true;
    // While rootStart is set, the height already applied is returned and the frames are not
    // consulted.
    f->appliedRootZ = -7;
    EXPECT_EQ(World::modelRootZ(*f), -7);
    f->rootStart = false;
    f->idx = 99;
    EXPECT_EQ(World::modelRootZ(*f), 50);
    // Without a frame list the height falls back to 0.
    f->frames.reset();
    EXPECT_EQ(World::modelRootZ(*f), 0);
}

TEST(WorldRequests, BoxStatesAndNamedVolumes) {
    SyntheticGame game;
    // The last number of a PHYS record here is its starting state. The corners of SHARED and
    // shared are given high before low, so the checks below also cover the sorting of corners.
    game.level("TITLE", LevelWriter()
                            .add("PHYS", phys("Gate", {0, 0, 0}, {10, 10, 10}, 1))
                            .add("PHYS", phys("SHARED", {5, 5, 5}, {0, 0, 0}, 0))
                            .add("IMAG", test::LevelRecords::imag("shared", {1, 2, 3}, {-1, -2, -3}, 0, ""))
                            .add("IMAG", test::LevelRecords::base("LONE", {4, 4, 4}, 30)));
    const auto w = test::makeWorld(game);
    const Phys& gate = w->data.phys[0];
    // With no machine attached, the state comes from the level record itself.
    EXPECT_EQ(w->physState(gate), 1);
    const auto machine = test::attachMachine(w);
    const struct {
        ScriptValue value;
        int64_t state;
    } cases[] = {
        {ScriptValue(int64_t(0)), 0},
        {ScriptValue(int64_t(257)), 1},
        {ScriptValue(int64_t(-1)), 255},
        {ScriptValue("0"), 1},
    };
    for (const auto& c : cases) {
        // With a machine, the global named after the box in lower case decides. Only its low byte
        // counts: 257 is 256 + 1 and gives 1, and -1 gives 255. The string "0" is not read as a
        // number and gives 1.
        machine->globals["_gate_space"] = c.value;
        EXPECT_EQ(w->physState(gate), c.state);
    }

    // Trigger boxes before physics boxes; names compared upper-cased.
    using V = World::Volume;
    // Both a trigger box and a physics box answer to this name. Looking at physics boxes first
    // would return the corners 0 and 5 instead.
    EXPECT_EQ(w->levelVolume("SHARED"), (V{{-1, -2, -3}, {1, 2, 3}}));
    EXPECT_EQ(w->levelVolume("GATE"), (V{{0, 0, 0}, {10, 10, 10}}));
    EXPECT_FALSE(w->levelVolume("LONE"));  // no second corner
    // The record's name is upper-cased for the comparison but the argument is not, so callers must
    // pass upper case.
    EXPECT_FALSE(w->levelVolume("Gate"));

    const V box{{0, 0, 0}, {10, 10, 10}};
    // Bounds are inclusive: sharing the single corner (10, 10, 10) or the plane x = 0 is a touch,
    // while a gap of 1 on one axis is enough to part the boxes.
    EXPECT_TRUE(World::touches({10, 10, 10}, {20, 20, 20}, box));
    EXPECT_TRUE(World::touches({-5, 2, 2}, {0, 3, 3}, box));
    EXPECT_FALSE(World::touches({11, 0, 0}, {20, 10, 10}, box));
    EXPECT_FALSE(World::touches({0, 0, -9}, {10, 10, -1}, box));

    // The first argument is the index among the physics boxes, 0 for Gate and 1 for SHARED. The
    // faces belong to the box, and corners given in reverse order work as well.
    EXPECT_TRUE(w->contains(0, {10, 0, 5}));
    EXPECT_FALSE(w->contains(0, {10, 11, 5}));
    EXPECT_TRUE(w->contains(1, {0, 5, 0}));
}

// A travelling figure placed after a level change.
struct Placement {
    // Being declared first, it is destroyed last, so the figure and the world are released before
    // the game they were made from.
    SyntheticGame game;
    std::shared_ptr<World> world;
    std::shared_ptr<Figure> figure;
    int64_t foot = 0;

    explicit Placement(const LevelWriter& level) {
        // The level has to be written before the world is made, because the world loads it during
        // construction.
        game.level("TITLE", level);
        world = test::makeWorld(game);
        figure = standing(*world, "TRAVELLER");
        foot = figure->assets->footOffset;
    }
};

// State 0 makes a box free space, whose floor is its lower face. The boxes that tests add with
// state 1 are solid, and their floor is the upper face.
LevelWriter room() {
    return LevelWriter().add("PHYS", phys("ROOM", {-10000, -10000, 0}, {10000, 10000, 10000}, 0));
}

// The floor is searched downward from zq, and the figure ends at floor plus foot offset. From 2000
// the step's top at 500 beats the room's 0, while the ledge's top at 6500 lies above and is
// ignored. The pit spans -1000 to 100: a zq of 50 is inside it and falls to -1000, but 200 is
// above it and finds the room's floor at 0. With no box below, zq itself serves as the floor.
TEST(WorldRequests, PlacementLandsOnTheHighestFloorBelow) {
    const struct {
        const char* what;
        LevelWriter level;
        double zq;
        double floor;
    } cases[] = {
        {"a free room", room(), 2000, 0},
        {"a step in the room", LevelWriter(room()).add("PHYS", phys("STEP", {-1000, -1000, 0}, {1000, 1000, 500}, 1)),
         2000, 500},
        {"a ledge above zq is no floor",
         LevelWriter(room()).add("PHYS", phys("LEDGE", {-1000, -1000, 6000}, {1000, 1000, 6500}, 1)), 2000, 0},
        {"a lowered pit", LevelWriter(room()).add("PHYS", phys("QPIT", {-500, -500, -1000}, {500, 500, 100}, 0)), 50,
         -1000},
        {"a pit not reaching zq", LevelWriter(room()).add("PHYS", phys("QPIT", {-500, -500, -1000}, {500, 500, 100}, 0)),
         200, 0},
        {"no boxes at all under it",
         LevelWriter().add("PHYS", phys("AWAY", {5000, 5000, 0}, {9000, 9000, 9000}, 0)), 300, 300},
    };
    for (const auto& c : cases) {
        Placement p(c.level);
        // The walk, manual control, velocity and step are filled in as leftovers from the previous
        // level, so that the checks at the end show placement clearing them.
        p.figure->go = std::make_shared<Go>(std::array<double, 2>{0, 0}, 0.0, "WALK", 0);
        p.figure->manualControl = true;
        p.figure->vx = 5;
        p.figure->step = {1, 1, 1};
        // The height of 77 in the given position shows up in none of the expected results: with
        // gravity on, the height comes from the search at zq.
        p.world->placeAfterLevelChange(*p.figure, {0, 0, 77}, c.zq, {0, 0}, false);
        const Vec3 pos = *p.figure->pos;
        EXPECT_EQ(pos[2], c.floor + double(p.foot)) << c.what;
        // Without a box around it the figure has no place to fit, so its x and area are only
        // checked in the other cases.
        if (std::string(c.what) != "no boxes at all under it") {
            EXPECT_EQ(pos[0], 0) << c.what;  // it fits where it landed
            EXPECT_TRUE(p.figure->area) << c.what;
        }
        EXPECT_FALSE(p.figure->go);
        EXPECT_FALSE(p.figure->manualControl);
        EXPECT_EQ(p.figure->vx, 0);
        EXPECT_EQ(p.figure->step, (Int3L{0, 0, 0}));
    }
}

TEST(WorldRequests, PlacementStepsTowardTheDestinationUntilItFits) {
    // Without gravity the figure keeps its height; inside a wall it moves 204 a step
    // on both axes toward the destination until it is clear: its hull reaches 409 to
    // each side (20 cm), so after 7 steps. On y, where it stands at the destination's
    // y, it swings 204 up and back.
    Placement wall(LevelWriter(room()).add("PHYS", phys("WALL", {-1000, -1000, 0}, {1000, 1000, 5000}, 1)));
    wall.figure->gravity = false;
    wall.world->placeAfterLevelChange(*wall.figure, {0, 0, 100}, 0, {5000, 0}, false);
    // The wall ends at x = 1000 and the hull adds 409, so the figure is clear from 1409 on: 6
    // steps make 1224, 7 make 1428. Seven is odd, so the swing on y ends at 204 and not at 0.
    EXPECT_EQ(wall.figure->pos, (Vec3{7 * 204, 204, 100}));

    // Where it never fits it stops after the 21st step.
    Placement nowhere{LevelWriter()};
    nowhere.world->placeAfterLevelChange(*nowhere.figure, {0, 0, 0}, 40, {-10000, 5000}, false);
    // 21 steps of 204 make 4284, short of the destination on both axes, so neither axis swings
    // back. The height is zq plus the foot offset, as there is no floor.
    EXPECT_EQ(nowhere.figure->pos, (Vec3{-21 * 204, 21 * 204, 40 + double(nowhere.foot)}));

    // A figure without collisions is put down as it comes.
    Placement ghost(LevelWriter(room()).add("PHYS", phys("WALL", {-1000, -1000, 0}, {1000, 1000, 5000}, 1)));
    ghost.figure->noCollide = true;
    ghost.world->placeAfterLevelChange(*ghost.figure, {0, 0, 100}, 0, {5000, 0}, false);
    EXPECT_EQ(ghost.figure->pos, (Vec3{0, 0, 100}));

    // With the first floor search already done, a figure that fits keeps its height.
    for (const bool firstDone : {true, false}) {
        Placement p{room()};
        // The last argument skips the first floor search: with true the figure stays at 3000, with
        // false it drops to the room's floor at 0 plus its foot offset.
        p.world->placeAfterLevelChange(*p.figure, {0, 0, 3000}, 0, {0, 0}, firstDone);
        EXPECT_EQ((*p.figure->pos)[2], firstDone ? 3000 : double(p.foot));
    }
}

TEST(WorldRequests, WaitsOfGoAndMotion) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto guard = w->figure(N("GUARD"));

    const auto go = std::make_shared<Go>(std::array<double, 2>{0, 0}, 0.0, "WALK", 0);
    guard->go = go;
    const auto goDone = w->goWait(guard, go);
    EXPECT_FALSE(goDone());
    // This walk is built from the same values, so the wait must compare the objects themselves;
    // comparing contents would keep the script waiting on a walk that was replaced.
    guard->go = std::make_shared<Go>(std::array<double, 2>{0, 0}, 0.0, "WALK", 0);  // another walk
    EXPECT_TRUE(goDone());
    // The condition is worked out anew on each call and does not remember having been true.
    guard->go = go;
    EXPECT_FALSE(goDone());
    guard->go.reset();
    EXPECT_TRUE(goDone());
    guard->go = go;
    // The test still holds the figure, so the condition has to look in the world's list rather
    // than at whether the object is alive.
    w->figures.remove("GUARD");  // the figure left the world
    EXPECT_TRUE(goDone());
    w->figures.set("GUARD", guard);

    const auto token = std::make_shared<MotionToken>();
    const auto motionDone = w->motionWait(guard, token);
    // A token without an id means the motion has yet to begin, which must count as waiting and not
    // as done.
    EXPECT_FALSE(motionDone());  // not started yet
    guard->setMotion("WALK", false, false, false, false);
    token->id = guard->motId;
    EXPECT_FALSE(motionDone());
    guard->finished = true;
    EXPECT_TRUE(motionDone());
    guard->finished = false;
    guard->stopMotion();  // replaced
    EXPECT_TRUE(motionDone());
    // The token is matched to the figure's current motion and finished is cleared, so only the
    // exchange of the figure can end the wait in the last check.
    token->id = guard->motId;
    guard->finished = false;
    const auto other = standing(*w, "GUARD");  // another figure under the name
    EXPECT_TRUE(motionDone());
    (void)other;
}

TEST(WorldRequests, MotionNumbers) {
    using M = World::MotionNumber;
    const struct {
        const char* word;
        // The first part tells whether the word has the form of a number, the second holds its
        // value. 9223372036854775808 is one more than the largest 64-bit value, so it still counts
        // as a number but has no value. A minus sign is accepted, a plus sign is not.
        M number;
    } cases[] = {
        {"12", {true, 12}},
        {"-3", {true, -3}},
        {"007", {true, 7}},
        {"-0", {true, 0}},
        {"9223372036854775807", {true, std::numeric_limits<int64_t>::max()}},
        {"-9223372036854775808", {true, std::numeric_limits<int64_t>::min()}},
        {"9223372036854775808", {true, std::nullopt}},
        {"+5", {}},
        {"-", {}},
        {"", {}},
        {"1.5", {}},
        {"--1", {}},
        {"FREEZE", {}},
        {"\xd9\xa3", {}},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(World::motionNumber(c.word), c.number) << c.word;
}

}  // namespace
}  // namespace quorvane
