// The game's keyboard language in play: every key reaches the world as a DOS scan code
// (IBM PC scan code set 1 make codes; the cursor keys share theirs with the numeric
// keypad) and a word of modifier bits. `Keys::action` says what a key means for the
// player in the current state as a `KeyAction`; the world asks it when a key goes down
// (to queue one-shot actions and open menus) and every tick for each held key (to find
// the motion to play). The tables are the game's own and never change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quorvane {

// What a key means in play: a case with its payload (the motion name of motion and
// oneshot, the page of pimm, the step of gamma).
struct KeyAction {
    enum class Case {
        motion, oneshot, pimm, gamma, use, combatToggle, pickup, options, credits, save, load, exit, version
    };

    Case kind = Case::use;
    std::string text;  // the motion name of motion and oneshot, the page of pimm
    int64_t step = 0;  // the gamma step

    static KeyAction motion(std::string name) { return {Case::motion, std::move(name), 0}; }
    static KeyAction oneshot(std::string name) { return {Case::oneshot, std::move(name), 0}; }
    static KeyAction pimm(std::string page) { return {Case::pimm, std::move(page), 0}; }
    static KeyAction gamma(int64_t step) { return {Case::gamma, std::string(), step}; }
    static KeyAction plain(Case kind) { return {kind, std::string(), 0}; }

    // The case's log name: "motion", "oneshot", "pimm", "gamma", "use", "combat_toggle",
    // "pickup", "options", "credits", "save", "load", "exit", "version".
    std::string name() const;
    // The payload of motion, oneshot and pimm, the decimal step of gamma; none otherwise.
    std::optional<std::string> detail() const;

    // Same case and equal payload (a case without payload ignores the payload fields).
    friend bool operator==(const KeyAction& a, const KeyAction& b);
};

namespace Keys {

// Modifier masks: a modifier is held when any bit of its mask is set.
inline constexpr int64_t shift = 12;
inline constexpr int64_t ctrl = 48;
inline constexpr int64_t alt = 192;

// The forward keys: Home, Up and PgUp (keypad 7, 8, 9).
const std::set<int64_t>& walkKeys();
// The other movement keys, scan code to motion name.
const std::map<int64_t, std::string>& moves();
// The running variants of moves that have one.
const std::map<std::string, std::string>& fast();
// The keypad digit of each direction key in combat.
const std::map<int64_t, int64_t>& combatPad();
// Lower-case motions that the plain sideways combat keys may not interrupt.
const std::set<std::string>& m46Busy();
// The personal-monitor keys, scan code to page ("" is the front page).
const std::map<int64_t, std::string>& pimm();
// The gamma keys, scan code to step.
const std::map<int64_t, int64_t>& gamma();

// What the key means with these modifiers, in or out of combat, while the player plays
// `playing` (none without a player or motion); none when it means nothing now. The first
// rule that owns the scan code decides, even when its answer is none.
std::optional<KeyAction> action(int64_t scan, int64_t mods, bool combat, const std::optional<std::string>& playing);

}  // namespace Keys

}  // namespace quorvane
