/*
 * Checks the actions a key can stand for: the name and optional detail text each one reports, and
 * when two of them are equal. Actions come from the factory functions, and one is filled in by
 * hand to show that unused fields do not count.
 */
#include "core/world/pending/HostInput.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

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
    // The detail is the payload as text, so gamma's number -10 reads "-10"; an action without a
    // payload has no detail, not an empty one.
    for (const Case& c : cases) {
        EXPECT_EQ(c.action.name(), c.name);
        EXPECT_EQ(c.action.detail(), c.detail) << c.name;
    }
    EXPECT_EQ(KeyAction::motion("WALK"), KeyAction::motion("WALK"));
    // The same text under another case is a different action, and gamma compares by its number.
    EXPECT_FALSE(KeyAction::motion("WALK") == KeyAction::oneshot("WALK"));
    EXPECT_FALSE(KeyAction::gamma(1) == KeyAction::gamma(-1));
    // Cases without a payload ignore whatever the fields hold.
    EXPECT_EQ((KeyAction{C::use, "x", 3}), KeyAction::plain(C::use));
}

}  // namespace
}  // namespace quorvane
