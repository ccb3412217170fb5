// The monitor statements and functions: starting and stopping the world's monitor
// screen, the statements that drive it, its events for the scripts, the monitor codes,
// and the functions the world installs in a new screen. The screen "TERM" of the
// synthetic game has a background and the elements QUIB (a button), LOGT and INVT
// (lists), CAMV (a viewport), BARS (a scale) and LAMP (a picture); the screen "NEWS"
// has a list NEWT and a button with its label, over English and German text archives.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/CAMWriter.h"
#include "support/MonitorWriter.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// Taking int64_t explicitly lets the checks write plain literals such as I(0) and still compare
// them with the integer values that script locals hold.
ScriptValue I(int64_t v) { return ScriptValue(v); }

// Passed to the ScriptedWorld constructor as a callback, so the files are in the synthetic game
// before a test runs its first MON_START.
void addMonitors(test::SyntheticGame& game) {
    // The first entry, named like the file, becomes the screen's background and does not appear in
    // its element order. The six names after it become the elements, in this order.
    game.builder.file("MONITORS/TERM.CAM", test::monitorFile({"term", "QUIB", "LOGT", "INVT", "CAMV", "BARS", "LAMP"}));
    // ARROW is the entry a new screen is expected to have as its pointer. HAND.CAM gives
    // MON_SETPTR a second archive whose entry has a different name, so a change of pointer can be
    // told apart.
    game.builder.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW"}));
    game.builder.file("MONITORS/HAND.CAM", test::monitorFile({"FINGER"}));
    // OKAB and OKAL form a button and its label: defining the button must also fill and activate
    // the label. NEWT is the list, and the tests expect it not to scroll.
    game.builder.file("MONITORS/NEWS.CAM", test::MonitorWriter()
                                               .box("NEWT", 0, 0, 100, 50, test::MonitorWriter::style({1, 2, 3, 4, 5}, 7))
                                               .box("OKAB", 0, 0, 10, 10)
                                               .box("OKAL", 0, 0, 40, 10)
                                               .build());
    // Three bytes cannot make up a monitor file, so the start fails in the reader. That is a
    // different failure from a file that is not found, and it brings its own message.
    game.builder.file("MONITORS/BROKEN.CAM", Bytes{1, 2, 3});
    // DIARY starts with a line without a key and has SECOND twice. A list must show the key-less
    // line first and take "second", the earlier of the two texts, for the repeated key.
    game.builder.file("MONITORS/TEXT.FLX",
                      test::monitorTexts({{"DIARY", "[] Diary\n[FIRST] first\n[SECOND] second\n[SECOND] again"},
                                          {"CARRIED", "[KEY] key\n[MAP] map\n[PAPER] paper"}}));
    // The German DIARY has no key-less line. A list switched to German while it runs therefore
    // keeps "Diary", while a list first defined in German has no such entry.
    game.builder.file("MONITORS/GTEXT.FLX", test::monitorTexts({{"DIARY", "[FIRST] erstens\n[SECOND] zweitens"}}));
}

// A world whose monitor TERM runs.
struct MonitorWorld : ScriptedWorld {
    MonitorWorld() : ScriptedWorld(addMonitors) { run("MON_START \"term\"\n"); }

    // Dereferences the running monitor without a check, so it may be called only while a screen
    // runs, not after MON_STOP. element() likewise needs a name that the screen has.
    MonitorScreen& screen() { return *world->monitor(); }
    MonitorScreen::Element& element(const std::string& name) { return *screen().element(name); }
};

TEST(WorldMonitor, StartingAndStoppingTheMonitor) {
    ScriptedWorld s(addMonitors);
    // Set before any start, because a new screen takes its language from the settings when it is
    // made.
    s.world->settings->language = "G";
    s.run("MON_START \"nosuch\"\n");
    EXPECT_FALSE(s.world->monitor());
    // The warning quotes the name as the script wrote it, while the file looked for is in upper
    // case: "nosuch" becomes MONITORS/NOSUCH.CAM.
    const std::string missing = "MON_START nosuch: MONITORS/NOSUCH.CAM not found in " + s.game.folder().displayPath();
    EXPECT_EQ(s.world->warnings, Strings{missing});

    // The number in front is passed over and the first text is taken as the screen's name, which
    // is stored in upper case.
    s.run("MON_START 5 \"term\"\n");
    // Holding the shared pointer lets the later check prove that a failed start keeps this very
    // screen, not merely an equal one.
    const std::shared_ptr<MonitorScreen> screen = s.world->monitor();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->name, "TERM");
    EXPECT_EQ(screen->language(), "G");
    EXPECT_TRUE(screen->background);
    EXPECT_EQ(screen->order, (Strings{"QUIB", "LOGT", "INVT", "CAMV", "BARS", "LAMP"}));
    // Lower case here checks that elements are found whatever the case of the name.
    EXPECT_EQ(screen->element("quib")->kind, 'B');
    EXPECT_EQ(screen->pointerEntry, "ARROW");

    // A screen that cannot be made leaves the running one.
    s.run("MON_START \"gone\"\n");
    EXPECT_EQ(s.world->monitor(), screen);
    // One warning for "nosuch" and one for "gone"; the start that worked added none.
    EXPECT_EQ(s.world->warnings.size(), 2u);

    s.run("MON_STOP\n");
    EXPECT_FALSE(s.world->monitor());
    EXPECT_EQ(s.value("ISMONITORRUNNING()"), I(0));
}

TEST(WorldMonitor, FailuresToStartAreReportedOncePerText) {
    ScriptedWorld s(addMonitors);
    // Five starts give two warnings: the repeated "broken" is reported once, "Broken" counts as a
    // different text, and the two starts without a name are passed over silently.
    s.run("MON_START \"broken\"\nMON_START \"broken\"\nMON_START \"Broken\"\nMON_START\nMON_START 3\n");
    EXPECT_FALSE(s.world->monitor());
    ASSERT_EQ(s.world->warnings.size(), 2u);
    // The name as the script wrote it, then the reader's own message.
    EXPECT_EQ(s.world->warnings[0].rfind("MON_START broken: ", 0), 0u) << s.world->warnings[0];
    EXPECT_EQ(s.world->warnings[1].rfind("MON_START Broken: ", 0), 0u) << s.world->warnings[1];
    // The prefix alone would mean that the reader's message was lost.
    EXPECT_NE(s.world->warnings[0], "MON_START broken: ");
    EXPECT_TRUE(s.world->unmodelled.empty());
}

TEST(WorldMonitor, ListsAndTextsFromTheArchivesInTheLanguageOfTheSettings) {
    ScriptedWorld s(addMonitors);
    s.world->addLogEntry("DIARY", "second");
    // DIARY has no line with this key, so the logged entry must give no list entry and no warning.
    s.world->addLogEntry("DIARY", "nothing");
    // The log supplies SECOND and ADDENTRY appends FIRST, so the list follows the order of logging
    // and adding, not that of the archive. The button text carries one part per language, "/E" and
    // "/G". The text area and tab stop statements are checked only for leaving no warning and no
    // unmodelled report.
    s.run("MON_START \"news\"\nMON_DEFINELIST \"newt\" \"diary\"\nADDENTRY \"newt\" \"first\"\n"
          "MON_DEFINEBUTTON \"okab\" \"/EYes/GJa\" 3\nMON_DEFINETEXTAREA \"newt\" 1 2 3 4\n"
          "MON_SET_TAB_STOPS 10 20\n");
    MonitorScreen& screen = *s.world->monitor();
    // This reference stays good through the change of language, which refills the element in
    // place. The second MON_START makes a new screen, so from there on the element is fetched from
    // the world again.
    const MonitorScreen::Element& list = *screen.element("NEWT");
    EXPECT_EQ(list.entries, (std::vector<MonitorScreen::Entry>{{"", "Diary"}, {"SECOND", "second"}, {"FIRST", "first"}}));
    EXPECT_EQ(list.entryTimes.size(), 3u);
    EXPECT_EQ(list.entryTimes[1], std::optional<int64_t>(0));  // the log entry's time
    EXPECT_EQ(screen.element("OKAL")->text, "Yes");
    EXPECT_TRUE(screen.element("OKAL")->active);
    s.run("MON_SCROLLLIST \"newt\" 43\n");  // "+"
    EXPECT_EQ(list.selected, 1);
    // Moving the selection leaves the entry's key as a pending highlight, the same field that
    // MON_JUMP turns into a "_HIGHLIGHT" event.
    EXPECT_EQ(screen.highlightPending, "SECOND");

    // The player changes the language: the running screen follows.
    s.world->monitors.setLanguage("G");
    // Entries are looked up again by key and keep their places. "Diary" has no key to look up, so
    // it stays as it was.
    EXPECT_EQ(list.entries, (std::vector<MonitorScreen::Entry>{{"", "Diary"}, {"SECOND", "zweitens"}, {"FIRST", "erstens"}}));
    EXPECT_EQ(screen.element("OKAB")->text, "Ja");
    EXPECT_EQ(screen.element("OKAL")->text, "Ja");

    // A screen started in German reads the German archive.
    s.run("MON_START \"news\"\nMON_DEFINELIST \"newt\" \"diary\"\nREMOVEENTRY \"newt\" \"**second\"\n"
          "MON_SCROLLLIST \"newt\" 208\n");
    // FIRST is missing because ADDENTRY changed only the earlier screen, while SECOND comes back
    // from the world's log. The "**second" given to REMOVEENTRY does not take SECOND away.
    EXPECT_EQ(s.world->monitor()->element("NEWT")->entries,
              (std::vector<MonitorScreen::Entry>{{"SECOND", "zweitens"}}));
    EXPECT_EQ(s.world->monitor()->element("NEWT")->top, 0);  // no font: no scrolling
    EXPECT_TRUE(s.world->warnings.empty());
    EXPECT_TRUE(s.world->unmodelled.empty());
}

TEST(WorldMonitor, StatementsDriveTheRunningScreen) {
    // One script with its expected effect on TERM. setup may be null and then nothing is prepared;
    // check must be set, as the loop calls it without a test.
    struct Case {
        const char* body;
        std::function<void(MonitorWorld&)> setup;
        std::function<void(MonitorWorld&, ScriptProcess&)> check;
    };
    const Case cases[] = {
        {"MON_ENABLEINPUT 0\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_FALSE(m.screen().inputEnabled);
             // Switching input off must not ask for the mouse to be moved; switching it on again
             // does, to where the pointer stands, as the next case shows.
             EXPECT_FALSE(m.screen().mouseWarp);
         }},
        {"MON_ENABLEINPUT 0\nMON_ENABLEINPUT 1\n",
         [](MonitorWorld& m) {
             m.screen().pointer = {30, 40};
         },
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_TRUE(m.screen().inputEnabled);
             EXPECT_EQ(m.screen().mouseWarp, (std::optional<ScreenPoint>(ScreenPoint{30, 40})));
         }},
        {"MON_ENABLEINPUT \"x\"\n", [](MonitorWorld& m) { m.screen().inputEnabled = false; },
         [](MonitorWorld& m, ScriptProcess&) { EXPECT_FALSE(m.screen().inputEnabled); }},
        {"MON_SETPTR \"hand.cam\"\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             // The extension is dropped and the name put in upper case, and the archive's entry
             // becomes the new pointer entry.
             EXPECT_EQ(m.screen().pointerCAM, "HAND");
             EXPECT_EQ(m.screen().pointerEntry, "FINGER");
         }},
        {"MON_SETPTRFRAME 3\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) { EXPECT_EQ(m.screen().pointerFrame, 3); }},
        {"MON_SETPTRPOS 12 34\n", [](MonitorWorld& m) { m.screen().glide = MonitorScreen::Glide{}; },
         [](MonitorWorld& m, ScriptProcess&) {
             // A pointer placed by a script also ends a glide under way, which would otherwise
             // carry it off again.
             EXPECT_FALSE(m.screen().glide);
             EXPECT_EQ(m.screen().pointer, (ScreenPoint{12, 34}));
         }},
        {"MON_SETPTRPOS 12\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             // With one coordinate missing the statement changes nothing, and the pointer stays in
             // the middle, where a new screen has it.
             EXPECT_EQ(m.screen().pointer, (ScreenPoint{160, 100}));
         }},
        {"MON_SETPTRPOS -5 3000\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_EQ(m.screen().pointer, (ScreenPoint{0, 199}));  // held where a pointer can be
         }},
        {"MON_SETFRAME \"lamp\" 2\nMON_SETFRAME \"nothing\" 1\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             // Setting a frame also makes the element visible. The second statement names an
             // element the screen lacks and must pass without a warning.
             EXPECT_TRUE(m.element("LAMP").active);
             EXPECT_EQ(m.element("LAMP").frame, 2);
         }},
        // Texts and numbers in any order.
        {"MON_DEFINETEXT 3 \"lamp\" \"Hello\"\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_TRUE(m.element("LAMP").active);
             EXPECT_EQ(m.element("LAMP").text, "Hello");
             EXPECT_EQ(m.element("LAMP").state, MonitorScreen::State::highlight);
         }},
        {"MON_DEFINEBUTTON \"quib\"\n", [](MonitorWorld& m) { m.element("QUIB").mode = 4; },
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_TRUE(m.element("QUIB").active);
             EXPECT_EQ(m.element("QUIB").text, "");
             // Numbers left out fall back to state normal and mode 0, so defining a button again
             // clears the mode 4 given in setup.
             EXPECT_EQ(m.element("QUIB").state, MonitorScreen::State::normal);
             EXPECT_EQ(m.element("QUIB").mode, 0);
         }},
        {"MON_DEFINEBUTTON \"quib\" \"Quit\" 1 2\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_EQ(m.element("QUIB").text, "Quit");
             // The first number is the state and the second the mode: 1 gives invisible here, as 3
             // gave highlight for the text above.
             EXPECT_EQ(m.element("QUIB").state, MonitorScreen::State::invisible);
             EXPECT_EQ(m.element("QUIB").mode, 2);
         }},
        {"MON_DEFINELIST \"logt\" \"diary\"\n",
         [](MonitorWorld& m) {
             m.world->addLogEntry("DIARY", "first");
             m.world->addLogEntry("DIARY", "second");
         },
         [](MonitorWorld& m, ScriptProcess&) {
             const MonitorScreen::Element& list = m.element("LOGT");
             EXPECT_TRUE(list.active);
             // The record's key-less entry, then the first entry of each logged key.
             ASSERT_EQ(list.entries.size(), 3u);
             EXPECT_EQ(list.entries[2], (MonitorScreen::Entry{"SECOND", "second"}));
             // The key-less entry was never logged and so has no time. The other two were logged
             // before any tick ran, at time 0.
             EXPECT_EQ(list.entryTimes, (std::vector<std::optional<int64_t>>{std::nullopt, 0, 0}));
         }},
        {"MON_DEFINELIST \"logt\" \"never\"\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             // A log that was never written still activates the list, only with no entries.
             EXPECT_TRUE(m.element("LOGT").active);
             EXPECT_TRUE(m.element("LOGT").entries.empty());
         }},
        {"MON_DEFINELIST \"invt\" \"carried\"\nMON_MAKEINVENTORY \"invt\"\n",
         [](MonitorWorld& m) {
             m.world->figure(std::optional<std::string>("PLAYER"));
             // KNIFE belongs to the player but is in RTHAND, and COIN below is in INVENTORY but
             // belongs to GUARD. Each fails one of the two conditions, so only KEY and MAP may be
             // listed.
             for (const auto& [name, slot] :
                  {std::pair{"KEY", "INVENTORY"}, std::pair{"KNIFE", "RTHAND"}, std::pair{"MAP", "INVENTORY"}}) {
                 auto item = m.world->addItem(std::make_shared<Item>(name, name, std::optional<std::string>("PLAYER")));
                 item->slot = slot;
             }
             m.world->addItem(std::make_shared<Item>("COIN", "COIN", std::optional<std::string>("GUARD")))->slot =
                 "INVENTORY";
         },
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_EQ(m.element("INVT").items, (Strings{"KEY", "MAP"}));
             EXPECT_TRUE(m.element("INVT").selectable);
         }},
        {"MON_SETSCALE \"bars\" 150 3\nMON_SETSCALE \"bars\" -5 4\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             // The first number is the value, held between 0 and 100, and the second is its key in
             // the scale: 150 at 3 is stored as 100, and -5 at 4 as 0.
             EXPECT_EQ(m.element("BARS").scale, (std::map<int64_t, int64_t>{{3, 100}, {4, 0}}));
             EXPECT_TRUE(m.element("BARS").active);
         }},
        {"MON_DEFINEVIEWPORT \"camv\" \"yard\"\n", nullptr,
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_TRUE(m.element("CAMV").active);
             // The viewport is kept once on the screen, not in the element, with both names in
             // upper case.
             EXPECT_EQ(m.screen().viewport, (std::optional<MonitorScreen::Viewport>({"CAMV", "YARD"})));
         }},
        {"MON_DEFINELIST \"logt\" \"diary\"\nADDENTRY \"logt\" \"second\"\nADDENTRY \"logt\" \"extra\"\n"
         "REMOVEENTRY \"logt\" \"first\"\n",
         [](MonitorWorld& m) { m.world->addLogEntry("DIARY", "first"); },
         [](MonitorWorld& m, ScriptProcess&) {
             // The definition gives the key-less entry and FIRST, ADDENTRY adds SECOND, "extra"
             // has no line in DIARY and adds nothing, and removing FIRST leaves two.
             ASSERT_EQ(m.element("LOGT").entries.size(), 2u);
             EXPECT_EQ(m.element("LOGT").entries[1].key, "SECOND");
         }},
        {"MON_HIDEALL\n",
         [](MonitorWorld& m) {
             m.element("LAMP").active = true;
             m.screen().viewport = MonitorScreen::Viewport{"CAMV", "YARD"};
         },
         [](MonitorWorld& m, ScriptProcess&) {
             EXPECT_FALSE(m.element("LAMP").active);
             EXPECT_FALSE(m.screen().viewport);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A new world for each case keeps one script's changes to the screen from reaching the
        // next.
        MonitorWorld m;
        if (c.setup) c.setup(m);
        const ScriptProcessPtr p = m.run(c.body);
        c.check(m, *p);
        // Holds for every case, so the scripts that name unknown elements, logs or keys also prove
        // that these are ignored without a warning.
        EXPECT_TRUE(m.world->warnings.empty());
    }
}

TEST(WorldMonitor, WithoutAScreenTheStatementsDoNothing) {
    ScriptedWorld s(addMonitors);
    // The process starts with SOMETHING as its current item, so that the clearing by MON_SETITEM
    // can be seen. Even the unknown MON_BOGUS must go unreported while no screen runs.
    const ScriptProcessPtr p = s.run(
        "MON_HIDEALL\nMON_ENABLEINPUT 1\nMON_SETPTR \"hand\"\nMON_SETFRAME \"lamp\" 1\nMON_DEFINETEXT \"a\" \"b\"\n"
        "MON_DEFINELIST \"a\" \"b\"\nMON_SCROLLLIST \"a\" 1\nADDENTRY \"a\" \"b\"\nMON_BOGUS 1\nMON_SETITEM \"invt\"\n"
        "~0 = MON_LISTGETINDEX(\"invt\")\n~1 = MON_INVITEMFRAME(\"invt\")\n",
        ScriptedWorld::as(std::nullopt, "SOMETHING"));
    EXPECT_FALSE(s.world->monitor());
    EXPECT_TRUE(s.world->warnings.empty());
    EXPECT_TRUE(s.world->unmodelled.empty());
    // MON_SETITEM still clears the current item.
    EXPECT_FALSE(p->curItem);
    EXPECT_EQ(p->locals[0], I(0));
    EXPECT_EQ(p->locals[1], I(0));
}

TEST(WorldMonitor, SelectedInventoryItems) {
    MonitorWorld m;
    m.world->figure(std::optional<std::string>("PLAYER"));
    for (const char* name : {"KEY", "MAP"}) {
        // Both items share the type PAPER but have names of their own, which separates a lookup by
        // item name from one by type.
        m.world->addItem(std::make_shared<Item>(name, "PAPER", std::optional<std::string>("PLAYER")))->slot =
            "INVENTORY";
    }
    // The two blocks differ in the case of their keys as well, and both must be found. The numbers
    // 5 and 9 tell which block answered.
    m.load("{ MAP\nDEBUG \"MONITOR\" \"ART\" \"FRAME\" 5\n}\n{ PAPER\nDEBUG \"monitor\" \"art\" \"frame\" 9\n}\n");
    m.run("MON_DEFINELIST \"invt\" \"carried\"\nMON_MAKEINVENTORY \"invt\"\n");
    m.element("INVT").selected = 1;
    const ScriptProcessPtr p = m.run(
        "MON_SETITEM \"invt\"\n~0 = MON_LISTGETINDEX(\"invt\")\n"
        "~1 = MON_INVITEMFRAME(\"invt\")\n~2 = MON_LISTGETINDEX(\"nothing\")\n");
    EXPECT_EQ(p->curItem, std::optional<std::string>("MAP"));
    EXPECT_EQ(p->locals[0], I(1));
    EXPECT_EQ(p->locals[1], I(5));  // the item's own block before its type's
    EXPECT_EQ(p->locals[2], I(0));

    m.element("INVT").selected = 0;
    EXPECT_EQ(m.value("MON_INVITEMFRAME(\"invt\")"), I(9));  // KEY has no block: its type's
    // Index 7 lies past the two items, and the function must answer 0 instead of reading beyond
    // the list.
    m.element("INVT").selected = 7;
    EXPECT_EQ(m.value("MON_INVITEMFRAME(\"invt\")"), I(0));
}

TEST(WorldMonitor, JumpReportsTheScreensEvents) {
    // Without a screen the process ends at MON_JUMP.
    ScriptedWorld none(addMonitors);
    const ScriptProcessPtr ended = none.run("MON_JUMP\n~0 = 1\n");
    EXPECT_TRUE(ended->done);
    EXPECT_EQ(ended->locals[0], I(0));

    // A label goes to the block's label of that name.
    MonitorWorld m;
    m.screen().highlightPending = "QUIB";
    // The jump passes over the line that sets ~0, so ~0 stays 0 and only the line after the label
    // runs.
    const ScriptProcessPtr highlighted = m.run("MON_JUMP\n~0 = 1\n: QUIB_HIGHLIGHT\n~1 = 2\n");
    EXPECT_EQ(highlighted->locals[0], I(0));
    EXPECT_EQ(highlighted->locals[1], I(2));

    // A held button: "_BUTTON" with a wait of 1, then no label with a wait of 10, then
    // "_REPEAT" with a wait of 1 at every poll until its release; the process goes to
    // the block's label of the event and waits there.
    m.screen().pressed = "QUIB";
    m.screen().clickPending = true;
    // Labels do not stop the flow. A jump to QUIB_REPEAT therefore sets ~1 and ~2, a jump to
    // QUIB_RELEASED sets only ~2, and a process that does not jump sets all three.
    const char* poll = "MON_JUMP\n~0 = 1\nDEBUG 0\n: QUIB_REPEAT\n~1 = 1\nDEBUG 0\n: QUIB_RELEASED\n~2 = 1\n";
    // The first event is QUIB_BUTTON, for which this script has no label. The process waits and
    // then goes on with the line after MON_JUMP.
    const ScriptProcessPtr button = m.run(poll);
    EXPECT_EQ(button->locals[0], I(0));
    m.ticks(1);
    EXPECT_EQ(button->locals[0], I(0));
    m.ticks(1);  // the tick after the one it was made in
    EXPECT_EQ(button->locals[0], I(1));

    const ScriptProcessPtr pause = m.run(poll);
    // A wait of 10 ends on the eleventh tick, just as the wait of 1 above ended on the second,
    // because the tick count starts after the tick the wait was made in.
    m.ticks(10);
    EXPECT_EQ(pause->locals[0], I(0));
    m.ticks(1);
    EXPECT_EQ(pause->locals[0], I(1));

    const ScriptProcessPtr repeat = m.run(poll);
    // The jump has been made but its wait is still running, so no local has been set yet.
    EXPECT_EQ(repeat->locals, ScriptRecord{});
    m.ticks(2);
    EXPECT_EQ(repeat->locals, (ScriptRecord{I(0), I(1), I(1)}));
    m.screen().released = "QUIB";
    const ScriptProcessPtr released = m.run(poll);
    // A release carries no wait: ~2 is already set when run returns, without a tick.
    EXPECT_EQ(released->locals, (ScriptRecord{I(0), I(0), I(1)}));
    const ScriptProcessPtr quiet = m.run(poll);
    // The release was reported once and ended the press. With no event left, MON_JUMP neither
    // waits nor jumps, and the process falls through all the labels.
    EXPECT_EQ(quiet->locals, (ScriptRecord{I(1), I(1), I(1)}));
}

TEST(WorldMonitor, CodesAreRecordedBeforeAnythingElse) {
    MonitorWorld m;
    m.screen().pointer = {1, 1};  // on QUIB
    m.run("MON_DEFINEBUTTON \"quib\" \"Quit\"\n");
    // The dialog is built by hand and marked open, because MON_DESTROYOPTIONS has to have
    // something to close. The test keeps the pointer to open it again later.
    const std::shared_ptr<Options> options =
        std::make_shared<Options>(nullptr, m.world->settings, 1, nullptr, nullptr, nullptr);
    options->closed = false;
    m.world->setOptions(options);
    EXPECT_EQ(m.value("ISMONITORRUNNING()"), I(1));
    m.run("MON_CODE\nMON_CODE 2\nMON_SIMULATE 269\nMON_DESTROYOPTIONS\nMON_SIMULATE\n");
    // The codes stand in the order they ran, with nullopt where no number was given. MON_SIMULATE
    // is recorded with the full 269, although only its low byte, 269 - 256 = 13, acts as the key.
    // Statements such as MON_DEFINEBUTTON leave no entry.
    EXPECT_EQ(m.world->monitors.monitorCodes(), (std::vector<World::MonitorCode>{{"MON_CODE", std::nullopt},
                                                                      {"MON_CODE", 2},
                                                                      {"MON_SIMULATE", 269},
                                                                      {"MON_DESTROYOPTIONS", std::nullopt},
                                                                      {"MON_SIMULATE", std::nullopt}}));
    EXPECT_TRUE(options->closed);
    // 269 is the key code 13: Return presses the button under the pointer.
    EXPECT_EQ(m.screen().pressed, "QUIB");
    EXPECT_EQ(m.screen().poll(), (MonitorScreen::Event{"QUIB_BUTTON", 1}));

    // Without a screen the options dialog still counts as a running monitor while open.
    m.run("MON_STOP\n");
    // Both reasons to answer 1 are gone: the screen was stopped here and the dialog closed by
    // MON_DESTROYOPTIONS.
    EXPECT_EQ(m.value("ISMONITORRUNNING()"), I(0));
    options->closed = false;
    EXPECT_EQ(m.value("ISMONITORRUNNING()"), I(1));
}

// The text is days, a dash, then hours and minutes in two digits each. A minute is 1800 ticks, an
// hour 108000 and a day 2592000. Part minutes are cut off, not rounded: 107999 ticks are 59
// minutes and 1799 ticks, shown as "0-0059".
TEST(WorldMonitor, TimeFormatter) {
    const struct {
        int64_t ticks;
        const char* text;
    } cases[] = {
        {0, "0-0000"},    {2592000 + 108000, "1-0100"}, {3 * 2592000 + 4 * 108000 + 5 * 1800, "3-0405"},
        {1799, "0-0000"}, {107999, "0-0059"},           {12 * 2592000 + 23 * 108000 + 59 * 1800 + 1799, "12-2359"},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorPart::formatMonitorTime(c.ticks), c.text) << c.ticks;
}

TEST(WorldMonitor, TheInstalledFunctionsAnswerFromTheWorld) {
    // Declared outside the block so that the screen outlives the world, whose installed functions
    // must then notice that it is gone.
    std::shared_ptr<MonitorScreen> screen;
    {
        MonitorWorld m;
        screen = m.world->monitor();
        // The global is found whatever the case of its name, as is "_Name" below, and its value
        // comes back as text.
        EXPECT_EQ(screen->resolveVariable("_DIFFICULTY_LEVEL"), std::optional<std::string>("1"));
        m.vm->setGlobal("_name", ScriptValue("Quorvane"));
        EXPECT_EQ(screen->resolveVariable("_Name"), std::optional<std::string>("Quorvane"));
        // A global that was never set reads as "0" while the world lives, in contrast to the
        // nullopt after its end.
        EXPECT_EQ(screen->resolveVariable("_nothing"), std::optional<std::string>("0"));
        EXPECT_EQ(screen->formatTime(108000), "0-0100");
        // 1800 ticks are exactly one minute, enough to move the clock to "0-0001".
        m.ticks(1800);
        EXPECT_EQ(screen->currentTime(), "0-0001");
        EXPECT_TRUE(screen->viewportFrame("HALL"));
    }
    // The world is gone: the screen answers as one without a world.
    EXPECT_EQ(screen->resolveVariable("_difficulty_level"), std::nullopt);
    EXPECT_EQ(screen->currentTime(), "0-0000");
    // Formatting works from the ticks it is given and needs no world, so it still answers, while
    // the current time falls back to zero.
    EXPECT_EQ(screen->formatTime(1800), "0-0001");
    EXPECT_FALSE(screen->viewportFrame("HALL"));
}

}  // namespace
}  // namespace quorvane
