// Real keyboard layouts read through xkbcommon (from the system's XKB data), named by
// the controls window's rule: letters as the user's own keycaps show them, fixed names
// for the keys whose characters are no names.
#include "app/KeyboardLayout.h"

#include <gtest/gtest.h>

#include "host/KeyNames.h"

namespace quorvane {
namespace {

KeyNames::Layout of(const KeyboardLayout& layout) {
    return [&layout](uint16_t keyCode) { return layout.print(keyCode); };
}

TEST(KeyboardLayout, KeysAreNamedByWhatEachLayoutPrints) {
    struct Case {
        const char* layout;
        uint16_t usage;
        std::string name;
    };
    const std::vector<Case> cases = {
        // US: letters and punctuation on their places.
        {"us", 4, "A"}, {"us", 20, "Q"}, {"us", 56, "/"}, {"us", 51, ";"},
        // French: the key a US keyboard calls Q prints a, and the reverse; M sits right
        // of L.
        {"fr", 20, "A"}, {"fr", 4, "Q"}, {"fr", 26, "Z"}, {"fr", 51, "M"},
        // German: Y and Z swap; the key right of L prints ö.
        {"de", 28, "Z"}, {"de", 29, "Y"}, {"de", 51, "Ö"},
        // Whatever the layout: the table's names.
        {"fr", 82, "↑"}, {"de", 44, "Space"}, {"fr", 93, "Keypad 5"}, {"us", 225, "Left Shift"},
        {"us", 40, "Return"}, {"us", 43, "Tab"}, {"de", 58, "F1"},
    };
    for (const Case& c : cases) {
        const auto layout = KeyboardLayout::fromNames(c.layout);
        ASSERT_TRUE(layout) << c.layout;
        EXPECT_EQ(KeyNames::name(c.usage, of(*layout)), c.name) << c.layout << " " << c.usage;
    }
}

TEST(KeyboardLayout, KeysThatPrintNothingOrControlCharactersGiveNone) {
    const auto us = KeyboardLayout::fromNames("us");
    ASSERT_TRUE(us);
    // Escape, Backspace, Tab, Return, left Shift, F1, an unknown code.
    for (uint16_t keyCode : {1, 14, 15, 28, 42, 59, 700}) EXPECT_EQ(us->print(keyCode), std::nullopt) << keyCode;
    EXPECT_EQ(us->print(30), "a");
}

}  // namespace
}  // namespace quorvane
