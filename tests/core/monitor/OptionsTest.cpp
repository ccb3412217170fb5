// The options dialog on a synthetic OPTS screen: the page each flag word opens, what
// every control of every page does and answers, Escape and right clicks, the buttons'
// states, labels and highlight, the pointer's press and release, and the label file
// read against python3's regular expressions.
#include "core/monitor/Options.h"

#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "support/MonitorWriter.h"
#include "support/OptionsWriter.h"
#include "support/Python.h"

namespace quorvane {
namespace {

using test::OptionsWriter;
using Action = std::optional<std::string>;

// A dialog on the synthetic OPTS screen, with the calls of its functions recorded.
struct DialogRig {
    // The defaults match the starting values a Settings has with no install.opt, so a test names
    // only the values it cares about. The callbacks capture this, so a rig must stay where it was
    // built: a copy or a move would leave them writing to the old object.
    explicit DialogRig(int64_t sound = 100, int64_t music = 100, int64_t gammaLevel = 30, bool subtitles = true,
                       const std::string& language = "E") {
        // The screen and the label file have to be on disk before Options::make runs, because it
        // throws FormatError when either is absent.
        OptionsWriter::write(game);
        settings->sound = sound;
        settings->music = music;
        settings->gamma = gammaLevel;
        settings->subtitles = subtitles;
        settings->language = language;
        // Counts the persist calls that reach the settings, which lets a test tell a stored change
        // from a working value that was only tried out.
        settings->onChange = [this] { ++persisted; };
        // The first two callbacks record what the dialog sends out at once, volumes and gamma. The
        // third answers from the used set at the moment of the call, so a test can change which
        // slots are used between two openings.
        dialog = Options::make(
            game.folder(), 1, settings, [this](int64_t s, int64_t m) { audio.push_back({s, m}); },
            [this](int64_t g) { gammas.push_back(g); }, [this](int64_t n) { return used.count(n) != 0; });
    }

    std::shared_ptr<MonitorScreen::Element> element(const std::string& name) const {
        return dialog->monitor->element(name);
    }
    // Answers 0 for an element that is missing or inactive. An expected 0 therefore means that the
    // control is not shown on this page, while the expected frames of shown controls start at 1.
    int64_t frame(const std::string& name) const {
        const auto e = element(name);
        return e && e->active ? e->frame : 0;
    }
    // Dereferences without a check, so the screen in use must have a QSTL element. The text holds
    // a label key with STR at its end because the synthetic label file uses such keys as its
    // texts.
    std::string question() const { return element("QSTL")->text; }

    test::GameFolderBuilder game;
    // Shared with the dialog: a test that writes to this object changes what the dialog reads the
    // next time it opens a page.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::vector<Options::Volumes> audio;
    std::vector<int64_t> gammas;
    std::set<int64_t> used;
    int persisted = 0;
    // Declared last so that it is destroyed first, while the vectors, the counter and the set used
    // by its callbacks still exist.
    std::shared_ptr<Options> dialog;
};

// One rig goes through the whole table without closing in between, so each open must replace what
// the previous one left. The credits rows followed by the audio row show creditsMode being cleared
// again.
TEST(Options, EachFlagWordOpensItsPage) {
    struct Case {
        int64_t flags;
        const char* page;
    };
    // The rows with two bits fix which one wins: 4 | 8 opens load, 16 | 32 credits, 512 | 1024
    // difficulty, and 1 | 32 stays on main. Words with no page bit, such as 0 or 2048, fall to the
    // main page.
    const Case cases[] = {
        {0, "main"},      {1, "main"},         {1 | 32, "main"},     {2, "main"},      {2048, "main"},
        {4, "load"},      {4 | 8, "load"},     {8, "save"},          {16, "credits"},  {16 | 32, "credits"},
        {32, "audio"},    {64, "difficulty"},  {128, "difficulty"},  {256, "difficulty"}, {512, "difficulty"},
        {1024, "confirm"}, {512 | 1024, "difficulty"},
    };
    DialogRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(rig.dialog->open(c.flags), Action());
        EXPECT_FALSE(rig.dialog->closed);
        EXPECT_EQ(rig.dialog->screen, std::optional<std::string>(c.page));
        EXPECT_EQ(rig.dialog->creditsMode, (c.flags & 16) != 0);
        EXPECT_EQ(rig.dialog->flags, c.flags);
    }
    // The exit question reached directly by its flag must be set up like the one behind the EXIT
    // button, with both the pending action and the question text.
    rig.dialog->open(1024);
    EXPECT_EQ(rig.dialog->confirmAction, "exit");
    EXPECT_EQ(rig.question(), "QEXITTODOSSTR");
}

// A control answers to its screen name and to a word alias, in either case and with or without a
// _BUTTON ending. "medium_button" becomes MEDIUM and gives "difficulty:1", while "_BUTTON" alone
// leaves an empty name that matches nothing. Names the page does not have leave it open.
TEST(Options, TheDifficultyPageAnswersEveryNameOfItsButtons) {
    struct Case {
        const char* name;
        Action action;
    };
    const Case cases[] = {
        {"medx", "difficulty:1"}, {"MEDX", "difficulty:1"}, {"MEDX_BUTTON", "difficulty:1"},
        {"MEDIUM", "difficulty:1"}, {"medium_button", "difficulty:1"}, {"EZYX", "difficulty:0"},
        {"EASY", "difficulty:0"}, {"HRDX", "difficulty:2"}, {"hard", "difficulty:2"},
        {"DETX", std::nullopt},   {"OK", std::nullopt},     {"_BUTTON", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each name, because an accepted choice closes the dialog and a closed one
        // would refuse the next name.
        DialogRig rig;
        rig.dialog->open(512);
        EXPECT_EQ(rig.dialog->activate(c.name), c.action);
        EXPECT_EQ(rig.dialog->closed, c.action.has_value());
        EXPECT_EQ(rig.dialog->lastAction, c.action);
        if (c.action) {
            // The last character of the action is the choice as a digit: "difficulty:2" ends in
            // '2', and '2' - '0' is 2.
            EXPECT_EQ(rig.dialog->difficultyChoice, c.action->back() - '0');
        }
    }
    // A closed dialog answers nothing.
    DialogRig rig;
    EXPECT_EQ(rig.dialog->activate("MEDX"), Action());
}

// The frame carries the state of a button: 1 is plain, 2 highlighted and 5 disabled.
TEST(Options, TheMainPageButtonsTheirStatesAndLabels) {
    struct Case {
        int64_t flags;
        int64_t save;
        int64_t back;
    };
    // Flag 2 disables both SAVX and RETX, and 2048 disables SAVX alone. With 1 | 2 both are
    // disabled, so flag 1 does not win them back.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 5, 5}, Case{1 | 2048, 5, 1}, Case{1 | 2, 5, 5}}) {
        SCOPED_TRACE(c.flags);
        DialogRig rig;
        rig.dialog->open(c.flags);
        EXPECT_EQ(rig.frame("SAVX"), c.save);
        EXPECT_EQ(rig.frame("RETX"), c.back);
        EXPECT_EQ(rig.frame("FRMA"), 1);
        // The default button takes the focus and the pointer, and asks the host to follow.
        EXPECT_EQ(rig.frame("EXTX"), 2);
        EXPECT_EQ(rig.dialog->monitor->focus, std::optional<std::string>("EXTX"));
        EXPECT_EQ(rig.dialog->monitor->pointer, OptionsWriter::centre("EXTX"));
        EXPECT_EQ(rig.dialog->monitor->mouseWarp, std::optional<ScreenPoint>(OptionsWriter::centre("EXTX")));
        // EZYX belongs to the difficulty page. Its 0 shows that opening the main page leaves the
        // controls of other pages inactive.
        EXPECT_EQ(rig.frame("EZYX"), 0);
        // The same list is expected in each case, so disabled buttons stay in the focus order
        // instead of dropping out of it.
        EXPECT_EQ(rig.dialog->focusList(),
                  (std::vector<std::string>{"EXTX", "CRDX", "LODX", "SAVX", "AUDX", "GMAX", "RETX"}));
    }
    // Labels in the settings' language; a moved pointer keeps its place.
    DialogRig german(100, 100, 30, true, "G");
    // Set before open, since opening is what would otherwise put the pointer on the default
    // button. EXTX then shows the plain frame 1 below instead of 2.
    german.dialog->monitor->mouseMoved = true;
    german.dialog->open(1);
    EXPECT_EQ(german.element("EXTL")->text, "EXITSTR-G");
    EXPECT_EQ(german.element("GMAL")->text, "GAMMACORRECTIONSTR-G");
    EXPECT_TRUE(german.element("EXTL")->active);
    EXPECT_EQ(german.frame("EXTX"), 1);
}

// Controls that only change the page give no action, and "return" is the one answer here that
// closes the dialog. SAVE under 1 | 2048 or 2 and RETURN under 2 are the disabled buttons, which
// refuse activation as well as looking disabled. DETAIL is no control of this page.
TEST(Options, TheMainPageControls) {
    struct Case {
        const char* control;
        int64_t flags;
        const char* page;
        Action action;
        bool closed;
    };
    const Case cases[] = {
        {"CREDITS", 1, "credits", std::nullopt, false}, {"AUDIO", 1, "audio", std::nullopt, false},
        {"EXIT", 1, "confirm", std::nullopt, false},    {"LOAD", 1, "load", std::nullopt, false},
        {"SAVE", 1, "save", std::nullopt, false},       {"SAVE", 1 | 2048, "main", std::nullopt, false},
        {"SAVE", 2, "main", std::nullopt, false},       {"GAMMA", 1, "gamma", std::nullopt, false},
        {"RETURN", 1, "main", "return", true},          {"RETX", 0, "main", "return", true},
        {"RETURN", 2, "main", std::nullopt, false},     {"DETAIL", 1, "main", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // SAVE and RETURN occur under several flag words, so the control name alone would not
        // identify a failing row.
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.flags));
        DialogRig rig;
        rig.dialog->open(c.flags);
        EXPECT_EQ(rig.dialog->activate(c.control), c.action);
        // The page name is checked for the closed rows too: closing leaves screen at the page that
        // was last shown.
        EXPECT_EQ(rig.dialog->screen, std::optional<std::string>(c.page));
        EXPECT_EQ(rig.dialog->closed, c.closed);
    }
}

// Follows one dialog through load, save and new game. The steps depend on each other: slot 3,
// chosen on the load page, is the slot the later save answers carry.
TEST(Options, SlotPagesChooseASlotAndAskBeforeActing) {
    DialogRig rig;
    Options& d = *rig.dialog;
    d.open(4);
    ASSERT_FALSE(d.controls.empty());
    // A control pairs its screen name with its alias. The load and save pages share the slot
    // buttons and differ in the last control: NEW here, CANCEL on the save page.
    EXPECT_EQ(d.controls.back(), (Options::Control{"LNWX", "NEW"}));
    EXPECT_EQ(d.controls.front(), (Options::Control{"SE1X", "SLOT1"}));
    // SELG shows the chosen slot by its frame number, so frame 1 also says that the first opening
    // starts at slot 1.
    EXPECT_EQ(rig.frame("SELG"), 1);
    EXPECT_EQ(rig.frame("SE9X"), 1);
    EXPECT_EQ(rig.frame("LLFX"), 1);
    EXPECT_EQ(rig.element("LOKL")->text, "LOADSTR");

    // Slot buttons, arrows at the ends, and names out of range only refresh the picture.
    struct Step {
        const char* control;
        int64_t slot;
    };
    // RIGHT goes from 8 to 9 and then stays at 9, and LEFT goes from 2 to 1 and stays there. SLOT0
    // and SLOT12 lie outside 1 to 9 and keep slot 7. YES belongs to the question page, so here it
    // keeps slot 3.
    const Step steps[] = {{"SE7X", 7}, {"SLOT0", 7}, {"SLOT12", 7}, {"RIGHT", 8}, {"LRTX", 9}, {"RIGHT", 9},
                          {"SLOT2", 2}, {"LEFT", 1},  {"LLFX", 1},   {"se3x_button", 3}, {"YES", 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.control);
        // Puts a wrong frame on the picture first. Without it, a step that keeps the slot would
        // pass even if nothing had been redrawn.
        rig.dialog->monitor->setFrame("SELG", 14);
        EXPECT_EQ(d.activate(s.control), Action());
        EXPECT_EQ(d.slot, s.slot);
        EXPECT_EQ(rig.frame("SELG"), s.slot);
    }
    // Load: question 2 with the slot picture, then "load:3"; "NO" goes back.
    EXPECT_EQ(d.activate("OK"), Action());
    EXPECT_EQ(d.screen, std::optional<std::string>("confirm"));
    EXPECT_EQ(rig.question(), "QLOADGAMESTR");
    // The used set is still empty here, yet the load question is asked with frame 15, so loading
    // does not depend on the slot being reported as used.
    EXPECT_EQ(rig.frame("SELG"), 15);
    // Declining the load question gives no action and returns to the slot page, with the slot
    // still chosen for the next OK.
    EXPECT_EQ(d.activate("NO"), Action());
    EXPECT_EQ(d.screen, std::optional<std::string>("load"));
    d.activate("OK");
    EXPECT_EQ(d.activate("YESX"), Action("load:3"));
    EXPECT_TRUE(d.closed);

    // The slot lasts to the next opening. Save asks whether to overwrite a used slot.
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used);
        rig.used.clear();
        if (used) rig.used.insert(3);
        // Opening again does not reset the slot, so the check for a used slot is made with 3.
        d.open(8);
        EXPECT_EQ(d.controls.back(), (Options::Control{"LCAX", "CANCEL"}));
        EXPECT_EQ(rig.element("LOKL")->text, "SAVESTR");
        EXPECT_EQ(rig.frame("LNWX"), 0);
        EXPECT_EQ(d.activate("NEW"), Action());  // no such control here
        EXPECT_EQ(d.screen, std::optional<std::string>("save"));
        d.activate("OK");
        EXPECT_EQ(rig.question(), used ? "QSAVEOVERSTR" : "QSAVEGAMESTR");
        // Frame 15 appears only when the save would overwrite something. For a free slot the
        // picture is inactive, which frame() reports as 0.
        EXPECT_EQ(rig.frame("SELG"), used ? 15 : 0);
        EXPECT_EQ(d.activate("YES"), Action("save:3"));
        EXPECT_TRUE(d.closed);
    }

    // A new game from the load page, confirmed.
    d.open(1);
    d.activate("LOAD");
    d.activate("LNWX");
    EXPECT_EQ(rig.question(), "QNEWGAMESTR");
    // The new game has an answer of its own and carries no slot number, unlike "load:3". It still
    // closes the dialog.
    EXPECT_EQ(d.activate("YES"), Action("unsupported:new"));
    EXPECT_TRUE(d.closed);
    // Declined, it leaves as the flags say: back to the main page here.
    d.open(1);
    d.activate("LOAD");
    d.activate("NEW");
    // Unlike the load question, a declined new game answers "cancel" and does not go back to the
    // slot page it came from.
    EXPECT_EQ(d.activate("NO"), Action("cancel"));
    EXPECT_EQ(d.screen, std::optional<std::string>("main"));
    // Cancel on a slot page opened alone closes the dialog.
    d.open(8);
    EXPECT_EQ(d.activate("LCAX"), Action("cancel"));
    EXPECT_TRUE(d.closed);
}

// The page works on its own sfx, music and subtitles, and each volume step is sent to the audio
// callback at once. The settings change only on OK, and Cancel sends the old volumes out again.
TEST(Options, AudioStepsToggleAndRestore) {
    DialogRig rig(25, 60, 30, false);
    Options& d = *rig.dialog;
    d.open(1);
    d.activate("AUDIO");
    EXPECT_EQ(d.screen, std::optional<std::string>("audio"));
    struct Step {
        const char* control;
        int64_t sfx;
        int64_t music;
        bool subtitles;
    };
    // Steps are 10 wide and clamped: sound goes 25, 15, 5, 0. Reaching 0 also switches the
    // subtitles on, which were off until then. The plain SFX and MUSIC buttons toggle: any volume
    // other than 0 becomes 0, and 0 becomes 100, not the volume held before.
    const Step steps[] = {
        {"SFX-", 15, 60, false}, {"SFMX", 5, 60, false}, {"SFX-", 0, 60, true},   {"SFX-", 0, 60, true},
        {"SFX", 100, 60, true},  {"SFX+", 100, 60, true}, {"MUSIC+", 100, 70, true}, {"MSMX", 100, 60, true},
        {"MUSIC", 100, 0, true}, {"MUSIC", 100, 100, true}, {"MSPX", 100, 100, true}, {"SFXX", 0, 100, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.control);
        // Opening a page can leave a warp request behind. Clearing it here means that a request
        // seen below could only come from this step.
        d.monitor->mouseWarp.reset();
        const std::string expected = "audio:" + std::to_string(s.sfx) + "," + std::to_string(s.music);
        EXPECT_EQ(d.activate(s.control), Action(expected));
        EXPECT_EQ(d.sfx, s.sfx);
        EXPECT_EQ(d.music, s.music);
        EXPECT_EQ(d.subtitles, s.subtitles);
        // The callback is also called by steps that change nothing, such as SFX+ at 100, because
        // the answer always carries both current volumes.
        EXPECT_EQ(rig.audio.back(), (Options::Volumes{s.sfx, s.music}));
        EXPECT_EQ(d.screen, std::optional<std::string>("audio"));
        // A redraw after a change leaves the pointer where it is.
        EXPECT_EQ(d.monitor->mouseWarp, std::optional<ScreenPoint>());
    }
    EXPECT_EQ(rig.persisted, 0);
    // The subtitles toggle gives no action, since no volume has changed. It can be switched off
    // even though the sound is still at 0.
    EXPECT_EQ(d.activate("SUBTITLES"), Action());
    EXPECT_FALSE(d.subtitles);
    EXPECT_EQ(rig.frame("SBTX"), 1);
    // Cancel restores the volumes the page opened with and keeps the settings.
    EXPECT_EQ(d.activate("CANCEL"), Action("cancel"));
    EXPECT_EQ(rig.audio.back(), (Options::Volumes{25, 60}));
    EXPECT_EQ(d.screen, std::optional<std::string>("main"));
    EXPECT_EQ(rig.settings->sound, 25);
    EXPECT_TRUE(rig.settings->subtitles == false);

    // OK stores the working values; opened alone the page then closes.
    d.open(32);
    d.activate("SFX-");
    d.activate("MUSIC-");
    d.activate("SUBTITLES");
    EXPECT_EQ(d.activate("AOKX"), Action("audio:15,50"));
    EXPECT_TRUE(d.closed);
    EXPECT_EQ(rig.settings->sound, 15);
    EXPECT_EQ(rig.settings->music, 50);
    EXPECT_TRUE(rig.settings->subtitles);
    // Three controls were used but only OK persists, so the host is told to store the settings
    // once.
    EXPECT_EQ(rig.persisted, 1);
    // OK also moves the saved pair to the new volumes, so they match the settings it has just
    // stored.
    EXPECT_EQ(d.saved, (Options::Volumes{15, 50}));
    d.open(32);
    EXPECT_EQ(d.activate("CANCEL"), Action("cancel"));
    EXPECT_TRUE(d.closed);
}

// The gauge frame is value / 10 + 1, held to 1 through 11: 99 gives 9 + 1 = 10, 100 gives 11, 250
// is held at 11 and -40 at 1. Settings are not clamped on reading, so values outside 0 to 100 can
// reach this page.
TEST(Options, AudioAndGammaGauges) {
    struct Case {
        int64_t value;
        int64_t frame;
    };
    for (const Case& c : {Case{0, 1}, Case{9, 1}, Case{10, 2}, Case{50, 6}, Case{99, 10}, Case{100, 11}, Case{250, 11},
                          Case{-5, 1}, Case{-40, 1}}) {
        SCOPED_TRACE(c.value);
        // Music gets the complement so that the two toggles can differ: at 100 the sound toggle
        // shows 3 while music is 0 and shows 1.
        DialogRig rig(c.value, 100 - c.value, c.value);
        rig.dialog->open(32);
        EXPECT_EQ(rig.frame("SFXQ"), c.frame);
        EXPECT_TRUE(rig.element("SFXQ")->gauge);
        // The toggle tests for zero and not for a positive volume. At -5 it shows the selected
        // frame 3 although its gauge stands at the lowest frame.
        EXPECT_EQ(rig.frame("SFXX"), c.value != 0 ? 3 : 1);
        EXPECT_EQ(rig.frame("MSCX"), 100 - c.value != 0 ? 3 : 1);
        // The gamma page has no opening flag in these tests, so it is reached through the main
        // page. It must draw the same value with the same gauge rule.
        rig.dialog->open(1);
        rig.dialog->activate("GAMMA");
        EXPECT_EQ(rig.frame("GMAQ"), c.frame);
    }
    DialogRig rig(0, 100);
    rig.dialog->open(32);
    EXPECT_EQ(rig.frame("SFXX"), 1);
    EXPECT_EQ(rig.frame("SFXQ"), 1);
    EXPECT_EQ(rig.frame("MSCX"), 3);
    EXPECT_EQ(rig.frame("MSCQ"), 11);
    EXPECT_EQ(rig.frame("SBTX"), 3);
    // Frame 2 marks AOKX as the default button of the audio page, highlighted on opening as EXTX
    // is on the main page.
    EXPECT_EQ(rig.frame("AOKX"), 2);
    EXPECT_EQ(rig.element("SFXL")->text, "SFXSTR");
}

// A gamma step that would leave 0 to 100 is refused whole instead of being clamped as a volume is:
// 95 + 10 is 105, so 95 stays, whereas sound went from 5 to 0. A step that lands exactly on an
// end, 90 to 100 or 10 to 0, is taken.
TEST(Options, GammaStepsStopAtTheEndsButStillApply) {
    struct Step {
        const char* control;
        int64_t gamma;
    };
    struct Case {
        int64_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {95, {{"GAMMA+", 95}, {"GMMX", 85}, {"GAMMA+", 95}}},
        {5, {{"GAMMA-", 5}, {"GMPX", 15}, {"GAMMA-", 5}}},
        {30, {{"GAMMA+", 40}, {"GAMMA+", 50}, {"GAMMA-", 40}}},
        {90, {{"GAMMA+", 100}, {"GAMMA+", 100}}},
        {10, {{"GAMMA-", 0}, {"GAMMA-", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DialogRig rig(100, 100, c.start);
        rig.dialog->open(1);
        rig.dialog->activate("GMAX");
        for (const Step& s : c.steps) {
            EXPECT_EQ(rig.dialog->activate(s.control), Action("gamma:" + std::to_string(s.gamma)));
            // A refused step still calls the callback with the unchanged level, so the host sees
            // one call for each press.
            EXPECT_EQ(rig.gammas.back(), s.gamma);
        }
        EXPECT_EQ(rig.dialog->screen, std::optional<std::string>("gamma"));
    }
    DialogRig rig(100, 100, 30);
    Options& d = *rig.dialog;
    d.open(1);
    d.activate("GAMMA");
    d.activate("GAMMA+");
    // The step to 40 has already been sent to the callback, so Cancel must send 30 again to undo
    // it. The settings never held the 40.
    EXPECT_EQ(d.activate("CANCEL"), Action("cancel"));
    EXPECT_EQ(rig.gammas.back(), 30);
    EXPECT_EQ(rig.settings->gamma, 30);
    EXPECT_EQ(d.screen, std::optional<std::string>("main"));
    // The page takes the settings' level each time it opens from the main page.
    rig.settings->gamma = 60;
    d.activate("GAMMA");
    EXPECT_EQ(d.gamma, 60);
    d.activate("GAMMA-");
    EXPECT_EQ(d.activate("OK"), Action("gamma:50"));
    EXPECT_EQ(rig.settings->gamma, 50);
    // One call in total: the cancelled visit before this one did not persist anything.
    EXPECT_EQ(rig.persisted, 1);
    EXPECT_EQ(d.screen, std::optional<std::string>("main"));
}

// Each row opens the dialog, activates the controls in before, then gives one Escape or right
// click. The same input can differ by flag: on the exit question it closes the dialog under flag
// 1, but returns to the main page under flag 2.
TEST(Options, EscapeAndRightClickByPageAndFlags) {
    struct Case {
        const char* name;
        int64_t flags;
        std::vector<const char*> before;  // controls activated first
        bool rightClick;                  // else the Escape key
        Action action;
        std::optional<std::string> page;  // none: closed
    };
    // Flag 2 keeps the player from simply leaving: Escape on main asks the exit question and a
    // right click does nothing. From main, the audio and gamma pages go back to main, while a slot
    // page closes the dialog. The difficulty page ignores Escape, since it wants a choice.
    const Case cases[] = {
        {"escape on main", 1, {}, false, "return", std::nullopt},
        {"right click on main", 1, {}, true, "return", std::nullopt},
        {"escape with must-reload asks to exit", 2, {}, false, std::nullopt, "confirm"},
        {"escape on the exit question with must-reload", 2, {"EXIT"}, false, std::nullopt, "main"},
        {"right click with must-reload does not return", 2, {}, true, std::nullopt, "main"},
        {"right click on the exit question", 1, {"EXIT"}, true, "cancel", std::nullopt},
        {"declining the exit question", 1 | 0, {"EXIT"}, false, "cancel", std::nullopt},
        {"right click on the load question", 1, {"LOAD", "OK"}, true, std::nullopt, "load"},
        {"escape on a slot page closes even with the main page", 1, {"LOAD"}, false, "cancel", std::nullopt},
        {"escape on the audio page leaves to the main page", 1, {"AUDIO"}, false, "cancel", "main"},
        {"escape on the gamma page leaves to the main page", 1, {"GAMMA"}, false, "cancel", "main"},
        {"escape on the difficulty page", 512, {}, false, std::nullopt, "difficulty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRig rig;
        rig.dialog->open(c.flags);
        for (const char* control : c.before) rig.dialog->activate(control);
        const Action action = c.rightClick ? rig.dialog->rightClick() : rig.dialog->key("escape");
        EXPECT_EQ(action, c.action);
        // A row without a page expects a closed dialog, so the page name is compared only for rows
        // that stay open.
        EXPECT_EQ(rig.dialog->closed, !c.page.has_value());
        if (c.page) {
            EXPECT_EQ(rig.dialog->screen, c.page);
        }
    }
    // Other keys, disabled input and a closed dialog do nothing.
    DialogRig rig;
    rig.dialog->open(1);
    // This is the name of a key and not of the RETURN button, which would close the dialog on this
    // page. Key names must not be passed on as control names.
    EXPECT_EQ(rig.dialog->key("RETURN"), Action());
    rig.dialog->monitor->inputEnabled = false;
    EXPECT_EQ(rig.dialog->key("ESCAPE"), Action());
    EXPECT_EQ(rig.dialog->rightClick(), Action());
    EXPECT_FALSE(rig.dialog->closed);
    rig.dialog->monitor->inputEnabled = true;
    // Input is enabled again first, so that the closed state alone has to stop the two calls
    // below.
    rig.dialog->closed = true;
    EXPECT_EQ(rig.dialog->rightClick(), Action());
    EXPECT_EQ(rig.dialog->key("ESCAPE"), Action());
}

// Goes from hovering to press and release and then to click, on one dialog. The centres come from
// the writer that built the screen, so the test holds no button coordinates of its own.
TEST(Options, ThePointerHighlightsPressesAndReleases) {
    DialogRig rig;
    Options& d = *rig.dialog;
    d.open(1);
    // Hovering moves the highlight from the default button to the one under the pointer.
    const ScreenPoint load = OptionsWriter::centre("LODX");
    EXPECT_EQ(d.pointerMove(load.x, load.y), std::optional<std::string>("LODX"));
    EXPECT_EQ(rig.frame("LODX"), 2);
    EXPECT_EQ(rig.frame("EXTX"), 1);
    // The label follows its button: LODL takes the highlight state when the pointer is on LODX.
    EXPECT_EQ(rig.element("LODL")->state, MonitorScreen::State::highlight);
    EXPECT_EQ(d.monitor->focus, std::optional<std::string>("LODX"));
    // Off every button: the focus stays, unhighlighted. Clamped to the screen.
    EXPECT_EQ(d.pointerMove(-50, 500), Action());
    EXPECT_EQ(d.monitor->pointer, (ScreenPoint{0, 199}));
    EXPECT_EQ(rig.frame("LODX"), 1);
    EXPECT_EQ(d.monitor->focus, std::optional<std::string>("LODX"));
    // A disabled button is found but never highlighted.
    d.open(2);
    const ScreenPoint back = OptionsWriter::centre("RETX");
    // The name comes back although the button cannot be used, so a caller must not take a found
    // control for an enabled one. Frame 5 stays in place of the highlight.
    EXPECT_EQ(d.pointerMove(back.x, back.y), std::optional<std::string>("RETX"));
    EXPECT_EQ(rig.frame("RETX"), 5);
    // A selected toggle keeps its selection under and after the highlight.
    d.open(32);
    const ScreenPoint sound = OptionsWriter::centre("SFXX");
    d.pointerMove(sound.x, sound.y);
    // A toggle has two more frames: 3 when selected and 4 when selected and highlighted. Using the
    // plain pair 1 and 2 here would make a switched-on sound look off while the pointer is on it.
    EXPECT_EQ(rig.frame("SFXX"), 4);
    d.pointerMove(0, 14);
    EXPECT_EQ(rig.frame("SFXX"), 3);

    // Press and release on one control queue its action for the next update.
    d.open(1);
    const ScreenPoint audio = OptionsWriter::centre("AUDX");
    d.pointerMove(audio.x, audio.y);
    // A press only remembers the control under the pointer. The page changes on release, and
    // releaseControl answers true only if that queued an action.
    EXPECT_TRUE(d.pressControl());
    EXPECT_FALSE(d.releaseControl());  // the audio page has no action to queue
    EXPECT_EQ(d.screen, std::optional<std::string>("audio"));
    const ScreenPoint ok = OptionsWriter::centre("AOKX");
    d.pointerMove(ok.x, ok.y);
    // The same press and release, now through the hooks the dialog has installed on the screen,
    // which is how a host reaches it.
    EXPECT_TRUE(d.monitor->pressAction());
    EXPECT_TRUE(d.monitor->releaseAction());
    // update hands over the queued actions and empties the queue, so the second call has nothing.
    // The volumes are the unchanged 100 and 100.
    EXPECT_EQ(d.update(), (std::vector<std::string>{"audio:100,100"}));
    EXPECT_TRUE(d.update().empty());
    // Released elsewhere, or with nothing pressed: nothing.
    d.pointerMove(audio.x, audio.y);
    // Pressed on AUDX but released on EXTX, so neither acts. The first release also forgets the
    // press, which the second release checks.
    d.pressControl();
    const ScreenPoint exit = OptionsWriter::centre("EXTX");
    d.pointerMove(exit.x, exit.y);
    EXPECT_FALSE(d.releaseControl());
    EXPECT_FALSE(d.releaseControl());
    EXPECT_EQ(d.screen, std::optional<std::string>("main"));
    // A click moves and activates at once.
    EXPECT_EQ(d.click(exit.x, exit.y), Action());
    EXPECT_EQ(d.screen, std::optional<std::string>("confirm"));
    const ScreenPoint yes = OptionsWriter::centre("YESX");
    EXPECT_EQ(d.click(yes.x, yes.y), Action("exit"));
    // Closed: nothing is found or pressed.
    EXPECT_FALSE(d.pressControl());
    // The pointer still lies on YESX, where the click left it. Hovering on a closed dialog must
    // clear the found control and not keep the old one.
    d.hover();
    EXPECT_EQ(d.hovered, Action());
}

// Uses a screen of its own with two overlapping buttons, which the writer's normal screen does not
// provide, and then drops the dialog while its screen lives on.
TEST(Options, OverlappingControlsAndHooksThatOutliveTheDialog) {
    test::GameFolderBuilder game;
    OptionsWriter::write(game);
    test::MonitorWriter cam;
    cam.add("OPTS", {test::MonitorWriter::frame(0, 0, 320, 200)});
    cam.box("YESX", 100, 100, 40, 20);
    cam.box("NOOX", 120, 100, 40, 20);
    // Takes the place of the screen written above. The label file from OptionsWriter stays, and
    // construction needs it.
    game.file("MONITORS/OPTS.CAM", cam.build());
    // The three callbacks may be null. The second argument is the starting difficulty: 7 ends up
    // as 2, the highest choice the difficulty page can answer.
    std::shared_ptr<Options> d =
        Options::make(game.folder(), 7, std::make_shared<Settings>(), nullptr, nullptr, nullptr);
    EXPECT_EQ(d->difficultyChoice, 2);
    EXPECT_EQ(d->monitor->translucentKinds, (std::set<char>{'X'}));
    d->open(1024);
    d->monitor->mouseMoved = true;
    // The point (130, 110) lies in both boxes, which share x from 120 to 140. The lookup gives
    // NOOX, the one added later, while highlight and focus stay on YESX, so the two must not be
    // assumed to agree.
    EXPECT_EQ(d->pointerMove(130, 110), std::optional<std::string>("NOOX"));
    EXPECT_EQ(d->monitor->element("YESX")->frame, 2);
    EXPECT_EQ(d->monitor->element("NOOX")->frame, 1);
    EXPECT_EQ(d->monitor->focus, std::optional<std::string>("YESX"));
    // The screen's hooks hold the dialog weakly.
    const std::shared_ptr<MonitorScreen> screen = d->monitor;
    // Drops the only strong reference the test has to the dialog. Strong references in the hooks
    // would form a cycle, dialog to screen to hook to dialog, and neither would ever be freed.
    d.reset();
    EXPECT_FALSE(screen->pressAction());
    EXPECT_FALSE(screen->releaseAction());
    EXPECT_TRUE(screen->buttonsProvider().empty());
    // There is no result to compare: the check is that the call returns with the dialog gone.
    screen->hoverOverride();
}

// Adds the needed files one at a time. Each call of make reads the folder afresh, so each stage
// meets the next missing file: first the screen, then the labels.
TEST(Options, ConstructionNeedsTheScreenAndTheLabels) {
    test::GameFolderBuilder game;
    const auto make = [&] {
        return Options::make(game.folder(), 1, std::make_shared<Settings>(), nullptr, nullptr, nullptr);
    };
    try {
        make();
        ADD_FAILURE() << "no OPTS screen";
    } catch (const FormatError& e) {
        // rfind with position 0 matches only at the start, so this is a prefix test. The rest of
        // the message is left unchecked.
        EXPECT_EQ(std::string(e.what()).rfind("MONITORS/OPTS.CAM not found in ", 0), 0u) << e.what();
    }
    game.file("MONITORS/OPTS.CAM", OptionsWriter::screen());
    try {
        make();
        ADD_FAILURE() << "no PIMM.SCP";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "SCRIPT/PIMM.SCP not found in " + game.folder().displayPath());
    }
    // No font, credits text or pointer: an empty credits page, no error.
    game.file("SCRIPT/PIMM.SCP", "<OKSTR=\"Ok\">");
    const std::shared_ptr<Options> d = make();
    // The credits are optional, unlike the screen and the labels: what is missing leaves the font
    // null and the lines empty.
    EXPECT_FALSE(d->creditsFont);
    EXPECT_TRUE(d->creditsLines.empty());
    EXPECT_EQ(d->strings, (std::map<std::string, std::string>{{"OKSTR", "Ok"}}));
    // A broken font is left out the same way.
    game.file("DATA/1.FNT", Bytes{1, 2, 3});
    EXPECT_FALSE(make()->creditsFont);
    // A missing label key leaves the button's text as it was.
    d->open(1);
    // The file holds only OKSTR, so EXITSTR has no value. The label keeps the screen's own empty
    // text, and the button itself still works.
    EXPECT_EQ(d->monitor->element("EXTL")->text, "");
    EXPECT_TRUE(d->monitor->element("EXTX")->active);
}

// The label file's rules written once more in Python, with its own regular expressions.
const char* const pimmReference = R"PY(
import re, sys
text = sys.stdin.buffer.read().decode('latin-1')
for lang in 'EGF':
    out = {}
    for m in re.finditer(r'<\s*(\w+)\s*=\s*"([^"]*)"', text):
        v = m.group(2)
        marker = '/' + lang
        if marker in v:
            v = v[v.index(marker) + 2:]
        elif '/E' in v:
            v = v[v.index('/E') + 2:]
        elif v.startswith('/'):
            v = v[2:]
        out[m.group(1)] = v.split('/')[0].strip()
    for k in sorted(out):
        sys.stdout.buffer.write((lang + '\t' + k + '\t' + out[k] + '\n').encode('utf-8'))
)PY";

// Both sides print one line per label, language by language and sorted by key, with Latin-1 bytes
// turned into UTF-8. The whole output can then be compared as one string.
TEST(Options, LabelStringsMatchPythonsRegularExpressions) {
    std::string file = test::OptionsWriter::pimm();
    // For A, German gives "Deutsch", while French has no marker and falls back to "English". F
    // gives "g" in German but nothing in English, since the text after /E is cut at the next
    // slash. H runs on to the next quote, line break included, and the second J replaces the
    // first. Bytes a0 and 85 count as spaces, e9 and b2 as word characters, d7 as neither.
    file +=
        "<A=\"/GDeutsch/EEnglish\"> < B\t=\n \"  plain / rest \"> <C = \"/Xunknown/Yother\">\n"
        "<D = \"\"> <E=\"/G\"> <F = \"/E/Gg\"> <G \"no equals\"> <H = \"unterminated\n"
        "<=\"no key\"> <I = 'single'> <J=\"first\"> <J=\"second\"> <K_2=\"a\xa0\"> <\xe9t\xe9=\"\xe0 la\">\n"
        "<L\x85=\"\x85nel\x85\"> <M=\"<N=\\\"inner\\\">\"> <\xd7=\"times is no word\"> <\xb2\xbc=\"digits\">\n"
        "<O = \"/F/Efr-first\"> <P=\"/Gonly German\">";
    const Bytes bytes(file.begin(), file.end());
    std::string ours;
    // The languages come in the order of the script's loop, since the outputs are compared as
    // text.
    for (const std::string lang : {"E", "G", "F"}) {
        for (const auto& [key, value] : Options::pimmStrings(bytes, lang)) ours += lang + "\t" + key + "\t" + value + "\n";
    }
    EXPECT_EQ(ours, test::runPython(pimmReference, bytes));
    // Every byte value in keys and values.
    Bytes all;
    // Each byte stands once before the k of the key and once after the v of the value. Byte 41
    // gives <Ak="vA/Gx">: key Ak, with "vA" in English and French and "x" in German. A space gives
    // key k and value "v", and a byte that is neither space nor word character mostly yields no
    // label.
    for (int b = 0; b < 256; ++b) {
        for (const uint8_t c : std::string("<")) all.push_back(c);
        all.push_back(uint8_t(b));
        for (const uint8_t c : std::string("k=\"v")) all.push_back(c);
        all.push_back(uint8_t(b));
        for (const uint8_t c : std::string("/Gx\">")) all.push_back(c);
    }
    ours.clear();
    for (const std::string lang : {"E", "G", "F"}) {
        for (const auto& [key, value] : Options::pimmStrings(all, lang)) ours += lang + "\t" + key + "\t" + value + "\n";
    }
    EXPECT_EQ(ours, test::runPython(pimmReference, all));
}

// A damaged label file is named with the labels it lost; one that has them all, in
// any language, is not.
TEST(Options, LabelsALabelFileLacksAreNamed) {
    const std::string whole = test::OptionsWriter::pimm();
    // This text replaces the list of names when not one label was found, so a ruined file gives
    // one short problem instead of a long list.
    const std::string none = "SCRIPT/PIMM.SCP holds none of the labels (EXITSTR ... QSAVEOVERSTR): the buttons "
                             "keep the screen's own text";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> problems;
    };
    // Half a file keeps the labels before the cut, and the rest are named in a fixed order. A cut
    // inside the first label's value leaves its quote open, so nothing matches and the file counts
    // as holding none, like the zeroed and the empty one.
    const std::vector<Case> cases = {
        {"whole", whole, {}},
        {"empty values for the other languages", whole + "<OKSTR = \"/GJa\">", {}},
        {"cut in half", whole.substr(0, whole.size() / 2),
         {"SCRIPT/PIMM.SCP has no label MUSICSTR, OKSTR, CANCELSTR, NEWSTR, YESSTR, NOSTR, "
          "QEXITTODOSSTR, QRETURNTOGAMESTR, QLOADGAMESTR, QNEWGAMESTR, QSAVEGAMESTR, QSAVEOVERSTR: those buttons "
          "keep the screen's own text"}},
        {"cut inside a value", whole.substr(0, whole.find("EXITSTR-G")), {none}},
        {"zeroed", std::string(whole.size(), '\0'), {none}},
        {"empty", "", {none}},
    };
    for (const Case& c : cases) {
        const Bytes bytes(c.file.begin(), c.file.end());
        // Whether a key exists does not depend on the language, so the same problems are expected
        // for all three.
        for (const std::string lang : {"E", "G", "F"}) {
            EXPECT_EQ(Options::labelProblems(Options::pimmStrings(bytes, lang)), c.problems) << c.what << " " << lang;
        }
    }
}

}  // namespace
}  // namespace quorvane
