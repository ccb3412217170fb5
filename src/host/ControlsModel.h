// ControlsModel: the controls window without its widgets. It holds the keyboard and
// controller bindings being edited, the slot waiting for input (the capture) and the
// rules that turn a key press or a controller button into a binding; the window shows
// its rows and slots and hands it every key event while it is open.
//
// Every control of the key-bindings table has three slots: key slot 0, key slot 1 and
// the controller slot (2). Clicking a slot starts a capture; the next key binds to a
// key slot, the next controller button to the controller slot. Delete or Backspace
// clears the slot, Escape cancels, keys that cannot be bound are refused (the window
// beeps) and the capture goes on. The model never stores anything itself: every change
// goes whole to `onChange` or `onPadChange`, which the shell installs.
//
// Lifecycle: the shell makes one on the first use of the controls window and keeps it
// for the rest of the run; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/KeyBindings.h"
#include "host/KeyNames.h"
#include "host/PadBindings.h"
#include "core/monitor/SettingsStore.h"

namespace quorvane {

// The table's controls in order, with a heading row before each run of one group.
struct ControlRow {
    std::string heading;  // the group's name on a heading row, else empty
    const KeyBindings::Control* control = nullptr;  // null on a heading row
};
std::vector<ControlRow> controlRows();

// The bindings in the settings file: the keyboard's under "KeyBindingsHID" (read through
// BindingsMigration), the controller's under "PadBindings" as a map of control ids to
// button names.
struct StoredBindings {
    static constexpr const char* padKey = "PadBindings";
    static void save(const KeyBindings& bindings, SettingsStore& store);
    static void save(const PadBindings& bindings, SettingsStore& store);
    // The stored controller bindings when the entry is a map of texts to texts; none
    // otherwise (the caller keeps the defaults).
    static std::optional<PadBindings> loadPad(const SettingsStore& store);
};

class ControlsModel {
public:
    static constexpr int padSlot = 2;

    // A key event offered to the capture: the key's HID usage (none when the key has
    // no usage), press or release, the automatic repeat flag, and whether the shell's
    // menu modifier (Super) was held.
    struct Key {
        std::optional<uint16_t> usage;
        bool press = true;
        bool autoRepeat = false;
        bool menuModifier = false;
    };

    // What a key event did. Everything but `passed` is consumed by the window.
    enum class Outcome {
        passed,     // no capture, a key release, or a menu shortcut: the event goes on
        ignored,    // consumed and nothing happens (repeats, modifier releases, Super)
        refused,    // the key cannot go in the slot: beep, the capture goes on
        cleared,    // the slot was emptied; the capture ended
        cancelled,  // Escape: the capture ended without a change
        bound,      // the key went into the slot; the capture ended
    };

    // What a slot button shows.
    struct SlotView {
        std::string title;
        bool capturing = false;  // drawn with the accent colour
        bool empty = false;      // nothing bound: the title is tinted faint
        bool enabled = true;     // false for the controller slot of a movement control
        std::optional<PadButton> button;  // the bound controller button, for its picture
    };

    ControlsModel(KeyBindings bindings, PadBindings padBindings);
    ControlsModel(const ControlsModel&) = delete;
    ControlsModel& operator=(const ControlsModel&) = delete;

    std::function<void(const KeyBindings&)> onChange;
    std::function<void(const PadBindings&)> onPadChange;
    // A controller button ended the capture (the window redraws its slots).
    std::function<void()> onRefresh;

    // A slot button was clicked: it is captured (moving any capture there). Unknown
    // controls, slots other than 0 to 2 and a movement control's controller slot change
    // nothing.
    void beginCapture(const std::string& id, int slot);
    // The capture ends without a change (the window lost the keyboard focus or closed).
    void endCapture() { capturing_.reset(); }
    Outcome capture(const Key& key);
    // A controller button pressed while the controller slot is captured binds it and
    // ends the capture (true: the press is used up and must not reach the game); false
    // without such a capture.
    bool captureButton(PadButton button);
    // The default keys and buttons back; any capture ends.
    void restoreDefaults();

    // The slot's look. `label` names a bound controller button (the controller's own
    // name for it, else the button's title).
    SlotView slot(const std::string& id, int slot, const KeyNames::Layout& layout,
                  const std::function<std::string(PadButton)>& label) const;

    // Replaces the bindings being edited (the shell's current ones when the window is
    // shown again); no callback runs.
    void setBindings(KeyBindings bindings, PadBindings padBindings);

    const KeyBindings& bindings() const { return bindings_; }
    const PadBindings& padBindings() const { return padBindings_; }
    struct Capture {
        std::string id;
        int slot = 0;
        bool operator==(const Capture&) const = default;
    };
    const std::optional<Capture>& capturing() const { return capturing_; }

    // Keys that clear the captured slot: Backspace and Delete.
    static bool clearsSlot(uint16_t usage) { return usage == 42 || usage == 76; }
    static constexpr uint16_t escape = 41;

private:
    KeyBindings bindings_;
    PadBindings padBindings_;
    std::optional<Capture> capturing_;
};

}  // namespace quorvane
