// The help page as a plain list of blocks, for the default bindings and for rebound
// ones, and the about panel's texts.
#include "host/HelpPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quorvane {
namespace {

using Kind = HelpBlock::Kind;

// The controls section: the blocks from the first group heading to the last row.
std::vector<HelpBlock> controlsSection(const std::vector<HelpBlock>& page) {
    // The filter runs over the whole page and keeps page order, so a group or control block placed
    // outside the Controls section would also land here and make the comparison in the caller
    // fail.
    std::vector<HelpBlock> out;
    for (const HelpBlock& b : page)
        if (b.kind == Kind::group || b.kind == Kind::control) out.push_back(b);
    return out;
}

// Stands in for the system's keyboard layout so that the names don't depend on the machine running
// the tests. The map gives lower-case letters, yet the page is expected to show capitals: 46 gives
// "c" here and the combat row reads "C". A code without an entry, such as an arrow, returns
// nullopt, and its name has to come from elsewhere.
const KeyNames::Layout usLetters = [](uint16_t keyCode) -> std::optional<std::string> {
    // Q W E R T Y U I O P on their US places, A S D F G H J K L, Z X C V B N M.
    static const std::map<uint16_t, std::string> letters{
        {16, "q"}, {17, "w"}, {18, "e"}, {19, "r"}, {20, "t"}, {21, "y"}, {22, "u"}, {23, "i"}, {24, "o"},
        {25, "p"}, {30, "a"}, {31, "s"}, {32, "d"}, {33, "f"}, {34, "g"}, {35, "h"}, {36, "j"}, {37, "k"},
        {38, "l"}, {44, "z"}, {45, "x"}, {46, "c"}, {47, "v"}, {48, "b"}, {49, "n"}, {50, "m"},
        {51, ","}, {52, "."}, {53, "/"}, {12, "-"}, {13, "="}};
    // The map is static, so it is built once, on the first call, and only read afterwards.
    const auto it = letters.find(keyCode);
    return it == letters.end() ? std::nullopt : std::optional<std::string>(it->second);
};

// The section is compared as one ordered list, so a control that is missing, listed twice, under
// the wrong group or in a different order fails. A new control needs its row here at its place on
// the page.
TEST(HelpPage, DefaultBindingsListEveryControlUnderItsGroupOnce) {
    const auto page = HelpPage::page(KeyBindings(), usLetters, "~/.local/share/Quorvane/Saves");
    const auto section = controlsSection(page);
    const std::vector<HelpBlock> expected{
        {Kind::group, "Movement", ""},
        {Kind::control, "Walk Forward / Attack 8", "↑ or Keypad 8"},
        {Kind::control, "Walk Back / Attack 2", "↓ or Keypad 2"},
        {Kind::control, "Turn Left / Attack 4", "← or Keypad 4"},
        {Kind::control, "Turn Right / Attack 6", "→ or Keypad 6"},
        {Kind::control, "Walk Forward (Home) / Attack 7", "Home or Keypad 7"},
        {Kind::control, "Walk Forward (Page Up) / Attack 9", "Page Up or Keypad 9"},
        {Kind::control, "Sidestep Left / Attack 1", "End or Keypad 1"},
        {Kind::control, "Sidestep Right / Attack 3", "Page Down or Keypad 3"},
        {Kind::control, "Run (Shift)", "Left Shift or Right Shift"},
        {Kind::group, "Combat", ""},
        {Kind::control, "Combat Mode On/Off", "C"},
        {Kind::control, "Kicks: Hold with a Direction (Ctrl)", "A or Left Control"},
        {Kind::control, "Punches: Hold with a Direction (Alt)", "Left Alt or Right Alt"},
        {Kind::control, "Shoot (Keypad 5)", "/ or Keypad 5"},
        {Kind::group, "Items", ""},
        {Kind::control, "Use", "Space"},
        {Kind::control, "Pick Up / Put Down", "Return or Keypad Enter"},
        {Kind::group, "Monitor", ""},
        {Kind::control, "Personal Monitor", "P"},
        {Kind::control, "Inventory", "I"},
        {Kind::control, "Diagnostics", "D"},
        {Kind::control, "Journal", "J"},
        {Kind::group, "Game", ""},
        {Kind::control, "Options", "O"},
        {Kind::control, "Save", "S"},
        {Kind::control, "Load", "L"},
        {Kind::control, "Credits", "R"},
        {Kind::control, "Exit (with Alt)", "X"},
        {Kind::control, "Version (with Alt)", "V"},
        {Kind::control, "Darker (with Shift or Alt)", ", or Keypad −"},
        {Kind::control, "Brighter (with Shift or Alt)", ". or Keypad +"},
    };
    // Equality covers kind, text and keys of each block, and the number of blocks.
    EXPECT_EQ(section, expected);
    // The section sits between its introduction and the Escape paragraph.
    const auto first = std::find(page.begin(), page.end(), expected.front());
    // Must stop the test here, because the lines below step back and forward from this iterator,
    // which is not allowed from a failed search.
    ASSERT_NE(first, page.end());
    EXPECT_EQ((first - 1)->text, "These are your current keys. To change them, choose Quorvane > Settings… (Super+,).");
    EXPECT_EQ((first - 2)->kind, Kind::section);
    EXPECT_EQ((first - 2)->text, "Controls");
    // Stepping forward by the 32 expected blocks lands right behind the last row only if no other
    // block is mixed into the section. The rfind with position 0 is a prefix test: it can match at
    // the start only, so the rest of the paragraph may change freely.
    EXPECT_EQ((first + long(expected.size()))->text.rfind("Escape pauses the game", 0), 0u);
}

TEST(HelpPage, ReboundKeysShowTheirNamesJoinedAndNotSet) {
    KeyBindings b;
    // Combat has one key by default, so clearing slot 0 leaves it without a key.
    b.bind(std::nullopt, "combat", 0);     // both slots empty
    // The numbers given to bind are key usages, not the codes usLetters takes: usage 9 is the F
    // key, which that table knows as 33. Slot 1 was free, so Space stays in slot 0 and the row
    // reads "Space or F".
    b.bind(9, "use", 1);                   // two keys, slot 0 first
    b.bind(std::nullopt, "forward", 0);    // slot 1 alone
    b.bind(226, "save", 1);                // a key taken from another control (punch)
    struct Case {
        std::string id;
        std::string keys;
    };
    for (const Case& c : std::vector<Case>{{"combat", "Not set"}, {"use", "Space or F"}, {"forward", "Keypad 8"},
                                           {"save", "S or Left Alt"}, {"punch", "Right Alt"}})
        EXPECT_EQ(HelpPage::keys(b, c.id, usLetters), c.keys) << c.id;
    // The page carries the same rows; a rebuilt page shows the change.
    const auto section = controlsSection(HelpPage::page(b, usLetters, "Saves"));
    // Looks the row up by its label, so the check doesn't depend on its position.
    const auto combat = std::find_if(section.begin(), section.end(),
                                     [](const HelpBlock& x) { return x.text == "Combat Mode On/Off"; });
    // The iterator is dereferenced next, so a missing row has to end the test here.
    ASSERT_NE(combat, section.end());
    EXPECT_EQ(combat->keys, "Not set");
    // The default page is built after the rebound one and still differs, so the rows follow the
    // bindings passed in and not an earlier call.
    EXPECT_NE(controlsSection(HelpPage::page(KeyBindings(), usLetters, "Saves")), section);
}

TEST(HelpPage, ThePageInOrder) {
    const auto page = HelpPage::page(KeyBindings(), usLetters, "~/Saves here");
    std::vector<std::pair<Kind, std::string>> outline;
    // Only titles and section headings go into the outline, so paragraphs can be added or reworded
    // without touching the list below.
    for (const HelpBlock& b : page)
        if (b.kind == Kind::title || b.kind == Kind::section) outline.emplace_back(b.kind, b.text);
    const std::vector<std::pair<Kind, std::string>> expected{
        {Kind::title, "Quorvane Help"},         {Kind::section, "Getting started"},
        {Kind::section, "Controls"},            {Kind::section, "Game controllers"},
        {Kind::section, "Fighting"},            {Kind::section, "Saving and loading"},
        {Kind::section, "Sound and picture"},   {Kind::section, "If something goes wrong"}};
    EXPECT_EQ(outline, expected);
    // The outline skips other kinds, so it would not notice a paragraph in front of the title.
    // This does.
    EXPECT_EQ(page.front().kind, Kind::title);
    EXPECT_EQ(page.back().text, HelpPage::legalNotice());
    // The saves folder is the one given, and no block names another system's keys.
    bool savesNamed = false;
    for (const HelpBlock& b : page) {
        // The searched text runs up to the semicolon, so the folder must appear exactly as passed,
        // its space included.
        if (b.text.find("keeps its saves in a folder of its own in ~/Saves here;") != std::string::npos) savesNamed = true;
        for (const char* mac : {"⌘", "⌥", "⌃", "Finder", "Mac"}) EXPECT_EQ(b.text.find(mac), std::string::npos) << b.text;
        // Holds in both directions: a control row has key text, and no other block does. A control
        // without a key would still pass, since it reads "Not set".
        EXPECT_EQ(b.kind == Kind::control, !b.keys.empty());
    }
    EXPECT_TRUE(savesNamed);
}

TEST(AboutPanel, VersionBuildAndCredits) {
    const AboutPanel dev = AboutPanel::make(std::nullopt, "built here");
    EXPECT_EQ(dev.version, "development build");
    // An empty version string counts the same as no version at all.
    EXPECT_EQ(AboutPanel::make(std::string(), "x").version, "development build");
    const AboutPanel release = AboutPanel::make(std::string("1.2.0"), "1.2.0 (abc1234), 2026-12-16");
    EXPECT_EQ(release.version, "1.2.0");
    EXPECT_EQ(release.buildDetail, "1.2.0 (abc1234), 2026-12-16");
    EXPECT_EQ(release.credits, HelpPage::legalNotice() + " " + AboutPanel::modelCredit());
    // The line above builds its expected text from the same functions, so it would pass even with
    // an empty model credit. This one checks for a fixed word.
    EXPECT_NE(release.credits.find("ESRGAN"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
