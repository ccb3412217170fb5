// Options: the game's own options dialog (the pause menu), on a monitor screen of its
// own, "OPTS" (MONITORS/OPTS.CAM), with label texts from SCRIPT/PIMM.SCP. One page shows
// at a time: the main page, the load and save slots, difficulty, audio, gamma, a yes/no
// question and the scrolling credits. A control takes effect only in `activate`, which
// answers with an action text for the world ("return", "cancel", "exit", "save:<n>",
// "load:<n>", "difficulty:<n>", "audio:<sfx>,<music>", "gamma:<n>", "unsupported:<what>").
//
// Lifecycle: the world makes one dialog (`make`) the first time it opens it, opens it
// again in place with a flag word (`open`), forwards the player's input to it while it
// shows, runs `update` once per tick and carries out the action texts it returns. The
// dialog owns its screen; the hooks it sets on the screen hold it weakly. The world
// makes a new dialog only when the language changed while it was closed. The chosen
// slot and difficulty last from one opening to the next; the working audio and gamma
// values are taken from the shared settings each time their pages open.
//
// Texts are UTF-8; PIMM.SCP and the credits are Latin-1 game text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/CaptionFont.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/MonitorScreen.h"
#include "core/monitor/Settings.h"
#include "core/text/Text.h"

namespace quorvane {

struct Framebuffer;

class Options final {
public:
    // Opening flags; `open` takes a combination. ("new" is spelt `newGame`.)
    static constexpr int64_t defaultFlag = 1;  // main page; leaving a page returns to it
    static constexpr int64_t mustReload = 2;   // the game cannot be resumed
    static constexpr int64_t load = 4;
    static constexpr int64_t save = 8;
    static constexpr int64_t credits = 16;
    static constexpr int64_t audio = 32;
    static constexpr int64_t level = 64;
    static constexpr int64_t test = 128;
    static constexpr int64_t newGame = 256;
    static constexpr int64_t difficulty = 512;
    static constexpr int64_t exit = 1024;
    static constexpr int64_t noSave = 2048;

    // The question keys of the confirmation page by index: exit, return to the game
    // (never asked), load, new game, save, save over a game.
    static constexpr std::array<const char*, 6> prompts{"QEXITTODOSSTR", "QRETURNTOGAMESTR", "QLOADGAMESTR",
                                                        "QNEWGAMESTR",   "QSAVEGAMESTR",     "QSAVEOVERSTR"};
    // The colour of a credits line: ordinary, heading.
    static constexpr std::array<uint8_t, 2> creditsColours{249, 200};
    // The credits' tab stops in pixels.
    static constexpr std::array<int64_t, 5> creditsStops{60, 60, 180, 180, 180};
    // Credits: pixels from one line to the next, and lines on the page at once.
    static constexpr int64_t creditsLineHeight = 12;
    static constexpr int64_t creditsPageLines = 19;

    // The buttons that stay selected while their setting is on: sound, music, subtitles.
    static const std::set<std::string>& toggles();
    // The control name of each of the dialog's button elements.
    static const std::map<std::string, std::string>& controlNames();

    struct CreditsLine {
        Bytes text;
        bool heading = false;

        bool operator==(const CreditsLine&) const = default;
    };

    struct Volumes {
        int64_t sfx = 0;
        int64_t music = 0;

        bool operator==(const Volumes&) const = default;
    };

    // A control of the page shown: the element and what it stands for.
    struct Control {
        std::string asset;
        std::string semantic;

        bool operator==(const Control&) const = default;
    };

    // A dialog on a screen already made (or none); the working values start from the
    // settings, the screen takes the settings' language. Reads nothing: `make` reads
    // the labels, the credits and their font and sets the screen's hooks.
    Options(std::shared_ptr<MonitorScreen> monitor, std::shared_ptr<Settings> settings, int64_t difficultyChoice,
            std::function<bool(int64_t)> slotUsed, std::function<void(int64_t, int64_t)> applyAudio,
            std::function<void(int64_t)> applyGamma);
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;

    // The dialog of a game folder: the "OPTS" screen, the labels of SCRIPT/PIMM.SCP in
    // the settings' language, the credits text and DATA/1.FNT. Throws the screen's
    // FormatError, or pimmStrings' failure. A missing or broken credits font or text
    // leaves the credits empty. The credits font and the screen's fonts come from
    // `fonts` (the game's resources, which share one decoded copy of each with the
    // captions and every other screen); without one they are read from `game`.
    static std::shared_ptr<Options> make(const GameFolder& game, int64_t difficulty, std::shared_ptr<Settings> settings,
                                         std::function<void(int64_t, int64_t)> applyAudio,
                                         std::function<void(int64_t)> applyGamma,
                                         std::function<bool(int64_t)> slotUsed, FontSource fonts = {});
    // Sets the screen's press, release, focus-list and hover hooks to the dialog,
    // held weakly.
    static void attach(const std::shared_ptr<Options>& dialog);

    // The label texts of SCRIPT/PIMM.SCP for a language letter: every <KEY = "value">
    // in file order, the value's variant for the language, cut at its first "/" and
    // trimmed; a later key replaces an earlier one. Throws FormatError
    // "SCRIPT/PIMM.SCP not found in <folder>", or the read error.
    static std::map<std::string, std::string> pimmStrings(const GameFolder& game, const std::string& language);
    // The same from the file's bytes.
    static std::map<std::string, std::string> pimmStrings(ByteView file, const std::string& language);
    // The label keys the pages use, in page order.
    static const std::vector<std::string>& labelKeys();
    // What a damaged SCRIPT/PIMM.SCP leaves out of `strings`: no line for a whole file,
    // else one naming the label keys it lacks (their buttons keep the screen's own
    // text); none for a file that has them all.
    static std::vector<std::string> labelProblems(const std::map<std::string, std::string>& strings);
    // The credits text cut into lines: byte 2 marks a heading, 10 and 13 (with the byte
    // after it) end a line, one line break after a line is swallowed, and every other
    // byte below 32 (but the tab) or above 225 ends the line and is dropped.
    static std::vector<CreditsLine> splitCredits(ByteView text);

    // --- Input and the tick. ---

    // Shows the page the flags choose; no action.
    std::optional<std::string> open(int64_t flagWord);
    // A control by element or control name (any case, an optional "_BUTTON" suffix).
    std::optional<std::string> activate(const std::string& name);
    // Only Escape acts.
    std::optional<std::string> key(const std::string& name);
    std::optional<std::string> rightClick();
    // Moves the pointer (game-screen coordinates); the control under it.
    std::optional<std::string> pointerMove(int64_t x, int64_t y);
    // Moves the pointer there and activates the control under it at once.
    std::optional<std::string> click(int64_t x, int64_t y);
    void mouseDown();
    void mouseUp();
    // Once per tick: the screen's own update, a credits step while the credits show,
    // then the action texts of completed clicks, which it clears.
    std::vector<std::string> update();

    // --- Pages. ---

    void main();
    void difficultyScreen();
    void audioScreen();
    void audioDraw(bool redrawing);
    void gammaDraw(bool redrawing);
    void confirm(int64_t index, const std::string& action);
    void slots(const std::string& page);
    void creditsScreen();
    // One credits step: one pixel further until the last line stands at the foot.
    void creditsUpdate();
    // The credits lines from scroll position `at` (none: `creditsPos`), with their
    // shadows, into the picture; nothing without a font.
    void drawCredits(Framebuffer& into, std::optional<int64_t> at = std::nullopt) const;
    // The width of a credits line and the line's own trailing line break.
    int64_t creditsWidth(const CreditsLine& line) const;

    // --- Controls and the pointer. ---

    // The last control of the table whose element is shown and hit at (x, y).
    std::optional<std::string> control(int64_t x, int64_t y) const;
    void hover();
    // Highlights the first shown, enabled control under the pointer and focuses it.
    void highlight();
    // The shown controls in table order, for keyboard focus.
    std::vector<std::string> focusList() const;
    // The press hook: remembers the control under the pointer.
    bool pressControl();
    // The release hook: activates the pressed control when the pointer is still on it.
    bool releaseControl();

    // Forwards to the screen's flag.
    bool readableText() const { return monitor && monitor->readableText; }
    void setReadableText(bool value) {
        if (monitor) monitor->readableText = value;
    }

    // --- The dialog's fields, in their order. ---
    const std::shared_ptr<MonitorScreen> monitor;
    std::shared_ptr<const CaptionFont> creditsFont;  // the caption font, shared with the captions
    std::vector<CreditsLine> creditsLines;
    int64_t creditsPos = 0;
    int64_t creditsState = 0;  // 0 not started, 1 scrolling, 2 at the end
    bool creditsLockout = false;
    bool creditsMode = false;
    bool resumed = false;
    std::function<void()> onCreditsPage;
    std::map<std::string, std::string> strings;
    const std::function<bool(int64_t)> slotUsed;
    int64_t flags = 0;
    std::optional<std::string> screen;
    bool closed = true;
    std::optional<std::string> lastAction;
    std::optional<std::string> hovered;
    int64_t difficultyChoice = 0;
    const std::shared_ptr<Settings> settings;
    const std::string language;
    int64_t sfx = 0;
    int64_t music = 0;
    int64_t gamma = 0;
    Volumes saved;
    bool subtitles = true;
    const std::function<void(int64_t, int64_t)> applyAudio;
    const std::function<void(int64_t)> applyGamma;
    std::vector<Control> controls;
    int64_t slot = 1;
    std::string confirmAction = "exit";
    std::optional<std::string> pressedControl;
    std::vector<std::string> queued;
    bool redraw = false;
    bool escaping = false;

private:
    bool inputEnabled() const { return !monitor || monitor->inputEnabled; }
    // The element of a control when the screen has it.
    std::shared_ptr<MonitorScreen::Element> element(const std::string& name) const;
    // A page's button in a state (2: the page's default, which takes the focus and
    // the pointer), with the label of a PIMM key.
    void button(const std::string& name, int64_t stateNumber, const std::optional<std::string>& labelKey = {});
    void frames(const std::vector<std::string>& names);
    void controlsFor(std::vector<Control> table);
    // Hides everything and shows the frame picture, as every page but the credits does.
    void commonStart();
    // The slot picture shows the chosen slot.
    void showSlot();
    // A control's highlight removed; toggles keep their selection.
    void unhighlight(const std::string& name);
    // Escape and right clicks close at once; a control leaves.
    std::optional<std::string> close(const std::string& action);
    // Back to the main page, the exit question or closed, as the flags say.
    std::optional<std::string> leave(const std::string& action);
    std::optional<std::string> act(const std::string& control);
    std::optional<std::string> volumeStep(const std::string& control);
    std::string audioAction() const;
};

}  // namespace quorvane
