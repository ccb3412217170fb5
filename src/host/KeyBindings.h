// Keyboard bindings: the user's keys, as USB HID usages, bound to the DOS game's 27
// controls. Each control sends a DOS key scan code or DOS modifier bits and has two key
// slots; a key sits in at most one slot of one control. Beside them: the keys with a
// fixed meaning on monitor screens and in the options dialog (MonitorKeys), and the
// loading of stored bindings with the one-time conversion of the older entry, which
// stored platform key codes (BindingsMigration). Nothing here fails: unknown ids,
// reserved or out-of-range keys and malformed stored values are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/monitor/SettingsStore.h"

namespace quorvane {

class KeyBindings {
public:
    struct Control {
        struct Output {
            enum class Kind { scan, modifier };
            Kind kind = Kind::scan;
            int value = 0;  // the DOS scan code, or the DOS modifier bits

            static Output scan(int code) { return {Kind::scan, code}; }
            static Output modifier(int bits) { return {Kind::modifier, bits}; }
            bool operator==(const Output&) const = default;
        };

        std::string id;
        std::string title;
        std::string group;  // "Movement", "Combat", "Items", "Monitor" or "Game"
        Output output;
        std::vector<uint16_t> defaults;  // one or two usages

        bool operator==(const Control& other) const { return id == other.id; }
    };

    using Slots = std::array<std::optional<uint16_t>, 2>;
    // The stored form: control id to two usages, -1 for an empty slot.
    using PropertyList = std::map<std::string, std::vector<int64_t>>;

    static constexpr int slots = 2;
    // The 27 controls in table order: lookups by key take the first match in it, and
    // loading applies stored entries in it.
    static const std::vector<Control>& controls();
    // Left and right Control, Shift and Alt (Option); the Meta (Command) keys are not.
    static const std::set<uint16_t>& modifierUsages();
    // Escape, Caps Lock and the two Meta (Command) keys: never bindable.
    static const std::set<uint16_t>& reserved();

    // Every control with its default keys.
    KeyBindings();
    // The defaults, then each stored control (in table order) replaced by its stored
    // keys, each bound as `bind` does; unknown ids and unusable values are ignored.
    explicit KeyBindings(const PropertyList& list);
    PropertyList propertyList() const;

    // The usage in a slot; none for an unknown control, an empty slot or a slot
    // other than 0 and 1.
    std::optional<uint16_t> key(const std::string& id, int slot) const;
    // Puts a usage in a slot, taking it from every other slot; none empties the slot.
    // Unknown controls, slots other than 0 and 1, usage 0 and reserved keys change
    // nothing.
    void bind(std::optional<uint16_t> usage, const std::string& id, int slot);
    // The first control in table order that holds the usage.
    const Control* control(uint16_t usage) const;
    // The table row of a control id; null for an unknown id.
    static const Control* control(const std::string& id);

    // The scan code of the control bound to the usage; none when unbound or bound to
    // a modifier control.
    std::optional<int> scan(uint16_t usage) const;
    // As scan, but Escape (41) is scan code 1 although it can never be bound.
    std::optional<int> capturedScan(uint16_t usage) const;
    bool isModifier(uint16_t usage) const;
    // The OR of the modifier bits of the controls bound to the held usages.
    int mods(const std::set<uint16_t>& held) const;

    const std::map<std::string, Slots>& keys() const { return keys_; }
    bool operator==(const KeyBindings&) const = default;

private:
    std::map<std::string, Slots> keys_;
};

// Keys that keep a fixed meaning on monitor screens and in the options dialog whatever
// the bindings say: US-keyboard letters and digits, arrows, keypad, Tab, Return, Space
// and Escape, each to its DOS scan code.
struct MonitorKeys {
    static std::optional<int> scan(uint16_t usage);
};

// Loading the bindings from the settings store, converting the older entry (platform
// key codes) into the current one (HID usages) once.
struct BindingsMigration {
    static constexpr const char* key = "KeyBindingsHID";
    // The older entry; its values are the platform's key codes.
    static constexpr const char* platformKey = "KeyBindings";

    // The current entry when it is well-formed; else the older entry converted, stored
    // under the current key (the older one is left) and returned; else the defaults.
    static KeyBindings load(SettingsStore& store);
    // Every value turned into its usage, or -1 when it is not a known key code.
    static KeyBindings::PropertyList usagesFromPlatform(const KeyBindings::PropertyList& list);
};

}  // namespace quorvane
