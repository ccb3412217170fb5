// ShellMenus: the menu bar as data. Every command of the program is a menu item; the
// table gives each item's menu, title, shortcut and action name, and the rules that
// enable and check items are plain functions of the shell's state, so both are
// tested without a window. The toolkit layer builds its menus from the table and asks
// `enabled` and `checked` before showing them; other parts of the program add their
// own items with `add` (a menu of their own or items appended to one).
//
// Shortcuts: the shell's menu modifier is the Super key. The game binds Shift, Control
// and Alt, so a shortcut on any of them could fire while a player holds a game control;
// Super is never a game control. Option and Control in a shortcut are Alt and Control,
// always together with Super. Menus show Super by that name (the toolkit would say
// "Meta"), as the help and the README do. The arrow keys and Space of the camera viewer's items
// carry no modifier and are enabled only in the viewer, so in a game they reach play.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

struct MenuItem {
    enum Modifier : int { command = 1, option = 2, control = 4 };

    std::string menu;       // the top-level menu's title
    std::string submenu;    // the submenu's title within it; empty for a direct item
    std::string title;      // empty for a separator
    std::string key;        // a lower-case character, "Space", "Left", "Right"; empty: none
    int modifiers = 0;      // of the key
    std::string action;     // empty for a separator
    std::string tag;        // the item's value for actions shared by several items
    bool checkable = false;
    bool hidden = false;

    bool separator() const { return title.empty(); }
    bool operator==(const MenuItem&) const = default;
};

// What the enabling and checking rules look at.
struct MenuState {
    bool viewer = false;          // the camera viewer runs
    bool folderOpen = false;      // a game folder is open
    size_t rooms = 0;             // rooms of the open folder
    bool resourcesLoaded = false;  // the folder's resources are loaded
    bool session = false;         // a game session runs (in game mode)
    bool paused = false;          // the viewer's animation is paused
    bool muted = false;
    std::optional<std::string> musicDevice;  // "generalMIDI", "adlib"; none: music off
    std::string language;
    bool correctAspect = true;
    bool readableText = false;
    bool showTick = false;
    bool godMode = false;
    bool editorCursor = false;
    int artScale = 0;             // the chosen high-resolution art scale: 0, 2 or 4
    bool building = false;        // an art pack is being built
    std::string buildStatus;      // the build's status line ("Building 2x Art… 40%")
    bool fullScreen = false;      // the window fills the screen
};

class ShellMenus {
public:
    // The menus in their order, their items in theirs.
    static const std::vector<std::string>& menuOrder();
    // The standard menu bar.
    static std::vector<MenuItem> standard();

    ShellMenus() : items_(standard()) {}
    // Appends items (to existing menus, or new ones after the standard menus).
    void add(const std::vector<MenuItem>& items);
    const std::vector<MenuItem>& items() const { return items_; }

    static bool enabled(const MenuItem& item, const MenuState& state);
    static bool checked(const MenuItem& item, const MenuState& state);
    // Whether an item shows: the art build's items only while a build runs.
    static bool visible(const MenuItem& item, const MenuState& state);
    // The title an item shows now: the build status line reads the state, and the full
    // screen item says what choosing it does ("Exit Full Screen" in full screen).
    static std::string title(const MenuItem& item, const MenuState& state);
    // How a menu shows an item's shortcut, with the names the help and the README use:
    // "Super+Ctrl+F", "Super+Alt+M", "Space"; empty without one. The full screen item
    // also answers F11, as full screen does in other Linux programs.
    static std::string shortcutLabel(const MenuItem& item);
    // The second key of an item, without modifiers (F11 for full screen), or empty.
    static std::string secondKey(const MenuItem& item);
    // The enabled item a key with its modifiers triggers, if any.
    const MenuItem* shortcut(const std::string& key, int modifiers, const MenuState& state) const;

private:
    std::vector<MenuItem> items_;
};

}  // namespace quorvane
