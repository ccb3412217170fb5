// The controls window's rows, its capture of keys and controller buttons, and what its
// slot buttons show.
#include "host/ControlsModel.h"

#include <algorithm>

namespace quorvane {
namespace {

// Both beginCapture and slot rely on this test, so a control listed in PadBindings::directions()
// can neither be captured in the controller slot nor be shown as enabled there.
bool isMovement(const std::string& id) {
    const auto& dirs = PadBindings::directions();
    return std::find(dirs.begin(), dirs.end(), id) != dirs.end();
}

// The Super keys: the shell's menu modifier, never a game key. Pressing one while a slot
// waits does nothing, so that reaching for a Super shortcut does not beep.
bool inertModifier(uint16_t usage) { return usage == 227 || usage == 231; }

}  // namespace

// The dictionary is built from the full property list and set under one key, so a save hands over
// the whole set of key bindings and not just the control that changed.
void StoredBindings::save(const KeyBindings& bindings, SettingsStore& store) {
    SettingsValue::Dictionary stored;
    for (const auto& [id, values] : bindings.propertyList()) {
        SettingsValue::List items;
        for (int64_t v : values) items.emplace_back(v);
        stored.emplace(id, std::move(items));
    }
    store.set(SettingsValue(std::move(stored)), BindingsMigration::key);
}

void StoredBindings::save(const PadBindings& bindings, SettingsStore& store) {
    SettingsValue::Dictionary stored;
    for (const auto& [id, name] : bindings.propertyList()) stored.emplace(id, name);
    store.set(SettingsValue(std::move(stored)), padKey);
}

std::optional<PadBindings> StoredBindings::loadPad(const SettingsStore& store) {
    const auto stored = store.dictionary(padKey);
    if (!stored) return std::nullopt;
    PadBindings::PropertyList list;
    for (const auto& [id, value] : *stored) {
        // A single value that is not a text rejects the entire entry, so the caller gets either
        // the complete stored map or nothing, not a half-filled set.
        const auto* name = std::get_if<std::string>(&value.value);
        if (!name) return std::nullopt;
        list.emplace(id, *name);
    }
    return PadBindings(list);
}

std::vector<ControlRow> controlRows() {
    std::vector<ControlRow> rows;
    std::string group;  // the group before the first control counts as the empty text
    for (const auto& c : KeyBindings::controls()) {
        // A heading is added whenever the group differs from the row before, so a group that came
        // back later in the table would get a second one. Groups A, A, B give five rows: heading
        // A, two controls, heading B, one control.
        if (c.group != group) rows.push_back({c.group, nullptr});
        group = c.group;
        // The row points into the table that controls() returns, so it is usable only as long as
        // that table lives.
        rows.push_back({"", &c});
    }
    return rows;
}

ControlsModel::ControlsModel(KeyBindings bindings, PadBindings padBindings)
    : bindings_(std::move(bindings)), padBindings_(std::move(padBindings)) {}

// A running capture is left alone: a slot that was waiting still waits, and the next key goes into
// the new bindings.
void ControlsModel::setBindings(KeyBindings bindings, PadBindings padBindings) {
    bindings_ = std::move(bindings);
    padBindings_ = std::move(padBindings);
}

void ControlsModel::beginCapture(const std::string& id, int slot) {
    if (!KeyBindings::control(id) || slot < 0 || slot > padSlot) return;
    if (slot == padSlot && isMovement(id)) return;
    capturing_ = Capture{id, slot};
}

// The order of the tests decides the outcome. Releases, Super and menu shortcuts are sorted out
// before the slot is looked at, and clearing and Escape come before the refusal test, so they work
// in the controller slot too.
ControlsModel::Outcome ControlsModel::capture(const Key& key) {
    if (!capturing_) return Outcome::passed;
    const bool modifier = key.usage && *key.usage >= 224 && *key.usage <= 231;
    if (!key.press) return modifier ? Outcome::ignored : Outcome::passed;
    if (key.usage && inertModifier(*key.usage)) return Outcome::ignored;
    // Menu shortcuts keep working while a slot waits.
    if (key.menuModifier) return Outcome::passed;
    // Without this, a key held down since before the click could bind itself through its repeats.
    if (key.autoRepeat) return Outcome::ignored;
    const Capture c = *capturing_;
    if (key.usage && clearsSlot(*key.usage)) {
        if (c.slot == padSlot) {
            padBindings_.bind(std::nullopt, c.id);
            if (onPadChange) onPadChange(padBindings_);
        } else {
            bindings_.bind(std::nullopt, c.id, c.slot);
            // The callback runs while the capture is still set, so a listener that asks
            // capturing() sees the slot that is being changed.
            if (onChange) onChange(bindings_);
        }
        capturing_.reset();
        return Outcome::cleared;
    }
    if (key.usage == escape) {
        capturing_.reset();
        return Outcome::cancelled;
    }
    // A refusal returns without resetting the capture, so the same slot goes on waiting for
    // another key.
    if (!key.usage || *key.usage == 0 || c.slot == padSlot || KeyBindings::reserved().count(*key.usage))
        return Outcome::refused;
    bindings_.bind(*key.usage, c.id, c.slot);
    if (onChange) onChange(bindings_);
    capturing_.reset();
    return Outcome::bound;
}

bool ControlsModel::captureButton(PadButton button) {
    if (!capturing_ || capturing_->slot != padSlot) return false;
    padBindings_.bind(button, capturing_->id);
    if (onPadChange) onPadChange(padBindings_);
    capturing_.reset();
    // Called after the reset, so that a redraw finds the slot bound and no longer waiting.
    if (onRefresh) onRefresh();
    return true;
}

void ControlsModel::restoreDefaults() {
    bindings_ = KeyBindings();
    // This listener runs before the controller bindings are replaced, so padBindings() still gives
    // the old ones here.
    if (onChange) onChange(bindings_);
    padBindings_ = PadBindings();
    if (onPadChange) onPadChange(padBindings_);
    capturing_.reset();
}

ControlsModel::SlotView ControlsModel::slot(const std::string& id, int slot, const KeyNames::Layout& layout,
                                            const std::function<std::string(PadButton)>& label) const {
    SlotView v;
    v.capturing = capturing_ == Capture{id, slot};
    if (slot == padSlot) {
        v.enabled = !isMovement(id);
        if (v.capturing) {
            v.title = "Press a Button…";
        } else if (!v.enabled) {
            v.title = "Stick / D-pad";
        } else if (const auto b = padBindings_.button(id)) {
            v.title = label ? label(*b) : std::string(title(*b));
            v.button = b;
        } else {
            v.title = "None";
        }
        // A movement control's controller slot does not count as empty, although no button is
        // looked up for it, because its fixed title is not a missing binding.
        v.empty = !v.capturing && v.enabled && !padBindings_.button(id);
        return v;
    }
    const auto usage = bindings_.key(id, slot);
    if (v.capturing) v.title = "Press a Key…";
    else v.title = usage ? KeyNames::name(*usage, layout) : "None";
    v.empty = !v.capturing && !usage;
    return v;
}

}  // namespace quorvane
