// The world's one entry for the script machine: the call log, the unmodelled notes, the
// choice of the current figure, the statement routing row by row with its fallback, and
// the statements the routing carries out itself. Scripts are written as text and run
// on the real script machine against a world on the synthetic game.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// The int64_t parameter fixes the type before a constructor is chosen. A literal in I(0) is
// therefore an integer variable by then and cannot be taken for a null pointer.
ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(v); }

// WAIT leaves no entry, so the log holds two calls, not three. Both parts of the test also show
// that ISLEVEL matches without regard to case, while the log keeps the argument as the script
// wrote it.
TEST(WorldDispatch, EveryCallIsLoggedWithItsTickAndBlockWhileRecording) {
    ScriptedWorld s;
    const ScriptProcessPtr p = s.run("EXIT\nWAIT 1\n~0 = ISLEVEL(\"title\")\n");
    // The statements before WAIT run at tick 0. The ticks here carry the process past WAIT 1, so
    // ISLEVEL is logged at tick 1 and its answer is in ~0.
    s.ticks(2);
    ASSERT_EQ(s.world->log.size(), 2u);
    // An entry holds the tick, the running block, the kind of call, the name and the arguments.
    // EXIT has no arguments, so its last field is an empty list.
    EXPECT_EQ(s.world->log[0], (RecordingEngine::Entry{0, "TEST1", CallKind::stmt, "EXIT", {}}));
    EXPECT_EQ(s.world->log[1], (RecordingEngine::Entry{1, "TEST1", CallKind::function, "ISLEVEL", {S("title")}}));
    EXPECT_EQ(p->locals[0], I(1));

    // Without recording nothing is logged, and the calls act all the same.
    ScriptedWorld quiet;
    // Recording is on unless it is switched off: the first world logged its calls without setting
    // this flag.
    quiet.world->recordLog = false;
    EXPECT_EQ(quiet.value("ISLEVEL(\"TITLE\")"), I(1));
    quiet.run("EXIT\n");
    EXPECT_TRUE(quiet.world->log.empty());
    EXPECT_TRUE(quiet.world->exitRequested);
}

// The script mixes names that must leave a note with names that must not. BLUR and ANGLEFROMEXTENT
// each run twice to show that the second use adds nothing, while the MON_ statements, DEBUG,
// JUMPON and DISTFROMWAYPOINT must stay out of the list.
TEST(WorldDispatch, UnmodelledNamesAreNotedOncePerNameAndKind) {
    ScriptedWorld s;
    const ScriptProcessPtr p = s.run(
        "BLUR 1\n"
        "BLUR 2\n"
        "~0 = ANGLEFROMEXTENT(\"GUARD\", \"FLOOR\")\n"
        "~1 = ANGLEFROMEXTENT(\"GUARD\", \"FLOOR\")\n"
        "~2 = DISTFROMWAYPOINT(\"GUARD\")\n"
        "MON_DEFINETEXTAREA \"BOX\" 1\n"
        "MON_SET_TAB_STOPS 4\n"
        "DEBUG \"modelled, does nothing\"\n"
        "JUMPON _difficulty_level\n");
    // The same name as a function is another note.
    s.world->call(CallKind::function, "BLUR", {}, *p);
    // The whole list is compared, so the order counts too: notes stand in the order of first use.
    // BLUR appears twice because statement and function are separate kinds.
    EXPECT_EQ(s.world->unmodelled,
              (Strings{"BLUR: unmodelled statement (ignored)", "ANGLEFROMEXTENT: unmodelled function (ignored)",
                       "BLUR: unmodelled function (ignored)"}));
    // An unmodelled function and a modelled one without its arguments both answer 0.
    EXPECT_EQ(p->locals[0], I(0));
    EXPECT_EQ(p->locals[1], I(0));
    EXPECT_EQ(p->locals[2], I(0));
    // Notes about unmodelled names go to their own list and do not count as warnings.
    EXPECT_TRUE(s.world->warnings.empty());
}

// A figure the level defines that is not made yet (the level's own figures are made as
// it loads).
void defineSentry(World& w) {
    // The definition goes into both the map and the order list, so that the two agree on which
    // figures the level has. No figure is made here; that is left to the lookup under test.
    w.data.figDefs["SENTRY"] = FigureDef{"DUMMY", {100, 100, 0}, std::vector<std::string>{}, 1, std::nullopt, 0};
    w.data.figDefOrder.push_back("SENTRY");
}

// SETAI serves as a probe. It acts on the current figure, so the figure that ends up with the AI
// type is the one the world picked for the process.
TEST(WorldDispatch, TheCurrentFigureIsFoundOrMadeFromTheProcess) {
    struct Case {
        const char* name;
        // The name the process starts with, in any case: "guard" must find GUARD. With nullopt the
        // process has no current figure.
        std::optional<std::string> curFig;
        // Changes the world before the script runs; nullptr leaves it as loaded.
        std::function<void(World&)> setup;
        std::optional<std::string> acted;  // the figure SETAI reaches, if any
    };
    // The two PLAYER cases differ only in setup. Once the player's name is set to GUARD, the word
    // PLAYER must lead to GUARD and no longer to a figure called PLAYER.
    const Case cases[] = {
        {"a figure of the world", "guard", nullptr, "GUARD"},
        {"a figure the level defines is made now", "Sentry", defineSentry, "SENTRY"},
        {"PLAYER is the default player", "PLAYER", nullptr, "PLAYER"},
        {"PLAYER is the player under its own name", "PLAYER", [](World& w) { w.setPlayerName("GUARD"); }, "GUARD"},
        {"a killed figure is none", "GUARD",
         [](World& w) { w.killFigure(w.figure(std::optional<std::string>("GUARD")), nullptr); }, std::nullopt},
        {"an unknown name is none", "NOBODY", nullptr, std::nullopt},
        {"no current figure", std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since a figure made, killed or given an AI type in one case
        // would change the result of the next.
        ScriptedWorld s;
        if (c.setup) c.setup(*s.world);
        s.run("SETAI \"watcher\"\n", ScriptedWorld::as(c.curFig));
        // Collects the names of all figures that took the type instead of looking at the expected
        // one alone, so a statement that reached a wrong or second figure fails as well.
        Strings acted;
        for (const auto& f : s.world->allFigures()) {
            if (f->aiType == std::optional<std::string>("WATCHER")) acted.push_back(f->name);
        }
        EXPECT_EQ(acted, c.acted ? Strings{*c.acted} : Strings{});
    }

    // CREATEFIGURE chooses no current figure: the defined SENTRY is not made for it.
    ScriptedWorld s;
    defineSentry(*s.world);
    s.run("CREATEFIGURE \"DUMMY\" \"BOB\"\n", ScriptedWorld::as("SENTRY"));
    // GUARD was made when the level loaded and BOB by the statement. SENTRY would stand in this
    // list if the process's current figure had been looked up on the way.
    EXPECT_EQ(s.world->figures.keys(), (Strings{"GUARD", "BOB"}));
}

TEST(WorldDispatch, StatementsNoRowTakesFallToTheCurrentFigure) {
    ScriptedWorld s;
    // INDIVIDUALIZE CURFIG fails its row (CURITEM) and is carried out on the figure.
    const ScriptProcessPtr p = s.run("INDIVIDUALIZE CURFIG \"warden\"\n", ScriptedWorld::as("GUARD"));
    // The figure is renamed, not copied: the old key GUARD is gone, and the process's current
    // figure moves to the new name with it.
    EXPECT_EQ(s.world->figures.keys(), Strings{"WARDEN"});
    EXPECT_EQ(p->curFig, std::optional<std::string>("WARDEN"));

    // A row whose condition fails, with a figure: callFigure does not know the name.
    ScriptedWorld camera;
    // Both statements want a name and get a number. The shown camera stays unset, the followed
    // name keeps its starting value PLAYER, and no warning is given.
    camera.run("CAMERA 5\nCAMERAFOLLOW 7\n", ScriptedWorld::as("GUARD"));
    EXPECT_FALSE(camera.world->camera);
    EXPECT_EQ(camera.world->follow, "PLAYER");
    EXPECT_TRUE(camera.world->warnings.empty());

    // Without a current figure nothing reaches callFigure.
    ScriptedWorld none;
    // Asks for GUARD first, so that the two lookups below have a figure to dereference.
    none.world->figure(std::optional<std::string>("GUARD"));
    none.run("SETAI \"watcher\"\nDEFINEENEMY \"PLAYER\"\n");
    // GUARD exists but is not current, so neither statement may touch it: no enemy and no AI type.
    EXPECT_FALSE(none.world->figures.find("GUARD")->get()->enemy);
    EXPECT_EQ(none.world->figures.find("GUARD")->get()->aiType, std::optional<std::string>());
}

// One row of the routing: a statement, the context it runs in, what is set up before and
// the effect that shows it reached its handler.
struct Route {
    // The leading number is the row's place in the routing, which makes a failed trace easy to
    // match to its row.
    const char* name;
    const char* body;
    std::optional<std::string> curFig;
    // Runs before the script, for effects that need something in place first; nullptr when the
    // loaded world is enough.
    std::function<void(ScriptedWorld&)> setup;
    // Gets the process as well as the world, because some handlers show their effect only in the
    // process: its locals, current figure, current item or cameras.
    std::function<void(ScriptedWorld&, ScriptProcess&)> check;
};

// A figure GUARD made from the level, and an item KEY owned by it.
void guardWithKey(ScriptedWorld& s) {
    // The figure comes first, as the item names it as owner. Scripts that use this setup run as
    // GUARD and begin with SETCURRENTITEM("KEY"), which makes the item current for the statement
    // being tested.
    s.world->figure(std::optional<std::string>("GUARD"));
    s.world->addItem(std::make_shared<Item>("KEY", "KEY", std::optional<std::string>("GUARD")));
}

// Dereferences the lookup without a check, so GUARD must already be among the figures. Unlike a
// call to the world's figure(), it reads the stored entry directly.
std::shared_ptr<Figure> guard(ScriptedWorld& s) { return *s.world->figures.find("GUARD"); }

// Compares the full text, so a changed error number or a name in another case counts as not found.
// Other warnings in the list do no harm.
bool warned(ScriptedWorld& s, const std::string& text) {
    return std::find(s.world->warnings.begin(), s.world->warnings.end(), text) != s.world->warnings.end();
}

// Several rows use missing or bad arguments on purpose. The warning carries the statement's name,
// which proves which handler was reached without building a scene in which the statement could
// succeed.
TEST(WorldDispatch, EveryRowReachesItsHandler) {
    const Route routes[] = {
        {"1 monitor statements", "MON_START \"NOSUCH\"\nMON_DESTROYOPTIONS\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(
                 warned(s, "MON_START NOSUCH: MONITORS/NOSUCH.CAM not found in " + s.game.folder().displayPath()));
             // Only the second statement is recorded as a code. It also shows that the failed
             // MON_START did not end the script.
             EXPECT_EQ(s.world->monitors.monitorCodes(),
                       (std::vector<World::MonitorCode>{{"MON_DESTROYOPTIONS", std::nullopt}}));
         }},
        {"2 EXIT", "EXIT\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(s.world->exitRequested); }},
        {"3 ADDLOGENTRY", "ADDLOGENTRY \"notes\" \"first\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(*s.world->logEntries.find("NOTES"), Strings{"FIRST"}); }},
        {"4 REMOVELOGENTRY", "ADDLOGENTRY \"notes\" \"first\"\nREMOVELOGENTRY \"notes\" \"first\"\n", std::nullopt,
         nullptr, [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(s.world->logEntries.find("NOTES")->empty()); }},
        {"5 CAMERA", "CAMERA \"yard\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.world->camera, std::optional<std::string>("YARD")); }},
        {"6 LOADLEVEL", "LOADLEVEL \"nowhere\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(warned(s, "LOADLEVEL NOWHERE: no such level (no INITGAME/NOWHERE.IFF)")); }},
        {"7 KILL", "KILL\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.world->killedFigures.count("GUARD"), 1u); }},
        {"8 CREATEFIGURE", "CREATEFIGURE \"DUMMY\" \"BOB\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             EXPECT_TRUE(s.world->figures.contains("BOB"));
             // The new figure becomes the current one of the process, so the statements that
             // follow in the script act on it.
             EXPECT_EQ(p.curFig, std::optional<std::string>("BOB"));
         }},
        {"9 CREATEITEM", "CREATEITEM \"lamp\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             EXPECT_TRUE(s.world->items.contains("LAMP"));
             EXPECT_EQ(p.curItem, std::optional<std::string>("LAMP"));
         }},
        {"10 INDIVIDUALIZE CURITEM", "SETCURRENTITEM(\"KEY\")\nINDIVIDUALIZE CURITEM \"goldkey\"\n", "GUARD",
         guardWithKey,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // The list holds GOLDKEY alone, so the item was renamed and not duplicated. The
             // process's current item has to follow, or it would name an item that is gone.
             EXPECT_EQ(s.world->items.keys(), Strings{"GOLDKEY"});
             EXPECT_EQ(p.curItem, std::optional<std::string>("GOLDKEY"));
         }},
        {"11 PLACEITEM", "SETCURRENTITEM(\"KEY\")\nPLACEITEM \"inventory\"\n", "GUARD", guardWithKey,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_EQ((*s.world->items.find("KEY"))->slot, std::optional<std::string>("INVENTORY"));
         }},
        {"12 MAKEFLATOBJECT", "MAKEFLATOBJECT\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "MAKEFLATOBJECT: needs a CAM and a sequence"));
         }},
        {"13 EXPLODE", "EXPLODE \"curfig\" \"bogus\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "EXPLODE BOGUS: unknown option (error 0x66)"));
         }},
        {"14 THROWCURITEM", "THROWCURITEM\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "THROWCURITEM: no current figure (error 0x4d)"));
         }},
        {"15 SETFLOOROFPHYS", "SETFLOOROFPHYS\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "SETFLOOROFPHYS: needs a PHYS name (error 0xfc)"));
         }},
        {"16 TELEPORTALLONPHYS", "TELEPORTALLONPHYS \"floor\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             // One name is given where two are needed, so the statement stops at its argument
             // check.
             EXPECT_TRUE(warned(s, "TELEPORTALLONPHYS: needs two PHYS names (error 0xff)"));
         }},
        {"17 audio statements", "REPLACESOUND \"nosuch\" \"_door\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "REPLACESOUND: not a sound name (error 0x34)"));
         }},
        // SKIN is a still texture: there is nothing to animate.
        {"18 ANIMATE", "ANIMATE CURFIG \"skin\" \"LOOP\" 2 3\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(guard(s)->anim.count("SKIN"), 0u); }},
        {"19 SETREFERENT", "SETREFERENT \"guard\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // The process holds its referent weakly, so it must be locked before comparing. The
             // cast gives the figure's pointer the untyped form, and the comparison is then one of
             // object identity.
             EXPECT_EQ(p.referent.lock(), std::static_pointer_cast<void>(guard(s)));
         }},
        {"20 INCVIRTUALSECONDS", "INCVIRTUALSECONDS 5\n", std::nullopt,
         [](ScriptedWorld& s) { s.vm->setGlobal("_timetest", I(7)); },
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.vm->globals["_timetest"], I(0)); }},
        {"21 FORCERELOAD", "FORCERELOAD\n", std::nullopt,
         [](ScriptedWorld& s) {
             // The player is named and then made before the script runs, so that FORCERELOAD has
             // one to act on. The check afterwards finds -1 in the first value of the PLAYER
             // object record.
             s.world->setPlayerName("PLAYER");
             s.world->figure(std::optional<std::string>("PLAYER"));
         },
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.vm->objectRecord("PLAYER")[0], I(-1)); }},
        {"22 CHANGEMYFORM", "CHANGEMYFORM \"VOD\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "CHANGEMYFORM: no current figure (error 0x4d)"));
         }},
        {"23 GRABCRITTER", "GRABCRITTER \"guard\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "GRABCRITTER: needs an object and a limb (error 0x123)"));
         }},
        {"24 RELEASEFROMLIMB", "RELEASEFROMLIMB\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             EXPECT_TRUE(warned(s, "RELEASEFROMLIMB: needs a limb (error 0x4f)"));
         }},
        {"25 FREEHAND", "FREEHAND \"right\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(warned(s, "FREEHAND: no current figure (error 0x4d)")); }},
        {"26 presentation statements", "CHANGEPALETTE 1 2 3 4\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             // The four arguments are split: the first three, 1 2 3, form the colour list and the
             // last, 4, is the tick count.
             EXPECT_EQ(s.world->picture.presentation.cp, (std::vector<int64_t>{1, 2, 3}));
             EXPECT_EQ(s.world->picture.presentation.cpTicks, 4);
         }},
        {"27 show statements", "FREEZE\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(s.world->picture.show.frozen); }},
        {"28 KILLCURITEM", "SETCURRENTITEM(\"KEY\")\nKILLCURITEM\n", "GUARD", guardWithKey,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // Both sides are checked: the item leaves the world, and the process no longer has a
             // current item that would point to it.
             EXPECT_TRUE(s.world->items.empty());
             EXPECT_FALSE(p.curItem);
         }},
        {"29 CAMERAAUTOACTIVATE", "CAMERAAUTOACTIVATE \"hall\" \"off\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.world->disabled, std::set<std::string>{"HALL"}); }},
        {"30 CAMERAFOLLOW", "CAMERAFOLLOW \"guard\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.world->follow, "GUARD"); }},
        {"31 FINDFIRSTFIGURE", "FINDFIRSTFIGURE\n", std::nullopt,
         [](ScriptedWorld& s) { s.world->figure(std::optional<std::string>("GUARD")); },
         [](ScriptedWorld&, ScriptProcess& p) { EXPECT_EQ(p.curFig, std::optional<std::string>("GUARD")); }},
        {"32 GRAVITY", "GRAVITY CURFIG \"off\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_FALSE(guard(s)->gravity); }},
        {"33 COLLISIONS", "COLLISIONS CURFIG\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(guard(s)->noCollide); }},
        {"34 BOUNCINESS", "BOUNCINESS \"guard\" \"on\"\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(guard(s)->bouncy); }},
        {"35 STOPVELOCITY", "STOPVELOCITY CURFIG\n", "GUARD",
         [](ScriptedWorld& s) { s.world->figure(std::optional<std::string>("GUARD"))->vx = 9; },
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(guard(s)->vx, 0); }},
        {"36 SETVELOCITY", "SETVELOCITY CURFIG 1 2 3\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             // The three components are put into one array, so that a swapped axis shows up with
             // all its values in a single failure message.
             EXPECT_EQ((std::array<int64_t, 3>{guard(s)->vx, guard(s)->vy, guard(s)->vz}),
                       (std::array<int64_t, 3>{1, 2, 3}));
         }},
        {"37 LEAP", "LEAP CURFIG \"nowhere\" 10 20\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(warned(s, "LEAP nowhere: no such object")); }},
        {"38 LINKMETOCAMERAS", "LINKMETOCAMERAS \"hall\"\n", std::nullopt, nullptr,
         [](ScriptedWorld&, ScriptProcess& p) { EXPECT_EQ(p.cameras, Strings{"HALL"}); }},
        {"39 DEFINEVIEWINGCAMS", "ADDVIEWINGCAMS \"yard\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) {
             // HALL is not in the statement, so it was on the figure's list before. YARD is added
             // behind it and the list is not replaced.
             EXPECT_EQ(guard(s)->viewCams, (Strings{"HALL", "YARD"}));
         }},
        {"40 STOPSOUND", "~0 = SOUND(\"_door\")\nSTOPSOUND ~0\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // A stop is recorded as the tick and the handle. The handle is the one SOUND returned
             // into ~0, and the tick is 0 because the script never waits.
             EXPECT_EQ(s.world->audio.soundStops, (std::vector<World::HandleAt>{{0, p.locals[0].asInt()}}));
         }},
        {"41 STOPALLSOUNDS", "~0 = SOUND(\"_door\")\nSTOPALLSOUNDS\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // The same record as for STOPSOUND, although the script names no handle here.
             EXPECT_EQ(s.world->audio.soundStops, (std::vector<World::HandleAt>{{0, p.locals[0].asInt()}}));
         }},
        {"42 STOPAMBIENT", "~0 = AMBIENT(\"_step\")\nSTOPAMBIENT ~0\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess& p) {
             // An ambient loop is released rather than stopped, and this is read from a separate
             // list, not from soundStops.
             EXPECT_EQ(s.world->audio.soundReleases(), (std::vector<World::HandleAt>{{0, p.locals[0].asInt()}}));
         }},
        {"43 MUSIC", "MUSIC 5\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(s.world->audio.currentMusic, std::optional<ScriptValue>(I(5))); }},
        {"44 CAPTUREKEYBOARD", "CAPTUREKEYBOARD \"keys\"\n", std::nullopt,
         [](ScriptedWorld& s) { s.load("{ KEYS\n  WAIT 1\n}\n"); },
         [](ScriptedWorld& s, ScriptProcess&) {
             // The argument "keys" names a script block, which the setup has loaded. The hook
             // keeps that name in upper case.
             EXPECT_TRUE(s.world->keyboardCaptured());
             EXPECT_EQ(s.world->picture.show.keyHook, std::optional<std::string>("KEYS"));
         }},
        {"45 RELEASEKEYBOARD", "CAPTUREKEYBOARD\nRELEASEKEYBOARD\n", std::nullopt, nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_FALSE(s.world->keyboardCaptured()); }},
        {"46 APPLY", "APPLY CURFIG \"smear\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_TRUE(warned(s, "APPLY SMEAR: unknown mode")); }},
        {"47 AI", "AI \"off\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(guard(s)->hold, 1); }},
        {"48 anything else", "DEFINEENEMY \"player\"\n", "GUARD", nullptr,
         [](ScriptedWorld& s, ScriptProcess&) { EXPECT_EQ(guard(s)->enemy, std::optional<std::string>("PLAYER")); }},
    };
    // Every row gets its own world, so a row cannot pass on an effect or warning left by an
    // earlier one.
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        ScriptedWorld s;
        if (route.setup) route.setup(s);
        const ScriptProcessPtr p = s.run(route.body, ScriptedWorld::as(route.curFig));
        // The check below dereferences the process. A failure here leaves the whole test, so the
        // rows after it are not run.
        ASSERT_TRUE(p);
        route.check(s, *p);
    }
}

// EXIT only raises a flag on the world. The process is not ended, and the assignment after it
// still takes place.
TEST(WorldDispatch, ExitAsksToQuitAndTheScriptGoesOn) {
    ScriptedWorld s;
    const ScriptProcessPtr p = s.run("EXIT\n~0 = 7\n");
    EXPECT_TRUE(s.world->exitRequested);
    EXPECT_EQ(p->locals[0], I(7));
}

TEST(WorldDispatch, CameraForms) {
    struct Case {
        const char* body;
        bool locked;                         // scriptAuto switched off
        std::optional<std::string> camera;   // the camera shown afterwards
        std::optional<std::string> picture;  // shownPicture
        // The only warning expected; nullopt means that there must be none at all.
        std::optional<std::string> warning;
    };
    // Only a camera name locks the choice, and an unknown second word such as "other" does not
    // matter. With LOAD, UNLOAD, SHOW and AT nothing is switched; SHOW with a name still sets the
    // picture. A number is passed over without a warning. Names are stored in upper case, but the
    // warnings repeat the script's own spelling.
    const Case cases[] = {
        {"CAMERA \"hall\"\n", true, "HALL", std::nullopt, std::nullopt},
        {"CAMERA \"yard\" \"other\"\n", true, "YARD", std::nullopt, std::nullopt},
        {"CAMERA \"yard\" \"load\"\n", false, std::nullopt, std::nullopt, std::nullopt},
        {"CAMERA \"yard\" \"unload\"\n", false, std::nullopt, std::nullopt,
         "CAMERA yard unload: logged only, no switch"},
        {"CAMERA \"show\" \"map\"\n", false, std::nullopt, "MAP", "CAMERA show map: logged only, no switch"},
        {"CAMERA \"show\"\n", false, std::nullopt, std::nullopt, "CAMERA show: logged only, no switch"},
        {"CAMERA \"at\" 1 2\n", false, std::nullopt, std::nullopt, "CAMERA at 1 2: logged only, no switch"},
        {"CAMERA 3\n", false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ScriptedWorld s;
        s.run(c.body);
        // Locking means that scriptAuto goes off: for "hall" locked is true, so scriptAuto must be
        // false.
        EXPECT_EQ(s.world->scriptAuto, !c.locked);
        EXPECT_EQ(s.world->camera, c.camera);
        EXPECT_EQ(s.world->shownPicture, c.picture);
        EXPECT_EQ(s.world->warnings, c.warning ? Strings{*c.warning} : Strings{});
    }

    // A lock records its reason; UNLOCK gives the choice back to the world.
    ScriptedWorld s;
    // A waiting candidate is planted by hand to show that the lock drops it; otherwise an old
    // choice could outlive the script's decision.
    s.world->candidate = "YARD";
    s.run("CAMERA \"hall\"\n");
    EXPECT_FALSE(s.world->candidate);
    // The size is asserted before the entry is read, since indexing an empty list would be
    // undefined.
    ASSERT_EQ(s.world->cameraChanges.size(), 1u);
    EXPECT_EQ(s.world->cameraChanges[0].reason, "script CAMERA (locked)");
    EXPECT_EQ(s.world->cameraChanges[0].to, "HALL");
    // Planted a second time because the lock removed the first one. UNLOCK must clear it too, so
    // that automatic choice starts afresh.
    s.world->candidate = "YARD";
    s.run("CAMERA \"unlock\"\n");
    EXPECT_TRUE(s.world->scriptAuto);
    EXPECT_FALSE(s.world->candidate);
    // UNLOCK does not switch by itself: HALL stays shown until another choice is made.
    EXPECT_EQ(s.world->camera, std::optional<std::string>("HALL"));
}

TEST(WorldDispatch, CameraExclusionAndFollowing) {
    ScriptedWorld s;
    // The set of excluded cameras goes from HALL to HALL and YARD, and back to YARD alone when
    // HALL is switched on again. The last two lines change nothing: 5 is not a name, and "door"
    // comes without ON or OFF.
    s.run(
        "CAMERAAUTOACTIVATE \"hall\" \"OFF\"\nCAMERAAUTOACTIVATE \"yard\" \"off\"\nCAMERAAUTOACTIVATE \"hall\" \"on\"\n"
        "CAMERAAUTOACTIVATE 5 \"off\"\nCAMERAAUTOACTIVATE \"door\"\n");
    EXPECT_EQ(s.world->disabled, std::set<std::string>{"YARD"});
    // The second statement gives a pair of numbers instead of a name, so the figure followed
    // before it is kept.
    s.run("CAMERAFOLLOW \"guard\"\nCAMERAFOLLOW (1, 2)\n");
    EXPECT_EQ(s.world->follow, "GUARD");
}

TEST(WorldDispatch, MusicRequestsAreLoggedWithTheirTick) {
    ScriptedWorld s;
    s.run("MUSIC 3\nWAIT 2\nMUSIC \"theme\"\n");
    // The first request runs at tick 0 and the second after WAIT 2, at tick 2, so the world must
    // be stepped far enough to reach it.
    s.ticks(3);
    EXPECT_EQ(s.world->audio.currentMusic, std::optional<ScriptValue>(S("theme")));
    // Requests keep the type and spelling of their argument: the number 3 stays a number, and
    // "theme" is not put in upper case.
    EXPECT_EQ(s.world->audio.musicLog, (std::vector<World::MusicRequest>{{0, I(3)}, {2, S("theme")}}));
}

TEST(WorldDispatch, StopSoundEndsOnlySoundHandles) {
    ScriptedWorld s;
    // The long wait keeps this process alive through the test, so it can end only if STOPSOUND
    // wrongly ends it.
    s.load("{ IDLER\nWAIT 100\n}\n");
    // Three arguments that must have no effect: the handle of an ordinary process, a sound's name
    // instead of its handle, and a number that belongs to no process here.
    const ScriptProcessPtr p = s.run(
        "~0 = SOUND(\"_door\")\n"
        "~1 = PROCESS(\"IDLER\")\n"
        "STOPSOUND ~1\n"
        "STOPSOUND \"_door\"\n"
        "STOPSOUND 999\n");
    const int64_t sound = p->locals[0].asInt();
    const int64_t idler = p->locals[1].asInt();
    // Sounds and script blocks are both looked up as processes of the machine, which is why
    // STOPSOUND has to tell their handles apart.
    ASSERT_TRUE(s.vm->process(sound));
    ASSERT_TRUE(s.vm->process(idler));
    EXPECT_TRUE(s.world->audio.soundStops.empty());

    // This is a new process with locals of its own, so ~0 of the first script is out of reach and
    // the handle is written into the text as a number.
    s.run("STOPSOUND " + std::to_string(sound) + "\n");
    EXPECT_FALSE(s.vm->process(sound));
    EXPECT_TRUE(s.vm->process(idler));
    EXPECT_EQ(s.world->audio.soundStops, (std::vector<World::HandleAt>{{0, sound}}));
}

// Ambient loops count as started sounds here: AMBIENT's handle is stopped too, after the one from
// SOUND because it was started later.
TEST(WorldDispatch, StopAllSoundsStopsEveryStartedSoundInOrder) {
    ScriptedWorld s;
    const ScriptProcessPtr p = s.run("~0 = SOUND(\"_door\")\n~1 = AMBIENT(\"_step\")\nSTOPALLSOUNDS\n");
    EXPECT_EQ(s.world->audio.soundStops,
              (std::vector<World::HandleAt>{{0, p->locals[0].asInt()}, {0, p->locals[1].asInt()}}));
    EXPECT_FALSE(s.vm->process(p->locals[0].asInt()));
    EXPECT_FALSE(s.vm->process(p->locals[1].asInt()));
}

TEST(WorldDispatch, StopAmbientReleasesOnlyLiveLoops) {
    ScriptedWorld s;
    // Of the three STOPAMBIENT lines only the second takes effect. ~0 is a plain sound and not a
    // loop, and the last line finds ~1 already released, so one release is recorded and not two.
    const ScriptProcessPtr p = s.run(
        "~0 = SOUND(\"_door\")\n"
        "~1 = AMBIENT(\"_step\")\n"
        "STOPAMBIENT ~0\n"
        "STOPAMBIENT ~1\n"
        "STOPAMBIENT ~1\n");
    EXPECT_EQ(s.world->audio.soundReleases(), (std::vector<World::HandleAt>{{0, p->locals[1].asInt()}}));
    // A released loop plays on.
    EXPECT_TRUE(s.vm->process(p->locals[1].asInt()));
}

TEST(WorldDispatch, SoundStatementsNeedAScriptMachine) {
    ScriptedWorld s;
    const ScriptProcessPtr p = s.run("~0 = SOUND(\"_door\")\n");
    // The same calls without a machine do nothing.
    World& w = *s.world;
    // Holds the machine on its own account, so that it outlives the world's pointer and can still
    // be asked about the sound at the end.
    const std::shared_ptr<ScriptVM> keep = s.vm;
    w.vm.reset();
    // The calls go straight to the world with the first script's process and a valid handle, so
    // the missing machine is the only reason for them to do nothing.
    w.call(CallKind::stmt, "STOPSOUND", {p->locals[0]}, *p);
    w.call(CallKind::stmt, "STOPALLSOUNDS", {}, *p);
    EXPECT_TRUE(w.audio.soundStops.empty());
    // The sound is still running, so neither call reached the machine by another way.
    EXPECT_TRUE(keep->process(p->locals[0].asInt()));
}

}  // namespace
}  // namespace quorvane
