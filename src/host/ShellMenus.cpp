// The menu bar's table and its enabling and checking rules.
#include "host/ShellMenus.h"

#include <algorithm>
#include <cctype>

namespace quorvane {
namespace {

// Short names for the modifier bits, which the table joins with |. shortcutLabel tests them one by
// one, while shortcut compares the whole set.
constexpr int cmd = MenuItem::command;
constexpr int opt = MenuItem::option;
constexpr int ctl = MenuItem::control;

// An empty key means no shortcut, whatever mods says: shortcutLabel returns an empty text for it
// and shortcut passes it over. That is why entries such as About can carry cmd without a key.
MenuItem item(std::string menu, std::string title, std::string key, int mods, std::string action,
              bool checkable = false) {
    MenuItem i;
    i.menu = std::move(menu);
    i.title = std::move(title);
    i.key = std::move(key);
    i.modifiers = mods;
    i.action = std::move(action);
    i.checkable = checkable;
    return i;
}

// Sets the menu name alone; enabled answers true for an item with an empty action.
MenuItem separator(std::string menu) {
    MenuItem i;
    i.menu = std::move(menu);
    return i;
}

// One option of a group whose members share an action and differ in their tag. checked compares
// the tag with the current state, so the tags within a group must differ, and each must be spelled
// exactly as the state gives it.
MenuItem choice(std::string menu, std::string submenu, std::string title, std::string action, std::string tag) {
    MenuItem i = item(std::move(menu), std::move(title), "", 0, std::move(action), true);
    i.submenu = std::move(submenu);
    i.tag = std::move(tag);
    return i;
}

// An item of a submenu that shows only at times (the art build's).
MenuItem hiddenIn(std::string menu, std::string submenu, std::string title, std::string action) {
    // For the art build's actions the hidden flag is not what decides: visible asks artBuildItem
    // first and then follows the building state.
    MenuItem i = item(std::move(menu), std::move(title), "", 0, std::move(action));
    i.submenu = std::move(submenu);
    i.hidden = true;
    return i;
}

// Has to name the same actions as the hiddenIn entries of the table. One left out here would fall
// back to its hidden flag and stay invisible during a build.
bool artBuildItem(const std::string& action) {
    return action == "buildStatus" || action == "showBuildSheet" || action == "stopBuilding";
}

}  // namespace

const std::vector<std::string>& ShellMenus::menuOrder() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The names must be spelled as in the items' menu fields.
    static const std::vector<std::string> order{"Quorvane", "File", "Game", "View", "Debug", "Window", "Help"};
    return order;
}

std::vector<MenuItem> ShellMenus::standard() {
    // The action strings tie each entry to the rules below. Renaming one here alone raises no
    // error: enabled then falls through to true, checked to false, and title to the fixed text. An
    // action may appear twice, as showSettings does under Quorvane and Help.
    return {
        item("Quorvane", "About Quorvane", "", cmd, "showAbout"),
        separator("Quorvane"),
        item("Quorvane", "Settings…", ",", cmd, "showSettings"),
        separator("Quorvane"),
        // Hiding minimises the window; hiding or showing other programs is the
        // desktop's own business on Linux, so there is no Hide Others or Show All.
        item("Quorvane", "Hide Quorvane", "h", cmd, "hide"),
        separator("Quorvane"),
        item("Quorvane", "Quit Quorvane", "q", cmd, "terminate"),
        item("File", "Open Game Folder…", "o", cmd, "openGameFolder"),
        item("File", "Open Autosave…", "", cmd, "openAutosave"),
        separator("File"),
        item("File", "Close Window", "w", cmd, "performClose"),
        item("Game", "New Game", "n", cmd, "newGame"),
        separator("Game"),
        item("Game", "Mute", "m", opt | cmd, "toggleMute", true),
        choice("Game", "Music Device", "General MIDI", "chooseMusicDevice", "generalMIDI"),
        choice("Game", "Music Device", "AdLib", "chooseMusicDevice", "adlib"),
        choice("Game", "Language", "English", "chooseLanguage", "E"),
        choice("Game", "Language", "Deutsch", "chooseLanguage", "G"),
        choice("Game", "Language", "Français", "chooseLanguage", "F"),
        item("View", "Correct Aspect Ratio", "", 0, "toggleAspect", true),
        choice("View", "High-Resolution Art", "Off", "chooseArtScale", "0"),
        choice("View", "High-Resolution Art", "2x", "chooseArtScale", "2"),
        choice("View", "High-Resolution Art", "4x", "chooseArtScale", "4"),
        hiddenIn("View", "High-Resolution Art", "Building Art…", "buildStatus"),
        hiddenIn("View", "High-Resolution Art", "Show Build Progress", "showBuildSheet"),
        hiddenIn("View", "High-Resolution Art", "Stop Building", "stopBuilding"),
        item("View", "Readable Text", "", 0, "toggleReadableText", true),
        item("View", "Pause Animation", "Space", 0, "togglePause", true),
        separator("View"),
        item("View", "Previous Camera", "Left", 0, "previousCamera"),
        item("View", "Next Camera", "Right", 0, "nextCamera"),
        separator("View"),
        item("View", "Enter Full Screen", "f", ctl | cmd, "toggleFullScreen"),
        item("Debug", "Camera Viewer", "v", opt | cmd, "showCameraViewer"),
        item("Debug", "Show Tick in Title", "", 0, "toggleTickTitle", true),
        item("Debug", "Show Editor Mouse Cursor", "", 0, "toggleEditorCursor", true),
        separator("Debug"),
        item("Debug", "God Mode", "", 0, "toggleGodMode", true),
        item("Debug", "Refill Health", "", cmd, "refillHealth"),
        item("Debug", "Open Save File…", "", cmd, "openSaveFile"),
        separator("Debug"),
        item("Debug", "Save Frame as PNG…", "", cmd, "saveFrame"),
        item("Window", "Minimize", "m", cmd, "performMiniaturize"),
        item("Window", "Zoom", "", cmd, "performZoom"),
        separator("Window"),
        item("Window", "Bring All to Front", "", cmd, "arrangeInFront"),
        item("Help", "Quorvane Help", "?", cmd, "showHelp"),
        separator("Help"),
        item("Help", "Keyboard Controls…", "", cmd, "showSettings"),
        item("Help", "Report a Bug…", "", cmd, "reportBug"),
    };
}

void ShellMenus::add(const std::vector<MenuItem>& items) {
    for (const MenuItem& i : items) {
        // After the last item of its menu (and submenu), or at the end.
        auto at = items_.end();
        // The scan runs to the end so that the last match wins, and it compares the menu name
        // alone. Two items added to View therefore land after its last entry in the order given,
        // since the second finds the first already in place.
        for (auto it = items_.begin(); it != items_.end(); ++it)
            if (it->menu == i.menu) at = it + 1;
        // An insert can invalidate iterators, so the place is searched afresh for each item. For
        // the same reason the list passed in must not be items_ itself, and pointers returned
        // earlier by shortcut must not be used after an add.
        items_.insert(at, i);
    }
}

bool ShellMenus::enabled(const MenuItem& item, const MenuState& s) {
    const std::string& a = item.action;
    if (a.empty()) return true;
    // With a single room there is no other camera to step to, so the arrow keys are not claimed as
    // shortcuts.
    if (a == "previousCamera" || a == "nextCamera") return s.viewer && s.rooms > 1;
    if (a == "togglePause") return s.viewer;
    if (a == "newGame" || a == "openSaveFile") return s.resourcesLoaded;
    // A session alone is not enough: both items are also off while the camera viewer runs.
    if (a == "toggleGodMode" || a == "refillHealth") return s.session && !s.viewer;
    if (a == "showCameraViewer") return s.folderOpen;
    // The status line is a label; the other two act on the running build.
    if (a == "buildStatus") return false;
    if (a == "showBuildSheet" || a == "stopBuilding") return s.building;
    // Actions without a rule are enabled, so a new item that depends on some state needs its own
    // line above.
    return true;
}

bool ShellMenus::checked(const MenuItem& item, const MenuState& s) {
    const std::string& a = item.action;
    if (a == "toggleMute") return s.muted;
    if (a == "chooseMusicDevice") return s.musicDevice == item.tag;
    if (a == "chooseLanguage") return s.language == item.tag;
    if (a == "toggleAspect") return s.correctAspect;
    if (a == "toggleReadableText") return s.readableText;
    if (a == "togglePause") return s.paused;
    if (a == "toggleTickTitle") return s.showTick;
    if (a == "toggleGodMode") return s.godMode;
    if (a == "toggleEditorCursor") return s.editorCursor;
    // The number is compared as text: a scale of 2 matches the tag "2", and a scale that no entry
    // carries leaves the whole group unchecked.
    if (a == "chooseArtScale") return std::to_string(s.artScale) == item.tag;
    return false;
}

bool ShellMenus::visible(const MenuItem& item, const MenuState& s) {
    if (artBuildItem(item.action)) return s.building;
    return !item.hidden;
}

std::string ShellMenus::title(const MenuItem& item, const MenuState& s) {
    // Until the build reports a status text, the entry keeps its fixed title from the table.
    if (item.action == "buildStatus" && !s.buildStatus.empty()) return s.buildStatus;
    if (item.action == "toggleFullScreen") return s.fullScreen ? "Exit Full Screen" : "Enter Full Screen";
    return item.title;
}

// Modifiers are written in a fixed order whatever order the table joins them in: Mute gives
// "Super+Alt+M", full screen gives "Super+Ctrl+F", and Pause Animation, with no modifiers, gives
// "Space".
std::string ShellMenus::shortcutLabel(const MenuItem& item) {
    if (item.key.empty()) return "";
    std::string label;
    if (item.modifiers & MenuItem::command) label += "Super+";
    if (item.modifiers & MenuItem::control) label += "Ctrl+";
    if (item.modifiers & MenuItem::option) label += "Alt+";
    if (item.key.size() == 1) {
        // Single characters are shown in upper case though the table stores letters in lower case.
        // The cast matters because toupper is undefined for negative char values. Longer names
        // such as "Left" are shown as they stand.
        label += char(std::toupper(static_cast<unsigned char>(item.key[0])));
    } else {
        label += item.key;
    }
    return label;
}

// An extra key beside the item's own. shortcut compares item.key alone, so it does not find full
// screen by F11.
std::string ShellMenus::secondKey(const MenuItem& item) { return item.action == "toggleFullScreen" ? "F11" : ""; }

// The first match in table order wins. The key must match in case, and the modifiers must be
// exactly the same set: "m" with Super finds Minimize, with Super and Alt it finds Mute. Hidden
// and disabled items are passed over, so "Left" gives null outside the viewer. The result points
// into items_.
const MenuItem* ShellMenus::shortcut(const std::string& key, int modifiers, const MenuState& state) const {
    for (const MenuItem& i : items_)
        if (!i.key.empty() && i.key == key && i.modifiers == modifiers && visible(i, state) && enabled(i, state)) return &i;
    return nullptr;
}

}  // namespace quorvane
