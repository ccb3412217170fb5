// The controls window's logic without a window: the capture of keys and controller
// buttons as a table of key events, what the slot buttons read, the rows with their
// group headings, and the key names (fixed names, the keyboard layout's character,
// the number).
#include "host/ControlsModel.h"

#include <gtest/gtest.h>

#include <map>

#include "host/LinuxKeyCodes.h"

namespace quorvane {
namespace {

// A French (AZERTY) layout for a few keys, by Linux key code: the key where a US
// keyboard has Q prints a, the one where it has A prints q; M's US place prints a
// comma; the space bar prints a blank.
std::optional<std::string> azerty(uint16_t keyCode) {
    static const std::map<uint16_t, std::string> printed{{16, "a"}, {30, "q"}, {50, ","}, {17, "z"},
                                                          {57, " "}, {46, "c"}, {39, "m"}, {26, "^"}};
    const auto it = printed.find(keyCode);
    if (it == printed.end()) return std::nullopt;
    return it->second;
}

TEST(KeyNames, FixedNamesComeFirstThenTheLayoutThenTheNumber) {
    struct Case {
        uint16_t usage;
        KeyNames::Layout layout;
        std::string name;
    };
    const KeyNames::Layout none;
    const KeyNames::Layout blank = [](uint16_t) { return std::optional<std::string>(" \n"); };
    const std::vector<Case> cases = {
        // Arrows, keypad, modifiers and function keys keep their fixed names whatever
        // the layout prints.
        {82, azerty, "↑"}, {80, azerty, "←"}, {93, azerty, "Keypad 5"}, {86, azerty, "Keypad −"},
        {225, azerty, "Left Shift"}, {230, azerty, "Right Alt"}, {58, azerty, "F1"}, {69, azerty, "F12"},
        {104, none, "F13"}, {115, none, "F24"}, {89, none, "Keypad 1"}, {97, none, "Keypad 9"},
        {98, none, "Keypad 0"}, {44, azerty, "Space"}, {42, none, "Backspace"}, {76, none, "Delete"},
        // Letters are named by what the layout prints on them, as capitals.
        {20, azerty, "A"}, {4, azerty, "Q"}, {16, azerty, ","}, {51, azerty, "M"}, {47, azerty, "^"},
        // Nothing printed, blank text or no layout at all: the Linux key code.
        {5, azerty, "Key 48"}, {5, blank, "Key 48"}, {4, none, "Key 30"},
        // A usage without a Linux key code: its own number.
        {1000, azerty, "Key 1000"}, {2, none, "Key 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyNames::name(c.usage, c.layout), c.name) << c.usage;
}

TEST(KeyNames, LayoutTextIsTrimmedAndUpperCased) {
    EXPECT_EQ(KeyNames::layoutName(" é\t"), "É");
    EXPECT_EQ(KeyNames::layoutName("ß"), "SS");
    EXPECT_EQ(KeyNames::layoutName("\r\n "), std::nullopt);
    EXPECT_EQ(KeyNames::layoutName(""), std::nullopt);
}

TEST(KeyNames, EveryFixedNameIsReachable) {
    // A fixed name for a usage without a key code could never be shown.
    for (const auto& [usage, name] : KeyNames::fixed()) {
        EXPECT_TRUE(LinuxKeyCodes::keyCode(usage)) << name;
        EXPECT_EQ(KeyNames::name(usage, azerty), name);
    }
}

TEST(ControlRows, GroupHeadingsOncePerRunInTableOrder) {
    const auto rows = controlRows();
    std::vector<std::string> headings;
    std::vector<std::string> ids;
    std::string lastGroup;
    for (const ControlRow& r : rows) {
        if (!r.control) {
            headings.push_back(r.heading);
            continue;
        }
        // Every control sits under the heading of its own group.
        EXPECT_EQ(r.control->group, headings.back()) << r.control->id;
        ids.push_back(r.control->id);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"Movement", "Combat", "Items", "Monitor", "Game"}));
    ASSERT_EQ(ids.size(), KeyBindings::controls().size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], KeyBindings::controls()[i].id);
}

class ControlsModelTest : public ::testing::Test {
protected:
    ControlsModelTest() : model(KeyBindings(), PadBindings()) {
        model.onChange = [this](const KeyBindings& b) { keyChanges.push_back(b); };
        model.onPadChange = [this](const PadBindings& b) { padChanges.push_back(b); };
        model.onRefresh = [this] { ++refreshes; };
    }
    ControlsModel model;
    std::vector<KeyBindings> keyChanges;
    std::vector<PadBindings> padChanges;
    int refreshes = 0;
};

using Key = ControlsModel::Key;
using Outcome = ControlsModel::Outcome;

Key press(std::optional<uint16_t> usage) { return {usage, true, false, false}; }
Key release(uint16_t usage) { return {usage, false, false, false}; }
Key repeat(uint16_t usage) { return {usage, true, true, false}; }
Key withSuper(uint16_t usage) { return {usage, true, false, true}; }

TEST_F(ControlsModelTest, CaptureOfAKeySlot) {
    struct Case {
        const char* what;
        int slot;  // the captured slot of "combat"
        Key key;
        Outcome outcome;
        bool stillCapturing;
        std::optional<uint16_t> slot0;  // combat's keys afterwards
        std::optional<uint16_t> slot1;
    };
    const std::vector<Case> cases = {
        {"a letter binds", 1, press(9), Outcome::bound, false, 6, 9},
        {"into slot 0 too", 0, press(9), Outcome::bound, false, 9, std::nullopt},
        {"Backspace clears", 0, press(42), Outcome::cleared, false, std::nullopt, std::nullopt},
        {"Delete clears", 0, press(76), Outcome::cleared, false, std::nullopt, std::nullopt},
        {"Escape cancels", 0, press(41), Outcome::cancelled, false, 6, std::nullopt},
        {"a key without a usage is refused", 1, press(std::nullopt), Outcome::refused, true, 6, std::nullopt},
        {"usage 0 is refused", 1, press(0), Outcome::refused, true, 6, std::nullopt},
        {"Caps Lock is refused", 1, press(57), Outcome::refused, true, 6, std::nullopt},
        {"Super does nothing", 1, press(227), Outcome::ignored, true, 6, std::nullopt},
        {"right Super does nothing", 1, press(231), Outcome::ignored, true, 6, std::nullopt},
        {"a repeat is ignored", 1, repeat(9), Outcome::ignored, true, 6, std::nullopt},
        {"a menu shortcut passes", 1, withSuper(20), Outcome::passed, true, 6, std::nullopt},
        {"a key release passes", 1, release(9), Outcome::passed, true, 6, std::nullopt},
        {"a modifier binds on its press", 1, press(229), Outcome::bound, false, 6, 229},
        {"a modifier release is ignored", 1, release(229), Outcome::ignored, true, 6, std::nullopt},
    };
    for (const Case& c : cases) {
        ControlsModel m{KeyBindings(), PadBindings()};
        int changes = 0;
        m.onChange = [&](const KeyBindings& b) {
            ++changes;
            EXPECT_EQ(b, m.bindings());
        };
        m.beginCapture("combat", c.slot);
        EXPECT_EQ(m.capture(c.key), c.outcome) << c.what;
        EXPECT_EQ(m.capturing().has_value(), c.stillCapturing) << c.what;
        EXPECT_EQ(m.bindings().key("combat", 0), c.slot0) << c.what;
        EXPECT_EQ(m.bindings().key("combat", 1), c.slot1) << c.what;
        const bool changed = c.outcome == Outcome::bound || c.outcome == Outcome::cleared;
        EXPECT_EQ(changes, changed ? 1 : 0) << c.what;
    }
}

TEST_F(ControlsModelTest, WithoutACaptureEveryKeyPasses) {
    for (const Key& k : {press(9), press(41), press(42), release(225), repeat(9)})
        EXPECT_EQ(model.capture(k), Outcome::passed);
    EXPECT_TRUE(keyChanges.empty());
}

TEST_F(ControlsModelTest, ReservedKeysAreRefusedAndTheCaptureGoesOn) {
    model.beginCapture("use", 0);
    for (uint16_t usage : KeyBindings::reserved()) {
        // Escape cancels and the Super keys are the menus' (both in the table above).
        if (usage == ControlsModel::escape || usage == 227 || usage == 231) continue;
        EXPECT_EQ(model.capture(press(usage)), Outcome::refused) << usage;
    }
    EXPECT_EQ(model.capturing(), (ControlsModel::Capture{"use", 0}));
    EXPECT_TRUE(keyChanges.empty());
    EXPECT_EQ(model.bindings(), KeyBindings());
}

TEST_F(ControlsModelTest, AKeyBoundElsewhereMovesAndTheOtherSlotReadsNone) {
    // C is combat's key; binding it to Use takes it away from Combat Mode.
    model.beginCapture("use", 1);
    EXPECT_EQ(model.capture(press(6)), Outcome::bound);
    EXPECT_EQ(model.bindings().key("use", 1), 6);
    EXPECT_EQ(model.bindings().key("combat", 0), std::nullopt);
    const auto other = model.slot("combat", 0, azerty, nullptr);
    EXPECT_EQ(other.title, "None");
    EXPECT_TRUE(other.empty);
    EXPECT_EQ(model.slot("use", 1, azerty, nullptr).title, "C");
    ASSERT_EQ(keyChanges.size(), 1u);
    EXPECT_EQ(keyChanges[0], model.bindings());
}

TEST_F(ControlsModelTest, TheControllerSlotTakesButtonsNotKeys) {
    model.beginCapture("use", ControlsModel::padSlot);
    EXPECT_EQ(model.slot("use", 2, nullptr, nullptr).title, "Press a Button…");
    // Keys are refused with the capture kept, but Escape and Delete still work.
    EXPECT_EQ(model.capture(press(9)), Outcome::refused);
    EXPECT_TRUE(model.capturing());
    EXPECT_EQ(model.capture(press(41)), Outcome::cancelled);
    EXPECT_EQ(model.padBindings().button("use"), PadButton::a);

    model.beginCapture("use", ControlsModel::padSlot);
    EXPECT_EQ(model.capture(press(76)), Outcome::cleared);
    EXPECT_EQ(model.padBindings().button("use"), std::nullopt);
    ASSERT_EQ(padChanges.size(), 1u);
    EXPECT_TRUE(keyChanges.empty());
    EXPECT_EQ(model.slot("use", 2, nullptr, nullptr).title, "None");

    // A button binds, taking it from its other control.
    EXPECT_FALSE(model.captureButton(PadButton::x)) << "no capture";
    model.beginCapture("use", ControlsModel::padSlot);
    EXPECT_TRUE(model.captureButton(PadButton::x));
    EXPECT_FALSE(model.capturing());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(model.padBindings().button("use"), PadButton::x);
    EXPECT_EQ(model.padBindings().button("shoot"), std::nullopt);
    ASSERT_EQ(padChanges.size(), 2u);
    EXPECT_EQ(padChanges.back(), model.padBindings());
    // A key slot's capture does not take buttons.
    model.beginCapture("use", 0);
    EXPECT_FALSE(model.captureButton(PadButton::y));
    EXPECT_TRUE(model.capturing());
}

TEST_F(ControlsModelTest, MovementControllerSlotsAreDisabledAndCannotCapture) {
    for (const std::string& id : PadBindings::directions()) {
        const auto v = model.slot(id, ControlsModel::padSlot, nullptr, nullptr);
        EXPECT_FALSE(v.enabled) << id;
        EXPECT_EQ(v.title, "Stick / D-pad") << id;
        model.beginCapture(id, ControlsModel::padSlot);
        EXPECT_FALSE(model.capturing()) << id;
        // Their key slots are ordinary.
        EXPECT_TRUE(model.slot(id, 0, nullptr, nullptr).enabled);
    }
    int disabled = 0;
    for (const auto& c : KeyBindings::controls())
        if (!model.slot(c.id, ControlsModel::padSlot, nullptr, nullptr).enabled) ++disabled;
    EXPECT_EQ(disabled, 8);
}

TEST_F(ControlsModelTest, SlotTitles) {
    // Without a controller the button's own title; with one, the controller's name.
    const auto plain = model.slot("kick", 2, nullptr, nullptr);
    EXPECT_EQ(plain.title, "Left Shoulder");
    EXPECT_EQ(plain.button, PadButton::leftShoulder);
    EXPECT_FALSE(plain.empty);
    EXPECT_EQ(model.slot("kick", 2, nullptr, [](PadButton) { return std::string("LB"); }).title, "LB");
    // The left trigger is free by default, so no control shows it; "credits" has none.
    EXPECT_EQ(model.slot("credits", 2, nullptr, nullptr).title, "None");
    EXPECT_TRUE(model.slot("credits", 2, nullptr, nullptr).empty);
    // Key slots: the name, "None" for an empty slot, "Press a Key…" while captured.
    EXPECT_EQ(model.slot("forward", 0, nullptr, nullptr).title, "↑");
    EXPECT_EQ(model.slot("forward", 1, nullptr, nullptr).title, "Keypad 8");
    EXPECT_EQ(model.slot("use", 1, nullptr, nullptr).title, "None");
    model.beginCapture("use", 1);
    const auto captured = model.slot("use", 1, nullptr, nullptr);
    EXPECT_EQ(captured.title, "Press a Key…");
    EXPECT_TRUE(captured.capturing);
    EXPECT_FALSE(captured.empty);
    // Clicking another slot moves the capture.
    model.beginCapture("pimm", 0);
    EXPECT_FALSE(model.slot("use", 1, nullptr, nullptr).capturing);
    EXPECT_TRUE(model.slot("pimm", 0, nullptr, nullptr).capturing);
}

TEST_F(ControlsModelTest, UnknownSlotsStartNoCapture) {
    for (const auto& [id, slot] : std::vector<std::pair<std::string, int>>{{"nothing", 0}, {"use", 3}, {"use", -1}, {"", 0}}) {
        model.beginCapture(id, slot);
        EXPECT_FALSE(model.capturing()) << id << " " << slot;
    }
}

TEST_F(ControlsModelTest, RestoreDefaultsBringsBackKeysAndButtonsAndEndsTheCapture) {
    model.beginCapture("use", 0);
    model.capture(press(9));
    model.beginCapture("use", 2);
    model.captureButton(PadButton::leftTrigger);
    model.beginCapture("combat", 1);
    keyChanges.clear();
    padChanges.clear();
    model.restoreDefaults();
    EXPECT_FALSE(model.capturing());
    EXPECT_EQ(model.bindings(), KeyBindings());
    EXPECT_EQ(model.padBindings(), PadBindings());
    ASSERT_EQ(keyChanges.size(), 1u);
    ASSERT_EQ(padChanges.size(), 1u);
    EXPECT_EQ(keyChanges[0], KeyBindings());
    EXPECT_EQ(padChanges[0], PadBindings());
}

}  // namespace
}  // namespace quorvane
