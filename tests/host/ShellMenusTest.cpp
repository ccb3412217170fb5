// The menu bar as data: its shape, its shortcuts (never on a game control), and the
// rules that enable and check items.
#include "host/ShellMenus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quorvane {
namespace {

// A game in progress with all that the menu rules ask for. Fields not set here keep their
// defaults, so a test changes just the one it is about.
MenuState playing() {
    MenuState s;
    s.folderOpen = true;
    s.rooms = 3;
    s.resourcesLoaded = true;
    s.session = true;
    s.musicDevice = "generalMIDI";
    s.language = "E";
    return s;
}

// The same folder and resources, but the camera viewer in place of a game: viewer and session are
// not both set.
MenuState viewing() {
    MenuState s = playing();
    s.viewer = true;
    s.session = false;
    return s;
}

// The reference points into the list held by menus, so it is good only as long as that object is.
// A missing item throws, which ends the test with its name instead of handing back an item that
// matches nothing.
const MenuItem& byAction(const ShellMenus& menus, const std::string& action, const std::string& tag = "") {
    for (const MenuItem& i : menus.items())
        if (i.action == action && i.tag == tag) return i;
    throw std::runtime_error("no item " + action);
}

TEST(ShellMenus, EveryItemSitsInAKnownMenuWithItsShortcut) {
    const ShellMenus menus;
    const auto& order = ShellMenus::menuOrder();
    std::vector<std::string> seen;
    for (const MenuItem& i : menus.items()) {
        ASSERT_NE(std::find(order.begin(), order.end(), i.menu), order.end()) << i.menu;
        // A name is added only when the menu changes from one item to the next. If a menu's items
        // were split up, its name would come twice and the comparison with the order would fail.
        if (seen.empty() || seen.back() != i.menu) seen.push_back(i.menu);
        // A separator does nothing, so it alone may lack an action.
        if (!i.separator()) {
            EXPECT_FALSE(i.action.empty()) << i.title;
        }
    }
    EXPECT_EQ(seen, order);  // each menu's items together, menus in order
    struct Shortcut {
        const char* action;
        const char* title;
        const char* key;
        int modifiers;
    };
    const int cmd = MenuItem::command, opt = MenuItem::option, ctl = MenuItem::control;
    const std::vector<Shortcut> shortcuts = {
        {"showSettings", "Settings…", ",", cmd},         {"terminate", "Quit Quorvane", "q", cmd},
        {"openGameFolder", "Open Game Folder…", "o", cmd}, {"newGame", "New Game", "n", cmd},
        {"toggleMute", "Mute", "m", opt | cmd},          {"togglePause", "Pause Animation", "Space", 0},
        {"previousCamera", "Previous Camera", "Left", 0}, {"nextCamera", "Next Camera", "Right", 0},
        {"toggleFullScreen", "Enter Full Screen", "f", ctl | cmd},
        {"showCameraViewer", "Camera Viewer", "v", opt | cmd}, {"performMiniaturize", "Minimize", "m", cmd},
        {"showHelp", "Quorvane Help", "?", cmd},         {"hide", "Hide Quorvane", "h", cmd},
    };
    // The modifiers are compared exactly, because some keys differ only by them: "m" with Command
    // minimizes, with Option as well it mutes.
    for (const Shortcut& s : shortcuts) {
        const MenuItem& i = byAction(menus, s.action);
        EXPECT_EQ(i.title, s.title);
        EXPECT_EQ(i.key, s.key) << s.title;
        EXPECT_EQ(i.modifiers, s.modifiers) << s.title;
    }
    // Nothing that does nothing on Linux: no other programs to hide or show.
    for (const char* macOnly : {"hideOthers", "showAll"})
        EXPECT_EQ(std::count_if(menus.items().begin(), menus.items().end(),
                                [&](const MenuItem& i) { return i.action == macOnly; }),
                  0)
            << macOnly;
    // "Settings…" and "Keyboard Controls…" open the same window.
    EXPECT_EQ(std::count_if(menus.items().begin(), menus.items().end(),
                            [](const MenuItem& i) { return i.action == "showSettings"; }),
              2);
}

// The menus name their shortcuts as the help and the README do ("Super", not the
// toolkit's "Meta"), and the full screen item says what it does and answers F11 too.
TEST(ShellMenus, ShortcutLabelsUseTheHelpsNamesAndFullScreenFollowsTheWindow) {
    const ShellMenus menus;
    const struct {
        const char* action;
        const char* label;
    } labels[] = {
        {"toggleMute", "Super+Alt+M"},   {"toggleFullScreen", "Super+Ctrl+F"}, {"showSettings", "Super+,"},
        {"togglePause", "Space"},        {"previousCamera", "Left"},           {"showHelp", "Super+?"},
        {"newGame", "Super+N"},          {"toggleGodMode", ""},
    };
    // A label puts Super first, then the other modifier, and shows letters as capitals: "m" with
    // Option and Command reads Super+Alt+M. An item without a key gives an empty label, not a lone
    // modifier.
    for (const auto& l : labels) EXPECT_EQ(ShellMenus::shortcutLabel(byAction(menus, l.action)), l.label) << l.action;
    const MenuItem& fullScreen = byAction(menus, "toggleFullScreen");
    MenuState state;
    EXPECT_EQ(ShellMenus::title(fullScreen, state), "Enter Full Screen");
    state.fullScreen = true;
    // The title depends on the state passed in, not on the item, whose own text stays "Enter Full
    // Screen". Show the result of title, not the field.
    EXPECT_EQ(ShellMenus::title(fullScreen, state), "Exit Full Screen");
    EXPECT_EQ(ShellMenus::secondKey(fullScreen), "F11");
    EXPECT_EQ(ShellMenus::secondKey(byAction(menus, "toggleMute")), "");
}

TEST(ShellMenus, GameControlsWithALetterNeverFireACommand) {
    const ShellMenus menus;
    // Shift, Control and Alt are game controls; only the Super key opens the menus.
    const int gameModifiers[] = {0, MenuItem::option, MenuItem::control, MenuItem::option | MenuItem::control};
    // The keys that need no letter, among them the viewer's own three, which have shortcuts
    // without any modifier and so are the likeliest to fire during play.
    std::vector<std::string> keys = {",", "?", "Space", "Left", "Right"};
    for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(1, c);
    // Tried with a game running and with nothing open. The viewer's state is left out, since
    // Space, Left and Right are meant to fire there.
    for (const MenuState& state : {playing(), MenuState{}}) {
        for (const std::string& key : keys)
            for (int mods : gameModifiers)
                EXPECT_EQ(menus.shortcut(key, mods, state), nullptr) << key << " with " << mods;
    }
    // With Super the commands fire.
    ASSERT_NE(menus.shortcut("n", MenuItem::command, playing()), nullptr);
    EXPECT_EQ(menus.shortcut("n", MenuItem::command, playing())->action, "newGame");
    // The viewer's keys work in the viewer only.
    ASSERT_NE(menus.shortcut("Right", 0, viewing()), nullptr);
    EXPECT_EQ(menus.shortcut("Right", 0, viewing())->action, "nextCamera");
    EXPECT_EQ(menus.shortcut("Space", 0, viewing())->action, "togglePause");
}

TEST(ShellMenus, EnablingRules) {
    const ShellMenus menus;
    // With a single room there is no other camera to step to, so the viewer alone is not enough to
    // enable the command.
    MenuState oneRoom = viewing();
    oneRoom.rooms = 1;
    MenuState noFolder;
    // The folder is open and its rooms are counted, but the resources are not loaded. That is
    // enough for the camera viewer and too little for a new game or a save file.
    MenuState folderLoading = noFolder;
    folderLoading.folderOpen = true;
    folderLoading.rooms = 2;
    // Everything is loaded but no game has started. A new game is allowed, while commands that
    // change a running game stay disabled.
    MenuState beforeFirstGame = folderLoading;
    beforeFirstGame.resourcesLoaded = true;
    struct Case {
        const char* action;
        MenuState state;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"previousCamera", viewing(), true},   {"previousCamera", oneRoom, false},
        {"nextCamera", playing(), false},      {"togglePause", viewing(), true},
        {"togglePause", playing(), false},     {"newGame", beforeFirstGame, true},
        {"newGame", folderLoading, false},     {"toggleGodMode", playing(), true},
        {"toggleGodMode", viewing(), false},   {"toggleGodMode", beforeFirstGame, false},
        {"refillHealth", viewing(), false},    {"refillHealth", playing(), true},
        {"showCameraViewer", folderLoading, true}, {"showCameraViewer", noFolder, false},
        {"toggleMute", noFolder, true},        {"openGameFolder", noFolder, true},
        // Reports and autosaves need no game; a save file needs the folder's resources.
        {"reportBug", noFolder, true},         {"openAutosave", noFolder, true},
        {"openSaveFile", beforeFirstGame, true}, {"openSaveFile", folderLoading, false},
        // The controls, help and about windows open whatever runs.
        {"showSettings", playing(), true},     {"showSettings", noFolder, true},
        {"showHelp", viewing(), true},         {"showAbout", noFolder, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellMenus::enabled(byAction(menus, c.action), c.state), c.enabled) << c.action;
}

TEST(ShellMenus, CheckedItemsFollowTheState) {
    const ShellMenus menus;
    MenuState s = playing();
    // Items that share an action are told apart by their tag, which is compared with the value in
    // the state, so one choice of the group is checked at a time.
    EXPECT_TRUE(ShellMenus::checked(byAction(menus, "chooseMusicDevice", "generalMIDI"), s));
    EXPECT_FALSE(ShellMenus::checked(byAction(menus, "chooseMusicDevice", "adlib"), s));
    // Music switched off in the game's own dialog: neither device.
    s.musicDevice.reset();
    EXPECT_FALSE(ShellMenus::checked(byAction(menus, "chooseMusicDevice", "generalMIDI"), s));
    EXPECT_FALSE(ShellMenus::checked(byAction(menus, "chooseMusicDevice", "adlib"), s));
    s.language = "G";
    EXPECT_TRUE(ShellMenus::checked(byAction(menus, "chooseLanguage", "G"), s));
    EXPECT_FALSE(ShellMenus::checked(byAction(menus, "chooseLanguage", "E"), s));
    s.correctAspect = false;
    s.muted = true;
    EXPECT_FALSE(ShellMenus::checked(byAction(menus, "toggleAspect"), s));
    EXPECT_TRUE(ShellMenus::checked(byAction(menus, "toggleMute"), s));
}

TEST(ShellMenus, OtherPartsAddTheirItems) {
    ShellMenus menus;
    MenuItem stop;
    stop.menu = "View";
    stop.title = "Stop Something";
    stop.action = "stopSomething";
    MenuItem tools;
    tools.menu = "Tools";
    tools.title = "Something";
    tools.action = "something";
    // An item for a menu that exists goes to the end of that menu, keeping its items together. A
    // menu name not known yet, such as Tools, goes after all the others.
    menus.add({stop, tools});
    const auto& items = menus.items();
    const auto at = std::find(items.begin(), items.end(), stop);
    // Stops the test before the neighbours are read, as there is nothing to read at or beyond the
    // end.
    ASSERT_NE(at, items.end());
    EXPECT_EQ((at - 1)->menu, "View");
    EXPECT_EQ((at + 1)->menu, "Debug");
    EXPECT_EQ(items.back(), tools);
    // An action that the rules do not know counts as enabled, even with nothing open. An added
    // item that must sometimes be disabled needs a rule of its own.
    EXPECT_TRUE(ShellMenus::enabled(*at, MenuState{}));
}

TEST(ShellMenus, TheArtMenuChoosesAScaleAndShowsTheBuildWhileItRuns) {
    const ShellMenus menus;
    // View > High-Resolution Art: the three scales, then the build's three items.
    std::vector<std::string> titles;
    for (const MenuItem& i : menus.items())
        if (i.menu == "View" && i.submenu == "High-Resolution Art") titles.push_back(i.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Off", "2x", "4x", "Building Art…", "Show Build Progress",
                                                "Stop Building"}));
    MenuState s = playing();
    for (int scale : {0, 2, 4}) {
        s.artScale = scale;
        for (const char* tag : {"0", "2", "4"}) {
            const MenuItem& item = byAction(menus, "chooseArtScale", tag);
            EXPECT_TRUE(item.checkable);
            // The tag is the scale as text, so one of the three is checked for each state: with a
            // scale of 2 the tag "2" is, while "0" and "4" are not. Off is the scale 0, a choice
            // like the others.
            EXPECT_EQ(ShellMenus::checked(item, s), std::to_string(scale) == tag) << scale << " " << tag;
            EXPECT_TRUE(ShellMenus::enabled(item, s));
        }
    }
    // Idle: the build's items are hidden and cannot act.
    const MenuItem& status = byAction(menus, "buildStatus");
    const MenuItem& show = byAction(menus, "showBuildSheet");
    const MenuItem& stop = byAction(menus, "stopBuilding");
    // Being hidden and being disabled are checked separately, because visible and enabled are two
    // questions: whoever runs a command may ask only the second.
    for (const MenuItem* i : {&status, &show, &stop}) {
        EXPECT_FALSE(ShellMenus::visible(*i, s)) << i->title;
        EXPECT_FALSE(ShellMenus::enabled(*i, s)) << i->title;
    }
    // Building: all three show; the status line reads the progress and is only a label.
    s.building = true;
    // The text comes ready made from the state and replaces the title of the status item only. The
    // stop item keeps its own title during a build.
    s.buildStatus = "Building 2x Art… 40%";
    for (const MenuItem* i : {&status, &show, &stop}) EXPECT_TRUE(ShellMenus::visible(*i, s)) << i->title;
    EXPECT_FALSE(ShellMenus::enabled(status, s));
    EXPECT_TRUE(ShellMenus::enabled(show, s));
    EXPECT_TRUE(ShellMenus::enabled(stop, s));
    EXPECT_EQ(ShellMenus::title(status, s), "Building 2x Art… 40%");
    EXPECT_EQ(ShellMenus::title(stop, s), "Stop Building");
    // A running build must not hide the scales, so another one can still be chosen meanwhile.
    EXPECT_TRUE(ShellMenus::visible(byAction(menus, "chooseArtScale", "2"), s));
}

}  // namespace
}  // namespace quorvane
