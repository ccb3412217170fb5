// Waiting for the options dialog: Options, with every stored field and its first
// value, on a MonitorScreen. Its constructor only stores what it is given, and only the
// difficulty page answers; the dialog's texts, fonts, pages and input come with the
// options dialog. The screen's pointer, keys and polling wait here too, in their least
// form (MonitorState.cpp).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/CaptionFont.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/MonitorScreen.h"
#include "core/monitor/Settings.h"
#include "core/text/Text.h"

namespace quorvane {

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
