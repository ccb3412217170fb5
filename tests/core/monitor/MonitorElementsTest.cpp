// The monitor element definitions: the text records of the language archives and
// their "[KEY] text" sections, lists filled by key and from the inventory, entries
// added and removed, scrolling, scales, buttons and their labels, fonts.
#include "core/monitor/MonitorScreen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/formats/FormatError.h"
#include "support/GameFolderBuilder.h"
#include "support/MonitorWriter.h"

namespace quorvane {
namespace {

using test::MonitorWriter;
using Entries = std::vector<MonitorScreen::Entry>;
using Times = std::vector<std::optional<int64_t>>;
using Strings = std::vector<std::string>;

// A "[" opens a section only at the start of a line, which is why "[b]" inside the text of A stays
// text. Keys are trimmed and uppercased; texts lose their outer blanks but keep inner line breaks.
// Repeated keys stay separate entries in record order, and the list tests below depend on that.
TEST(MonitorTextRecords, SectionsOfARecord) {
    const struct {
        const char* record;
        Entries entries;
    } cases[] = {
        {"[A] first\n[] keyless\n[B] two\nlines\n", {{"A", "first"}, {"", "keyless"}, {"B", "two\nlines"}}},
        {"ignored before\n[ key one ]\ttext\r\n", {{"KEY ONE", "text"}}},
        {"[A] a [b] inside\n[B]b", {{"A", "a [b] inside"}, {"B", "b"}}},
        {"[A] a\n[B", {{"A", "a"}}},  // a final "[" without "]" is dropped
        {"[A]\n\n[A] again", {{"A", ""}, {"A", "again"}}},
        {"[\u00e9t\u00e9]\u00a0caf\u00e9\u00a0", {{"\u00c9T\u00c9", "caf\u00e9"}}},  // Latin-1 spaces trimmed too
        {"", {}},
        {"no sections", {}},
        {"[", {}},
        {"]A[", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorScreen::entries(c.record), c.entries) << c.record;
}

// A screen TERM with a list LOGT (font 1, 40 high), a second list DOCT, a button QUIB
// and its label QUIL, and a scale BARS, in a folder with English and German texts.
struct TextScreen {
    // The screen is opened last because open() needs the files in place. The two lists use
    // different fonts, so a test can break the font of one and leave the other scrolling.
    TextScreen() {
        const Bytes style = MonitorWriter::style({1, 2, 3, 4, 5}, 1);
        game.file("MONITORS/TERM.CAM", MonitorWriter()
                                           .box("LOGT", 0, 0, 100, 40, style)
                                           .box("DOCT", 0, 0, 100, 20, MonitorWriter::style({1, 2, 3, 4, 5}, 2))
                                           .box("QUIB", 0, 0, 4, 4)
                                           .box("QUIL", 0, 0, 40, 10, style)
                                           .box("BARS", 0, 0, 4, 4)
                                           .build());
        // ITEMS splits into seven entries: one without a key, two for A, two for B, and one each
        // for KEY and PAPER. The doubled keys tell "first match" from "all matches". "Doc" is in
        // mixed case so that lookups by "doc" and "DOC" show that case does not matter.
        game.file("MONITORS/TEXT.FLX",
                  test::monitorTexts({{"ITEMS", "[] Carried:\n[A] a1\n[A] a2\n[B] b1\n[B] b2\n[KEY] key\n[PAPER] paper"},
                                      {"Doc", "[X] \u00e9crit"}}));
        // A single ITEMS entry and no DOC: the text g1, or a source of one entry, shows that the
        // German archive was the one read.
        game.file("MONITORS/GTEXT.FLX", test::monitorTexts({{"ITEMS", "[A] g1"}}));
        game.file("DATA/1.FNT", test::monitorFont(10));
        game.file("DATA/2.FNT", test::monitorFont(10));
        screen = MonitorScreen::open("term", game.folder());
    }
    // The lookup result is dereferenced unchecked, so the name must be one of the five boxes
    // above.
    MonitorScreen::Element& e(const char* name) { return *screen->element(name); }

    // Declared before the screen and therefore destroyed after it: archives and fonts are read
    // from this folder on demand, so it has to outlive the screen.
    test::GameFolderBuilder game;
    std::shared_ptr<MonitorScreen> screen;
};

TEST(MonitorTextRecords, TheArchiveOfTheLanguageIsReadOnceAndAMissingOneIsEmpty) {
    EXPECT_EQ(MonitorScreen::archiveName("E"), "MONITORS/TEXT.FLX");
    EXPECT_EQ(MonitorScreen::archiveName("G"), "MONITORS/GTEXT.FLX");
    EXPECT_EQ(MonitorScreen::archiveName("F"), "MONITORS/FTEXT.FLX");

    TextScreen t;
    EXPECT_EQ(t.screen->textRecords("doc"), std::optional<std::string>("[X] \u00e9crit"));  // Latin-1 read
    // A name the archive lacks gives nullopt rather than an empty text, so callers can tell a
    // missing record from an empty one.
    EXPECT_EQ(t.screen->textRecords("nothing"), std::nullopt);
    // Read once: a changed file is not seen until the language changes.
    t.game.file("MONITORS/TEXT.FLX", test::monitorTexts({{"DOC", "[X] new"}}));
    EXPECT_EQ(t.screen->textRecords("DOC"), std::optional<std::string>("[X] \u00e9crit"));
    t.screen->setLanguage("G");
    EXPECT_EQ(t.screen->textRecords("items"), std::optional<std::string>("[A] g1"));
    // No French archive, and a broken one: no records and no retry.
    t.screen->setLanguage("F");
    EXPECT_EQ(t.screen->textRecords("ITEMS"), std::nullopt);
    t.game.file("MONITORS/FTEXT.FLX", test::monitorTexts({{"ITEMS", "[A] f"}}));
    // The French archive exists by now, but the empty result of the first lookup was kept in its
    // place.
    EXPECT_EQ(t.screen->textRecords("ITEMS"), std::nullopt);
    t.game.file("MONITORS/TEXT.FLX", Bytes{0, 1, 2});
    t.screen->setLanguage("E");
    EXPECT_EQ(t.screen->textRecords("DOC"), std::nullopt);
    // The optional is set and holds an empty map. That is how a failed read is remembered, and
    // what keeps the next lookup from trying the file again.
    EXPECT_EQ(t.screen->texts, (std::optional<std::map<std::string, std::string>>(std::map<std::string, std::string>{})));

    // Two names differing in case: the first record counts.
    t.game.file("MONITORS/TEXT.FLX", test::monitorTexts({{"Doc", "first"}, {"DOC", "second"}}));
    // The language is already E here. The detour through G makes it change twice, which drops the
    // kept archive and lets the new file be read.
    t.screen->setLanguage("G");
    t.screen->setLanguage("E");
    EXPECT_EQ(t.screen->textRecords("doc"), std::optional<std::string>("first"));
}

// An archive that is missing, lists nothing, lost its end or does not read leaves
// records out; the screen says so once, naming the archive.
TEST(MonitorTextRecords, AMissingOrDamagedArchiveIsAProblem) {
    const Bytes whole = test::monitorTexts({{"ITEMS", "[A] a1"}, {"DOC", "[X] text"}});
    // The last record ends exactly at the end of the whole archive, so dropping three bytes leaves
    // its listed end beyond the data.
    const Bytes cut(whole.begin(), whole.end() - 3);
    // Takes the expected message from the parser itself, so the cases do not repeat its wording.
    // Should the bytes parse after all, "no failure" would not match the reported problem and the
    // case would fail.
    const auto flexFailure = [](const Bytes& bytes) -> std::string {
        try {
            Flex flex(bytes);
        } catch (const FormatError& e) {
            return e.what();
        }
        return "no failure";
    };
    struct Case {
        const char* what;
        // nullopt stands for no file at all: the loop then removes the archive that the fixture
        // wrote.
        std::optional<Bytes> archive;
        Strings problems;
    };
    // The damaged archives fail in two ways. The cut one still constructs a Flex and describes its
    // damage through cutShort(), while the unreadable one makes the constructor throw a
    // FormatError. Both must end up as one problem prefixed with the archive's name.
    const std::vector<Case> cases = {
        {"whole", whole, {}},
        {"missing", std::nullopt, {"MONITORS/TEXT.FLX not found"}},
        {"zeroed", Bytes(whole.size(), 0), {"MONITORS/TEXT.FLX: lists no records"}},
        {"cut", cut, {"MONITORS/TEXT.FLX: " + Flex(cut).cutShort()}},
        {"unreadable", Bytes{0, 1, 2}, {"MONITORS/TEXT.FLX: " + flexFailure(Bytes{0, 1, 2})}},
    };
    for (const Case& c : cases) {
        TextScreen t;
        // Taking the problems also empties the list, so whatever was reported before this point
        // cannot mix with the archive's problem.
        t.screen->takeProblems();
        if (c.archive) {
            t.game.file("MONITORS/TEXT.FLX", *c.archive);
        } else {
            std::filesystem::remove(t.game.root() / "MONITORS/TEXT.FLX");
        }
        t.screen->setLanguage("G");
        t.screen->setLanguage("E");
        // Two lookups against the same archive: the second must not add the problem again.
        t.screen->textRecords("DOC");
        t.screen->textRecords("ITEMS");
        EXPECT_EQ(t.screen->takeProblems(), c.problems) << c.what;
        // This round reads the archive afresh. The problem list was emptied just before, so
        // silence here means the screen remembers what it has reported apart from that list.
        t.screen->setLanguage("G");
        t.screen->setLanguage("E");
        t.screen->textRecords("DOC");
        EXPECT_EQ(t.screen->takeProblems(), Strings{}) << c.what << ": once";
    }
    // rfind with position 0 is a "starts with" test; it pins the entry and the byte and leaves the
    // rest of the message open. The byte is the size of the uncut archive, where entry 1 should
    // have ended.
    EXPECT_EQ(Flex(cut).cutShort().rfind("cut short: entry 1 ends at byte " + std::to_string(whole.size()), 0), 0u);
}

// A plain key shows the first entry filed under it, a key with a leading "*" shows them all, and
// case is ignored. Keys are handled in the order given and may repeat: "*a", "b", "none", "a"
// gives a1, a2, b1, a1 after the keyless line.
TEST(MonitorElementDefinitions, ListsShowTheKeylessEntriesThenTheEntriesOfEachKey) {
    const struct {
        Strings keys;
        // Times pair with keys by position, not with rows. "*a" gives its time 1 to both a1 and
        // a2, "none" shows nothing but still uses up 3, and so the final "a" gets 4. Keyless rows
        // and keys beyond the end of the times get none.
        std::vector<int64_t> times;
        Strings shown;
        Times entryTimes;
    } cases[] = {
        {{}, {}, {"Carried:"}, {std::nullopt}},
        {{"a", "*B"}, {5}, {"Carried:", "a1", "b1", "b2"}, {std::nullopt, 5, std::nullopt, std::nullopt}},
        {{"*a", "b", "none", "a"}, {1, 2, 3, 4}, {"Carried:", "a1", "a2", "b1", "a1"}, {std::nullopt, 1, 1, 2, 4}},
    };
    for (const auto& c : cases) {
        TextScreen t;
        auto& list = t.e("LOGT");
        // Values other than the defaults, so that the check for zeros further down proves that
        // defining a list resets selection, scroll position and selectability.
        list.selected = 3;
        list.top = 2;
        list.selectable = true;
        t.screen->defineList("logt", "Items", c.keys, c.times);
        Strings shown;
        for (const auto& entry : list.entries) shown.push_back(entry.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(list.entryTimes, c.entryTimes);
        EXPECT_TRUE(list.active);
        EXPECT_EQ(list.sourceName, std::optional<std::string>("Items"));
        // The list keeps the whole record, not just the rows shown. addEntry later draws on it for
        // entries the keys left out.
        EXPECT_EQ(list.source.size(), 7u);
        EXPECT_EQ((std::vector<int64_t>{list.selected, list.top, list.selectable}), (std::vector<int64_t>{0, 0, 0}));
    }

    // A missing record, or a language without an archive: an empty list.
    TextScreen t;
    t.screen->defineList("LOGT", "nothing");
    EXPECT_TRUE(t.e("LOGT").entries.empty());
    t.screen->setLanguage("F");
    t.screen->defineList("LOGT", "items", {"A"});
    EXPECT_TRUE(t.e("LOGT").entries.empty());
}

TEST(MonitorElementDefinitions, InventoryListsShowTheCarriedItemsTheRecordKnows) {
    TextScreen t;
    // Items are given as name, type and item key. Without a defined record no row can be matched,
    // yet the list already becomes selectable.
    t.screen->makeInventory("LOGT", {{"KEY", "KEY", "KEY#1"}});
    EXPECT_TRUE(t.e("LOGT").entries.empty());  // no record defined yet: nothing is known
    EXPECT_TRUE(t.e("LOGT").selectable);

    t.screen->defineList("LOGT", "ITEMS");
    // KEY and MAP show that the name is tried before the type, and "b" of type "A" shows b1
    // because both would match. The coin matches neither and gets no row. The keyless "Carried:"
    // line is gone, since the inventory replaces the rows.
    t.screen->makeInventory("logt", {{"key", "STONE", "KEY#1"}, {"Map", "paper", "MAP"}, {"coin", "COIN", "COIN"},
                                     {"b", "A", "B#2"}});
    const auto& list = t.e("LOGT");
    EXPECT_EQ(list.entries, (Entries{{"KEY", "key"}, {"PAPER", "paper"}, {"B", "b1"}}));  // name first, then type
    // Items run parallel to the rows, so the skipped coin must be missing here too; otherwise the
    // selected row would yield the wrong item.
    EXPECT_EQ(list.items, (Strings{"KEY#1", "MAP", "B#2"}));
    EXPECT_EQ(list.entryTimes, (Times{std::nullopt, std::nullopt, std::nullopt}));
    // The key of the row selected after filling, here row 0.
    EXPECT_EQ(t.screen->highlightPending, "KEY");

    t.screen->element("LOGT")->selected = 1;
    EXPECT_EQ(t.screen->selectedItem("logt"), std::optional<std::string>("MAP"));
    EXPECT_EQ(t.screen->selectedIndex("logt"), 1);
    // The list stores item keys, so a renamed item has to be renamed here as well or the selection
    // would go on returning the old key.
    t.screen->renameItemKey("MAP", "MAP#2");
    EXPECT_EQ(t.screen->selectedItem("LOGT"), std::optional<std::string>("MAP#2"));
    // One past the last of three rows: an index without an item gives nullopt.
    t.screen->element("LOGT")->selected = 3;
    EXPECT_EQ(t.screen->selectedItem("LOGT"), std::nullopt);
    EXPECT_EQ(t.screen->selectedIndex("nothing"), 0);
}

TEST(MonitorElementDefinitions, EntriesAddedAndRemoved) {
    const struct {
        const char* what;
        std::function<void(MonitorScreen&)> act;
        Strings shown;
        int64_t selected;
    } cases[] = {
        {"add shows the first entry of a key, again and again",
         [](MonitorScreen& s) {
             s.addEntry("LOGT", "b");
             s.addEntry("LOGT", "B");
             s.addEntry("LOGT", "none");
         },
         {"Carried:", "a1", "b1", "b2", "b1", "b1"}, 3},
        {"* clears", [](MonitorScreen& s) { s.removeEntry("LOGT", "*"); }, {}, 0},
        {"** clears and shows one", [](MonitorScreen& s) { s.removeEntry("LOGT", "**a"); }, {"a1"}, 0},
        {"a key removes its entries", [](MonitorScreen& s) { s.removeEntry("LOGT", "b"); }, {"Carried:", "a1"}, 1},
        {"an unknown key removes nothing", [](MonitorScreen& s) { s.removeEntry("LOGT", "z"); },
         {"Carried:", "a1", "b1", "b2"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen t;
        // The starting rows are Carried:, a1, b1, b2. With row 3 selected, a removal that shortens
        // the list must pull the selection back: removing "b" leaves two rows and selection 1.
        t.screen->defineList("LOGT", "ITEMS", {"A", "*B"}, {7});
        t.e("LOGT").selected = 3;
        c.act(*t.screen);
        Strings shown;
        for (const auto& entry : t.e("LOGT").entries) shown.push_back(entry.text);
        EXPECT_EQ(shown, c.shown);
        // Rows and times are parallel lists, so added rows need a slot as well, even if it is
        // empty.
        EXPECT_EQ(t.e("LOGT").entryTimes.size(), shown.size());
        EXPECT_EQ(t.e("LOGT").selected, c.selected);
    }
    // Removing keeps each entry's time with it.
    TextScreen t;
    t.screen->defineList("LOGT", "ITEMS", {"A", "*B"}, {7, 8});
    t.screen->removeEntry("LOGT", "a");
    // Time 7 leaves together with a1. Had the times stayed behind, b1 would now carry 7.
    EXPECT_EQ(t.e("LOGT").entryTimes, (Times{std::nullopt, 8, 8}));
}

// The selection is an index and does not follow its row. With row 2 (b1) selected, removing "key"
// moves b1 up to row 1, and index 2 now names a1. Only when the index falls past the end is it
// pulled back, as when row 3 is removed and row 2 with B#2 is selected.
TEST(MonitorElementDefinitions, RemovingInventoryRowsTakesTheirItemsAlong) {
    // Rows key, paper, b1 carry the items KEY#1, MAP, B#2; "a1" is shown by ADDENTRY,
    // without an item.
    const struct {
        const char* what;
        int64_t selected;
        const char* removed;
        Strings items;
        std::optional<std::string> selectedItem;
    } cases[] = {
        {"the selected row: the next one's item", 1, "paper", {"KEY#1", "B#2"}, "B#2"},
        {"a row above the selection", 2, "key", {"MAP", "B#2"}, std::nullopt},  // a1 now, no item
        {"the last row, selected", 3, "a", {"KEY#1", "MAP", "B#2"}, "B#2"},
        {"a row below the selection", 0, "b", {"KEY#1", "MAP"}, "KEY#1"},
        {"an unknown key", 1, "z", {"KEY#1", "MAP", "B#2"}, "MAP"},
        {"every row", 0, "*", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen t;
        t.screen->defineList("LOGT", "ITEMS");
        t.screen->makeInventory("LOGT", {{"key", "KEY", "KEY#1"}, {"Map", "paper", "MAP"}, {"b", "B", "B#2"}});
        // Appended after the inventory rows, so the shorter item list still lines up with rows 0
        // to 2 and row 3 has no item.
        t.screen->addEntry("LOGT", "a");
        t.e("LOGT").selected = c.selected;
        t.screen->removeEntry("LOGT", c.removed);
        EXPECT_EQ(t.e("LOGT").items, c.items);
        EXPECT_EQ(t.screen->selectedItem("LOGT"), c.selectedItem);
    }
}

TEST(MonitorElementDefinitions, ScrollingMovesTheSelectionOrTheFirstLine) {
    const struct {
        const char* list;
        int64_t selected, top;
        std::vector<int64_t> codes;
        int64_t selectedAfter, topAfter;
        // The key of the newly selected row, or empty if the selection did not change. From 9, '+'
        // ends at 3 and reports "B"; from 3 it stays at 3 and reports nothing.
        const char* highlight;
    } cases[] = {
        {"LOGT", 0, 0, {'+'}, 1, 0, "A"},
        {"LOGT", 3, 0, {'+'}, 3, 0, ""},  // the last entry
        {"LOGT", 0, 0, {'-'}, 0, 0, ""},  // the first entry
        {"LOGT", 2, 0, {'-'}, 1, 0, "A"},
        {"LOGT", 9, 0, {'+'}, 3, 0, "B"},  // held to the last entry
        {"LOGT", 0, 0, {208, 208, 200}, 0, 1, ""},
        {"LOGT", 0, 0, {200}, 0, 0, ""},
        {"LOGT", 0, 0, {209}, 0, 3, ""},  // 40 high, font 10: 4 lines, a page of 3
        {"LOGT", 0, 5, {201}, 0, 2, ""},
        {"LOGT", 0, 1, {201}, 0, 0, ""},
        {"DOCT", 0, 0, {209}, 0, 1, ""},  // 20 high: 2 lines, a page of 1
        {"LOGT", 0, 0, {13, 0, -1, 72}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        TextScreen t;
        t.screen->defineList("LOGT", "ITEMS", {"A", "*B"});
        t.screen->defineList("DOCT", "ITEMS", {"A", "*B"});
        auto& list = t.e(c.list);
        list.selected = c.selected;
        list.top = c.top;
        for (const int64_t code : c.codes) t.screen->scrollList(c.list, code);
        EXPECT_EQ(list.selected, c.selectedAfter) << c.list << " " << c.codes.front();
        EXPECT_EQ(list.top, c.topAfter) << c.list << " " << c.codes.front();
        EXPECT_EQ(t.screen->highlightPending, c.highlight) << c.list << " " << c.codes.front();
    }

    // Without a font, or an empty list, nothing moves.
    TextScreen t;
    // LOGT has not been defined yet, so this is the empty list.
    t.screen->scrollList("LOGT", '+');
    t.screen->defineList("LOGT", "ITEMS", {"A"});
    // Loads font 1 into the screen while its file is still good; the scrolling of LOGT below
    // relies on it.
    ASSERT_TRUE(t.screen->font(1));
    t.game.file("DATA/1.FNT", Bytes{1});
    t.screen->defineList("DOCT", "ITEMS", {"A"});
    t.screen->scrollList("LOGT", 208);
    EXPECT_EQ(t.e("LOGT").top, 1);  // font 1 was loaded before the file broke
    t.screen->scrollList("QUIB", 208);
    // Font 2 has not been asked for yet, so the broken file is what the scroll finds. Even a step
    // of one line needs the font, and DOCT stays at 0.
    t.game.file("DATA/2.FNT", Bytes{1});
    t.screen->scrollList("DOCT", 208);
    EXPECT_EQ(t.e("DOCT").top, 0);
}

// Unlike a text archive, a font that fails to load is not remembered as failed: the next request
// reads the file again.
TEST(MonitorElementDefinitions, FontsAreReadOnceAndRetriedAfterAFailure) {
    TextScreen t;
    EXPECT_EQ(t.screen->font(1)->height, 10);
    t.game.file("DATA/1.FNT", test::monitorFont(4));
    EXPECT_EQ(t.screen->font(1)->height, 10);  // kept
    EXPECT_EQ(t.screen->font(200), nullptr);   // above 127: DATA/0.FNT, missing
    EXPECT_EQ(t.screen->font(0), nullptr);
    t.game.file("DATA/0.FNT", Bytes{0, 0});
    EXPECT_EQ(t.screen->font(128), nullptr);  // invalid
    t.game.file("DATA/0.FNT", test::monitorFont(7));
    ASSERT_NE(t.screen->font(200), nullptr);  // tried again
    EXPECT_EQ(t.screen->font(0)->height, 7);
    // Two fonts, 1 and 0: number 200 shares the entry of 0, and the failed attempts left nothing
    // behind.
    EXPECT_EQ(t.screen->fonts.size(), 2u);
    EXPECT_EQ(t.screen->font(-3), nullptr);
}

TEST(MonitorElementDefinitions, ButtonsTextsScalesFramesAndStates) {
    using S = MonitorScreen::State;
    TextScreen t;
    // The text holds one part per language, marked by "/" and its letter, and the part of the
    // current language is taken. QUIB also hands its text and the state for number 3 to its label
    // QUIL and activates it.
    t.screen->defineButton("quib", "/EQuit/GEnde", 3, 2);
    EXPECT_EQ(t.e("QUIB").text, "Quit");
    EXPECT_EQ(t.e("QUIB").raw, std::optional<std::string>("/EQuit/GEnde"));
    EXPECT_EQ(t.e("QUIB").mode, 2);
    EXPECT_TRUE(t.e("QUIL").active);
    EXPECT_EQ(t.e("QUIL").state, S::highlight);
    EXPECT_EQ(t.e("QUIL").text, "Quit");
    // No text keeps the button's and still passes it and the new state to the label;
    // state number 1 hides the label.
    t.screen->defineButton("QUIB", "", 1, 2);
    EXPECT_EQ(t.e("QUIB").text, "Quit");
    EXPECT_TRUE(t.e("QUIB").active);
    EXPECT_FALSE(t.e("QUIL").active);
    EXPECT_EQ(t.e("QUIL").state, S::invisible);

    t.screen->setLanguage("G");
    // The same kind of text now gives its German part, since the language is looked at when the
    // text is defined.
    t.screen->defineText("BARS", "/EOn/GAn", 6);
    EXPECT_EQ(t.e("BARS").text, "An");
    EXPECT_EQ(t.e("BARS").state, S::disabled);

    // The value comes first, then the number of the scale. A scale keeps its last value, so 42
    // replaces what 150 left under 3, and -5 is held to 0.
    t.screen->setScale("bars", 150, 3);
    t.screen->setScale("bars", -5, 4);
    t.screen->setScale("bars", 42, 3);
    EXPECT_EQ(t.e("BARS").scale, (std::map<int64_t, int64_t>{{3, 42}, {4, 0}}));

    t.screen->setGauge("BARS", 4);
    EXPECT_TRUE(t.e("BARS").gauge);
    EXPECT_EQ(t.e("BARS").frame, 4);

    // A control state is the state's own value; the active label follows it.
    t.e("QUIL").active = true;
    t.screen->setControlState("QUIB", 4);
    EXPECT_EQ(t.e("QUIB").frame, 4);
    EXPECT_EQ(t.e("QUIB").state, S::selectedHighlight);
    EXPECT_EQ(t.e("QUIL").state, S::selectedHighlight);
    // 9 ends as the normal state instead of being stored as it is.
    t.screen->setControlState("QUIB", 9);
    EXPECT_EQ(t.e("QUIB").state, S::normal);

    t.screen->defineViewport("bars", "yard");
    EXPECT_EQ(t.screen->viewport, (std::optional<MonitorScreen::Viewport>({"BARS", "YARD"})));

    // Hiding keeps the records a list came from, the gauge and the mode.
    t.screen->defineList("LOGT", "ITEMS", {"A"});
    // Set by hand so that hideAll has a pending highlight and a hovered button to clear.
    t.screen->highlightPending = "A";
    t.screen->hovered = "QUIB";
    t.screen->hideAll();
    EXPECT_FALSE(t.e("QUIB").active);
    EXPECT_EQ(t.e("QUIB").text, "");
    EXPECT_EQ(t.e("QUIB").raw, std::nullopt);
    EXPECT_EQ(t.e("QUIB").mode, 2);
    EXPECT_EQ(t.e("BARS").state, S::normal);
    EXPECT_TRUE(t.e("BARS").gauge);
    EXPECT_TRUE(t.e("BARS").scale.empty());
    EXPECT_TRUE(t.e("LOGT").entries.empty());
    EXPECT_EQ(t.e("LOGT").source.size(), 1u);  // the German record's
    EXPECT_FALSE(t.screen->viewport);
    EXPECT_FALSE(t.screen->hovered);
    EXPECT_EQ(t.screen->highlightPending, "");

    // Names no element has change nothing.
    t.screen->defineText("NONE", "x", 0);
    t.screen->defineButton("NONE", "x", 0, 0);
    t.screen->setScale("NONE", 1, 1);
    t.screen->defineViewport("NONE", "YARD");
    EXPECT_FALSE(t.screen->viewport);
}

}  // namespace
}  // namespace quorvane
