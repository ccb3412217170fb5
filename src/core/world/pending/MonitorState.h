// Waiting for the monitor screens and the options dialog: MonitorScreen (with its
// elements, states and pointer glide) and Options, with every stored field and its
// first value. A screen is read from its CAM file and has the least of the operations
// that the world's monitor statements drive (see MonitorState.cpp); the text archive,
// fonts, pointer input, drawing and the whole options dialog come with the monitor
// code, and the dialog's constructor only stores what it is given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/Settings.h"
#include "core/text/Text.h"

namespace quorvane {

struct Framebuffer;  // the 320 x 200 picture

struct ScreenPoint {
    int64_t x = 0;
    int64_t y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

class MonitorScreen final {
public:
    enum class State { invisible = 0, normal = 1, highlight = 2, selected = 3, selectedHighlight = 4, disabled = 5 };

    struct Entry {
        std::string key;
        std::string text;

        bool operator==(const Entry&) const = default;
    };

    struct TextStyle {
        std::vector<uint8_t> colours;  // five: normal, highlight, selected, selectedHighlight, disabled
        int64_t font = 0;

        bool operator==(const TextStyle&) const = default;
    };

    // One named image entry of the screen's CAM file.
    class Element final {
    public:
        std::string name;              // upper-cased
        std::vector<CAMFrame> frames;  // frame 0 is never drawn
        char kind = '?';               // fourth letter of the name
        bool active = false;
        State state = State::normal;
        int64_t frame = 0;
        bool gauge = false;
        int64_t mode = 0;
        std::string text;
        std::optional<std::string> raw;
        std::optional<std::string> sourceName;
        std::vector<Entry> source;
        std::vector<Entry> entries;
        std::vector<std::optional<int64_t>> entryTimes;
        std::vector<std::string> items;
        std::map<int64_t, int64_t> scale;
        int64_t selected = 0;
        int64_t top = 0;
        bool selectable = false;
        std::optional<char> shortcut;
        int64_t x = 0;
        int64_t y = 0;
        int64_t width = 0;
        int64_t height = 0;
        std::optional<TextStyle> style;
    };

    // A pointer glide in progress.
    struct Glide {
        ScreenPoint start;
        ScreenPoint target;
        ScreenPoint delta;
        ScreenPoint rounding;
        int64_t dist = 0;
        int64_t half = 0;
        int64_t t = 0;
        int64_t s = 0;
        int64_t a = 0;
        int64_t p = 0;

        bool operator==(const Glide&) const = default;
    };

    struct PressTime {
        int64_t press = 14;
        int64_t hold = 5;
        int64_t release = 14;

        bool operator==(const PressTime&) const = default;
    };

    struct Movement {
        int64_t maxPixelsPerSecond = 320;
        int64_t acceleration = 2;

        bool operator==(const Movement&) const = default;
    };

    struct Viewport {
        std::string element;
        std::string camera;  // upper-cased

        bool operator==(const Viewport&) const = default;
    };

    // Stores the name (upper-cased) and the folder; the screen's file is not read yet.
    MonitorScreen(std::string_view name, GameFolder game) : name(pyUpper(name)), game(std::move(game)) {}

    // Once per tick while the screen is up: the pointer's clock and glide. Nothing moves
    // the pointer until the monitor code does.
    void update() {}

    const std::string name;
    Bytes palette;
    std::optional<CAMFrame> background;
    std::map<std::string, std::shared_ptr<Element>> elements;
    std::vector<std::string> order;
    const GameFolder game;
    std::map<int64_t, CaptionFont> fonts;
    std::vector<CAMFrame> pointerFrames;
    std::string pointerEntry;
    std::string pointerCAM = "POINTER";
    ScreenPoint pointer{160, 100};
    int64_t pointerFrame = 1;
    int64_t pointerState = 0;
    int64_t pointerStart = 0;
    int64_t pointerInterval = 0;
    int64_t pointerClock = 0;
    bool releasePending = false;
    std::function<bool()> pressAction;
    std::function<bool()> releaseAction;
    PressTime pointerPressTime;
    Movement pointerMovement;
    bool inputEnabled = true;
    std::optional<ScreenPoint> mouseWarp;
    std::optional<std::string> hovered;
    std::optional<Glide> glide;
    bool gliding = false;
    std::optional<std::string> focus;
    bool mouseMoved = false;
    std::optional<std::string> shortcut;
    std::set<int64_t> keysDown;
    int64_t heldKey = 0;
    std::function<std::vector<std::string>()> buttonsProvider;
    std::function<void()> hoverOverride;
    std::optional<std::string> captured;
    std::string pressed;
    std::string released;
    int64_t repeatState = 0;
    bool clickPending = false;
    std::string highlightPending;
    std::optional<std::map<std::string, std::string>> texts;
    std::string language = "E";
    std::function<std::optional<std::string>(const std::string&)> resolveVariable;
    std::function<std::string(int64_t)> formatTime;
    std::function<std::string()> currentTime;
    std::optional<Viewport> viewport;
    std::function<std::shared_ptr<Framebuffer>(const std::string&)> viewportFrame;
    std::set<char> translucentKinds;
    Bytes greyRamp;
    bool readableText = false;
    std::optional<uint8_t> shadowColour;
    std::map<uint8_t, uint8_t> brighterColours;

    // --- What the world's monitor statements use, in its least form (MonitorState.cpp):
    // the screen's file read into its background and elements, the pointer image, and
    // elements shown, filled and queried without the text archive, fonts or drawing. ---

    // The next event for the scripts: a label (element name and "_HIGHLIGHT",
    // "_BUTTON", "_RELEASED" or "_REPEAT") and the ticks to wait.
    struct Event {
        std::optional<std::string> label;
        int64_t wait = 0;

        bool operator==(const Event&) const = default;
    };
    struct InventoryItem {
        std::string name;
        std::string type;
        std::string key;

        bool operator==(const InventoryItem&) const = default;
    };

    // The screen of MONITORS/<NAME>.CAM: its palette, the first frame of the entry named
    // like the screen as background, every other image entry an element, then the
    // default pointer. Throws FormatError "MONITORS/<NAME>.CAM not found in <folder>",
    // or the reader's failure.
    static std::shared_ptr<MonitorScreen> open(std::string_view name, GameFolder game);
    // The element of that name (compared upper-cased), or null.
    std::shared_ptr<Element> element(std::string_view name) const;
    // Every element invisible and emptied; no hover, pending highlight or viewport.
    void hideAll();
    // The pointer's frames from MONITORS/<name>.CAM ("POINTER" for the empty name, a
    // ".CAM" suffix dropped); none when that file does not give them.
    void setPointer(std::string_view name);
    // A text element shown in the state of a script number (0 normal, n the state of
    // value n - 1, held within 0...5).
    void defineText(std::string_view name, const std::string& text, int64_t state);
    void defineButton(std::string_view name, const std::string& text, int64_t state, int64_t mode);
    // A list shown with one entry per key, each with its time when there is one.
    void defineList(std::string_view name, const std::string& record, const std::vector<std::string>& keys,
                    const std::vector<int64_t>& times);
    void makeInventory(std::string_view name, const std::vector<InventoryItem>& carried);
    // The entry key appended unless the list shows it already; removed with its time.
    void addEntry(std::string_view name, const std::string& key);
    void removeEntry(std::string_view name, const std::string& key);
    // The first line shown moved by `lines`, within the list.
    void scrollList(std::string_view name, int64_t lines);
    void setScale(std::string_view name, int64_t value, int64_t key);
    void defineViewport(std::string_view name, const std::string& camera);
    // The item key behind the selected line of a list; none when nothing is selected.
    std::optional<std::string> selectedItem(std::string_view name) const;
    void setVariableResolver(std::function<std::optional<std::string>(const std::string&)> resolver,
                             std::function<std::string(int64_t)> formatter, std::function<std::string()> now);
    Event poll();
    // A key for the screen: Return or Space press the focused button, Escape presses
    // "ESCAPE"; with `force` even while input is disabled. Whether the key was used.
    bool keyEvent(int64_t code, std::optional<int64_t> scan, bool force);

    // Pointer and held-key input; the pointer and held keys are the monitor code's, and
    // until it comes these take the event and change nothing.
    void pointerMove(int64_t x, int64_t y) {
        (void)x;
        (void)y;
    }
    void mouseDown() {}
    void mouseUp() {}
    void rightClick() {}
    void pollHeld() {}
    // The monitor key code of a DOS scan code: until the monitor's key table comes, only
    // Escape (27), Enter (13) and Space (32) have one.
    static std::optional<int64_t> keyCode(int64_t scan, bool shift) {
        (void)shift;
        if (scan == 1) return 27;
        if (scan == 28) return 13;
        if (scan == 57) return 32;
        return std::nullopt;
    }
};

// The game's options dialog.
class Options final {
public:
    // Opening flags.
    static constexpr int64_t defaultFlag = 1;
    static constexpr int64_t mustReload = 2;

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

    struct Control {
        std::string asset;
        std::string semantic;

        bool operator==(const Control&) const = default;
    };

    // Stores the screen, the shared settings and the given callbacks; the working values
    // start from the settings. The dialog's texts and fonts are not read yet.
    Options(std::shared_ptr<MonitorScreen> monitor, std::shared_ptr<Settings> settings, int64_t difficultyChoice,
            std::function<bool(int64_t)> slotUsed, std::function<void(int64_t, int64_t)> applyAudio,
            std::function<void(int64_t)> applyGamma)
        : monitor(std::move(monitor)),
          slotUsed(std::move(slotUsed)),
          difficultyChoice(std::clamp<int64_t>(difficultyChoice, 0, 2)),
          settings(std::move(settings)),
          language(this->settings->language),
          sfx(this->settings->sound),
          music(this->settings->music),
          gamma(this->settings->gamma),
          saved{sfx, music},
          subtitles(this->settings->subtitles),
          applyAudio(std::move(applyAudio)),
          applyGamma(std::move(applyGamma)) {}

    // Once per tick: the action texts queued since the last call, which it clears.
    std::vector<std::string> update() {
        std::vector<std::string> taken;
        taken.swap(queued);
        return taken;
    }

    const std::shared_ptr<MonitorScreen> monitor;
    std::optional<CaptionFont> creditsFont;
    std::vector<CreditsLine> creditsLines;
    int64_t creditsPos = 0;
    int64_t creditsState = 0;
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

    // A control takes effect. Until the dialog's pages are built only the difficulty
    // page answers: its buttons EZYX, MEDX and HRDX (or EASY, MEDIUM, HARD; any case, an
    // optional "_BUTTON" suffix) choose difficulty 0, 1 or 2, close the dialog and give
    // "difficulty:<n>". Every other control gives none.
    std::optional<std::string> activate(const std::string& name) {
        std::string control = pyUpper(name);
        const std::string suffix = "_BUTTON";
        if (control.size() > suffix.size() && control.compare(control.size() - suffix.size(), suffix.size(), suffix) == 0) {
            control.resize(control.size() - suffix.size());
        }
        if (screen != "difficulty") return std::nullopt;
        const std::map<std::string, int64_t> choices{{"EZYX", 0}, {"EASY", 0}, {"MEDX", 1}, {"MEDIUM", 1},
                                                     {"HRDX", 2}, {"HARD", 2}};
        const auto found = choices.find(control);
        if (found == choices.end()) return std::nullopt;
        difficultyChoice = found->second;
        closed = true;
        return "difficulty:" + std::to_string(found->second);
    }

    // The dialog on the art of MONITORS/OPTS.CAM; throws that screen's failure. The
    // label texts come with the dialog's pages.
    static std::shared_ptr<Options> make(const GameFolder& game, int64_t difficulty, std::shared_ptr<Settings> settings,
                                         std::function<void(int64_t, int64_t)> applyAudio,
                                         std::function<void(int64_t)> applyGamma, std::function<bool(int64_t)> slotUsed) {
        return std::make_shared<Options>(MonitorScreen::open("OPTS", game), std::move(settings), difficulty,
                                         std::move(slotUsed), std::move(applyAudio), std::move(applyGamma));
    }

    // Shows the dialog with the opening flags. Until its pages are built it only opens.
    std::optional<std::string> open(int64_t flagWord) {
        flags = flagWord;
        closed = false;
        resumed = false;
        return std::nullopt;
    }
    // Input of the open dialog; the pages that answer it come with the dialog.
    std::optional<std::string> key(const std::string& name) {
        (void)name;
        return std::nullopt;
    }
    std::optional<std::string> click(int64_t x, int64_t y) {
        (void)x;
        (void)y;
        return std::nullopt;
    }
    std::optional<std::string> rightClick() { return std::nullopt; }
    std::optional<std::string> pointerMove(int64_t x, int64_t y) {
        (void)x;
        (void)y;
        return std::nullopt;
    }

    // Forwards to the screen's flag.
    bool readableText() const { return monitor && monitor->readableText; }
    void setReadableText(bool value) {
        if (monitor) monitor->readableText = value;
    }
};

}  // namespace quorvane
