// SettingsScreen: the in-game settings menu the host layer draws itself over the game
// picture, for front ends without a settings window of their own. Three pages: the
// main page (display, music, language, text), the keyboard bindings and the
// controller's buttons. It keeps none of the settings: every value is read from and
// written to the front end through SettingsScreenHost, which decides what a change
// does and where it is kept.
//
// Made by the front end with its host and the keys it keeps for itself; driven by
// navigation actions, by raw key or button presses while a binding is captured, and
// by one render per frame while open (SettingsScreenDrawing.cpp). Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/audio/MusicArrangement.h"
#include "core/formats/CaptionFont.h"

namespace quorvane {

// The front end, as the settings screen sees it. The keyboard and controller
// bindings are reached through their operations: each bind reads the front end's
// bindings, applies the bindings' own rule (a key or button is taken from any other
// control that holds it; reserved keys and movement controls are refused) and writes
// them back.
class SettingsScreenHost {
public:
    virtual ~SettingsScreenHost() = default;

    virtual bool fullScreen() const = 0;
    virtual void setFullScreen(bool value) = 0;
    // The picture is stretched to 4:3.
    virtual bool correctAspect() const = 0;
    virtual void setCorrectAspect(bool value) = 0;
    // None: music off.
    virtual std::optional<MusicArrangement> musicDevice() const = 0;
    virtual void setMusicDevice(std::optional<MusicArrangement> value) = 0;
    // Shown at the bottom while the music row is selected.
    virtual std::optional<std::string> musicNote() const = 0;
    virtual bool muted() const = 0;
    virtual void setMuted(bool value) = 0;
    // The language letter.
    virtual std::string language() const = 0;
    virtual void setLanguage(const std::string& value) = 0;
    virtual bool readableText() const = 0;
    virtual void setReadableText(bool value) = 0;

    // The HID usage in a key slot (0 or 1) of a control, or none.
    virtual std::optional<uint16_t> boundKey(const std::string& id, int slot) const = 0;
    // Binds a usage (none empties the slot) by the key bindings' rule.
    virtual void bindKey(std::optional<uint16_t> usage, const std::string& id, int slot) = 0;
    virtual void resetKeyBindings() = 0;
    // The controller button (its stored name) of a control, or none.
    virtual std::optional<std::string> boundButton(const std::string& id) const = 0;
    // Binds a button (none removes the control's button) by the controller bindings'
    // rule; the bindings are written back even when nothing changed.
    virtual void bindButton(const std::optional<std::string>& button, const std::string& id) = 0;
    virtual void resetPadBindings() = 0;

    // The names shown for a key (HID usage) and a button (stored name).
    virtual std::string keyName(uint16_t usage) const = 0;
    virtual std::string buttonName(const std::string& button) const = 0;
};

class SettingsScreen {
public:
    enum class Page { main, keys, pad };
    enum class Action { up, down, left, right, activate, back, clear };

    // A rebinding in progress: a key for a control's slot, or a controller button.
    struct Capture {
        enum class Kind { key, pad };
        Kind kind = Kind::key;
        std::string id;
        int slot = 0;  // key captures only

        static Capture key(std::string id, int slot) { return {Kind::key, std::move(id), slot}; }
        static Capture pad(std::string id) { return {Kind::pad, std::move(id), 0}; }
        bool operator==(const Capture&) const = default;
    };

    // A control of the key-bindings table.
    struct Control {
        std::string id;
        std::string title;
    };

    // The bindings' fixed tables: every control in table order, the movement controls
    // that the controller's stick and d-pad always drive, and the keys that can never
    // be bound.
    struct Tables {
        std::vector<Control> controls;
        std::set<std::string> directions;
        std::set<uint16_t> reserved;
    };

    static constexpr const char* fontFile = "DATA/SMALL.FNT";
    static constexpr int mainRows = 9;
    static const std::vector<std::string>& languages();  // "E", "G", "F"
    // "English", "Deutsch", "Français", or none for another letter.
    static std::optional<std::string> languageName(const std::string& letter);

    SettingsScreen(SettingsScreenHost& host, std::set<uint16_t> shellKeys, Tables tables);
    SettingsScreen(const SettingsScreen&) = delete;
    SettingsScreen& operator=(const SettingsScreen&) = delete;

    void open();
    void close();
    void handle(Action action);
    // A key press (HID usage) while a key is captured.
    void captureKey(uint16_t usage);
    // A controller button press (stored name) while a button is captured.
    void capturePad(const std::string& button);
    // Draws the screen over a 320 x 200 RGBA picture (256,000 bytes; any other size is
    // left untouched); sets the rows that fit and may scroll.
    void render(std::span<uint8_t> pixels, const CaptionFont& font);

    bool isOpen() const { return isOpen_; }
    Page page() const { return page_; }
    int cursor() const { return cursor_; }
    int top() const { return top_; }
    int slot() const { return slot_; }
    const std::optional<Capture>& capturing() const { return capturing_; }
    const std::optional<std::string>& message() const { return message_; }
    int capacity() const { return capacity_; }
    int rowCount() const;
    // The control of a row on the keyboard or controller page; none on the main page
    // and for the last two rows.
    std::optional<Control> control(int row) const;
    const std::vector<Control>& padControls() const { return padControls_; }

    bool lastInputWasPad = false;

private:
    void go(Page page, int cursor);
    void ensureVisible();
    void mainAction(Action action);
    void keysAction(Action action);
    void padAction(Action action);
    std::optional<std::string> mainValue(int row) const;
    std::string titleOf(const std::string& id) const;

    SettingsScreenHost& host_;
    std::set<uint16_t> shellKeys_;
    Tables tables_;
    std::vector<Control> padControls_;
    bool isOpen_ = false;
    Page page_ = Page::main;
    int cursor_ = 0;
    int top_ = 0;
    int slot_ = 0;
    std::optional<Capture> capturing_;
    std::optional<std::string> message_;
    int capacity_ = 12;
};

}  // namespace quorvane
