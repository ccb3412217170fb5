// The monitor screen model: screens built from their CAM files (background, elements,
// kinds, boxes, styles, duplicate names, broken files), the lookups by point, the
// pointer image, the language variants of texts and the re-localisation of a screen.
#include "core/monitor/MonitorScreen.h"

#include <gtest/gtest.h>

#include "support/CAMWriter.h"
#include "support/Failure.h"
#include "support/GameFolderBuilder.h"
#include "support/MonitorWriter.h"

namespace quorvane {
namespace {

using test::MonitorWriter;
using Strings = std::vector<std::string>;

// Writes the file before opening, since the screen is built from the folder's contents at that
// moment. The default name matters to tests with an entry called TERM, which can become the
// background.
std::shared_ptr<MonitorScreen> screenOf(test::GameFolderBuilder& game, const MonitorWriter& file,
                                        const std::string& name = "TERM") {
    game.file("MONITORS/" + name + ".CAM", file.build());
    return MonitorScreen::open(name, game.folder());
}

TEST(MonitorScreenModel, TheBackgroundIsTheFirstEntryNamedLikeTheScreenThatHasFrames) {
    // The two sizes tell the entries apart: a background width of 4 means the big frame was
    // chosen, 2 the small one.
    const Bytes big = MonitorWriter::frame(0, 0, 4, 3);
    const Bytes small = MonitorWriter::frame(0, 0, 2, 2);
    const struct {
        const char* what;
        MonitorWriter file;
        std::optional<int> backgroundWidth;
        // The entry used as background is left out of the order, and so is the frameless one
        // before it. A further entry of that name is listed like any other.
        Strings order;
    } cases[] = {
        {"none named like the screen", MonitorWriter().add("QUIB", {big}), std::nullopt, {"QUIB"}},
        {"any case", MonitorWriter().add("Term", {big}).add("QUIB", {small}), 4, {"QUIB"}},
        {"a frameless entry leaves it to a later one", MonitorWriter().add("TERM", {}).add("term", {big}), 4, {}},
        {"a second one after it is an element", MonitorWriter().add("TERM", {big}).add("TERM", {small}), 4, {"TERM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::GameFolderBuilder game;
        const auto screen = screenOf(game, c.file);
        EXPECT_EQ(screen->background ? std::optional<int>(screen->background->width) : std::nullopt,
                  c.backgroundWidth);
        EXPECT_EQ(screen->order, c.order);
        // 256 colours of three bytes each, present whether or not a background was found.
        EXPECT_EQ(screen->palette.size(), 768u);
    }
}

// The kind is the last letter of a four-letter name, and the three-letter ABC gets '?'. The box
// ignores frame 0 and frames too small to use: ONLY has nothing but a frame 0 and THIN's other
// frame is one pixel wide, so both end with an empty box. One pixel of height is enough, as QUIL
// shows.
TEST(MonitorScreenModel, ElementsTakeTheirKindBoxAndStyleFromTheirFrames) {
    const Bytes style = MonitorWriter::style({10, 11, 12, 13, 14}, 3);
    test::GameFolderBuilder game;
    MonitorWriter file;
    // The box takes its corner from frame 1, (40, 30), and each side from the larger of frames 1
    // and 2: width 20 from 20 and 8, height 14 from 10 and 14. The lower-case name comes back as
    // QUIB.
    file.add("quib", {MonitorWriter::frame(0, 0, 1, 1), MonitorWriter::frame(40, 30, 20, 10),
                      MonitorWriter::frame(45, 20, 8, 14)})
        .box("QUIL", 5, 6, 7, 1, style)  // 7 pixels: a style
        .box("LOGT", 1, 2, 3, 2, style)  // 6 pixels: none
        .box("LAMP", 1, 2, 30, 30, style)
        .add("ABC", {MonitorWriter::frame(0, 0, 1, 1), MonitorWriter::frame(3, 3, 5, 5)})
        .add("ONLY", {MonitorWriter::frame(3, 3, 10, 10)})
        .add("THIN", {MonitorWriter::frame(0, 0, 1, 1), MonitorWriter::frame(3, 3, 1, 10)});
    const auto screen = screenOf(game, file);
    const struct {
        const char* name;
        char kind;
        int64_t x, y, width, height;
        bool styled;
    } cases[] = {
        // The box stands at the first usable frame and is as large as the largest one.
        {"QUIB", 'B', 40, 30, 20, 14, false}, {"QUIL", 'L', 5, 6, 7, 1, true},   {"LOGT", 'T', 1, 2, 3, 2, false},
        {"LAMP", 'P', 1, 2, 30, 30, false},   {"ABC", '?', 3, 3, 5, 5, false},   {"ONLY", 'Y', 0, 0, 0, 0, false},
        {"THIN", 'N', 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looking up by the lower-case name shows that lookups ignore case, while the element
        // keeps its name in capitals.
        const auto e = screen->element(pyLower(c.name));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name, c.name);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ((std::vector<int64_t>{e->x, e->y, e->width, e->height}),
                  (std::vector<int64_t>{c.x, c.y, c.width, c.height}));
        EXPECT_EQ(e->style.has_value(), c.styled);
        // Being in the file does not make an element usable; tests that look for elements by point
        // must activate them first.
        EXPECT_FALSE(e->active);
        EXPECT_EQ(e->state, MonitorScreen::State::normal);
    }
    EXPECT_EQ(screen->element("QUIL")->style, (MonitorScreen::TextStyle{{10, 11, 12, 13, 14}, 3}));

    // Hits: any usable frame's rectangle, right and bottom edges excluded.
    const auto button = screen->element("QUIB");
    // Hits go by the frames and not by the box. Frame 1 covers x 40 to 59 and y 30 to 39, frame 2
    // covers x 45 to 52 and y 20 to 33. So (40, 40) misses although the box reaches down to y 43,
    // and (45, 20) hits although it lies above the box.
    const struct {
        int64_t x, y;
        bool hit;
    } points[] = {{40, 30, true}, {59, 39, true}, {60, 39, false}, {40, 40, false}, {45, 20, true}, {52, 33, true}};
    for (const auto& p : points) EXPECT_EQ(button->hit(p.x, p.y), p.hit) << p.x << "," << p.y;
    EXPECT_FALSE(screen->element("ONLY")->hit(3, 3));  // frame 0 is never hit
    EXPECT_FALSE(screen->element("THIN")->hit(3, 3));
}

// The later entry replaces the earlier one in the map, hence x is 9, but the order keeps a place
// for both. Code that walks the order therefore meets the same element twice.
TEST(MonitorScreenModel, NamesDifferingInCaseGiveOneElementListedTwice) {
    test::GameFolderBuilder game;
    const auto screen = screenOf(game, MonitorWriter().box("lamp", 0, 0, 4, 4).box("LAMP", 9, 9, 2, 2));
    EXPECT_EQ(screen->order, (Strings{"LAMP", "LAMP"}));
    EXPECT_EQ(screen->elements.size(), 1u);
    EXPECT_EQ(screen->element("Lamp")->x, 9);
}

TEST(MonitorScreenModel, TheScreensFileIsFoundInAnyCaseAndItsFailuresAreFormatErrors) {
    test::GameFolderBuilder game;
    game.file("monitors/Term.cam", MonitorWriter().box("QUIB", 0, 0, 4, 4).build());
    // The folder, the file name and its extension all differ in case from the MONITORS/TERM.CAM
    // form that the failure message below uses.
    const auto screen = MonitorScreen::open("term", game.folder());
    EXPECT_EQ(screen->name, "TERM");
    EXPECT_TRUE(screen->element("QUIB"));

    EXPECT_EQ(test::formatFailureOf([&] { MonitorScreen::open("gone", game.folder()); }),
              "MONITORS/GONE.CAM not found in " + game.folder().displayPath());

    // Every cut of a good file makes a screen or fails with a FormatError: every cut
    // of the header, the table and the images, and a cut every 32 bytes of the palette.
    const Bytes whole = MonitorWriter().box("TERM", 0, 0, 8, 8).box("QUIB", 1, 1, 5, 5).build();
    // The last 200 bytes are cut one by one, like the first 200.
    const size_t paletteEnd = whole.size() - 200;
    // The conditional applies to the step alone: 1 up to a size of 200, then 32 (200, 232, 264)
    // until paletteEnd, then 1 again. The loop ends before the full size, so each file tried is
    // incomplete.
    for (size_t size = 0; size < whole.size(); size += size >= 200 && size < paletteEnd ? 32 : 1) {
        game.file("MONITORS/CUT.CAM", ByteView(whole.data(), size));
        // Both outcomes are accepted, a screen or a FormatError. An exception of another type
        // leaves the try block and fails the test.
        try {
            MonitorScreen::open("cut", game.folder());
        } catch (const FormatError&) {
        }
    }
}

// Opening a screen loads the image from POINTER.CAM, and setPointer swaps it. The file name is
// reduced to capitals without its extension, so "hand.cam" and "Hand" both give HAND.
TEST(MonitorScreenModel, ThePointerImageIsTheFirstImageOfItsFile) {
    test::GameFolderBuilder game;
    game.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW", "OTHER"}));
    game.file("MONITORS/HAND.CAM", test::monitorFile({"finger"}));
    // A file with a palette and no images, in contrast to the three bytes below that are no CAM
    // file at all.
    game.file("MONITORS/EMPTY.CAM", test::CAMFileWriter{Bytes(768, 1), {}, 21}.build());
    game.file("MONITORS/BROKEN.CAM", Bytes{1, 2, 3});
    const auto screen = screenOf(game, MonitorWriter().box("QUIB", 0, 0, 4, 4));
    EXPECT_EQ(screen->pointerCAM, "POINTER");
    EXPECT_EQ(screen->pointerEntry, "ARROW");
    EXPECT_EQ(screen->pointerFrames.size(), 2u);
    const struct {
        const char* name;
        const char* file;
        const char* entry;
        size_t frames;
    } cases[] = {
        {"hand.cam", "HAND", "FINGER", 2}, {"Hand", "HAND", "FINGER", 2}, {"", "POINTER", "ARROW", 2},
        {"nosuch", "NOSUCH", "", 0},       {"empty", "EMPTY", "", 0},      {"broken", "BROKEN", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows run on one screen, so their order counts. The missing file comes right after a
        // working pointer and must leave no entry name or frames of it behind. A file that cannot
        // be used does not throw here: its name is kept and the frame list is empty.
        screen->setPointer(c.name);
        EXPECT_EQ(screen->pointerCAM, c.file);
        EXPECT_EQ(screen->pointerEntry, c.entry);
        EXPECT_EQ(screen->pointerFrames.size(), c.frames);
    }
}

// The comparisons are of the lists themselves, not of their contents, since equal copies would
// defeat the purpose: 200 elements with 8 MB each would need about 1.6 GB.
TEST(MonitorScreenModel, ElementsAndScreensShareDecodedFrames) {
    // A screen whose 200 entries all name one image of four 1024 x 1024 frames (8 MB
    // decoded): its elements hold that one list.
    test::GameFolderBuilder game;
    const Bytes entry = test::CAMWriter::imageRepeating(test::CAMWriter::transparentSquare(1024), 4);
    // Each of the 200 sizes is the full length of the one entry, so all the table's entries cover
    // the same bytes.
    game.file("MONITORS/WIDE.CAM", test::CAMWriter::overlappingImages(entry, std::vector<uint32_t>(200, uint32_t(entry.size()))));
    // The pointer file has to be in place before the screen is opened, because its frames are
    // loaded then.
    game.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW"}));
    const auto wide = MonitorScreen::open("WIDE", game.folder());
    ASSERT_EQ(wide->order.size(), 200u);
    const auto& shared = wide->element(wide->order.front())->frames.list();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->size(), 4u);
    for (const std::string& named : wide->order) EXPECT_EQ(wide->element(named)->frames.list(), shared) << named;

    // Every screen shows the pointer its file decoded to once; a pointer file of other
    // content, in another folder, is its own.
    const auto other = screenOf(game, MonitorWriter().box("QUIB", 0, 0, 4, 4));
    ASSERT_EQ(wide->pointerFrames.size(), 2u);
    // Two different screens of one folder hold the same pointer list, so neither may change the
    // frames in place.
    EXPECT_EQ(other->pointerFrames.list(), wide->pointerFrames.list());
    test::GameFolderBuilder elsewhere;
    // HAND is put first so that this file's content and its chosen image both differ from the
    // other folder's.
    elsewhere.file("MONITORS/POINTER.CAM", test::monitorFile({"HAND", "ARROW"}));
    const auto third = screenOf(elsewhere, MonitorWriter().box("QUIB", 0, 0, 4, 4));
    EXPECT_EQ(third->pointerEntry, "HAND");
    EXPECT_NE(third->pointerFrames.list(), wide->pointerFrames.list());
}

TEST(MonitorScreenModel, PointLookupsFindTheTopMostActiveElement) {
    test::GameFolderBuilder game;
    // Buttons and lists overlap in the same way, and the later box lies on top. The point (15, 15)
    // is inside all four, (5, 5) only inside the two lower ones. Each lookup must pass over the
    // other kind, even where it lies higher.
    const auto screen = screenOf(game, MonitorWriter()
                                           .box("BOTB", 0, 0, 20, 20)
                                           .box("TOPB", 10, 10, 20, 20)
                                           .box("LOWT", 0, 0, 20, 20)
                                           .box("UPPT", 10, 10, 20, 20));
    for (const char* name : {"BOTB", "TOPB", "LOWT", "UPPT"}) {
        screen->element(name)->active = true;
        screen->element(name)->selectable = true;
    }
    // A lookup that finds nothing returns a null pointer, which is turned into a word that can be
    // compared.
    const auto nameAt = [](const std::shared_ptr<MonitorScreen::Element>& e) { return e ? e->name : "none"; };
    EXPECT_EQ(nameAt(screen->selectableButton(15, 15)), "TOPB");
    EXPECT_EQ(nameAt(screen->selectableButton(5, 5)), "BOTB");
    EXPECT_EQ(nameAt(screen->list(15, 15)), "UPPT");
    EXPECT_EQ(nameAt(screen->list(30, 30)), "none");  // right and bottom edges excluded

    // One way out is tried for each kind: the button by its state, the list by its flag. Either
    // way the lookup goes on to the element underneath instead of giving up.
    screen->element("TOPB")->state = MonitorScreen::State::disabled;
    screen->element("UPPT")->selectable = false;
    EXPECT_EQ(nameAt(screen->selectableButton(15, 15)), "BOTB");
    EXPECT_EQ(nameAt(screen->list(15, 15)), "LOWT");
    screen->element("BOTB")->active = false;
    screen->element("LOWT")->active = false;
    EXPECT_EQ(nameAt(screen->selectableButton(15, 15)), "none");
    EXPECT_EQ(nameAt(screen->list(15, 15)), "none");
}

// Two numberings are in play and must not be mixed: 3 is selected as a stored value but highlight
// as a script number. A stored value out of range gives no state, while a script number out of
// range still gives one: below 0 it is invisible, above 6 disabled.
TEST(MonitorScreenModel, StatesFromValuesAndScriptNumbers) {
    using S = MonitorScreen::State;
    EXPECT_EQ(MonitorScreen::state(3), S::selected);
    EXPECT_EQ(MonitorScreen::state(6), std::nullopt);
    EXPECT_EQ(MonitorScreen::state(-1), std::nullopt);
    // Zero counts as normal, though the numbers on both sides of it are invisible. The two
    // extremes would overflow if the number were shifted down or up before its range was checked.
    const struct {
        int64_t number;
        S state;
    } cases[] = {{0, S::normal},    {1, S::invisible},        {-7, S::invisible}, {INT64_MIN, S::invisible},
                 {2, S::normal},    {3, S::highlight},        {4, S::selected},   {5, S::selectedHighlight},
                 {6, S::disabled}, {INT64_MAX, S::disabled}};
    for (const auto& c : cases) EXPECT_EQ(MonitorScreen::scriptState(c.number), c.state) << c.number;
}

// A variant runs from its marker, a slash and the language letter, to the next slash. The choice
// falls back in steps: the wanted language, then English, then the first variant in the text. So
// French gets "Open" from "/EOpen/GOffen", but English gets "Offen" from "/GOffen/FOuvert".
TEST(MonitorScreenModel, TheVariantOfATextForALanguage) {
    const struct {
        const char* text;
        const char* language;
        const char* shown;
    } cases[] = {
        {"/EOpen/GOffen", "G", "Offen"},
        {"/EOpen/GOffen", "E", "Open"},
        {"/EOpen/GOffen", "F", "Open"},  // no French: the English one
        {"/GOffen/EOpen/FOuvrir", "F", "Ouvrir"},
        {"Plain text", "G", "Plain text"},
        {"left/right", "E", "left"},  // no marker: up to the first "/"
        {"/GOffen/FOuvert", "E", "Offen"},  // neither marker: the first variant
        {"/E/GOffen", "E", "GOffen"},       // an empty variant: the next piece, letter and all
        {"/e lower", "E", " lower"},        // markers are case-sensitive
        {"", "E", ""},
        {"/E", "E", ""},
        {"//", "E", ""},
        {"/\u00c9t\u00e9", "E", "t\u00e9"},  // the two characters dropped, not bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorScreen::variant(c.text, c.language), c.shown) << c.text << " in " << c.language;
    }
}

// A change of language goes back to the sources kept from the define calls, not to what is shown,
// and leaves alone what the player has done with a list, such as its selection.
TEST(MonitorScreenModel, ChangingTheLanguageShowsEveryTextAndListAgain) {
    test::GameFolderBuilder game;
    game.file("MONITORS/TEXT.FLX", test::monitorTexts({{"NEWS", "[A] one\n[A] two\n[B] bee\n[C] sea"}}));
    // The language letter stands before the file name, and English uses the plain TEXT.FLX. The
    // record's name is in lower case here and is still found.
    game.file("MONITORS/GTEXT.FLX", test::monitorTexts({{"news", "[A] eins\n[A] zwei\n[B] Biene"}}));
    const auto screen = screenOf(game, MonitorWriter().box("QUIB", 0, 0, 4, 4).box("QUIL", 0, 0, 4, 4).box(
                                           "LOGT", 0, 0, 40, 40));
    // The label QUIL, which shares its first three letters with the button, receives the text too.
    screen->defineButton("QUIB", "/EQuit/GEnde", 0, 0);
    // The star asks for all entries of a key, so three keys give four entries. Each entry takes
    // the time of its key, which is why the times below read 1, 1, 2, 3.
    screen->defineList("LOGT", "News", {"*A", "C", "B"}, {1, 2, 3});
    // Set by hand, so that the checks after the change can tell whether the list kept them or was
    // built anew.
    screen->element("LOGT")->selected = 2;
    screen->element("LOGT")->items = {"K"};
    EXPECT_EQ(screen->element("QUIL")->text, "Quit");
    ASSERT_TRUE(screen->texts);

    screen->setLanguage("E");  // the same letter keeps the records
    EXPECT_TRUE(screen->texts);
    screen->setLanguage("G");
    EXPECT_EQ(screen->language(), "G");
    EXPECT_EQ(screen->element("QUIB")->text, "Ende");
    EXPECT_EQ(screen->element("QUIL")->text, "Ende");
    const auto& list = *screen->element("LOGT");
    // The n-th entry of a key takes the n-th of the new record; a key it lacks keeps its own.
    EXPECT_EQ(list.entries, (std::vector<MonitorScreen::Entry>{{"A", "eins"}, {"A", "zwei"}, {"C", "sea"}, {"B", "Biene"}}));
    // The source has one item for each key asked for, not for each entry shown.
    EXPECT_EQ(list.source.size(), 3u);
    EXPECT_EQ(list.entryTimes, (std::vector<std::optional<int64_t>>{1, 1, 2, 3}));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.items, Strings{"K"});

    // Fewer entries of a key in the new record: the last of them.
    game.file("MONITORS/FTEXT.FLX", test::monitorTexts({{"NEWS", "[A] un"}}));
    // The French file was written after the screen was opened and is still found, so a language's
    // texts are read when the language is chosen.
    screen->setLanguage("F");
    // Index 1 is the second A entry. The French record has just one A, so both show "un".
    EXPECT_EQ(screen->element("LOGT")->entries[1], (MonitorScreen::Entry{"A", "un"}));
    // The button showed "Ende" just before. Getting "Quit" back for French is possible only
    // because the text with all its variants was kept.
    EXPECT_EQ(screen->element("QUIB")->text, "Quit");
}

}  // namespace
}  // namespace quorvane
