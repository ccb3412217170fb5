// Controller bindings: button names, the defaults, binding, the stored form and the
// compass sectors of the direction input.
#include "host/PadBindings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/KeyBindings.h"

namespace quorvane {
namespace {

// Maps controls to controller buttons, and direction positions to movement controls. The map goes
// from control id to button, and bind, which the loading constructor also uses, keeps two rules: a
// button has at most one control, and movement controls hold none. The stored form is written
// through rawValue and read back through padButton, while title and label only give text to show.
// direction works apart from the map and needs no instance.
struct ButtonNames {
    PadButton button;
    std::string_view raw;
    std::string_view title;
};

// rawValue and title index this table by the enum's value, so its rows must follow PadButton's
// declaration order; a swapped row would save and show the wrong name.
constexpr std::array<ButtonNames, 12> names{{
    {PadButton::a, "a", "A"},
    {PadButton::b, "b", "B"},
    {PadButton::x, "x", "X"},
    {PadButton::y, "y", "Y"},
    {PadButton::leftShoulder, "leftShoulder", "Left Shoulder"},
    {PadButton::rightShoulder, "rightShoulder", "Right Shoulder"},
    {PadButton::leftTrigger, "leftTrigger", "Left Trigger"},
    {PadButton::rightTrigger, "rightTrigger", "Right Trigger"},
    {PadButton::leftStick, "leftStick", "Left Stick Press"},
    {PadButton::rightStick, "rightStick", "Right Stick Press"},
    {PadButton::menu, "menu", "Menu"},
    {PadButton::options, "options", "Options"},
}};

// A control that can hold a button: in the key-bindings table and not a movement one.
bool bindable(const std::string& id) {
    const auto& dirs = PadBindings::directions();
    return KeyBindings::control(id) && std::find(dirs.begin(), dirs.end(), id) == dirs.end();
}

}  // namespace

std::string_view rawValue(PadButton button) { return names[size_t(button)].raw; }
std::string_view title(PadButton button) { return names[size_t(button)].title; }

std::string_view label(PadFamily family, PadButton button) {
    // By PadButton, in declaration order.
    using Labels = std::array<std::string_view, 12>;
    static constexpr Labels xbox360{"A",  "B",  "X",  "Y",  "LB",    "RB",
                                    "LT", "RT", "LS", "RS", "Start", "Back"};
    static constexpr Labels xboxOne{"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "LS", "RS", "Menu", "View"};
    static constexpr Labels playStation3{"Cross", "Circle", "Square", "Triangle", "L1",    "R1",
                                         "L2",    "R2",     "L3",     "R3",       "Start", "Select"};
    static constexpr Labels playStation4{"Cross", "Circle", "Square", "Triangle", "L1",      "R1",
                                         "L2",    "R2",     "L3",     "R3",       "Options", "Share"};
    static constexpr Labels playStation5{"Cross", "Circle", "Square", "Triangle", "L1",      "R1",
                                         "L2",    "R2",     "L3",     "R3",       "Options", "Create"};
    static constexpr Labels nintendoSwitch{"A",  "B",  "X",  "Y",  "L", "R",
                                           "ZL", "ZR", "Left Stick Press", "Right Stick Press", "+", "−"};
    const size_t i = size_t(button);
    switch (family) {
        case PadFamily::xbox360: return xbox360[i];
        case PadFamily::xboxOne: return xboxOne[i];
        case PadFamily::playStation3: return playStation3[i];
        case PadFamily::playStation4: return playStation4[i];
        case PadFamily::playStation5: return playStation5[i];
        case PadFamily::nintendoSwitch: return nintendoSwitch[i];
    }
    // Reached only by a family value outside the enumerators, since each case returns.
    return title(button);
}

std::optional<PadButton> padButton(std::string_view rawValue) {
    for (const auto& n : names)
        if (n.raw == rawValue) return n.button;
    return std::nullopt;
}

const std::array<std::string, 8>& PadBindings::directions() {
    // The position is the sector number that direction computes, in steps of 45 degrees clockwise:
    // 0 up, 2 right, 4 down, 6 left. bindable searches the same list to refuse movement controls.
    static const std::array<std::string, 8> ids{"forward",       "forwardRight", "turnRight", "sidestepRight",
                                                "back",          "sidestepLeft", "turnLeft",  "forwardLeft"};
    return ids;
}

// Fills the map directly, without bind's checks, so the entries listed here must themselves give
// no button twice and name no movement control.
PadBindings::PadBindings()
    : buttons_{{"use", PadButton::a},          {"pickup", PadButton::b},         {"shoot", PadButton::x},
               {"combat", PadButton::y},       {"kick", PadButton::leftShoulder}, {"punch", PadButton::rightShoulder},
               {"run", PadButton::rightTrigger}, {"options", PadButton::menu},    {"pimm", PadButton::options},
               {"inventory", PadButton::leftStick}, {"diagnostics", PadButton::rightStick}} {}

// Starting from Empty keeps the defaults out, so a control absent from the list stays unbound.
// With kick and use both stored as "a", kick is bound first and use then takes the button.
PadBindings::PadBindings(const PropertyList& list) : PadBindings(Empty{}) {
    // std::map iterates in ascending id order, so the id sorting last wins a button.
    for (const auto& [id, raw] : list) {
        const auto button = padButton(raw);
        if (!button || !bindable(id)) continue;
        bind(button, id);
    }
}

PadBindings::PropertyList PadBindings::propertyList() const {
    PropertyList list;
    for (const auto& [id, b] : buttons_) list.emplace(id, std::string(rawValue(b)));
    return list;
}

std::optional<PadButton> PadBindings::button(const std::string& id) const {
    const auto it = buttons_.find(id);
    if (it == buttons_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> PadBindings::control(PadButton button) const {
    // bind keeps buttons unique, so the first match is the only one.
    for (const auto& [id, b] : buttons_)
        if (b == button) return id;
    return std::nullopt;
}

void PadBindings::bind(std::optional<PadButton> button, const std::string& id) {
    if (!bindable(id)) return;
    // Drops the button's previous holder first, so that it never has two; the control's own former
    // button is overwritten by the assignment below.
    if (button) std::erase_if(buttons_, [&](const auto& entry) { return entry.second == *button; });
    if (button)
        buttons_[id] = *button;
    else
        buttons_.erase(id);
}

std::optional<std::string> PadBindings::direction(double x, double y) {
    if (std::hypot(x, y) < deadZone) return std::nullopt;
    // Degrees from straight up, clockwise positive, in sectors of 45; std::round takes
    // halves away from zero, so a boundary belongs to the sector farther from up.
    const double sector = std::round(std::atan2(x, y) * 180.0 / std::numbers::pi / 45.0);
    // Sectors run from -4 to 4, and the mask wraps the negative ones: -1 becomes 7, forwardLeft,
    // and both -4 and 4 become 4, back.
    const auto index = static_cast<int64_t>(sector) & 7;
    return directions()[size_t(index)];
}

}  // namespace quorvane
