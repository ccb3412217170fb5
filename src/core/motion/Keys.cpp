// The key tables of the game and the one decision over them, `Keys::action`.
#include "core/motion/Keys.h"

#include "core/text/Text.h"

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
    // Reached only if kind holds a value outside the enumeration. The switch has no default, so
    // compilers that check enum switches can point out a case added without a name.
    return "";
}

// The kinds listed here are the ones that operator== compares by payload. A new kind with a
// payload must be added in both places, or its payload is ignored.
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

namespace Keys {

namespace {

// One bit of the mask is enough: shift is 12, so 4 or 8 alone counts as held.
bool held(int64_t mods, int64_t mask) { return (mods & mask) != 0; }

// The fixed command keys: the action, or none when the modifier rule is not met.
std::optional<KeyAction> command(int64_t scan, int64_t mods) {
    using C = KeyAction::Case;
    switch (scan) {
        case 19: return KeyAction::plain(C::credits);
        case 24: return KeyAction::plain(C::options);
        case 28: return KeyAction::plain(C::pickup);
        // Alt works in opposite ways here: it blocks save, while exit and version require it.
        case 31: return held(mods, alt) ? std::nullopt : std::optional(KeyAction::plain(C::save));
        case 38: return KeyAction::plain(C::load);
        case 45: return held(mods, alt) ? std::optional(KeyAction::plain(C::exit)) : std::nullopt;
        case 46: return KeyAction::plain(C::combatToggle);
        case 47: return held(mods, alt) ? std::optional(KeyAction::plain(C::version)) : std::nullopt;
        case 57: return KeyAction::plain(C::use);
        default: return std::nullopt;
    }
}

// Must list the same scan codes as command(), because action() asks here first. A code missing
// here would never reach command() and would be read as a movement or combat key.
bool isCommand(int64_t scan) {
    switch (scan) {
        case 19: case 24: case 28: case 31: case 38: case 45: case 46: case 47: case 57: return true;
        default: return false;
    }
}

std::optional<KeyAction> inCombat(int64_t scan, int64_t mods, const std::string& playing) {
    if (scan == 76) return KeyAction::oneshot("atk_shoot");
    // Must come before the keypad lookup, which also holds 72 and would turn the run into an
    // attack.
    if (scan == 72 && held(mods, shift)) return KeyAction::motion("run");
    const auto pad = combatPad().find(scan);
    if (pad == combatPad().end()) return std::nullopt;
    // Ctrl wins over alt when both are held. Scan code 71 is digit 7, so it gives "atk_F7" with
    // ctrl, "atk_H7" with alt and "atk_M7" with neither.
    const char letter = held(mods, ctrl) ? 'F' : held(mods, alt) ? 'H' : 'M';
    const std::string attack = std::string("atk_") + letter + std::to_string(pad->second);
    // A plain sideways attack may repeat itself but never cuts into another attack or a run.
    if ((scan == 75 || scan == 77) && letter == 'M' && m46Busy().count(playing) != 0 && playing != pyLower(attack)) {
        // For example, 75 gives "atk_M4": it is refused while "atk_m8" plays but passes while
        // "atk_m4" does. The busy names are lower case, hence the lowered comparison.
        return std::nullopt;
    }
    // Attacks with ctrl or alt are one-shots, while plain ones are motions that last as long as
    // the key is held.
    return held(mods, ctrl | alt) ? KeyAction::oneshot(attack) : KeyAction::motion(attack);
}

std::optional<KeyAction> outOfCombat(int64_t scan, int64_t mods) {
    if (walkKeys().count(scan) != 0) return KeyAction::motion(held(mods, shift) ? "run" : "walk");
    if (const auto move = moves().find(scan); move != moves().end()) {
        if (!held(mods, shift)) return KeyAction::motion(move->second);
        // Only the turns have a fast variant. With shift, 75 gives "turn_left_fast", but 79 stays
        // "sidestep_left".
        const auto faster = fast().find(move->second);
        return KeyAction::motion(faster != fast().end() ? faster->second : move->second);
    }
    if (scan == 76) return KeyAction::oneshot("shoot");
    return std::nullopt;
}

}  // namespace

const std::set<int64_t>& walkKeys() {
    static const std::set<int64_t> table{71, 72, 73};
    return table;
}

const std::map<int64_t, std::string>& moves() {
    static const std::map<int64_t, std::string> table{
        {75, "turn_left"}, {77, "turn_right"}, {80, "walk_back"}, {79, "sidestep_left"}, {81, "sidestep_right"}};
    return table;
}

const std::map<std::string, std::string>& fast() {
    static const std::map<std::string, std::string> table{{"turn_left", "turn_left_fast"},
                                                          {"turn_right", "turn_right_fast"}};
    return table;
}

const std::map<int64_t, int64_t>& combatPad() {
    static const std::map<int64_t, int64_t> table{{71, 7}, {72, 8}, {73, 9}, {75, 4},
                                                  {77, 6}, {79, 1}, {80, 2}, {81, 3}};
    return table;
}

// There is no "atk_m5", since the combat pad maps no key to 5.
const std::set<std::string>& m46Busy() {
    static const std::set<std::string> table{"atk_m1", "atk_m2", "atk_m3", "atk_m4", "atk_m6",
                                             "atk_m7", "atk_m8", "atk_m9", "run"};
    return table;
}

const std::map<int64_t, std::string>& pimm() {
    static const std::map<int64_t, std::string> table{{23, "INVENTORY"}, {32, "DIAGNOSTICS"}, {36, "JOURNAL"}, {25, ""}};
    return table;
}

// Two keys share each step: 51 and 74 lower gamma by 10, 52 and 78 raise it by 10.
const std::map<int64_t, int64_t>& gamma() {
    static const std::map<int64_t, int64_t> table{{51, -10}, {52, 10}, {74, -10}, {78, 10}};
    return table;
}

// Tries the page keys, the gamma keys and the commands before the combat state matters, so these
// mean the same in and out of combat.
std::optional<KeyAction> action(int64_t scan, int64_t mods, bool combat, const std::optional<std::string>& playing) {
    // Lowered once here so that inCombat() can compare it with the lower-case busy names.
    const std::string p = playing ? pyLower(*playing) : std::string();
    if (const auto page = pimm().find(scan); page != pimm().end()) {
        // Any modifier bit blocks a page key, even one outside the three masks, because the whole
        // word must be 0.
        return mods == 0 ? std::optional(KeyAction::pimm(page->second)) : std::nullopt;
    }
    if (const auto step = gamma().find(scan); step != gamma().end()) {
        // Without shift or alt the answer is none, and the key does not fall through to the rules
        // below.
        return held(mods, shift | alt) ? std::optional(KeyAction::gamma(step->second)) : std::nullopt;
    }
    if (isCommand(scan)) return command(scan, mods);
    return combat ? inCombat(scan, mods, p) : outOfCombat(scan, mods);
}

}  // namespace Keys

}  // namespace quorvane
