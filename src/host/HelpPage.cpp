// The help page's blocks and the about panel's texts. The menu shortcuts named here are
// the shell's own (ShellMenus): Super with the key, as the menus show them.
#include "host/HelpPage.h"

#include "host/ControlsModel.h"

namespace quorvane {
namespace {

// Builds the help page as a flat list, with one row per control placed between two fixed runs of
// blocks, and joins fixed credits to the passed-in build values for the about panel. Blocks made
// by this helper have an empty keys field; only the control rows, built directly in page(), fill
// it, through keys(). The legal notice is one string used both by the page's last block and by the
// panel's credits, so an edit to it changes both.
HelpBlock block(HelpBlock::Kind kind, std::string text) { return {kind, std::move(text), ""}; }

}  // namespace

// The text is built on the first call and kept until the program ends, so callers may hold the
// returned reference.
const std::string& HelpPage::legalNotice() {
    static const std::string text =
        "Quorvane is a trademark of its owner. This is an unofficial port, not affiliated with, endorsed or "
        "sponsored by the trademark holder, by Lanthe Studios or by Zemrin. It includes no game data. You need "
        "your own copy of Quorvane to play.";
    return text;
}

// Slots without a key are skipped, so a control bound only in slot 1 shows that one name alone.
// With keys named A and B in slots 0 and 1 the result is "A or B".
std::string HelpPage::keys(const KeyBindings& bindings, const std::string& id, const KeyNames::Layout& layout) {
    std::string out;
    for (int slot = 0; slot < KeyBindings::slots; ++slot) {
        const auto usage = bindings.key(id, slot);
        if (!usage) continue;
        // The test looks at the text gathered so far, not at the slot number; otherwise an empty
        // slot 0 before a filled slot 1 would leave a leading " or ".
        if (!out.empty()) out += " or ";
        out += KeyNames::name(*usage, layout);
    }
    return out.empty() ? "Not set" : out;
}

// The order in which blocks are added is the order on the page. The bindings are read during the
// call and the blocks hold their own strings, so a page already returned does not follow a later
// key change.
std::vector<HelpBlock> HelpPage::page(const KeyBindings& bindings, const KeyNames::Layout& layout,
                                      const std::string& savesFolder) {
    using K = HelpBlock::Kind;
    // This run must end with the Controls section and its introduction, because the loop below
    // appends the control rows directly after it.
    std::vector<HelpBlock> p{
        block(K::title, "Quorvane Help"),
        block(K::text, "This app plays the 1995 game Quorvane from your own copy of the game. It does not include "
                       "the game’s files."),
        block(K::section, "Getting started"),
        block(K::text, "Choose File > Open Game Folder… and pick the folder that contains QUORVANE.EXE and a ROOMS "
                       "folder. In a Zemrin installation that is the Quorvane folder inside the app folder; picking "
                       "a folder above it also works. The app remembers the folder."),
        block(K::text, "Choose Game > New Game (Super+N) to start from the beginning."),
        block(K::section, "Controls"),
        block(K::text, "These are your current keys. To change them, choose Quorvane > Settings… (Super+,)."),
    };
    for (const ControlRow& row : controlRows()) {
        // A row without a control is a group heading and uses only its heading text. The check has
        // to come first, since the other branch dereferences the control.
        if (!row.control) p.push_back(block(K::group, row.heading));
        else p.push_back({K::control, row.control->title, keys(bindings, row.control->id, layout)});
    }
    // These blocks are held in a second list because the number of control rows before them is
    // known only at run time. The saves folder is inserted into its paragraph exactly as the
    // caller passed it.
    const std::vector<HelpBlock> rest{
        block(K::text, "Escape pauses the game by opening the options dialog, closes the game’s screens and "
                       "monitors, and skips the intro and the scenes the original lets you skip."),
        block(K::text, "The window’s own shortcuts use the Super key, because Shift, Ctrl and Alt are game "
                       "controls. A desktop that keeps Super shortcuts for itself takes those first; the menus "
                       "reach every command."),
        block(K::section, "Game controllers"),
        block(K::text, "Connect a controller by Bluetooth or by cable; Quorvane finds it by itself, and the keyboard "
                       "keeps working. The left stick and directional pad are the eight directions. On the game’s "
                       "screens they move the pointer, A clicks and B goes back. To change the buttons, choose "
                       "Quorvane > Settings… (Super+,)."),
        block(K::section, "Fighting"),
        block(K::text, "Press the Combat Mode key to raise your fists. In combat mode the movement keys become "
                       "attacks: hold the Kicks or Punches key with a direction for other attacks. Vod turns to "
                       "face an enemy who is close. With a gun in hand, Shoot fires it."),
        block(K::text, "To heal, open Diagnostics and switch on repair; it uses your battery. Medical kits from the "
                       "inventory heal too."),
        block(K::section, "Saving and loading"),
        block(K::text, "Save and Load open the game’s own options dialog, with nine slots. Each game keeps its saves "
                           "in a folder of its own in " +
                           savesFolder +
                           "; they use the original game’s file format, so they can be copied to and from the DOS "
                           "game. Quorvane also autosaves when you enter a new level (the newest five are kept); "
                           "File > Open Autosave… continues from one."),
        block(K::section, "Sound and picture"),
        block(K::text, "Game > Mute (Super+Alt+M) silences everything. Game > Music Device chooses General MIDI or "
                       "the original AdLib music. Game > Language switches the voices and text between English, "
                       "Deutsch and Français. View > Correct Aspect Ratio shows the picture at the shape of a 1995 "
                       "monitor; Enter Full Screen is Super+Ctrl+F. The game pauses while the app is in the "
                       "background."),
        block(K::text, "View > High-Resolution Art draws the picture at twice or four times the original "
                       "resolution: choose 2x or 4x. The art is generated on this computer from your game files by "
                       "an AI-guided filter that keeps the game’s own colours; it isn’t hand-drawn. The first time, "
                       "it builds in the background while you play, and rooms switch to the new art as they’re "
                       "ready. Movies and monitors appear as in 1995."),
        block(K::section, "If something goes wrong"),
        block(K::text, "To report a bug, choose Help > Report a Bug… at the moment it happens. Quorvane makes a zip "
                       "file with where you are, a recent log and a save of that moment, and shows it in your file "
                       "manager. Nothing is sent anywhere: attach the file yourself. After a crash, open Quorvane "
                       "again: it offers to make a report, which includes the crash report, the end of the last "
                       "session’s log and a recording of that game."),
        block(K::text, "If the app says the folder isn’t a Quorvane game folder, choose the folder that contains "
                       "QUORVANE.EXE. This is a beta: some things still differ from the original game."),
        block(K::text, legalNotice()),
    };
    // Appending at the end, after the loop, keeps the control rows between their introduction and
    // the remaining sections.
    p.insert(p.end(), rest.begin(), rest.end());
    return p;
}

// Kept apart from the legal notice so that the about panel can show both while the help page ends
// with the notice alone.
const std::string& AboutPanel::modelCredit() {
    static const std::string text =
        "High-resolution art uses the ESRGAN Slim image-upscaling model of UpscalerJS by Kevin Scott, included "
        "with permission under its MIT license.";
    return text;
}

// The program name keeps its default from the struct; the other three fields are filled here.
AboutPanel AboutPanel::make(const std::optional<std::string>& version, const std::string& buildDetail) {
    AboutPanel a;
    // Presence is tested before the value is read. A version of "1.2" is shown as it is, while an
    // empty string is treated like none and gives "development build".
    a.version = version && !version->empty() ? *version : "development build";
    a.buildDetail = buildDetail;
    // Both texts are full sentences, so a single space joins them into one paragraph.
    a.credits = HelpPage::legalNotice() + " " + modelCredit();
    return a;
}

}  // namespace quorvane
