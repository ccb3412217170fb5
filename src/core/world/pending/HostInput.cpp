// Waiting for player control: the small parts of KeyAction and GameInput.
#include "core/world/pending/HostInput.h"

namespace quorvane {

std::string KeyAction::name() const {
    switch (kind) {
        case Case::motion: return "motion";
        case Case::oneshot: return "oneshot";
        case Case::pimm: return "pimm";
        case Case::gamma: return "gamma";
        case Case::use: return "use";
        case Case::combatToggle: return "combat_toggle";
        case Case::pickup: return "pickup";
        case Case::options: return "options";
        case Case::credits: return "credits";
        case Case::save: return "save";
        case Case::load: return "load";
        case Case::exit: return "exit";
        case Case::version: return "version";
    }
    return "";
}

std::optional<std::string> KeyAction::detail() const {
    switch (kind) {
        case Case::motion:
        case Case::oneshot:
        case Case::pimm: return text;
        case Case::gamma: return std::to_string(step);
        default: return std::nullopt;
    }
}

bool operator==(const KeyAction& a, const KeyAction& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case KeyAction::Case::motion:
        case KeyAction::Case::oneshot:
        case KeyAction::Case::pimm: return a.text == b.text;
        case KeyAction::Case::gamma: return a.step == b.step;
        default: return true;
    }
}

GameInput::~GameInput() = default;

}  // namespace quorvane
