// The values of the script functions the world answers, computed by scripts written as
// text and run on the real script machine against a world on the synthetic game (its
// figure GUARD of type DUMMY stands at (2000, 1000, 0); the way point DOOR is at
// (3500, 0, 0); the trigger box TOYARD spans (3000, -1000, 0) to (4000, 1000, 2000) and
// the physics box FLOOR (-8000, -8000, -100) to (8000, 8000, 0)).
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/Python.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// The int64_t parameter widens plain literals before a ScriptValue is built, so expected answers
// can be written as bare numbers.
ScriptValue I(int64_t v) { return ScriptValue(v); }

// Callers mostly dereference the result unchecked, so the name has to be one for which the world
// answers a figure.
std::shared_ptr<Figure> made(World& w, const std::string& name) { return w.figure(std::optional<std::string>(name)); }

// A function call with the world set up for it, and its exact value.
struct Value {
    // Serves twice: as the script expression to evaluate and as the trace label that identifies
    // the row when it fails.
    const char* expression;
    // Upper-case key of the calling process's current figure; nullopt runs the expression with no
    // current figure.
    std::optional<std::string> curFig;
    // Runs before the expression is evaluated; nullptr leaves the world as ScriptedWorld builds
    // it.
    std::function<void(ScriptedWorld&)> setup;
    int64_t expected;
    // The single warning the row has to raise. When it is left out, the row demands that no
    // warning is raised at all, so a silent 0 and a 0 with a complaint are told apart.
    std::optional<std::string> warning = std::nullopt;
};

// Builds a new world for the row, so a guard that one setup moves or changes cannot influence the
// next row. Only a current figure is passed on, never a current item; rows that depend on an item
// therefore see the case where none is set.
void check(const Value& v) {
    SCOPED_TRACE(v.expression);
    ScriptedWorld s;
    if (v.setup) v.setup(s);
    EXPECT_EQ(s.value(v.expression, ScriptedWorld::as(v.curFig)), I(v.expected));
    // The whole list is compared after the evaluation, so a second warning, or one raised by the
    // setup itself, fails the row too.
    EXPECT_EQ(s.world->warnings, v.warning ? Strings{*v.warning} : Strings{});
}

// Overwrites the whole position, so a row that cares about one axis must still give the other two.
void guardAt(ScriptedWorld& s, Vec3 pos) { made(*s.world, "GUARD")->pos = pos; }

// Positions are expected as floor(truncated units / 256). The guard left at x = 2000 answers 7,
// because 7 x 256 is 1792 and the remaining 208 units are dropped. Unknown names, a missing
// current item and a figure without a position answer 0 and raise no warning.
TEST(WorldFunctions, PositionsAndVelocities) {
    // The numbers separate shifting from dividing: x -300.7 truncates to -300 and shifts to -2,
    // where a division would give -1; y 600 gives 2 and z 1000 gives 3. The velocities do the same
    // for the 16-bit wrap: 40000 - 65536 is -25536, and 65541 - 65536 is 5.
    const auto item = [](ScriptedWorld& s) {
        auto lamp = s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
        lamp->pos = Vec3{-300.7, 600.2, 1000.0};
        lamp->vel = {40000, -1, 65541};
    };
    const Value values[] = {
        // Engine units to the script's 1/256: truncated, then shifted arithmetically.
        {"COORDX(\"guard\")", std::nullopt,
         [](ScriptedWorld& s) {
             // -1.5 truncates to -1, and -1 >> 8 stays -1. A division by 256 would answer 0 here.
             guardAt(s, {-1.5, 513.9, 0});
         },
         -1},
        {"COORDY(CURFIG)", "GUARD",
         [](ScriptedWorld& s) {
             // y 513.9 becomes 513, which is 2 x 256 + 1, so the answer is 2.
             guardAt(s, {-1.5, 513.9, 0});
         },
         2},
        {"COORDX(\"guard\")", std::nullopt, nullptr, 7},
        {"COORDX(CURITEM)", std::nullopt, item, 0},
        {"COORDX(\"lamp\")", std::nullopt, item, -2},
        {"COORDY(\"LAMP\")", std::nullopt, item, 2},
        {"COORDZ(\"LAMP\")", std::nullopt, item, 3},
        {"COORDX(\"nobody\")", std::nullopt, nullptr, 0},
        {"COORDX(\"guard\")", std::nullopt, [](ScriptedWorld& s) { made(*s.world, "GUARD")->pos.reset(); }, 0},
        // Velocities: the low 16 bits, signed.
        {"VELOCITYX(\"lamp\")", std::nullopt, item, -25536},
        {"VELOCITYY(\"LAMP\")", std::nullopt, item, -1},
        {"VELOCITYZ(\"LAMP\")", std::nullopt, item, 5},
        {"VELOCITYX(CURFIG)", "GUARD", [](ScriptedWorld& s) { made(*s.world, "GUARD")->vx = 40000; }, -25536},
        {"VELOCITYX(\"nobody\")", std::nullopt, nullptr, 0},
    };
    for (const Value& v : values) check(v);

    // A figure's height adds the root height of its current frame.
    ScriptedWorld s;
    // The fraction .9 has to be gone before the root height is added, as the expected value below
    // starts from 1024.
    guardAt(s, {0, 0, 1024.9});
    // Read from the model instead of being written as a number, so the check holds whatever root
    // height the synthetic figure has.
    const int64_t root = World::modelRootZ(*made(*s.world, "GUARD"));
    // The sum is formed first and shifted afterwards; shifting the two parts separately could lose
    // a carry between them.
    EXPECT_EQ(s.value("COORDZ(\"GUARD\")"), I((1024 + root) >> 8));
}

// The rows share one scale, in which 2048 engine units answer 100. So the 1844 units of the first
// row give 184400 / 2048 = 90.04, answered as 90.
TEST(WorldFunctions, WaypointTriggerAndExtentDistances) {
    // This point also lies in the trigger box TOYARD: x and y are well within it, and z 0 is
    // exactly its bottom face, where AMINTRIGGER is still expected to answer 1.
    const auto atDoor = [](ScriptedWorld& s) { guardAt(s, {3500, 0, 0}); };
    // The object is looked up before the target: with both names unknown, the warning is about the
    // object. Triggers and extents are separate sets, so FLOOR is no trigger and TOYARD no extent.
    // AMINEXTENT takes the extent first and the figure second, yet its warning names the figure
    // first. A missing argument or a text coordinate gives 0 without a warning.
    const Value values[] = {
        // (-1500, 1000, 0) to the way point: 1844 units by the 3-D estimate, 1802 in 2-D.
        {"DISTFROMWAYPOINT(\"GUARD\", \"door\")", std::nullopt, nullptr, 90},
        {"2DDISTFROMWAYPOINT(\"GUARD\", \"DOOR\")", std::nullopt, nullptr, 88},
        {"ANGLEFROMWAYPOINT(\"GUARD\", \"DOOR\")", std::nullopt, nullptr, 56},
        {"AMINWAYPOINT(\"GUARD\", \"DOOR\")", std::nullopt, nullptr, 0},
        {"AMINWAYPOINT(\"GUARD\", \"DOOR\")", std::nullopt, atDoor, 1},
        {"DISTFROMWAYPOINT(\"GUARD\", \"DOOR\")", std::nullopt, atDoor, 0},
        {"DISTFROMWAYPOINT(\"GUARD\", \"nowhere\")", std::nullopt, nullptr, 0,
         "DISTFROMWAYPOINT GUARD nowhere: no such waypoint"},
        {"ANGLEFROMWAYPOINT(\"nobody\", \"nowhere\")", std::nullopt, nullptr, 0,
         "ANGLEFROMWAYPOINT nobody nowhere: no such object"},
        {"DISTFROMWAYPOINT(\"GUARD\")", std::nullopt, nullptr, 0},
        // To the centre (3500, 0, 1000) of the trigger box, and (0, 0, -50) of the floor.
        {"DISTFROMTRIGGER(\"GUARD\", \"toyard\")", std::nullopt, nullptr, 102},
        {"DISTFROMEXTENT(\"GUARD\", \"floor\")", std::nullopt, nullptr, 115},
        {"DISTFROMTRIGGER(\"GUARD\", \"FLOOR\")", std::nullopt, nullptr, 0,
         "DISTFROMTRIGGER GUARD FLOOR: no such trigger"},
        {"DISTFROMEXTENT(\"GUARD\", \"TOYARD\")", std::nullopt, nullptr, 0,
         "DISTFROMEXTENT GUARD TOYARD: no such extent"},
        {"DISTFROMEXTENT(\"nobody\", \"nothing\")", std::nullopt, nullptr, 0,
         "DISTFROMEXTENT nobody nothing: no such object"},
        {"AMINTRIGGER(\"GUARD\", \"TOYARD\")", std::nullopt, nullptr, 0},
        {"AMINTRIGGER(\"GUARD\", \"toyard\")", std::nullopt, atDoor, 1},
        {"AMINEXTENT(\"floor\", \"GUARD\")", std::nullopt, nullptr, 1},
        {"AMINEXTENT(\"nothing\", \"GUARD\")", std::nullopt, nullptr, 0, "AMINEXTENT GUARD nothing: no such extent"},
        // (8 x 256, 0) is 2048 units from the figure at (2048, 0): the same point.
        {"2DDISTFROMCOORDS(\"GUARD\", 8, 0)", std::nullopt,
         [](ScriptedWorld& s) {
             guardAt(s, {2048, 0, 0});
         },
         0},
        {"2DDISTFROMCOORDS(\"GUARD\", 0, 0)", std::nullopt,
         [](ScriptedWorld& s) {
             // From (2048, 0) to the origin is 2048 units, which is exactly 100 on the scale of
             // these rows.
             guardAt(s, {2048, 0, 0});
         },
         100},
        {"2DDISTFROMCOORDS(\"nobody\", 0, 0)", std::nullopt, nullptr, 0, "2DDISTFROMCOORDS nobody: no such object"},
        {"2DDISTFROMCOORDS(\"GUARD\", \"x\", 0)", std::nullopt, nullptr, 0},
    };
    for (const Value& v : values) check(v);
}

// The expected numbers come from Python's random.Random(0), so the world's generator has to start
// from the same seed and yield the same sequence, call for call.
TEST(WorldFunctions, RandomIsOneDrawOfTheWorldsGenerator) {
    ScriptedWorld s;
    // The bounds of the first call are given high before low, and the answer must match
    // randint(-5, 1000), so the order of the arguments does not matter. All four calls run in one
    // script because the position in the random sequence carries over from one to the next.
    const ScriptProcessPtr p =
        s.run("~0 = RANDOM(1000, -5)\n~1 = RANDOM(3, 3)\n~2 = RANDOM(1)\n~3 = RANDOM(\"a\", 2)\n");
    // Repeats the draws the script is expected to make, in the same order. The result of
    // randint(3, 3) is not printed, but the call is needed because it moves the generator on.
    // getrandbits(32) then exposes the next raw output, which shows whether the script drew too
    // much or too little.
    std::istringstream python(
        test::runPython("import random\n"
                        "r = random.Random(0)\n"
                        "print(r.randint(-5, 1000))\n"
                        "r.randint(3, 3)\n"
                        "print(r.getrandbits(32))\n"));
    int64_t drawn = 0;
    // Wider than the 32 bits read into it, so the unsigned output fits without a sign.
    uint64_t next = 0;
    python >> drawn >> next;
    EXPECT_EQ(p->locals[0], I(drawn));
    EXPECT_EQ(p->locals[1], I(3));
    EXPECT_EQ(p->locals[2], I(0));
    EXPECT_EQ(p->locals[3], I(0));
    // Equal bounds drew once; a missing or text bound drew nothing.
    EXPECT_EQ(s.world->rng.next32(), next);

    // A range wider than half the 64-bit integers.
    ScriptedWorld wide;
    // The bounds are -2^62 and 2^62, so their difference is 2^63, one more than the largest
    // int64_t. A signed subtraction of the bounds would overflow.
    EXPECT_EQ(wide.value("RANDOM(-4611686018427387904, 4611686018427387904)"),
              I(std::stoll(test::runPython("import random\n"
                                           "print(random.Random(0).randint(-4611686018427387904, "
                                           "4611686018427387904))\n"))));
}

TEST(WorldFunctions, CountBits) {
    // Both bit positions are inclusive: 4 to 7 of 255 are four set bits. Positions past 63 repeat
    // the sign, so -1 has 70 - 60 + 1 = 11 set bits from 60 to 70. Negative positions count
    // nothing, which leaves bit 0 of 5, and a reversed range is empty. A text bound answers 0.
    const Value values[] = {
        {"COUNTBITS(255, 4, 7)", std::nullopt, nullptr, 4},   {"COUNTBITS(-1, 60, 70)", std::nullopt, nullptr, 11},
        {"COUNTBITS(1, 3, 2)", std::nullopt, nullptr, 0},     {"COUNTBITS(5, -3, 0)", std::nullopt, nullptr, 1},
        {"COUNTBITS(5, 0, \"x\")", std::nullopt, nullptr, 0},
    };
    for (const Value& v : values) check(v);
}

TEST(WorldFunctions, FigureStateQueries) {
    // Turns a change to the figure into a setup for a row. The inner lambda copies the change,
    // because it is called long after this parameter has gone.
    const auto setGuard = [](std::function<void(Figure&)> change) {
        return [change](ScriptedWorld& s) { change(*made(*s.world, "GUARD")); };
    };
    // Not all of these answer 1 for yes: ISINCOMBATMODE gives 64. ISMYMOTION turns to 0 once the
    // motion has finished, although its name is still the same. Without a current figure ISAION
    // warns, while ISHIDDEN and ISMYFORM answer 0 silently. ISGRAVITYON likewise answers 0 for an
    // item without complaint, but warns about a name that belongs to no object.
    const Value values[] = {
        {"ISHIDDEN()", "GUARD", setGuard([](Figure& f) { f.hidden = true; }), 1},
        {"ISHIDDEN()", std::nullopt, nullptr, 0},
        {"ISINVULNERABLE()", "GUARD", setGuard([](Figure& f) { f.invulnerable = true; }), 1},
        {"ISINCOMBATMODE()", "GUARD", setGuard([](Figure& f) { f.combat = true; }), 64},
        {"ISINCOMBATMODE()", "GUARD", nullptr, 0},
        {"ISAION()", "GUARD", nullptr, 1},
        {"ISAION()", "GUARD", setGuard([](Figure& f) { f.hold = 2; }), 0},
        {"ISAION()", std::nullopt, nullptr, 0, "ISAION: no current figure"},
        {"ISMYFORM(\"dummy\")", "GUARD", nullptr, 1},
        {"ISMYFORM(\"VOD\")", "GUARD", nullptr, 0},
        {"ISMYFORM()", "GUARD", nullptr, 0, "ISMYFORM: no form name"},
        {"ISMYFORM(\"dummy\")", std::nullopt, nullptr, 0},
        {"ISGRAVITYON(CURFIG)", "GUARD", nullptr, 1},
        {"ISGRAVITYON(\"guard\")", std::nullopt, setGuard([](Figure& f) { f.gravity = false; }), 0},
        {"ISGRAVITYON(\"nobody\")", std::nullopt, nullptr, 0, "ISGRAVITYON nobody: no such object"},
        {"ISGRAVITYON(\"LAMP\")", std::nullopt,
         [](ScriptedWorld& s) { s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt)); }, 0},
        {"ISMYMOTION(\"stand\")", "GUARD", nullptr, 1},
        {"ISMYMOTION(\"STAND\")", "GUARD", setGuard([](Figure& f) { f.finished = true; }), 0},
        {"ISMYMOTION(\"WALK\")", "GUARD", nullptr, 0},
        {"ISPLAYERSMOTION(\"STAND\")", std::nullopt, [](ScriptedWorld& s) { made(*s.world, "PLAYER"); }, 1},
        {"ISPLAYERSMOTION(\"STAND\")", std::nullopt, nullptr, 0},
        {"MOTIONEXISTS(\"stand\")", "GUARD", nullptr, 1},
        {"MOTIONEXISTS(\"FLY\")", "GUARD", nullptr, 0},
    };
    for (const Value& v : values) check(v);
}

TEST(WorldFunctions, SetCurrentFigureByNameOrType) {
    struct Case {
        // Script source including its quotes, as it is pasted between the parentheses of the call.
        const char* argument;
        std::function<void(World&)> setup;
        int64_t answer;
        // The current figure expected after the call, which is checked for failed calls as well.
        std::optional<std::string> curFig;
    };
    // The current figure changes even when the answer is 0: it becomes the upper-cased argument. A
    // type name is replaced by the figure's own name only if a living figure of that type is
    // found, so "dummy" gives GUARD at first but DUMMY once the guard is killed.
    const Case cases[] = {
        {"\"guard\"", nullptr, 1, "GUARD"},
        {"\"dummy\"", nullptr, 1, "GUARD"},  // the figure of that type
        {"\"PLAYER\"", [](World& w) { w.setPlayerName("GUARD"); }, 1, "PLAYER"},
        {"\"guard\"", [](World& w) { w.killFigure(made(w, "GUARD"), nullptr); }, 0, "GUARD"},
        {"\"dummy\"", [](World& w) { w.killFigure(made(w, "GUARD"), nullptr); }, 0, "DUMMY"},
        {"\"nobody\"", nullptr, 0, "NOBODY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScriptedWorld s;
        if (c.setup) c.setup(*s.world);
        // Runs a whole script instead of evaluating an expression, because the current figure has
        // to be read from the process afterwards.
        const ScriptProcessPtr p = s.run(std::string("~0 = SETCURRENTFIGURE(") + c.argument + ")\n");
        EXPECT_EQ(p->locals[0], I(c.answer));
        EXPECT_EQ(p->curFig, c.curFig);
    }

    // FINDNEXTFIGURE walks the figures after FINDFIRSTFIGURE.
    ScriptedWorld s;
    // The figures are made in the order in which the walk is expected to meet them, GUARD and then
    // PLAYER.
    made(*s.world, "GUARD");
    made(*s.world, "PLAYER");
    const ScriptProcessPtr p = s.run("FINDFIRSTFIGURE\n~0 = FINDNEXTFIGURE()\n~1 = FINDNEXTFIGURE()\n");
    EXPECT_EQ(p->locals[0], I(1));
    EXPECT_EQ(p->locals[1], I(0));
    // The second FINDNEXTFIGURE found nothing and answered 0, and it left the current figure at
    // the last one found.
    EXPECT_EQ(p->curFig, std::optional<std::string>("PLAYER"));
}

TEST(WorldFunctions, ItemsAndCarrying) {
    // The two strings given to an item differ on purpose, so the rows can show that either one
    // identifies it: "key" is the first string of one item, "blade" the second of the other.
    const auto carried = [](ScriptedWorld& s) {
        made(*s.world, "GUARD");
        auto key = s.world->addItem(std::make_shared<Item>("KEY", "BRASS", std::optional<std::string>("GUARD")));
        key->slot = "INVENTORY";
        auto knife = s.world->addItem(std::make_shared<Item>("KNIFE", "BLADE", std::optional<std::string>("GUARD")));
        knife->slot = "RTHAND";
    };
    // ISCARRYING needs slot and item to match together, so BRASS is not found in RTHAND although
    // the guard has it in INVENTORY. ANYWHERE accepts any slot. Without a current figure the
    // answer is 0, even though the items exist.
    const Value values[] = {
        {"ISCARRYINGANYTHING(\"inventory\")", "GUARD", carried, 1},
        {"ISCARRYINGANYTHING(\"anywhere\")", "GUARD", carried, 1},
        {"ISCARRYINGANYTHING(\"LTHAND\")", "GUARD", carried, 0},
        {"ISCARRYINGANYTHING(\"INVENTORY\")", std::nullopt, carried, 0},
        {"ISCARRYING(\"INVENTORY\", \"key\")", "GUARD", carried, 1},
        {"ISCARRYING(\"RTHAND\", \"blade\")", "GUARD", carried, 1},
        {"ISCARRYING(\"RTHAND\", \"BRASS\")", "GUARD", carried, 0},
        {"SETCURRENTITEM(\"knife\")", "GUARD", carried, 1},
        {"SETCURRENTITEM(\"spoon\")", "GUARD", carried, 0},
    };
    for (const Value& v : values) check(v);

    ScriptedWorld s;
    carried(s);
    // The table above sees just the answer of SETCURRENTITEM; its effect on the calling process
    // needs the process itself.
    const ScriptProcessPtr p = s.run("~0 = SETCURRENTITEM(\"knife\")\n", ScriptedWorld::as("GUARD"));
    EXPECT_EQ(p->curItem, std::optional<std::string>("KNIFE"));
}

TEST(WorldFunctions, SoundsAndHandles) {
    ScriptedWorld s;
    // The calls share one script, so the queries run while both sounds are still playing, and ~5
    // can use the handle stored in ~0.
    const ScriptProcessPtr p = s.run(
        "~0 = SOUND(\"_door\")\n"
        "~1 = SOUND(\"_door\", 99, 7)\n"
        "~2 = GETSOUNDHANDLE(\"_door\")\n"
        "~3 = ISSOUNDPLAYING(\"_door\")\n"
        "~4 = ISSOUNDPLAYING(\"_step\")\n"
        "~5 = ISHANDLEPLAYING(~0)\n"
        "~6 = SOUND(\"nosuch\")\n");
    const int64_t first = p->locals[0].asInt();
    const int64_t second = p->locals[1].asInt();
    EXPECT_NE(first, second);
    // Three SOUND calls were made, but the unknown name leaves no entry in the log.
    EXPECT_EQ(s.world->audio.soundLog.size(), 2u);
    EXPECT_EQ(s.world->audio.soundLog[1].volume, 99);
    EXPECT_EQ(s.world->audio.soundLog[1].pitch, 7);
    EXPECT_EQ(p->locals[2], I(second));  // the later one while it plays
    EXPECT_EQ(p->locals[3], I(1));
    EXPECT_EQ(p->locals[4], I(0));
    EXPECT_EQ(p->locals[5], I(1));

    // After the later sound ended, the earlier one's handle.
    s.world->audio.stopSound(second);
    EXPECT_EQ(s.value("GETSOUNDHANDLE(\"_door\")"), I(first));
    // Text instead of a handle counts as not playing.
    EXPECT_EQ(s.value("ISHANDLEPLAYING(\"x\")"), I(0));

    // An unknown sound answers a handle that lives 90 ticks.
    const int64_t unknown = p->locals[6].asInt();
    // The handle of an unknown sound is the number of a process, so its lifetime can be followed
    // through the script machine.
    ASSERT_TRUE(s.vm->process(unknown));
    // Checks both sides of the limit: the process is still there after exactly 90 ticks and gone
    // after one more.
    s.ticks(90);
    EXPECT_TRUE(s.vm->process(unknown));
    s.ticks(1);
    EXPECT_FALSE(s.vm->process(unknown));
    // So does GETSOUNDHANDLE of a sound that no longer plays.
    const int64_t later = s.value("GETSOUNDHANDLE(\"_door\")").asInt();
    // Relies on the first sound having run out during the 91 ticks above, as just the second was
    // stopped by hand.
    EXPECT_NE(later, first);
    EXPECT_TRUE(s.vm->process(later));
}

TEST(WorldFunctions, SoundFromAKilledCurrentFigureWarns) {
    ScriptedWorld s;
    s.world->killFigure(made(*s.world, "GUARD"), nullptr);
    // A current figure that cannot be found gives -1, unlike an unknown sound, which still gets a
    // handle.
    EXPECT_EQ(s.value("SOUND(\"_door\")", ScriptedWorld::as("GUARD")), I(-1));
    EXPECT_EQ(s.world->warnings, Strings{"SOUND _door: current figure GUARD not found"});
    EXPECT_TRUE(s.world->audio.soundLog.empty());

    // A figure with a position makes the sound positional.
    ScriptedWorld placed;
    // Uses a second world because the guard of the first one is dead.
    const int64_t handle = placed.value("SOUND(\"_door\")", ScriptedWorld::as("GUARD")).asInt();
    // at() throws if no position was stored for this handle, so a sound without a position fails
    // here as well.
    EXPECT_EQ(placed.world->audio.soundPos.at(handle).key, "GUARD");
}

TEST(WorldFunctions, OtherConcernsAnswerThroughTheirOperations) {
    // The guard stands at y 1000 and the player at y 0 with the same x, so they are 1000 units
    // apart: 100000 / 2048 = 48.8, answered as 48.
    const auto facing = [](ScriptedWorld& s) {
        made(*s.world, "PLAYER")->pos = Vec3{2000, 0, 0};
        made(*s.world, "GUARD")->enemy = "PLAYER";
    };
    const auto lamp = [](ScriptedWorld& s) {
        s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt))->pos = Vec3{2000, 3048, 0};
    };
    // The lamp exists in its 2DDISTFROMITEM row, but the process has no current item, and an item
    // merely present in the world is not used in its place.
    const Value values[] = {
        // The default personal radius, 45 cm, through engine units and back.
        {"ATTACKRADIUS()", "GUARD", nullptr, 45},
        {"ATTACKRADIUS()", std::nullopt, nullptr, 0},
        {"DISTFROMENEMY()", "GUARD", facing, 48},
        {"ANGLEFROMENEMY()", "GUARD", facing, 0},
        {"DISTFROMENEMY()", "GUARD", nullptr, 0},
        {"DISTFROMITEM()", "GUARD", nullptr, 0, "DISTFROMITEM: no current item"},
        {"2DDISTFROMITEM()", "GUARD", lamp, 0, "2DDISTFROMITEM: no current item"},
        {"FIRE(\"BOLT\")", std::nullopt, nullptr, 0, "FIRE: needs a type, a start and a destination"},
        {"MAKEMISSILE()", "GUARD", nullptr, 0, "MAKEMISSILE: needs a missile type"},
        {"MODIFYVOLUMEOVERTIME(999, 0, 5)", std::nullopt, nullptr, 0,
         "MODIFYVOLUMEOVERTIME: nothing to ramp (error 0x3a)"},
        {"FADE(\"hide\")", std::nullopt, nullptr, 0},
        // No block INTRO: the handle of a one-tick pseudo-process, after the caller's 1.
        {"RUNFLIC(\"intro\")", std::nullopt, nullptr, 2},
        {"CREDITSSTATE()", std::nullopt, nullptr, 0},
    };
    for (const Value& v : values) check(v);

    // The current item against the current figure (3048 - 1000 = 2048 units away).
    ScriptedWorld s;
    lamp(s);
    EXPECT_EQ(s.value("2DDISTFROMITEM()", ScriptedWorld::as("GUARD", "LAMP")), I(100));
    EXPECT_EQ(s.value("DISTFROMITEM()", ScriptedWorld::as(std::nullopt, "LAMP")), I(0));
    // The list holds this one warning, which also proves that the successful distance before it
    // raised none.
    EXPECT_EQ(s.world->warnings, Strings{"DISTFROMITEM: no current figure"});

    // Subtitles answer the handle of their timed process; a fade its own.
    const int64_t subtitle = s.value("SUBTITLE(-1, 117, 255, \"Hello\")").asInt();
    EXPECT_TRUE(s.vm->process(subtitle));
    ASSERT_EQ(s.world->audio.subtitleLog.size(), 1u);
    EXPECT_EQ(s.world->audio.subtitleLog[0].handle, subtitle);
    // The fade's state can be followed from outside: palState is 1 while its process lives and 2
    // once it has ended.
    const int64_t fade = s.value("FADE(\"down\", 4)").asInt();
    EXPECT_TRUE(s.vm->process(fade));
    EXPECT_EQ(s.world->picture.presentation.palState, 1);
    // One tick more than the fade's length of 4, which takes its process past the end.
    s.ticks(5);
    EXPECT_FALSE(s.vm->process(fade));
    EXPECT_EQ(s.world->picture.presentation.palState, 2);
}

TEST(WorldFunctions, KeysCamerasLevelsAndTheRest) {
    // A key counts as pressed if it is in either keysHeld or keysCaptured. Camera names may be
    // shortened, but not to two letters: "yar" finds YARD and "ya" does not. ISLEVEL wants the
    // full name, so "TIT" fails for TITLE. An ambient sound that is not set reads as -1.
    const Value values[] = {
        // The low 8 bits of 300 are the scan code 44.
        {"ISKEYPRESSED(300)", std::nullopt, [](ScriptedWorld& s) { s.world->motion.keysHeld = {44}; }, 1},
        {"ISKEYPRESSED(44)", std::nullopt, [](ScriptedWorld& s) { s.world->keysCaptured = {44}; }, 1},
        {"ISKEYPRESSED(45)", std::nullopt, [](ScriptedWorld& s) { s.world->motion.keysHeld = {44}; }, 0},
        {"ISKEYPRESSED(\"a\")", std::nullopt, [](ScriptedWorld& s) { s.world->motion.keysHeld = {44}; }, 0},
        {"ISKEYBOARDCAPTURED()", std::nullopt, [](ScriptedWorld& s) { s.world->setKeyboardCaptured(true); }, 1},
        {"ISCURRENTCAMERA(\"yard\")", std::nullopt, [](ScriptedWorld& s) { s.world->camera = "YARD"; }, 1},
        {"ISCURRENTCAMERA(\"yar\")", std::nullopt, [](ScriptedWorld& s) { s.world->camera = "YARD"; }, 1},
        {"ISCURRENTCAMERA(\"ya\")", std::nullopt, [](ScriptedWorld& s) { s.world->camera = "YARD"; }, 0},
        {"ISCURRENTCAMERA(\"HALL\")", std::nullopt,
         [](ScriptedWorld& s) {
             // The old camera is still set while the switch is pending, yet the camera being
             // switched to already counts as current.
             s.world->camera = "YARD";
             s.world->switchingTo = "HALL";
         },
         1},
        {"ISCURRENTCAMERA(\"HALL\")", std::nullopt, [](ScriptedWorld& s) { s.world->defaultCamera = "HALL"; }, 1},
        {"ISCURRENTCAMERA(\"HALL\")", std::nullopt, nullptr, 0},
        {"ISLEVEL(\"title\")", std::nullopt, nullptr, 1},
        {"ISLEVEL(\"TIT\")", std::nullopt, nullptr, 0},
        {"GETROOMAMBIENT()", std::nullopt, nullptr, -1},
        {"GETROOMAMBIENT()", std::nullopt, [](ScriptedWorld& s) { s.world->audio.roomAmbient = 4; }, 4},
        {"GETCAMERAAMBIENT()", std::nullopt, nullptr, -1},
        {"ISMONITORRUNNING()", std::nullopt, nullptr, 0},
        {"FADE(\"sideways\")", std::nullopt, nullptr, 0, "FADE SIDEWAYS: needs HIDE, SHOW, UP or DOWN (error 0x69)"},
        {"ANGLEFROMEXTENT(\"GUARD\", \"FLOOR\")", std::nullopt, nullptr, 0},
        {"COMPASS()", "GUARD", nullptr, 0},
        {"HEADING()", "GUARD", nullptr, 666},
        {"HEADING(\"nobody\")", std::nullopt, nullptr, 0, "HEADING nobody: no such object"},
    };
    for (const Value& v : values) check(v);
}

}  // namespace
}  // namespace quorvane
