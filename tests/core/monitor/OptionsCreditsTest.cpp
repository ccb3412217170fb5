// The options dialog's credits: the text cut into lines, the scroll and the page's
// lock, and the lines drawn into the picture (centring, tabs, headings, shadows,
// clipping, and fonts too short for the stand-in glyph).
#include <gtest/gtest.h>

#include "core/monitor/Options.h"
#include "core/picture/Framebuffer.h"
#include "support/FNTWriter.h"

namespace quorvane {
namespace {

using Line = Options::CreditsLine;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
Line line(const std::string& text, bool heading = false) { return Line{bytesOf(text), heading}; }

// A dialog with no screen and no functions: enough for the credits.
std::shared_ptr<Options> creditsDialog(size_t lines, std::optional<CaptionFont> font = std::nullopt) {
    auto d = std::make_shared<Options>(nullptr, std::make_shared<Settings>(), 1, nullptr, nullptr, nullptr);
    for (size_t i = 0; i < lines; ++i) d->creditsLines.push_back(line("x"));
    if (font) d->creditsFont = std::make_shared<const CaptionFont>(std::move(*font));
    return d;
}

// A font of `count` glyphs: glyph c is `width(c)` pixels wide and 5 rows of ink 1 high,
// standing on its baseline (rows baseline - 4 ... baseline).
CaptionFont blockFont(int count, const std::function<int(int)>& width) {
    test::FNTWriter fnt;
    fnt.height = 5;
    fnt.maxWidth = 9;
    for (int c = 0; c < count; ++c) {
        const int w = width(c);
        if (w == 0) {
            fnt.addBlank(1);
        } else {
            fnt.add(std::vector<Bytes>(5, Bytes(size_t(w), 1)), 0, 4);
        }
    }
    return CaptionFont(fnt.build());
}

TEST(OptionsCredits, TheTextIsCutIntoLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"one line without an end", "abc", {line("abc")}},
        {"CR LF ends one line", "a\r\nb\r\n", {line("a"), line("b")}},
        {"LF alone", "a\nb", {line("a"), line("b")}},
        {"one blank line disappears", "a\r\n\r\nb\r\n", {line("a"), line("b")}},
        {"two blank lines give one empty line", "a\r\n\r\n\r\nb", {line("a"), line(""), line("b")}},
        {"LF LF", "a\n\nb", {line("a"), line("b")}},
        {"LF LF LF", "a\n\n\nb", {line("a"), line(""), line("b")}},
        {"CR takes any byte after it", "aXbc\rZd", {line("aXbc"), line("d")}},
        {"CR at the very end", "a\r", {line("a")}},
        {"a heading marker anywhere in the line", "\002Title\r\nx\002y\r\n", {line("Title", true), line("xy", true)}},
        {"tabs and Latin-1 letters stay", "a\tb\xe1", {line("a\tb\xe1")}},
        {"other control bytes end the line and are dropped", "a\001b\033c", {line("a"), line("b"), line("c")}},
        {"bytes above 225 end the line", "a\xe2" "b\xff", {line("a"), line("b")}},
        {"a zero byte then a line break", std::string("a\0\nb", 4), {line("a"), line("b")}},
        {"only a line break", "\r\n", {line("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Options::splitCredits(bytesOf(c.text)), c.lines);
    }
}

TEST(OptionsCredits, ScrollingStopsWithTheLastLineAtTheFoot) {
    const auto d = creditsDialog(40);
    d->open(16);
    EXPECT_EQ(d->screen, std::optional<std::string>("credits"));
    EXPECT_TRUE(d->creditsLockout);
    EXPECT_EQ(d->key("ESCAPE"), std::nullopt);  // locked before the first step
    EXPECT_EQ(d->activate("RETURN"), std::nullopt);
    EXPECT_FALSE(d->closed);
    for (int i = 0; i < 252; ++i) d->update();
    EXPECT_EQ(d->creditsPos, 252);
    EXPECT_EQ(d->creditsState, 1);
    EXPECT_FALSE(d->creditsLockout);
    d->update();
    EXPECT_EQ(d->creditsPos, 252);
    EXPECT_EQ(d->creditsState, 2);
    // Escape closes even when opened with the main page.
    d->flags |= Options::defaultFlag;
    EXPECT_EQ(d->key("escape"), std::optional<std::string>("return"));
    EXPECT_TRUE(d->closed);
    // The main page's CREDITS starts the page over and tells the world.
    int told = 0;
    d->onCreditsPage = [&] { ++told; };
    d->open(1);
    d->activate("CRDX");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(d->creditsPos, 0);
    EXPECT_EQ(d->creditsState, 0);
    EXPECT_TRUE(d->controls.empty());
    d->update();
    EXPECT_EQ(d->activate("CANCEL"), std::optional<std::string>("return"));
    EXPECT_EQ(d->screen, std::optional<std::string>("main"));  // a control leaves as the flags say
    // A closed dialog does not scroll.
    d->open(16);
    d->closed = true;
    d->update();
    EXPECT_EQ(d->creditsState, 0);
}

TEST(OptionsCredits, ShortOrMissingCreditsDoNotLockThePlayerIn) {
    struct Case {
        size_t lines;
        bool font;
    };
    for (const Case& c : {Case{0, true}, Case{5, true}, Case{19, true}, Case{0, false}, Case{40, false}}) {
        SCOPED_TRACE(std::to_string(c.lines) + (c.font ? " with a font" : " without a font"));
        const auto d = creditsDialog(c.lines, c.font ? std::optional(blockFont(128, [](int) { return 3; }))
                                                     : std::nullopt);
        d->open(16);
        EXPECT_EQ(d->rightClick(), std::nullopt);
        d->update();
        EXPECT_EQ(d->creditsState, c.lines > 19 ? 1 : 2);
        EXPECT_EQ(d->creditsPos, c.lines > 19 ? 1 : 0);
        EXPECT_FALSE(d->creditsLockout);
        EXPECT_EQ(d->rightClick(), std::optional<std::string>("return"));
        EXPECT_TRUE(d->closed);
    }
}

// The rows that hold ink of a colour, and the ink pixels on one row.
int inkOn(const Framebuffer& picture, int row, uint8_t colour) {
    int n = 0;
    for (int x = 0; x < Framebuffer::width; ++x) n += picture.pixels[size_t(row * Framebuffer::width + x)] == colour;
    return n;
}

TEST(OptionsCredits, WhichLinesShowAtAPosition) {
    // Line i is i + 1 letters "A" of 2 pixels: its row of ink tells which line it is.
    const auto d = creditsDialog(0, blockFont(128, [](int) { return 2; }));
    for (int i = 0; i < 40; ++i) d->creditsLines.push_back(line(std::string(size_t(i + 1), 'A')));
    struct Case {
        int64_t position;
        int64_t firstLine;
        int64_t firstBaseline;
        int64_t lines;
    };
    for (const Case& c : {Case{0, 0, 8, 17}, Case{5, 0, 3, 18}, Case{11, 0, -3, 18}, Case{252, 21, 8, 17},
                          Case{258, 21, 2, 18}, Case{468, 39, 8, 1}}) {
        SCOPED_TRACE(c.position);
        Framebuffer picture;
        picture.clear(7);
        d->drawCredits(picture, c.position);
        std::vector<int64_t> seen;
        for (int64_t k = 0; k < c.lines; ++k) {
            const int64_t baseline = c.firstBaseline + 12 * k;
            // The lowest ink row on screen of this line: the baseline, or row 199 below it.
            const int64_t row = std::min<int64_t>(baseline, 199);
            if (row < 0 || baseline - 4 > 199) continue;
            const int ink = inkOn(picture, int(std::max<int64_t>(row, baseline - 4)), 249);
            seen.push_back(ink / 2 - 1);
            EXPECT_EQ(ink, (c.firstLine + k + 1) * 2) << "baseline " << baseline;
        }
        EXPECT_FALSE(seen.empty());
        // Nothing drawn further down.
        const int64_t below = c.firstBaseline + 12 * c.lines - 4;
        for (int64_t y = std::max<int64_t>(below, 0); y < 200; ++y) EXPECT_EQ(inkOn(picture, int(y), 249), 0) << y;
    }
    // Past the last line nothing is drawn; the dialog's own position is the default.
    Framebuffer picture;
    picture.clear(7);
    const Framebuffer untouched = picture;
    d->drawCredits(picture, 480);
    d->drawCredits(picture, -1);
    EXPECT_EQ(picture, untouched);
    d->creditsPos = 252;
    Framebuffer own;
    Framebuffer given;
    d->drawCredits(own);
    d->drawCredits(given, 252);
    EXPECT_EQ(own, given);
    // No font, nothing.
    d->creditsFont.reset();
    d->drawCredits(picture, 0);
    EXPECT_EQ(picture, untouched);
}

TEST(OptionsCredits, LinesAreCentredTabbedAndShadowed) {
    // Glyph 65 ("A") is 4 wide, "B" 5, "!" (33) 9; others 1.
    const auto width = [](int c) { return c == 65 ? 4 : c == 66 ? 5 : c == 33 ? 9 : 1; };
    struct Case {
        const char* name;
        Line text;
        int64_t width;
        int64_t left;   // first column of ink
        uint8_t colour;
    };
    // A line's width counts its own line break as one more glyph 65.
    const Case cases[] = {
        {"width 10 starts at 155", line("B"), 5 + 1 + 4, 155, 249},
        {"width 9 starts at 156", line("A"), 4 + 1 + 4, 156, 249},
        {"a heading", line("A", true), 9, 156, 200},
        {"a tab from the start goes to the stop at 180", line("\tA"), 60 + 1 + 4 + 1 + 4, 181, 249},
        {"330 pixels start at the left edge", line(std::string(33, '!')), 33 * 10 + 4, 0, 249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = creditsDialog(0, blockFont(128, width));
        d->creditsLines = {c.text};
        EXPECT_EQ(d->creditsWidth(c.text), c.width);
        Framebuffer picture;
        picture.clear(7);
        d->drawCredits(picture, 0);
        int first = -1;
        for (int x = 0; x < Framebuffer::width && first < 0; ++x) {
            if (picture.pixels[size_t(8 * Framebuffer::width + x)] == c.colour) first = x;
        }
        EXPECT_EQ(first, c.left);
        // The shadow shows one row below the last row of ink.
        EXPECT_GT(inkOn(picture, 9, 0), 0);
        EXPECT_EQ(inkOn(picture, 3, 0), 0);
    }
    // A line too wide to centre starts at 0: seven glyphs bring the pen to 70, and
    // the tab takes it to the stop at 180, then one more.
    const auto d = creditsDialog(0, blockFont(128, width));
    d->creditsLines = {line(std::string(7, '!') + "\tA" + std::string(30, '!'))};
    Framebuffer picture;
    picture.clear(7);
    d->drawCredits(picture, 0);
    const auto at = [&](int x) { return picture.pixels[size_t(8 * Framebuffer::width + x)]; };
    EXPECT_EQ(at(0), 249);
    EXPECT_EQ(at(68), 249);
    for (int x = 69; x <= 180; ++x) EXPECT_NE(at(x), 249) << x;
    EXPECT_EQ(at(181), 249);
    EXPECT_EQ(at(184), 249);
}

TEST(OptionsCredits, AFontWithoutGlyph65MeasuresMissingGlyphsAsZero) {
    // 40 glyphs: "!" (33) is 4 wide; "Z" and the line's own break have no glyph.
    const auto d = creditsDialog(0, blockFont(40, [](int c) { return c == 33 ? 4 : 1; }));
    d->creditsLines = {line("!!"), line("Z!\001!")};
    EXPECT_EQ(d->creditsWidth(d->creditsLines[0]), 5 + 5 + 1 - 1);
    EXPECT_EQ(d->creditsWidth(d->creditsLines[1]), 1 + 5 + 1 + 5 + 1 - 1);
    Framebuffer picture;
    picture.clear(7);
    d->drawCredits(picture, 0);
    EXPECT_EQ(inkOn(picture, 8, 249), 8);
    EXPECT_EQ(picture.pixels[size_t(8 * Framebuffer::width + 155)], 249);
    EXPECT_EQ(inkOn(picture, 20, 249), 8);
    // An empty font draws and measures nothing at all.
    const auto empty = creditsDialog(3, CaptionFont());
    EXPECT_EQ(empty->creditsWidth(line("abc")), 3 - 1 + 1);
    Framebuffer blank;
    empty->drawCredits(blank, 0);
    EXPECT_EQ(blank, Framebuffer());
}

}  // namespace
}  // namespace quorvane
