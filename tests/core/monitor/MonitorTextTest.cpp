// The monitor's text layout and colours: text widths, label placement, list lines and
// their colours, word wrap, the expansion of %variables% and %time%, the readable
// style's shadow and brighter colours, and the palette rules behind them.
#include "core/monitor/MonitorScreen.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/picture/Framebuffer.h"
#include "support/GameFolderBuilder.h"
#include "support/MonitorWriter.h"
#include "support/Python.h"

namespace quorvane {
namespace {

using test::MonitorWriter;
using Strings = std::vector<std::string>;
using Placed = std::tuple<int64_t, int64_t, int>;  // x, y, colour

CaptionFont fontOf(int height, int width = 5, int baseline = 0, const std::map<char, int>& widths = {}) {
    return CaptionFont(test::monitorFont(height, width, baseline, widths));
}

TEST(MonitorTextLayout, WidthsAddGlyphsAndSpacing) {
    const CaptionFont font = fontOf(9, 5, 0, {{'A', 7}, {'B', 8}});
    const struct {
        const char* text;
        int64_t spacing;
        int64_t width;
    } cases[] = {
        {"AB", 0, 15}, {"AB", 1, 16}, {"", 1, 0}, {"A", 1, 7}, {"A\x01" "B", 2, 19},  // no glyph: spacing only
        {"A\u00e9", 0, 7},                                                                 // beyond the font
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorScreen::width(c.text, font, c.spacing), c.width) << c.text;
}

TEST(MonitorTextLayout, WordWrap) {
    const CaptionFont font = fontOf(9);  // every character 5 wide, the space too
    const struct {
        const char* text;
        int64_t width;
        int64_t spacing;
        Strings lines;
    } cases[] = {
        {"aa bb cc", 30, 0, {"aa bb", "cc"}},
        {"aa bb cc", 40, 0, {"aa bb cc"}},
        {"aa bb", 28, 1, {"aa", "bb"}},  // 25 wide, 29 with spacing
        {"a\n\nb", 100, 0, {"a", "", "b"}},
        {"a\tb", 100, 0, {"a  b"}},
        {"  a", 100, 0, {"a"}},  // leading spaces dropped
        {"abcdefgh x", 10, 0, {"abcdefgh", "x"}},  // a long word overflows
        {"", 10, 0, {""}},
        {"\n", 10, 0, {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorScreen::wrap(c.text, font, c.width, c.spacing), c.lines) << c.text;
}

// A screen with labels and lists over fonts 1 (9 high; A 7, B 8 and C 13 wide),
// 2 (8 high) and 3 (9 high, baselines at 7), and a palette of a few colours.
struct LayoutScreen {
    LayoutScreen() {
        const Bytes style = MonitorWriter::style({21, 22, 23, 24, 25}, 1);
        MonitorWriter file;
        file.box("LABL", 10, 20, 40, 15, style)
            .box("NARL", 10, 20, 10, 15, style)
            .box("EVNL", 10, 20, 40, 15, MonitorWriter::style({21, 22, 23, 24, 25}, 2))
            .box("LOGT", 5, 10, 100, 30, MonitorWriter::style({21, 22, 23, 24, 25}, 3))
            .box("NOFL", 10, 20, 40, 15, MonitorWriter::style({21, 22, 23, 24, 25}, 9));
        file.palette = Bytes(768, 40);
        for (int c = 0; c < 3; ++c) file.palette[3 * 5 + c] = 2;  // the darkest colour
        file.palette[3 * 21] = 30, file.palette[3 * 21 + 1] = 0, file.palette[3 * 21 + 2] = 0;  // dim red
        file.palette[3 * 30] = 62, file.palette[3 * 30 + 1] = 0, file.palette[3 * 30 + 2] = 0;  // bright red
        game.file("MONITORS/TERM.CAM", file.build());
        game.file("DATA/1.FNT", test::monitorFont(9, 5, 0, {{'A', 7}, {'B', 8}, {'C', 13}}));
        game.file("DATA/2.FNT", test::monitorFont(8));
        game.file("DATA/3.FNT", test::monitorFont(9, 5, 7));
        screen = MonitorScreen::open("TERM", game.folder());
    }
    std::vector<Placed> label(const char* element, const std::string& text) {
        std::vector<Placed> placed;
        screen->draw(text, *screen->element(element), collect(placed));
        return placed;
    }
    std::vector<Placed> list() {
        std::vector<Placed> placed;
        screen->drawList(*screen->element("LOGT"), collect(placed));
        return placed;
    }
    static MonitorScreen::PutGlyph collect(std::vector<Placed>& into) {
        return [&into](const CaptionFont::Glyph&, int64_t x, int64_t y, uint8_t colour) {
            into.emplace_back(x, y, colour);
        };
    }

    test::GameFolderBuilder game;
    std::shared_ptr<MonitorScreen> screen;
};

TEST(MonitorTextLayout, LabelsAreCentredInTheirBox) {
    LayoutScreen s;
    const struct {
        const char* element;
        const char* text;
        bool readable;
        std::vector<Placed> placed;
    } cases[] = {
        // x + floor((40 - 15) / 2) = 22; baseline 20 + (15 + 9) / 2 = 32.
        {"LABL", "AB", false, {{22, 32, 21}, {29, 32, 21}}},
        // Readable: spaced by 1 where it fits, shadows first, then the brighter colour.
        {"LABL", "AB", true, {{23, 33, 5}, {31, 33, 5}, {22, 32, 30}, {30, 32, 30}}},
        // Wider than its box: starts left of it by half the excess, rounded up.
        {"NARL", "C", false, {{8, 32, 21}}},
        {"NARL", "AB", true, {{8, 33, 5}, {15, 33, 5}, {7, 32, 30}, {14, 32, 30}}},  // no room for spacing
        // An even font height: one row higher, 20 + 11 - 1.
        {"EVNL", "a", false, {{27, 30, 21}}},
        {"NOFL", "a", false, {}},  // no font
    };
    for (const auto& c : cases) {
        s.screen->readableText = c.readable;
        EXPECT_EQ(s.label(c.element, c.text), c.placed) << c.element << " " << c.text << " " << c.readable;
    }
    s.screen->readableText = false;
    s.screen->element("LABL")->state = MonitorScreen::State::disabled;
    EXPECT_EQ(s.label("LABL", "A"), (std::vector<Placed>{{26, 32, 25}}));
    EXPECT_EQ(s.screen->brighterColours, (std::map<uint8_t, uint8_t>{{21, 30}}));  // cached once
    EXPECT_EQ(s.screen->shadowColour(), 5);
}

TEST(MonitorTextLayout, ListLinesFromTheFirstShownOnwardWithinTheBox) {
    LayoutScreen s;
    MonitorScreen::Element& list = *s.screen->element("LOGT");
    list.entries = {{"", "a"}, {"", "bb"}, {"", ""}, {"", "dddd"}, {"", "e"}};
    // Line height 10, ascent 7: baselines at 17, 27 and 37 of a box 30 high, not a
    // fourth; the glyphs' tops (baseline 7) at 10, 20 and 30.
    const auto linesOf = [](const std::vector<Placed>& placed) {
        std::map<int64_t, int> glyphs;
        for (const auto& [x, y, colour] : placed) ++glyphs[y];
        return glyphs;
    };
    EXPECT_EQ(linesOf(s.list()), (std::map<int64_t, int>{{10, 1}, {20, 2}}));  // the third line is empty
    list.top = 2;
    EXPECT_EQ(linesOf(s.list()), (std::map<int64_t, int>{{20, 4}, {30, 1}}));
    list.top = 9;
    EXPECT_TRUE(s.list().empty());

    // The selected entry of a selectable list is in the highlight colour; lists are
    // left-aligned.
    list.top = 0;
    list.selected = 1;
    list.selectable = true;
    const std::vector<Placed> placed = s.list();
    EXPECT_EQ(placed.front(), (Placed{5, 10, 21}));
    EXPECT_EQ(placed[1], (Placed{5, 20, 22}));
    EXPECT_EQ(placed[2], (Placed{10, 20, 22}));

    // Rows: one entry's wrapped lines share its state, and its time is expanded.
    list.entries = {{"", "aaaa aaaa aaaa aaaa aaaa"}, {"", "at %time%"}};
    list.entryTimes = {std::nullopt, 90};
    s.screen->formatTime = [](int64_t ticks) { return std::to_string(ticks); };
    using S = MonitorScreen::State;
    EXPECT_EQ(s.screen->wrappedRows(list, *s.screen->font(3), 0),
              (std::vector<MonitorScreen::Row>{{"aaaa aaaa aaaa aaaa", S::normal}, {"aaaa", S::normal},
                                                {"at 90", S::highlight}}));
}

TEST(MonitorTextLayout, ReadableListsAreSpacedOnlyWhereTheyStillFit) {
    LayoutScreen s;
    MonitorScreen::Element& list = *s.screen->element("LOGT");
    s.screen->readableText = true;
    // 19 characters fit 100 pixels unspaced (95) but not spaced (113): spaced, the list
    // takes 4 rows and runs past its box, unspaced 3 that fit, so it stays unspaced.
    list.entries = {{"", "aaaa aaaa aaaa aaaa"}, {"", "b"}, {"", "c"}};
    std::vector<Placed> placed = s.list();
    ASSERT_EQ(placed.size(), 2u * 21u);  // the spaces have glyphs too
    EXPECT_EQ(placed[21 + 1], (Placed{10, 10, 30}));  // the second glyph of the first row, unspaced
    // Short rows fit either way: spaced.
    list.entries = {{"", "aa"}};
    placed = s.list();
    EXPECT_EQ(placed, (std::vector<Placed>{{6, 11, 5}, {12, 11, 5}, {5, 10, 30}, {11, 10, 30}}));
}

TEST(MonitorTextLayout, VariablesAndTimesAreFilledIn) {
    LayoutScreen s;
    const struct {
        const char* text;
        std::optional<int64_t> stamp;
        const char* expanded;
    } cases[] = {
        {"100%%", std::nullopt, "100%"},      {"at %TiMe%", 5, "at T5"},
        {"at %time%", std::nullopt, "at now"}, {"%_NAME% here", std::nullopt, "Quorvane here"},
        {"%_name%", std::nullopt, "%_name%"},  // the resolver does not know it
        {"50% off", std::nullopt, "50% off"},  // no second percent sign
        {"end%", std::nullopt, "end%"},        {"%a%%b%", std::nullopt, "%a%%b%"},
        {"%%%_NAME%", std::nullopt, "%Quorvane"},
    };
    const auto expandAll = [&] {
        Strings out;
        for (const auto& c : cases) out.push_back(s.screen->expand(c.text, c.stamp));
        return out;
    };
    // Without callbacks every name stays as written.
    EXPECT_EQ(expandAll()[1], "at %TiMe%");
    EXPECT_EQ(expandAll()[3], "%_NAME% here");
    s.screen->setVariableResolver(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "_NAME") return "Quorvane";
            return std::nullopt;
        },
        [](int64_t ticks) { return "T" + std::to_string(ticks); }, [] { return std::string("now"); });
    const Strings expanded = expandAll();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(expanded[i], cases[i].expanded) << cases[i].text;
}

TEST(MonitorPalette, GreyRampGreyIndexDarkestAndBrighterColours) {
    // Grey runs of 16 or more: the last one counts, and only its last 32 indexes.
    Bytes palette(768, 0);
    for (int c = 0; c < 256; ++c) palette[3 * c] = uint8_t(c), palette[3 * c + 1] = 1, palette[3 * c + 2] = 2;
    const auto grey = [&](int from, int to) {
        for (int c = from; c < to; ++c) palette[3 * c] = palette[3 * c + 1] = palette[3 * c + 2] = uint8_t(c);
    };
    EXPECT_TRUE(MonitorScreen::computeGreyRamp(palette).empty());
    grey(10, 25);  // 15: too short
    EXPECT_TRUE(MonitorScreen::computeGreyRamp(palette).empty());
    grey(40, 60);
    grey(200, 256);
    Bytes expected;
    for (int c = 224; c < 256; ++c) expected.push_back(uint8_t(c));
    EXPECT_EQ(MonitorScreen::computeGreyRamp(palette), expected);
    palette[3 * 250] = 0;  // 200...249 and a last run too short to count
    expected.clear();
    for (int c = 218; c < 250; ++c) expected.push_back(uint8_t(c));
    EXPECT_EQ(MonitorScreen::computeGreyRamp(palette), expected);

    test::GameFolderBuilder game;
    MonitorWriter file;
    file.palette = Bytes(768, 0);
    for (int c = 0; c < 256; ++c) file.palette[3 * c] = 1;  // no greys but the ramp
    for (int c = 0; c < 32; ++c) file.palette[3 * (100 + c)] = file.palette[3 * (100 + c) + 1] =
        file.palette[3 * (100 + c) + 2] = uint8_t(2 * c);
    file.box("QUIB", 0, 0, 4, 4);
    game.file("MONITORS/TERM.CAM", file.build());
    const auto screen = MonitorScreen::open("TERM", game.folder());
    ASSERT_EQ(screen->greyRamp.size(), 32u);
    Framebuffer picture;
    picture.palette[3] = picture.palette[4] = picture.palette[5] = 255;
    picture.palette[6] = picture.palette[7] = picture.palette[8] = 128;
    picture.palette[9] = 255;  // pure red: 0.299 of the way, 9.27 of 31
    EXPECT_EQ(screen->greyIndex(picture, 1), 131);
    EXPECT_EQ(screen->greyIndex(picture, 2), 116);  // 15.56
    EXPECT_EQ(screen->greyIndex(picture, 3), 109);
    EXPECT_EQ(screen->greyIndex(picture, 0), 100);

    // Every colour of a mixed palette against Python's doubles and round(), which
    // rounds ties to even as the grey index must.
    uint32_t seed = 12345;
    for (uint8_t& level : picture.palette) {
        seed = seed * 1103515245u + 12345u;
        level = uint8_t(seed >> 16);
    }
    std::string ours;
    for (int i = 0; i < 256; ++i) ours += std::to_string(screen->greyIndex(picture, uint8_t(i)) - 100) + " ";
    const std::string reference = test::runPython(
        "import sys\n"
        "p = sys.stdin.buffer.read()\n"
        "out = ''\n"
        "for i in range(256):\n"
        "    r, g, b = p[3 * i], p[3 * i + 1], p[3 * i + 2]\n"
        "    l = ((0.299 * r + 0.587 * g) + 0.114 * b) / 255\n"
        "    out += str(min(31, max(0, round(31 * l)))) + ' '\n"
        "print(out, end='')\n",
        ByteView(picture.palette.data(), picture.palette.size()));
    EXPECT_EQ(ours, reference);

    // The darkest colour: the lowest index of equal ones.
    Bytes colours = {90, 90, 90, 10, 0, 0, 0, 10, 1, 0, 0, 27, 0, 0, 26};
    EXPECT_EQ(MonitorScreen::darkestIndex(colours), 4);  // 114 x 26 < 299 x 10 ...
    EXPECT_EQ(MonitorScreen::darkestIndex(Bytes{7, 7, 7}), 0);
    EXPECT_EQ(MonitorScreen::darkestIndex(Bytes{5, 5, 5, 5, 5, 5}), 0);

    // Brighter: strictly brighter, at least as bright a top channel, the same hue
    // within 0.2, closest to the colour scaled to 250.
    const Bytes reds = {0,   0, 0,    // 0 black
                        100, 0, 0,    // 1 dim red
                        200, 0, 0,    // 2
                        250, 0, 0,    // 3 the target itself
                        240, 30, 0,   // 4 near in hue, farther
                        255, 100, 0,  // 5 another hue
                        250, 0, 0,    // 6 equal to 3: the lower index wins
                        60,  0, 0,    // 7 darker
                        0,   0, 255};  // 8 blue
    const struct {
        uint8_t index;
        uint8_t brighter;
    } cases[] = {{0, 0}, {3, 3}, {8, 8}, {1, 3}, {7, 3}, {2, 3}, {4, 4}, {200, 200}};
    for (const auto& c : cases) EXPECT_EQ(MonitorScreen::brighterIndex(c.index, reds), c.brighter) << int(c.index);
    const Bytes noneBrighter = {100, 0, 0, 250, 250, 0, 0, 0, 250};
    EXPECT_EQ(MonitorScreen::brighterIndex(0, noneBrighter), 0);
}

}  // namespace
}  // namespace quorvane
