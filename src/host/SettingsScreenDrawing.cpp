// SettingsScreen::render: the settings screen drawn over the game picture in the
// game's own bitmap font. The picture is dimmed to a quarter, then the title, the
// visible rows (the selected one on a bar), the notice line and the hint line are
// painted in that order; later texts paint over earlier ones. Only red, green and
// blue bytes are written, and nothing outside the 320 x 200 picture.
#include <algorithm>
#include <array>

#include "core/text/Text.h"
#include "host/SettingsScreen.h"

namespace quorvane {

namespace {

constexpr int width = 320;
constexpr int height = 200;
// Four bytes a pixel: 320 x 200 x 4 = 256,000. The cast makes the whole product size_t, the type
// that the span's size in render is compared with.
constexpr size_t frameBytes = size_t(width) * height * 4;

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour white{255, 255, 255};
constexpr Colour grey{176, 184, 200};
constexpr Colour bar{28, 48, 104};
constexpr Colour slotBox{60, 92, 168};

// Accented letters: their code page 437 code when the font has that glyph, else a
// plain letter.
struct Accent {
    // c is compared with the text's own character, cp437 is the code tried in the font, and plain
    // stands in when the font has no glyph for that code.
    char32_t c;
    char32_t cp437;
    char32_t plain;
};
constexpr std::array<Accent, 14> accents{{{U'\u00e9', 130, U'e'}, {U'\u00e4', 132, U'a'}, {U'\u00e7', 135, U'c'},
                                          {U'\u00f6', 148, U'o'}, {U'\u00fc', 129, U'u'}, {U'\u00c4', 142, U'A'},
                                          {U'\u00d6', 153, U'O'}, {U'\u00dc', 154, U'U'}, {U'\u00df', 225, U's'},
                                          {U'\u00e0', 133, U'a'}, {U'\u00e8', 138, U'e'}, {U'\u00e2', 131, U'a'},
                                          {U'\u00ea', 136, U'e'}, {U'\u00f4', 147, U'o'}}};

// The font codes of a text: "…" becomes three full stops, accented letters their
// code page 437 codes (or plain letters), every other character itself.
std::u32string fontScalars(std::u32string_view text, const CaptionFont& font) {
    // A reserve for one code per character is only a starting size, since each "…" adds three.
    std::u32string codes;
    codes.reserve(text.size());
    for (const char32_t c : text) {
        if (c == U'\u2026') {
            codes += U"...";
            continue;
        }
        char32_t code = c;
        for (const Accent& a : accents) {
            // The test is against c, not code, so a replaced code is never looked up again. For
            // example é becomes 130 if the font has glyph 130, otherwise e.
            if (a.c == c) code = font.glyph(a.cp437) != nullptr ? a.cp437 : a.plain;
        }
        codes += code;
    }
    return codes;
}

// Adds up the same advances that Painter::text moves its pen by, codes without a glyph included,
// so a measured width matches the drawn one.
int codesWidth(std::u32string_view codes, const CaptionFont& font) {
    int total = 0;
    for (const char32_t c : codes) total += font.advance(c);
    return total;
}

// Measures after the replacement of characters, because "…" takes the width of three full stops
// and an accent may fall back to a plain letter.
int textWidth(std::u32string_view text, const CaptionFont& font) { return codesWidth(fontScalars(text, font), font); }

// The text shortened from its end until it fits `limit` pixels; may become empty.
std::u32string fit(std::u32string text, int limit, const CaptionFont& font) {
    while (!text.empty() && textWidth(text, font) > limit) text.pop_back();
    // Characters are dropped from the original text, not from its font codes, so an "…" goes as a
    // whole and never leaves one or two stops behind. No mark shows that something was cut.
    return text;
}

// Keeps a view of the pixels and a reference to the font, so both must outlive it; render makes
// one for a single call.
class Painter {
public:
    Painter(std::span<uint8_t> pixels, const CaptionFont& font) : pixels_(pixels), font_(font) {}

    void dim() {
        // Steps a whole pixel at a time and skips the fourth byte. It needs a length divisible by
        // four, which render's size check ensures. A value of 255 becomes 63.
        for (size_t i = 0; i < pixels_.size(); i += 4) {
            pixels_[i] >>= 2;
            pixels_[i + 1] >>= 2;
            pixels_[i + 2] >>= 2;
        }
    }

    // Both corners are included: x from 8 to 311 fills 304 columns. The clipping here is needed
    // because put checks nothing.
    void fill(int x0, int y0, int x1, int y1, Colour colour) {
        for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x) put(x, y, colour);
        }
    }

    // Left-aligned at x.
    void text(std::u32string_view text, int x, int baseline, Colour colour) {
        int pen = x;
        for (const char32_t code : fontScalars(text, font_)) {
            if (const CaptionFont::Glyph* g = font_.glyph(code)) {
                // The glyph's own origin and baseline are subtracted, so that its origin column
                // lands on the pen and its baseline row on the given baseline.
                const int left = pen - g->xOrigin;
                const int top = baseline - g->baseline;
                for (int row = 0; row < g->height; ++row) {
                    const ByteView bytes = g->row(size_t(row));
                    for (int column = 0; column < int(bytes.size()); ++column) {
                        // Zero bytes are transparent and leave the dimmed picture or the bar
                        // showing; any other value is painted in the one ink colour.
                        if (bytes[size_t(column)] == 0) continue;
                        const int px = left + column, py = top + row;
                        if (px >= 0 && px < width && py >= 0 && py < height) put(px, py, colour);
                    }
                }
            }
            // Outside the glyph test, so a code without a glyph still takes up its advance and the
            // total agrees with codesWidth.
            pen += font_.advance(code);
        }
    }

    // Right-aligned so that the text ends at `edge`.
    void right(std::u32string_view text, int edge, int baseline, Colour colour) {
        this->text(text, edge - textWidth(text, font_), baseline, colour);
    }

private:
    void put(int x, int y, Colour colour) {
        // No bounds check: callers must pass a point inside the picture. Pixel (1, 1) starts at
        // byte (320 + 1) x 4 = 1284.
        const size_t at = (size_t(y) * width + size_t(x)) * 4;
        pixels_[at] = colour.r;
        pixels_[at + 1] = colour.g;
        pixels_[at + 2] = colour.b;
    }

    std::span<uint8_t> pixels_;
    const CaptionFont& font_;
};

std::u32string u32(std::string_view utf8) { return codePoints(utf8); }

}  // namespace

void SettingsScreen::render(std::span<uint8_t> pixels, const CaptionFont& font) {
    if (pixels.size() != frameBytes) return;
    Painter paint(pixels, font);
    paint.dim();

    const int h = font.height;
    const int rowHeight = h + 3;
    const int listTop = h + 12;
    // Leaves two row heights at the bottom for the notice and hint lines. With a font 8 high, rows
    // are 11 apart and start at 20, so (198 - 22 - 20) / 11 gives 14 rows. At least one row is
    // kept however tall the font is. This and the scrolling must come before the loop, which reads
    // capacity_ and top_.
    capacity_ = std::max(1, (198 - 2 * rowHeight - listTop) / rowHeight);
    ensureVisible();

    // Indexed by the Page value, so the order must stay main, keys, pad.
    static constexpr const char* titles[] = {"Settings", "Keyboard Controls", "Controller"};
    paint.text(u32(titles[int(page_)]), 12, h + 4, white);

    // Indexed by row number, in step with mainValue and with the music row tested as cursor 2
    // below; a label added or moved here has to be matched in those places.
    static constexpr const char* mainLabels[] = {"Full Screen", "Aspect Ratio",       "Music",
                                                 "Mute",        "Language",           "Readable Text",
                                                 "Keyboard Controls\u2026", "Controller\u2026", "Done"};
    const int end = std::min(top_ + capacity_, rowCount());
    for (int i = top_; i < end; ++i) {
        const int y = listTop + (i - top_) * rowHeight;
        const int baseline = y + h - 2;
        const bool selected = i == cursor_;
        const Colour ink = selected ? white : grey;
        // The bar's last line is one short of the next row's first: a row at 20 with height 11
        // covers 20 to 30, and the next begins at 31.
        const int barTop = std::max(y, 0), barBottom = std::min(y + rowHeight, height) - 1;
        if (selected) paint.fill(8, barTop, 311, barBottom, bar);

        if (page_ == Page::main) {
            paint.text(u32(mainLabels[i]), 24, baseline, ink);
            if (const std::optional<std::string> value = mainValue(i)) paint.right(u32(*value), 296, baseline, ink);
            continue;
        }
        const std::optional<Control> c = control(i);
        if (!c) {
            // The two rows after the controls have no Control. With 10 controls, row 10 is the
            // reset row and row 11 is Back.
            const int controls = rowCount() - 2;
            paint.text(i == controls ? U"Reset to Defaults" : U"Back", 12, baseline, ink);
            continue;
        }
        if (page_ == Page::keys) {
            paint.text(fit(u32(c->title), 160, font), 12, baseline, ink);
            for (int s = 0; s < 2; ++s) {
                // Slot 0 spans x 174 to 241 and slot 1 spans 244 to 311. The title, cut to 160
                // from x 12, ends by 172 and so stays clear of the first box. The box goes over
                // the bar and under the label.
                if (selected && s == slot_) paint.fill(174 + 70 * s, barTop, 241 + 70 * s, barBottom, slotBox);
                std::string label;
                // An empty capturing_ equals nothing, and the comparison covers kind, control and
                // slot, so only the one slot being captured shows dots in place of its binding.
                if (capturing_ == Capture::key(c->id, s)) {
                    label = "...";
                } else if (const std::optional<uint16_t> usage = host_.boundKey(c->id, s)) {
                    label = host_.keyName(*usage);
                } else {
                    label = "-";
                }
                paint.right(fit(u32(label), 64, font), 240 + 70 * s, baseline, ink);
            }
        } else {
            paint.text(fit(u32(c->title), 190, font), 12, baseline, ink);
            std::string label;
            if (capturing_ == Capture::pad(c->id)) {
                label = "...";
            } else if (const std::optional<std::string> button = host_.boundButton(c->id)) {
                label = host_.buttonName(*button);
            } else {
                label = "-";
            }
            // Cut to 100 pixels and ending at 308, the label starts no further left than 208,
            // while the title ends by 202.
            paint.right(fit(u32(label), 100, font), 308, baseline, ink);
        }
    }

    // One notice at most is shown: a capture prompt comes before a message, and a message before
    // the music note.
    if (capturing_ && capturing_->kind == Capture::Kind::pad) {
        paint.text(u32("Press a button for " + titleOf(capturing_->id) + " - D-pad cancels"), 12, 193, white);
    } else if (capturing_) {
        // Slots count from 0 inside the program and from 1 on the screen, so slot 1 reads "(2)".
        paint.text(u32("Press a key for " + titleOf(capturing_->id) + " (" + std::to_string(capturing_->slot + 1) +
                       ") - Escape cancels"),
                   12, 193, white);
    } else if (message_) {
        paint.text(u32(*message_), 12, 193, white);
    } else if (page_ == Page::main && cursor_ == 2) {
        if (const std::optional<std::string> note = host_.musicNote()) paint.text(fit(u32(*note), 296, font), 12, 193, grey);
    }

    paint.text(lastInputWasPad ? U"D-pad: choose   A: select   B: back"
                               : U"Arrows: choose and change   Enter: select   Esc: back",
               12, 197, grey);
}

}  // namespace quorvane
