// The game's key tables: every scan code in and out of combat, with and without a
// motion playing, through every rule in its order; and the log names of the actions.
#include "core/motion/Keys.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvane {
namespace {

// Pins down how a key press becomes an action. The first test checks the value type itself: log
// name, optional detail and equality. The later ones call Keys::action with a scan code, modifier
// bits, the combat flag and the playing motion, and turn the optional result into text through
// describe, so that expected values can be plain strings. One walks rows for codes that a rule
// owns, the other sweeps the remaining codes and expects no action.
TEST(KeyAction, NamesDetailsAndEquality) {
    struct Case {
        KeyAction action;
        const char* name;
        std::optional<std::string> detail;
    };
    using C = KeyAction::Case;
    const Case cases[] = {
        {KeyAction::motion("WALK"), "motion", "WALK"},
        {KeyAction::oneshot("ATK_M1"), "oneshot", "ATK_M1"},
        {KeyAction::pimm("MAP"), "pimm", "MAP"},
        {KeyAction::gamma(-10), "gamma", "-10"},
        {KeyAction::plain(C::use), "use", std::nullopt},
        {KeyAction::plain(C::combatToggle), "combat_toggle", std::nullopt},
        {KeyAction::plain(C::pickup), "pickup", std::nullopt},
        {KeyAction::plain(C::options), "options", std::nullopt},
        {KeyAction::plain(C::credits), "credits", std::nullopt},
        {KeyAction::plain(C::save), "save", std::nullopt},
        {KeyAction::plain(C::load), "load", std::nullopt},
        {KeyAction::plain(C::exit), "exit", std::nullopt},
        {KeyAction::plain(C::version), "version", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action.name(), c.name);
        // Plain cases must give no detail at all, which is not the same as an empty one; the
        // number of gamma comes back as text, -10 as "-10".
        EXPECT_EQ(c.action.detail(), c.detail) << c.name;
    }
    EXPECT_EQ(KeyAction::motion("WALK"), KeyAction::motion("WALK"));
    // Both hold the text WALK, so equality has to compare the case as well as the payload.
    EXPECT_FALSE(KeyAction::motion("WALK") == KeyAction::oneshot("WALK"));
    EXPECT_FALSE(KeyAction::gamma(1) == KeyAction::gamma(-1));
    // Cases without a payload ignore whatever the fields hold.
    EXPECT_EQ((KeyAction{C::use, "x", 3}), KeyAction::plain(C::use));
}

// "<name> <detail>", "<name>" or "none", so that a row reads as the action it expects.
std::string describe(const std::optional<KeyAction>& action) {
    // No action becomes the word none, so a row can expect a refusal like any other result. A
    // detail is appended whenever it is present: gamma with -10 reads "gamma -10", while use has
    // none and stays "use".
    if (!action) return "none";
    const std::optional<std::string> detail = action->detail();
    return detail ? action->name() + " " + *detail : action->name();
}

// Short names let the rows combine modifiers with |, since mods is a set of bits. The raw values
// 1, 64 and 128 in the rows test single bits.
constexpr int64_t S = Keys::shift, C = Keys::ctrl, A = Keys::alt;

TEST(Keys, EveryOwnedCodeByRuleOrder) {
    struct Row {
        int64_t scan;
        int64_t mods;
        bool combat;
        // Motion already running, or empty for none. In combat it can block the sideways keys 75
        // and 77.
        std::optional<std::string> playing;
        const char* expected;
    };
    const std::optional<std::string> none;
    // The rows pin precedence as well as results. In combat Ctrl beats Alt: 72 with both gives
    // oneshot atk_F8. Without modifiers 75 gives nothing while ATK_M1 plays, but is allowed during
    // STAND, ATK_M5 or its own ATK_M4; with Ctrl added, ATK_M1 no longer blocks it and atk_F4
    // comes out.
    const Row rows[] = {
        // Personal-monitor keys come first and take no modifier at all.
        {23, 0, false, none, "pimm INVENTORY"},
        {32, 0, false, none, "pimm DIAGNOSTICS"},
        {36, 0, true, "ATK_M1", "pimm JOURNAL"},
        {25, 0, false, none, "pimm "},
        {25, S, false, none, "none"},
        {25, 1, true, none, "none"},  // any bit, even one outside the masks
        {23, A, true, none, "none"},
        // Gamma keys need Shift or Alt and are never movement keys.
        {51, S, false, none, "gamma -10"},
        {52, A, true, none, "gamma 10"},
        {74, S | C, true, none, "gamma -10"},
        {78, A, false, none, "gamma 10"},
        {51, 0, false, none, "none"},
        {78, 0, false, none, "none"},
        {74, C, true, none, "none"},
        // Fixed command keys, in and out of combat.
        {19, 0, false, none, "credits"},
        {19, A | S, true, none, "credits"},
        {24, C, false, none, "options"},
        {28, 0, true, none, "pickup"},
        {31, 0, false, none, "save"},
        {31, S | C, true, none, "save"},
        {31, A, false, none, "none"},
        {31, 64, false, none, "none"},  // one Alt bit is enough
        {38, A, false, none, "load"},
        {45, 0, false, none, "none"},
        {45, A, true, none, "exit"},
        {46, 0, true, none, "combat_toggle"},
        {46, C, false, none, "combat_toggle"},
        {47, 0, false, none, "none"},
        {47, 128, false, none, "version"},
        {57, 0, true, none, "use"},
        {57, S, false, none, "use"},
        // Combat.
        {76, 0, true, none, "oneshot atk_shoot"},
        {76, S | C | A, true, none, "oneshot atk_shoot"},
        {72, S, true, none, "motion run"},
        {72, 0, true, none, "motion atk_M8"},
        {73, S, true, none, "motion atk_M9"},
        {71, 0, true, none, "motion atk_M7"},
        {81, S, true, none, "motion atk_M3"},
        {80, C, true, none, "oneshot atk_F2"},
        {79, A, true, none, "oneshot atk_H1"},
        {72, C | A, true, none, "oneshot atk_F8"},
        {75, C | A, true, none, "oneshot atk_F4"},
        {77, 0, true, none, "motion atk_M6"},
        {75, 0, true, "ATK_M1", "none"},
        {75, 0, true, "RUN", "none"},
        {77, S, true, "atk_m9", "none"},
        {75, 0, true, "ATK_M4", "motion atk_M4"},
        {77, 0, true, "ATK_M6", "motion atk_M6"},
        {77, 0, true, "ATK_M4", "none"},
        {75, 0, true, "STAND", "motion atk_M4"},
        {75, 0, true, "TURN_LEFT", "motion atk_M4"},
        {75, 0, true, "ATK_M5", "motion atk_M4"},
        {75, C, true, "ATK_M1", "oneshot atk_F4"},
        {77, A, true, "RUN", "oneshot atk_H6"},
        {72, 0, true, "ATK_M1", "motion atk_M8"},  // only the sideways keys are refused
        {30, 0, true, none, "none"},
        // Out of combat.
        {71, 0, false, none, "motion walk"},
        {72, 0, false, "ATK_M1", "motion walk"},
        {73, 0, false, none, "motion walk"},
        {71, S, false, none, "motion run"},
        {73, S, false, none, "motion run"},
        {72, C | A, false, none, "motion walk"},
        {75, 0, false, none, "motion turn_left"},
        {75, S, false, none, "motion turn_left_fast"},
        {77, S, false, none, "motion turn_right_fast"},
        {77, A, false, none, "motion turn_right"},
        {80, S, false, none, "motion walk_back"},
        {79, 0, false, none, "motion sidestep_left"},
        {81, S, false, none, "motion sidestep_right"},
        {76, 0, false, none, "oneshot shoot"},
        {76, C, false, "RUN", "oneshot shoot"},
        {30, 0, false, none, "none"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(describe(Keys::action(r.scan, r.mods, r.combat, r.playing)), r.expected)
            << "scan " << r.scan << " mods " << r.mods << " combat " << r.combat << " playing "
            << r.playing.value_or("-");
    }
}

TEST(Keys, CodesNoRuleOwnsMeanNothingInAnyState) {
    // These ten codes are listed by hand and the rest are read from the tables, so a new fixed key
    // has to be added here or the sweep fails on it.
    std::set<int64_t> owned{19, 24, 28, 31, 38, 45, 46, 47, 57, 76};
    for (const auto& [scan, page] : Keys::pimm()) owned.insert(scan);
    for (const auto& [scan, step] : Keys::gamma()) owned.insert(scan);
    for (const auto& [scan, digit] : Keys::combatPad()) owned.insert(scan);
    for (const auto& [scan, motion] : Keys::moves()) owned.insert(scan);
    owned.insert(Keys::walkKeys().begin(), Keys::walkKeys().end());
    // The set counts a code once even if several tables hold it, so 26 is the number of distinct
    // keys. Without this check, a table that gained a code would quietly shrink the sweep.
    EXPECT_EQ(owned.size(), 26u);
    // Values outside 0 to 255 belong to the sweep because the scan is an int64_t. The cast comes
    // before the shift, as shifting a 32-bit int by 40 is undefined.
    std::vector<int64_t> scans{-1, 256, 300, int64_t(1) << 40};
    for (int64_t scan = 0; scan < 256; ++scan) scans.push_back(scan);
    for (const int64_t scan : scans) {
        // Leaves 234 of the 260 scans. Each gets 6 modifier sets, 2 combat states and a run with
        // and without a motion, 24 calls; 255 also sets bits outside the named masks.
        if (owned.count(scan) != 0) continue;
        for (const int64_t mods : {int64_t(0), S, C, A, S | C | A, int64_t(255)}) {
            for (const bool combat : {false, true}) {
                for (const std::optional<std::string>& playing : {std::optional<std::string>(), std::optional<std::string>("ATK_M1")}) {
                    EXPECT_EQ(describe(Keys::action(scan, mods, combat, playing)), "none") << scan << " " << mods;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
