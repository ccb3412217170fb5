// Waiting for the monitor screens and the options dialog: MonitorScreen (with its
// elements, states and pointer glide) and Options, with every stored field and its
// first value. Reading a screen's CAM file, the dialog's texts and fonts, and every
// operation of both come with the monitor code; the constructors here only store what
// they are given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/CAMImage.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/Settings.h"
#include "core/text/Text.h"

namespace quorvane {

class Framebuffer;  // the 320 x 200 picture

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

    // Forwards to the screen's flag.
    bool readableText() const { return monitor && monitor->readableText; }
    void setReadableText(bool value) {
        if (monitor) monitor->readableText = value;
    }
};

}  // namespace quorvane
