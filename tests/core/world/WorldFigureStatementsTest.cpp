// The script statements on figures, items and the game's log: creating and killing
// figures, the figure switches and velocities, viewing cameras, AI, the statements on
// the current figure, items, and log entries with their times. Scripts are written as
// text and run on the real script machine against a world on the synthetic game.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

ScriptValue I(int64_t v) { return ScriptValue(v); }

// Lookup through World::figure also makes a figure that is not yet in the world, so "PLAYER"
// yields the default player and "GUARD" the level's guard. The result is null when the name cannot
// be made or has been killed.
std::shared_ptr<Figure> made(World& w, const std::string& name) { return w.figure(std::optional<std::string>(name)); }

// Values go into consecutive slots from 0, so in a figure's record the first number given is its
// hit points.
ScriptRecord record(std::initializer_list<int64_t> values) {
    ScriptRecord out;
    size_t i = 0;
    for (const int64_t v : values) out[i++] = ScriptValue(v);
    return out;
}

// Each case runs one script in a fresh world. The type "player" makes the new figure the player,
// under the name in the second argument, and a name already in the world is reused instead of
// added twice: creating BOB again as VOD still leaves GUARD and BOB. An unknown type only warns
// and leaves the current figure as it was, and a single argument does nothing at all.
TEST(WorldFigureStatements, CreateFigure) {
    struct Case {
        const char* body;
        // This figure is looked up before the script runs and bound to its process; nullopt runs
        // the script without a current figure.
        std::optional<std::string> curFig;  // before
        Strings figures;                    // afterwards, in order (GUARD is the level's)
        std::optional<std::string> after;   // the process's current figure
        // It stays empty unless the type given was "player"; creating a figure of another type
        // must not name a player.
        std::optional<std::string> player;
        Strings warnings;
    };
    const Case cases[] = {
        {"CREATEFIGURE \"player\" \"dummy\"\n", std::nullopt, {"GUARD", "DUMMY"}, "DUMMY", "DUMMY", {}},
        {"CREATEFIGURE \"DUMMY\" \"bob\" 7\n", std::nullopt, {"GUARD", "BOB"}, "BOB", std::nullopt, {}},
        {"CREATEFIGURE 7 \"DUMMY\"\n", std::nullopt, {"GUARD", "DUMMY"}, "DUMMY", std::nullopt, {}},
        {"CREATEFIGURE \"DUMMY\" \"bob\"\nCREATEFIGURE \"VOD\" \"BOB\"\n",
         std::nullopt,
         {"GUARD", "BOB"},
         "BOB",
         std::nullopt,
         {}},
        {"CREATEFIGURE \"VOD\" \"guard\"\n", std::nullopt, {"GUARD"}, "GUARD", std::nullopt, {}},
        {"CREATEFIGURE \"ghost\" \"casper\"\n",
         "GUARD",
         {"GUARD"},
         "GUARD",
         std::nullopt,
         {"CREATEFIGURE GHOST: no such figure type (no BODY/GHOST.BED)"}},
        {"CREATEFIGURE \"PLAYER\"\n", std::nullopt, {"GUARD"}, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        if (c.curFig) made(*s.world, *c.curFig);
        const ScriptProcessPtr p = s.run(c.body, ScriptedWorld::as(c.curFig));
        // The comparison includes order, so a new figure has to be appended after the level's
        // GUARD.
        EXPECT_EQ(s.world->figures.keys(), c.figures);
        EXPECT_EQ(p->curFig, c.after);
        EXPECT_EQ(s.world->playerName(), c.player);
        EXPECT_EQ(s.world->warnings, c.warnings);
    }
}

TEST(WorldFigureStatements, ANewFigureStandsWithItsPropertiesAndHitPoints) {
    // The callback changes the game's files before the world is built from them, so the BOB block
    // is already there when CREATEFIGURE looks up the figure's properties.
    ScriptedWorld s([](test::SyntheticGame& game) {
        game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() +
                                       "{ BOB\n<MAX HPS = 40>\n<ELASTICITY = 150>\n<IS_BOUNCY = 1>\n}\n");
    });
    // BOB has the type DUMMY but a property block under its own name, while VOD is created through
    // "player" and becomes the player. One script thus covers both kinds.
    s.run("CREATEFIGURE \"dummy\" \"bob\"\nCREATEFIGURE \"player\" \"vod\"\n");
    const std::shared_ptr<Figure> bob = *s.world->figures.find("BOB");
    EXPECT_EQ(bob->type, "DUMMY");
    // CREATEFIGURE gives no position; the figure is in the world but stands nowhere until
    // something places it.
    EXPECT_FALSE(bob->pos);
    EXPECT_EQ(bob->heading, 0);
    EXPECT_EQ(bob->motion, std::optional<std::string>("STAND"));
    EXPECT_TRUE(bob->loop);
    EXPECT_EQ(bob->speed, 400);  // the type's MY_SPEED
    // Elasticity and bounciness come from the block named after the figure, whereas the speed
    // above comes from its type, so both blocks are read.
    EXPECT_EQ(bob->elasticity, 150);
    EXPECT_TRUE(bob->bouncy);
    // The AI name defaults to the figure's own name, not to its type DUMMY.
    EXPECT_EQ(bob->aiType, std::optional<std::string>("BOB"));
    EXPECT_FALSE(bob->viewCams);
    // MAX HPS fills two slots, 0 and 5: BOB's block says 40, so both hold 40 and the remaining
    // eight are zero. VOD gets 100 in the same two slots.
    EXPECT_EQ(s.vm->objectRecord("BOB"), record({40, 0, 0, 0, 0, 40, 0, 0, 0, 0}));
    EXPECT_EQ(s.vm->objectRecord("VOD"), record({100, 0, 0, 0, 0, 100, 0, 0, 0, 0}));
    // Pointer equality shows that the player is the very figure held under VOD, not a second
    // object.
    EXPECT_EQ(s.world->player(), *s.world->figures.find("VOD"));
}

TEST(WorldFigureStatements, AKilledFigureCanBeCreatedAgain) {
    ScriptedWorld s;
    // KILL has no argument and works on BOB because CREATEFIGURE has just made BOB the process's
    // current figure.
    s.run("CREATEFIGURE \"dummy\" \"bob\"\nKILL\nCREATEFIGURE \"dummy\" \"bob\"\n");
    EXPECT_TRUE(s.world->figures.contains("BOB"));
    // Creation has to take the name off the killed set, because World::figure returns nothing for
    // a name still listed there.
    EXPECT_EQ(s.world->killedFigures.count("BOB"), 0u);
    // The hit points must be written afresh, since KILL had left -666 in this slot.
    EXPECT_EQ(s.vm->objectRecord("BOB")[0], I(100));
}

// KILL takes the current figure when it has no argument or CURFIG, and otherwise the named figure
// in any letter case. A name that matches nothing, or 0, kills nobody; it does not fall back to
// the current figure, which is why those cases run with GUARD as current.
TEST(WorldFigureStatements, KillLeavesTheDeadMark) {
    struct Case {
        const char* body;
        std::optional<std::string> curFig;
        const char* killed;  // empty for none
    };
    const Case cases[] = {
        {"KILL\n", "GUARD", "GUARD"},
        {"KILL CURFIG\n", "GUARD", "GUARD"},
        {"KILL \"guard\"\n", std::nullopt, "GUARD"},
        {"KILL \"player\"\n", std::nullopt, "PLAYER"},
        {"KILL \"nobody\"\n", "GUARD", ""},
        {"KILL 0\n", "GUARD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        // The player is no level figure, so this lookup makes it before the script names it.
        made(*s.world, "PLAYER");
        s.run(c.body, ScriptedWorld::as(c.curFig));
        const std::string killed = c.killed;
        // Comparing the whole set also proves that no other figure was killed along with the
        // expected one.
        EXPECT_EQ(s.world->killedFigures, killed.empty() ? std::set<std::string>{} : std::set<std::string>{killed});
        // With nobody killed there is no name whose traces could be checked below.
        if (killed.empty()) continue;
        // The level still defines GUARD, so a plain lookup would make it again; the entry in
        // killedFigures is what stops that.
        EXPECT_FALSE(s.world->figure(std::optional<std::string>(killed)));
        EXPECT_FALSE(s.world->figures.contains(killed));
        EXPECT_EQ(s.world->deadFigures.count(killed), 1u);
        // Slot 0 is overwritten with -666, the mark by which scripts can tell a dead figure from
        // one at zero hit points.
        EXPECT_EQ(s.vm->objectRecord(killed)[0], I(-666));
    }
}

TEST(WorldFigureStatements, KillSparesTheGodModePlayersHitPointsAndTheCallingAIProcess) {
    ScriptedWorld s;
    made(*s.world, "PLAYER");
    // A known value is stored first, so that an untouched slot 0 can be told from one holding the
    // dead mark.
    s.vm->objects["PLAYER"] = record({100});
    s.world->setGodMode(true);
    s.run("KILL \"PLAYER\"\n");
    EXPECT_EQ(s.vm->objectRecord("PLAYER")[0], I(100));
    // God mode protects only the hit points: the player is still recorded as killed.
    EXPECT_EQ(s.world->killedFigures.count("PLAYER"), 1u);

    // A figure killed from its own AI process: the process goes on; another AI process ends.
    ScriptedWorld own;
    s.load("{ UNUSED\n}\n");
    // GUARD_AI sets ~0 after its KILL, which happens only if the process outlives the figure.
    // LOOKOUT waits 100 ticks, so it is still alive when its figure is killed from elsewhere.
    own.load("{ GUARD_AI\nKILL\n~0 = 1\n}\n{ LOOKOUT\nWAIT 100\n}\n");
    const std::shared_ptr<Figure> g = made(*own.world, "GUARD");
    // The process has to be registered as the guard's AI process before KILL executes, so it is
    // spawned without running, tied to the figure on the next line and then run by hand.
    const ScriptProcessPtr ai = own.vm->spawn("GUARD_AI", {}, ScriptedWorld::as("GUARD"), false);
    g->aiProc = ai;
    own.vm->run(*ai);
    EXPECT_EQ(ai->locals[0], I(1));
    // The figure lets go of its process even though the process itself carries on.
    EXPECT_FALSE(g->aiProc);

    const std::shared_ptr<Figure> p = made(*own.world, "PLAYER");
    const ScriptProcessPtr lookout = own.vm->spawn("LOOKOUT", {}, ScriptedWorld::as("PLAYER"));
    p->aiProc = lookout;
    own.run("KILL \"player\"\n");
    // Here KILL comes from a different process, so the AI process is ended and its handle no
    // longer finds anything in the machine.
    EXPECT_TRUE(lookout->done);
    EXPECT_FALSE(own.vm->process(lookout->handle));
}

TEST(WorldFigureStatements, KillStopsTheFiguresPositionalSoundsAndClearsItsTasks) {
    ScriptedWorld s;
    const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
    // Both sounds start with GUARD as current figure, which ties them to its position. Their
    // handles are kept in ~0 and ~1 for the comparison below.
    const ScriptProcessPtr p = s.run("~0 = SOUND(\"_door\")\n~1 = SOUND(\"_step\")\n", ScriptedWorld::as("GUARD"));
    // The same sound without a current figure is the control: it belongs to nobody and has to
    // survive the kill.
    const int64_t other = s.value("SOUND(\"_step\")").asInt();
    // A walk, an avoidance point and trigger state are planted directly, so that KILL has
    // something to clear in each field.
    g->go = std::make_shared<Go>(std::array<double, 2>{0, 0}, 0, "WALK", 614);
    g->avoid = {Figure::Avoid{"PLAYER", 5}};
    g->inTrig = std::vector<uint8_t>{1};
    s.run("KILL\n", ScriptedWorld::as("GUARD"));
    std::set<int64_t> stopped;
    // Gathering the handles in a set makes the check independent of the order in which the sounds
    // are stopped.
    for (const World::HandleAt& stop : s.world->audio.soundStops) stopped.insert(stop.handle);
    EXPECT_EQ(stopped, (std::set<int64_t>{p->locals[0].asInt(), p->locals[1].asInt()}));
    EXPECT_TRUE(s.vm->process(other));
    EXPECT_TRUE(s.world->audio.soundPos.empty());
    EXPECT_FALSE(g->go);
    EXPECT_TRUE(g->avoid.empty());
    EXPECT_FALSE(g->inTrig);
}

// Only "on" in any letter case switches something on; other words such as "yes" or "no" switch it
// off, which is why INVULNERABLE "yes" undoes the "on" before it. With no word after CURFIG,
// COLLISIONS turns collisions off while GRAVITY leaves gravity on. TURN subtracts its angle, so 90
// from heading 0 gives -90, and a text argument leaves the heading alone.
TEST(WorldFigureStatements, Switches) {
    struct Case {
        const char* body;
        // This is evaluated on the guard after the script has run.
        std::function<bool(const Figure&)> holds;
    };
    const Case cases[] = {
        {"COLLISIONS CURFIG\n", [](const Figure& f) { return f.noCollide; }},
        {"COLLISIONS CURFIG \"on\"\n", [](const Figure& f) { return !f.noCollide; }},
        {"COLLISIONS CURFIG \"off\"\n", [](const Figure& f) { return f.noCollide; }},
        {"COLLISIONS \"guard\"\n", [](const Figure& f) { return !f.noCollide; }},
        {"GRAVITY CURFIG \"off\"\n", [](const Figure& f) { return !f.gravity; }},
        {"GRAVITY CURFIG\n", [](const Figure& f) { return f.gravity; }},
        {"BOUNCINESS CURFIG \"on\"\n", [](const Figure& f) { return f.bouncy; }},
        {"BOUNCINESS \"guard\" \"on\"\nBOUNCINESS \"GUARD\" \"no\"\n", [](const Figure& f) { return !f.bouncy; }},
        {"INVULNERABLE \"on\"\n", [](const Figure& f) { return f.invulnerable; }},
        {"INVULNERABLE \"on\"\nINVULNERABLE \"yes\"\n", [](const Figure& f) { return !f.invulnerable; }},
        {"COMBATMODE \"ON\"\n", [](const Figure& f) { return f.combat; }},
        {"SETAI \"patrol\"\n", [](const Figure& f) { return f.aiType == std::optional<std::string>("PATROL"); }},
        {"TURN 90\n", [](const Figure& f) { return f.heading == -90; }},
        {"TURN \"left\"\n", [](const Figure& f) { return f.heading == 0; }},
        {"STOPMOTION\n", [](const Figure& f) { return f.frozen && !f.confront; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
        // Each case starts with a confrontation under way, because STOPMOTION must end it as well
        // as freeze the figure.
        g->confront = std::make_shared<ConfrontTask>();
        s.run(c.body, ScriptedWorld::as("GUARD"));
        EXPECT_TRUE(c.holds(*g));
    }
}

// Each statement is checked by one visible effect on the figure, its process or the warnings,
// enough to show that it reached the right operation with the right arguments. Every case starts
// from the same scene: the guard turned to 40 with the player as its enemy.
TEST(WorldFigureStatements, StatementsOnTheCurrentFigureReachTheirOperations) {
    struct Case {
        const char* body;
        std::function<void(ScriptedWorld&, Figure&, ScriptProcess&)> check;
    };
    const Case cases[] = {
        {"FLOATATHEIGHT \"nowhere\"\n",
         [](ScriptedWorld& s, Figure&, ScriptProcess&) {
             // This warning keeps the script's own spelling, whereas the avoidance warning below
             // shows the name in upper case.
             EXPECT_EQ(s.world->warnings, Strings{"FLOATATHEIGHT nowhere: no such waypoint"});
         }},
        {"ADDAVOIDANCEPOINT \"door\" 5\nADDAVOIDANCEPOINT \"door\" 0\n",
         [](ScriptedWorld& s, Figure& g, ScriptProcess&) {
             // The refused value 0 neither removes the point nor changes it: DOOR keeps its 5.
             EXPECT_EQ(g.avoid, (std::vector<Figure::Avoid>{{"DOOR", 5}}));
             EXPECT_EQ(s.world->warnings, Strings{"ADDAVOIDANCEPOINT DOOR 0: refused"});
         }},
        {"ADDAVOIDANCEPOINT \"door\" 5\nREMOVEAVOIDANCEPOINT \"DOOR\"\n",
         [](ScriptedWorld&, Figure& g, ScriptProcess&) { EXPECT_TRUE(g.avoid.empty()); }},
        {"CONFRONTENEMY\n", [](ScriptedWorld&, Figure& g, ScriptProcess&) { EXPECT_NEAR(g.heading, 0, 1e-9); }},
        // Energy damage 10, less the difficulty's 4 for a figure that is not the player.
        {"DAMAGE \"energy\" 10 4\n",
         [](ScriptedWorld& s, Figure&, ScriptProcess&) { EXPECT_EQ(s.vm->objectRecord("GUARD")[0], I(24)); }},
        {"GO \"door\"\n",
         [](ScriptedWorld&, Figure& g, ScriptProcess& p) {
             // On the floor (the top of FLOOR, 0) at the DUMMY type's foot offset, 80.
             EXPECT_EQ(g.pos, (std::optional<Vec3>(Vec3{3500, 0, 80})));
             // Without a motion GO places the figure at once, so the script has nothing to wait
             // for and ends.
             EXPECT_TRUE(p.done);
         }},
        {"GO \"door\" \"walk\"\n",
         [](ScriptedWorld&, Figure& g, ScriptProcess& p) {
             // The check is fatal because the next line reads through this pointer.
             ASSERT_TRUE(g.go);
             EXPECT_EQ(g.go->motion, "WALK");
             EXPECT_EQ(g.motion, std::optional<std::string>("WALK"));
             EXPECT_FALSE(p.done);  // waiting for the walk
         }},
        {"GO \"nowhere\"\n",
         [](ScriptedWorld& s, Figure&, ScriptProcess&) {
             // An unknown target gives a warning and no error that would stop the script machine.
             EXPECT_EQ(s.world->warnings, Strings{"GO nowhere: unknown target"});
         }},
        {"FACE 45\n", [](ScriptedWorld&, Figure& g, ScriptProcess&) { EXPECT_EQ(g.heading, 45); }},
        {"MOTION \"walk\"\n",
         [](ScriptedWorld&, Figure& g, ScriptProcess& p) {
             EXPECT_EQ(g.motion, std::optional<std::string>("WALK"));
             EXPECT_FALSE(p.done);  // waiting for the motion
         }},
        {"MOTION \"fly\"\n", [](ScriptedWorld& s, Figure&,
                                ScriptProcess&) { EXPECT_EQ(s.world->warnings, Strings{"DUMMY has no motion FLY (none in the motion files BODY/DUMMY.BED lists)"}); }},
        {"SNAPTOPOSE \"walk\" 1\n",
         [](ScriptedWorld&, Figure& g, ScriptProcess&) {
             EXPECT_EQ(g.motion, std::optional<std::string>("WALK"));
             // The second argument picks the position within the motion: WALK is shown at index 1
             // instead of from its start.
             EXPECT_EQ(g.idx, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
        made(*s.world, "PLAYER")->pos = Vec3{2000, 0, 0};  // straight ahead of the guard
        g->enemy = "PLAYER";
        // Starting away from 0 makes turning visible: CONFRONTENEMY has to bring the heading from
        // 40 to 0, and FACE 45 sets it outright and does not add to it.
        g->heading = 40;
        const ScriptProcessPtr p = s.run(c.body, ScriptedWorld::as("GUARD"));
        c.check(s, *g, *p);
    }
}

// The item has been added without its physics, so GRAVITY itself must load them. The switch has to
// hold after that load, hence both checks.
TEST(WorldFigureStatements, ItemGravityLoadsItsPhysicsFirst) {
    ScriptedWorld s;
    auto lamp = s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    s.run("GRAVITY CURITEM \"off\"\n", ScriptedWorld::as(std::nullopt, "LAMP"));
    EXPECT_TRUE(lamp->physicsLoaded);
    EXPECT_FALSE(lamp->gravity);
}

TEST(WorldFigureStatements, Velocities) {
    ScriptedWorld s;
    const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
    auto lamp = s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    // A nonzero step shows the difference between the two statements: SETVELOCITY leaves it alone
    // and STOPVELOCITY clears it.
    g->step = {4, 5, 6};
    // Velocities are cut to signed 32 bits: 4294967297 is 2^32 + 1 and becomes 1, and -4294967298
    // is -(2^32 + 2) and becomes -2.
    s.run("SETVELOCITY CURFIG 4294967297 -1 -4294967298\nSETVELOCITY \"lamp\" 7 8 9\n", ScriptedWorld::as("GUARD"));
    EXPECT_EQ((std::array<int64_t, 3>{g->vx, g->vy, g->vz}), (std::array<int64_t, 3>{1, -1, -2}));
    EXPECT_EQ(g->step, (Int3L{4, 5, 6}));
    EXPECT_EQ(lamp->vel, (Int3L{7, 8, 9}));
    // Setting an item's velocity loads its physics too, just as switching its gravity does.
    EXPECT_TRUE(lamp->physicsLoaded);

    s.run("SETVELOCITY CURFIG 1 \"x\" 3\nSTOPVELOCITY CURITEM\n", ScriptedWorld::as("GUARD", "LAMP"));
    EXPECT_EQ(g->vx, 1);
    EXPECT_EQ(lamp->vel, (Int3L{0, 0, 0}));
    // The figure is named here because this process has no current figure.
    s.run("STOPVELOCITY \"guard\"\n");
    EXPECT_EQ((std::array<int64_t, 3>{g->vx, g->vy, g->vz}), (std::array<int64_t, 3>{0, 0, 0}));
    EXPECT_EQ(g->step, (Int3L{0, 0, 0}));
}

// The last argument is the speed, and a target, if given, comes first; an extra argument between
// the target and the numbers is skipped. For "door" the guard at (2000, 1000) leaps toward (3500,
// 0): 2048 * 213 / 256 = 1704 and 2048 * -142 / 256 = -1136. A text speed does nothing silently,
// while an unknown target warns.
TEST(WorldFigureStatements, LeapsAlongTheFacingOrTowardATarget) {
    struct Case {
        const char* body;
        Int3L velocity;
        Strings warnings;
    };
    const Case cases[] = {
        // Speed 100 is 2048 units along the facing (row 1, (0, 256, 0) at heading 0) / 256.
        {"LEAP CURFIG 0 100\n", {0, 2048, 0}, {}},
        // Toward the way point: row 1 is (1500, -1000, 0) scaled to 256, (213, -142, 0).
        {"LEAP CURFIG \"door\" 0 100\n", {1704, -1136, 0}, {}},
        {"LEAP CURFIG \"door\" \"ignored\" 0 100\n", {1704, -1136, 0}, {}},
        {"LEAP CURFIG \"nowhere\" 0 100\n", {0, 0, 0}, {"LEAP nowhere: no such object"}},
        {"LEAP CURFIG 0 \"fast\"\n", {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
        s.run(c.body, ScriptedWorld::as("GUARD"));
        // A new guard has no velocity, so zeros mean that the statement set nothing.
        EXPECT_EQ((Int3L{g->vx, g->vy, g->vz}), c.velocity);
        EXPECT_EQ(s.world->warnings, c.warnings);
    }
}

TEST(WorldFigureStatements, ViewingCamerasKeepThirtyDistinctNames) {
    std::string names;
    // The names are cam0 to cam34, 35 in all, more than a list can hold.
    for (int i = 0; i < 35; ++i) names += " \"cam" + std::to_string(i) + "\"";
    ScriptedWorld s;
    const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
    // The number 5 is no camera name and is passed over, which leaves 36 distinct names with
    // "hall" in front.
    s.run("DEFINEVIEWINGCAMS \"hall\" 5" + names + "\n", ScriptedWorld::as("GUARD"));
    // Names beyond the limit are dropped from the end: HALL and CAM0 to CAM28 make 1 + 29 = 30.
    ASSERT_EQ(g->viewCams->size(), 30u);
    EXPECT_EQ(g->viewCams->front(), "HALL");
    EXPECT_EQ(g->viewCams->back(), "CAM28");
    s.run("DEFINEVIEWINGCAMS \"yard\"\nADDVIEWINGCAMS \"YARD\" \"hall\"\n", ScriptedWorld::as("GUARD"));
    // DEFINEVIEWINGCAMS replaces the whole list, and ADDVIEWINGCAMS appends only names not yet in
    // it, so YARD stays single.
    EXPECT_EQ(g->viewCams, (Strings{"YARD", "HALL"}));

    // A figure without a list (the player, or one made by CREATEFIGURE) gets none.
    s.run("CREATEFIGURE \"DUMMY\" \"BOB\"\nADDVIEWINGCAMS \"HALL\"\n");
    EXPECT_FALSE((*s.world->figures.find("BOB"))->viewCams);
}

// The hold is a count, not a flag: two "off" and one "on" give 1 + 1 - 1 = 1, so the guard is
// still held. "on" at zero stays at zero. NO_STOP_MOTION counts as an option only when there is a
// current figure; without one it is taken as a figure's name and warned about.
TEST(WorldFigureStatements, AISwitch) {
    struct Case {
        const char* body;
        std::optional<std::string> curFig;
        // Zero means the guard's AI is free to run.
        int64_t guardHold;
        Strings warnings;
    };
    const Case cases[] = {
        {"AI \"off\"\n", "GUARD", 1, {}},
        {"AI \"off\"\nAI \"off\"\nAI \"on\"\n", "GUARD", 1, {}},
        {"AI \"on\"\n", "GUARD", 0, {}},
        {"AI \"off\" \"guard\"\n", std::nullopt, 1, {}},
        {"AI \"off\" \"NO_STOP_MOTION\"\n", "GUARD", 1, {}},
        {"AI \"off\"\n", std::nullopt, 0, {}},
        {"AI \"off\" \"nobody\"\n", "GUARD", 0, {"AI OFF NOBODY: no such figure"}},
        {"AI \"off\" \"NO_STOP_MOTION\"\n", std::nullopt, 0, {"AI OFF NO_STOP_MOTION: no such figure"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
        s.run(c.body, ScriptedWorld::as(c.curFig));
        EXPECT_EQ(g->hold, c.guardHold);
        EXPECT_EQ(s.world->warnings, c.warnings);
    }
}

TEST(WorldFigureStatements, EnemiesAndSparring) {
    ScriptedWorld s;
    const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
    const std::shared_ptr<Figure> p = made(*s.world, "PLAYER");
    s.run("SPARWITHPLAYER\n", ScriptedWorld::as("GUARD"));
    // Sparring sets the flag on the calling figure and makes the two each other's enemy.
    EXPECT_TRUE(g->spar);
    EXPECT_EQ(g->enemy, std::optional<std::string>("PLAYER"));
    EXPECT_EQ(p->enemy, std::optional<std::string>("GUARD"));

    // The player sparring with itself only sets its flag.
    s.run("SPARWITHPLAYER\n", ScriptedWorld::as("PLAYER"));
    // Had the player been paired with itself, its enemy would now be PLAYER.
    EXPECT_EQ(p->enemy, std::optional<std::string>("GUARD"));

    // TURNTOENEMY with any argument turns at most 10 degrees; without, all the way.
    p->pos = Vec3{2000, 0, 0};  // straight ahead of the guard at (2000, 1000)
    g->heading = 40;
    s.run("TURNTOENEMY 0\n", ScriptedWorld::as("GUARD"));
    // One limited step from 40 toward 0 stops at 30.
    EXPECT_DOUBLE_EQ(g->heading, 30);
    s.run("TURNTOENEMY\n", ScriptedWorld::as("GUARD"));
    // The full turn computes its angle from the positions, so a tiny rounding error is allowed.
    EXPECT_NEAR(g->heading, 0, 1e-9);
}

TEST(WorldFigureStatements, Items) {
    ScriptedWorld s;
    made(*s.world, "GUARD");
    // These values stand for leftovers of an earlier LAMP, which creation has to discard.
    s.vm->objects["LAMP"] = record({5});
    const ScriptProcessPtr p = s.run("CREATEITEM \"lamp\"\nCREATEITEM \"LAMP\"\n", ScriptedWorld::as("GUARD"));
    // A second item of the same name gets the suffix #2, so keys stay unique.
    EXPECT_EQ(s.world->items.keys(), (Strings{"LAMP", "LAMP#2"}));
    // Each CREATEITEM makes its item current, so the last one counts.
    EXPECT_EQ(p->curItem, std::optional<std::string>("LAMP#2"));
    // The owner is the current figure of the process that created the item.
    EXPECT_EQ((*s.world->items.find("LAMP"))->owner, std::optional<std::string>("GUARD"));
    // A new item starts without script values.
    EXPECT_EQ(s.vm->objects.count("LAMP"), 0u);

    // Renaming, placing and removing act on the process's current item.
    const ScriptProcessPtr q =
        s.run("INDIVIDUALIZE CURITEM \"torch\"\nPLACEITEM \"inventory\"\n", ScriptedWorld::as("GUARD", "LAMP#2"));
    EXPECT_EQ(s.world->items.keys(), (Strings{"LAMP", "TORCH"}));
    // The process's current item follows the new name; with the old key, PLACEITEM in the same
    // script would not find it.
    EXPECT_EQ(q->curItem, std::optional<std::string>("TORCH"));
    EXPECT_EQ((*s.world->items.find("TORCH"))->slot, std::optional<std::string>("INVENTORY"));

    const ScriptProcessPtr r = s.run("KILLCURITEM\n", ScriptedWorld::as("GUARD", "TORCH"));
    EXPECT_EQ(s.world->items.keys(), Strings{"LAMP"});
    // The process must not keep naming an item that has gone.
    EXPECT_FALSE(r->curItem);

    // Without a current item KILLCURITEM still clears it; the others do nothing.
    const ScriptProcessPtr none =
        s.run("INDIVIDUALIZE CURITEM \"x\"\nPLACEITEM \"GROUND\"\nKILLCURITEM\n", ScriptedWorld::as("GUARD", "GONE"));
    EXPECT_FALSE(none->curItem);
    EXPECT_EQ(s.world->items.keys(), Strings{"LAMP"});
}

TEST(WorldFigureStatements, KillingTheCurrentItemEndsTheProcessesBoundToIt) {
    ScriptedWorld s;
    auto lamp = s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    s.load("{ LAMP_GLOW\nWAIT 100\n}\n");
    // Spawning with LAMP as current item binds the process to that item, and the long wait keeps
    // it alive until the kill.
    const ScriptProcessPtr glow = s.vm->spawn("LAMP_GLOW", {}, ScriptedWorld::as(std::nullopt, "LAMP"));
    // The referent is held weakly, so it has to be locked to compare it. Without this binding the
    // end of the process would prove nothing about the item.
    ASSERT_EQ(glow->referent.lock(), std::static_pointer_cast<void>(lamp));
    s.run("KILLCURITEM\n", ScriptedWorld::as(std::nullopt, "LAMP"));
    EXPECT_TRUE(glow->done);
}

TEST(WorldFigureStatements, LogEntriesKeepTheirTimes) {
    ScriptedWorld s;
    made(*s.world, "GUARD");
    // This block runs when an entry is added to GUARD's log and writes to another log, SEEN, so it
    // does not trigger itself.
    s.load("{ GUARD_LOG_ADDED\n~0 = 1\nADDLOGENTRY \"seen\" \"guard block\"\n}\n");
    // The wait puts the second entry at another time, and the last statement repeats an entry
    // already there.
    s.run("ADDLOGENTRY \"guard\" \"door\"\nWAIT 2\nADDLOGENTRY \"GUARD\" \"Key\"\nADDLOGENTRY \"guard\" \"DOOR\"\n");
    // Three ticks are enough to pass the WAIT 2 and run the rest of the script.
    s.ticks(3);
    EXPECT_EQ(*s.world->logEntries.find("GUARD"), (Strings{"DOOR", "KEY"}));
    // Times are parallel to the entries: DOOR at 0, KEY at 2. The repeated DOOR neither adds a
    // time nor changes the old one.
    EXPECT_EQ(s.world->logEntryTimes.at("GUARD"), (std::vector<int64_t>{0, 2}));
    // The figure's block ran for each entry added, not for the repeated one.
    EXPECT_EQ(*s.world->logEntries.find("SEEN"), Strings{"GUARD BLOCK"});
    EXPECT_EQ(s.world->logEntries.keys(), (Strings{"GUARD", "SEEN"}));

    // Frozen ticks do not count.
    s.world->picture.show.frozenTicks = 1;
    // While frozen, the log's time stands at the start of the freeze less the ticks frozen before:
    // 2 - 1 = 1.
    s.world->picture.show.frozenSince = 2;
    s.world->addLogEntry("notes", "later");
    EXPECT_EQ(s.world->logEntryTimes.at("NOTES"), (std::vector<int64_t>{1}));
    EXPECT_EQ(s.world->logTime(), 1);
    s.world->picture.show.frozenSince.reset();
    // Once the freeze is lifted the clock follows the machine's tick again, still less the one
    // frozen tick.
    EXPECT_EQ(s.world->logTime(), s.vm->tick - 1);

    // Removal takes the last argument and every occurrence; an unknown log is made empty.
    s.world->addLogEntry("notes", "other");
    s.run("REMOVELOGENTRY \"notes\" \"ignored\" \"LATER\"\nREMOVELOGENTRY \"empty\" \"x\"\n");
    EXPECT_EQ(*s.world->logEntries.find("NOTES"), Strings{"OTHER"});
    // The time goes together with its entry, leaving the one that belongs to OTHER.
    EXPECT_EQ(s.world->logEntryTimes.at("NOTES").size(), 1u);
    EXPECT_TRUE(s.world->logEntries.find("EMPTY")->empty());
    EXPECT_TRUE(s.world->logEntryTimes.at("EMPTY").empty());
    s.run("REMOVELOGENTRY \"notes\" \"other\"\n");
    EXPECT_TRUE(s.world->logEntries.find("NOTES")->empty());
    // Entries and times are matched by index, so their lengths must agree in each log after all
    // these additions and removals.
    for (const std::string& log : s.world->logEntries.keys()) {
        EXPECT_EQ(s.world->logEntries.find(log)->size(), s.world->logEntryTimes.at(log).size()) << log;
    }
}

// These tests are called directly and compare slot and type as given, so lower case fails. The
// item is matched by its type BRASS, not by its key KEY. ANYWHERE accepts any slot, a missing type
// accepts any item, and a null figure carries nothing.
TEST(WorldFigureStatements, CarryingTestsCompareExactly) {
    ScriptedWorld s;
    const std::shared_ptr<Figure> g = made(*s.world, "GUARD");
    auto key = s.world->addItem(std::make_shared<Item>("KEY", "BRASS", std::optional<std::string>("GUARD")));
    key->slot = "INVENTORY";
    EXPECT_TRUE(s.world->isCarrying(g.get(), "INVENTORY", std::nullopt));
    EXPECT_TRUE(s.world->isCarrying(g.get(), "ANYWHERE", std::string("BRASS")));
    EXPECT_FALSE(s.world->isCarrying(g.get(), "inventory", std::nullopt));
    EXPECT_FALSE(s.world->isCarrying(g.get(), "INVENTORY", std::string("brass")));
    EXPECT_FALSE(s.world->isCarrying(nullptr, "ANYWHERE", std::nullopt));
}

}  // namespace
}  // namespace quorvane
