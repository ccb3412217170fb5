// Keyboard bindings: the control table, binding with key stealing, the stored form,
// the monitor key table and the loading of stored bindings.
#include "host/KeyBindings.h"

#include <algorithm>
#include <utility>

#include "host/LinuxKeyCodes.h"

namespace quorvane {
namespace {

using Output = KeyBindings::Control::Output;

// Row order matters twice: control(usage) returns the first match in it, and the loading
// constructor binds stored keys in it, so a later row takes a key that an earlier row also claims.
// The default constructor copies the defaults without going through bind, so they must stay
// distinct across rows and free of reserved usages. The modifier values are bit masks that mods
// ORs together: 12, 48 and 192 share no bit.
const std::vector<KeyBindings::Control> controlTable{
    {"forward", "Walk Forward / Attack 8", "Movement", Output::scan(72), {82, 96}},
    {"back", "Walk Back / Attack 2", "Movement", Output::scan(80), {81, 90}},
    {"turnLeft", "Turn Left / Attack 4", "Movement", Output::scan(75), {80, 92}},
    {"turnRight", "Turn Right / Attack 6", "Movement", Output::scan(77), {79, 94}},
    {"forwardLeft", "Walk Forward (Home) / Attack 7", "Movement", Output::scan(71), {74, 95}},
    {"forwardRight", "Walk Forward (Page Up) / Attack 9", "Movement", Output::scan(73), {75, 97}},
    {"sidestepLeft", "Sidestep Left / Attack 1", "Movement", Output::scan(79), {77, 89}},
    {"sidestepRight", "Sidestep Right / Attack 3", "Movement", Output::scan(81), {78, 91}},
    {"run", "Run (Shift)", "Movement", Output::modifier(12), {225, 229}},
    {"combat", "Combat Mode On/Off", "Combat", Output::scan(46), {6}},
    {"kick", "Kicks: Hold with a Direction (Ctrl)", "Combat", Output::modifier(48), {4, 224}},
    {"punch", "Punches: Hold with a Direction (Alt)", "Combat", Output::modifier(192), {226, 230}},
    {"shoot", "Shoot (Keypad 5)", "Combat", Output::scan(76), {56, 93}},
    {"use", "Use", "Items", Output::scan(57), {44}},
    {"pickup", "Pick Up / Put Down", "Items", Output::scan(28), {40, 88}},
    {"pimm", "Personal Monitor", "Monitor", Output::scan(25), {19}},
    {"inventory", "Inventory", "Monitor", Output::scan(23), {12}},
    {"diagnostics", "Diagnostics", "Monitor", Output::scan(32), {7}},
    {"journal", "Journal", "Monitor", Output::scan(36), {13}},
    {"options", "Options", "Game", Output::scan(24), {18}},
    {"save", "Save", "Game", Output::scan(31), {22}},
    {"load", "Load", "Game", Output::scan(38), {15}},
    {"credits", "Credits", "Game", Output::scan(19), {21}},
    {"exit", "Exit (with Alt)", "Game", Output::scan(45), {27}},
    {"version", "Version (with Alt)", "Game", Output::scan(47), {25}},
    {"gammaDown", "Darker (with Shift or Alt)", "Game", Output::scan(51), {54, 86}},
    {"gammaUp", "Brighter (with Shift or Alt)", "Game", Output::scan(52), {55, 87}},
};

// Independent of controlTable and of the user's bindings. Several usages may share a scan code:
// Return (40) and keypad Enter (88) both give 28.
const std::map<uint16_t, int> monitorTable{
    {43, 15}, {40, 28}, {88, 28}, {44, 57}, {41, 1},
    // Arrows and the navigation block.
    {80, 75}, {79, 77}, {81, 80}, {82, 72}, {74, 71}, {77, 79}, {75, 73}, {78, 81},
    // Keypad digits but 0.
    {93, 76}, {95, 71}, {96, 72}, {97, 73}, {92, 75}, {94, 77}, {89, 79}, {90, 80}, {91, 81},
    // Letters by their place on a US keyboard.
    {20, 16}, {26, 17}, {8, 18}, {21, 19}, {23, 20}, {28, 21}, {24, 22}, {12, 23}, {18, 24}, {19, 25},
    {4, 30}, {22, 31}, {7, 32}, {9, 33}, {10, 34}, {11, 35}, {13, 36}, {14, 37}, {15, 38},
    {29, 44}, {27, 45}, {6, 46}, {25, 47}, {5, 48}, {17, 49}, {16, 50},
    // Digits 1...9, 0.
    {30, 2}, {31, 3}, {32, 4}, {33, 5}, {34, 6}, {35, 7}, {36, 8}, {37, 9}, {38, 10}, {39, 11},
};

// A stored value usable as a key: 0...65535 (0 and reserved keys are then refused by
// bind like any other attempt).
std::optional<uint16_t> storedUsage(int64_t value) {
    // The range is tested before the cast because narrowing would wrap: 65540 would become usage
    // 4. The -1 of an empty slot is turned away here too.
    if (value < 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The stored entry in its expected shape: every value a list of integers.
std::optional<KeyBindings::PropertyList> integerLists(const std::optional<SettingsValue::Dictionary>& stored) {
    // All or nothing: an absent entry, one value that is not a list or one item that is not an
    // integer rejects the whole entry, and load then tries its next source. An empty dictionary
    // passes and leads to the defaults.
    if (!stored) return std::nullopt;
    KeyBindings::PropertyList list;
    for (const auto& [id, value] : *stored) {
        const auto* items = std::get_if<SettingsValue::List>(&value.value);
        if (!items) return std::nullopt;
        // Creates the entry even when the stored list is empty. The loading constructor clears the
        // slots of a control it finds, so {"use": []} means no keys, not the default ones.
        auto& out = list[id];
        for (const auto& item : *items) {
            const auto* n = std::get_if<int64_t>(&item.value);
            if (!n) return std::nullopt;
            out.push_back(*n);
        }
    }
    return list;
}

// The inverse of integerLists: what it builds passes that function's shape check on the next load.
SettingsValue::Dictionary storedForm(const KeyBindings::PropertyList& list) {
    SettingsValue::Dictionary out;
    for (const auto& [id, values] : list) {
        SettingsValue::List items;
        for (int64_t v : values) items.emplace_back(v);
        out.emplace(id, std::move(items));
    }
    return out;
}

}  // namespace

const std::vector<KeyBindings::Control>& KeyBindings::controls() { return controlTable; }

const std::set<uint16_t>& KeyBindings::modifierUsages() {
    static const std::set<uint16_t> usages{224, 225, 226, 228, 229, 230};
    return usages;
}

const std::set<uint16_t>& KeyBindings::reserved() {
    static const std::set<uint16_t> usages{41, 57, 227, 231};
    return usages;
}

KeyBindings::KeyBindings() {
    for (const auto& c : controlTable) {
        Slots slots;
        // Bounded by both sizes, so a control with one default keeps its second slot empty:
        // "combat" starts as {6, none}.
        for (size_t i = 0; i < slots.size() && i < c.defaults.size(); ++i) slots[i] = c.defaults[i];
        keys_.emplace(c.id, slots);
    }
}

// Delegating first gives every control an entry in keys_, and controls that the list doesn't
// mention keep their defaults unless a stored key takes one.
KeyBindings::KeyBindings(const PropertyList& list) : KeyBindings() {
    for (const auto& c : controlTable) {
        const auto entry = list.find(c.id);
        if (entry == list.end()) continue;
        // Cleared before binding so that a stored -1, an unusable value or a short list leaves an
        // empty slot instead of the default key.
        keys_[c.id] = Slots{};
        // Values after the second are ignored. Because bind steals, {"back": [82, -1]} also takes
        // 82 from "forward", which is left with {none, 96}.
        for (size_t slot = 0; slot < 2 && slot < entry->second.size(); ++slot)
            if (const auto usage = storedUsage(entry->second[slot])) bind(*usage, c.id, static_cast<int>(slot));
    }
}

// Writes every control with exactly two values, so a slot keeps its position and a deliberately
// emptied slot doesn't return to its default when the list is loaded again.
KeyBindings::PropertyList KeyBindings::propertyList() const {
    PropertyList list;
    for (const auto& [id, slots] : keys_) {
        auto& out = list[id];
        for (const auto& usage : slots) out.push_back(usage ? int64_t(*usage) : -1);
    }
    return list;
}

std::optional<uint16_t> KeyBindings::key(const std::string& id, int slot) const {
    const auto it = keys_.find(id);
    if (it == keys_.end() || slot < 0 || slot >= slots) return std::nullopt;
    return it->second[size_t(slot)];
}

void KeyBindings::bind(std::optional<uint16_t> usage, const std::string& id, int slot) {
    const auto it = keys_.find(id);
    if (it == keys_.end() || slot < 0 || slot >= slots) return;
    // Emptying a slot touches no other slot and comes before the tests below, which read the
    // usage.
    if (!usage) {
        it->second[size_t(slot)].reset();
        return;
    }
    // Refused before anything is cleared, so a failed attempt leaves the target slot's present key
    // in place.
    if (*usage == 0 || reserved().count(*usage)) return;
    // Clears the usage everywhere, the target control included, and only then writes it; the other
    // order would erase the new key. Binding 82 to slot 1 of "forward" therefore gives {none, 82}.
    // The key previously in the target slot is dropped, not swapped.
    for (auto& [other, held] : keys_)
        for (auto& s : held)
            if (s == usage) s.reset();
    it->second[size_t(slot)] = usage;
}

const KeyBindings::Control* KeyBindings::control(uint16_t usage) const {
    // Walks the table and not keys_, whose map order is alphabetical by id.
    for (const auto& c : controlTable) {
        // at() finds every id because the constructors insert all table rows and no method erases
        // one. An empty slot compares unequal to any usage.
        const auto& held = keys_.at(c.id);
        if (held[0] == usage || held[1] == usage) return &c;
    }
    return nullptr;
}

// The pointer refers into the constant table, not into a KeyBindings object, so it outlives any
// set of bindings.
const KeyBindings::Control* KeyBindings::control(const std::string& id) {
    const auto it = std::find_if(controlTable.begin(), controlTable.end(), [&](const Control& c) { return c.id == id; });
    return it == controlTable.end() ? nullptr : &*it;
}

std::optional<int> KeyBindings::scan(uint16_t usage) const {
    const Control* c = control(usage);
    if (!c || c->output.kind != Output::Kind::scan) return std::nullopt;
    return c->output.value;
}

std::optional<int> KeyBindings::capturedScan(uint16_t usage) const {
    if (usage == 41) return 1;
    return scan(usage);
}

bool KeyBindings::isModifier(uint16_t usage) const {
    const Control* c = control(usage);
    return c && c->output.kind == Output::Kind::modifier;
}

int KeyBindings::mods(const std::set<uint16_t>& held) const {
    int bits = 0;
    // Decided by the control, not by the kind of key: with the defaults, usage 4 contributes 48
    // although it is a letter key. Holding 225 and 4 gives 12 | 48 = 60, and holding both Shift
    // keys still gives 12.
    for (uint16_t usage : held) {
        const Control* c = control(usage);
        if (c && c->output.kind == Output::Kind::modifier) bits |= c->output.value;
    }
    return bits;
}

std::optional<int> MonitorKeys::scan(uint16_t usage) {
    const auto it = monitorTable.find(usage);
    if (it == monitorTable.end()) return std::nullopt;
    return it->second;
}

KeyBindings BindingsMigration::load(SettingsStore& store) {
    // Tried first so that an entry already in usages is never converted again. A malformed one
    // falls through to the older entry.
    if (const auto current = integerLists(store.dictionary(key))) return KeyBindings(*current);
    if (const auto older = integerLists(store.dictionary(platformKey))) {
        // The constructor applies the usual rules to the converted keys, so what is stored next
        // has duplicates and reserved keys already resolved and lists every control.
        KeyBindings bindings(usagesFromPlatform(*older));
        store.set(SettingsValue(storedForm(bindings.propertyList())), key);
        return bindings;
    }
    return KeyBindings();
}

KeyBindings::PropertyList BindingsMigration::usagesFromPlatform(const KeyBindings::PropertyList& list) {
    KeyBindings::PropertyList out;
    for (const auto& [id, values] : list) {
        auto& converted = out[id];
        for (int64_t v : values) {
            std::optional<uint16_t> usage;
            // Checked before the cast, as 65593 would otherwise wrap to key code 57 and pass for
            // Space.
            if (v >= 0 && v <= 65535) usage = LinuxKeyCodes::usage(static_cast<uint16_t>(v));
            // A code without a usage becomes -1 instead of being skipped, which keeps later values
            // in their slots: [999, 57] becomes [-1, 44], not [44].
            converted.push_back(usage ? int64_t(*usage) : -1);
        }
    }
    return out;
}

}  // namespace quorvane
