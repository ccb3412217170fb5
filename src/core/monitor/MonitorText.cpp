// MonitorScreen: the layout of the screen's texts and the palette rules their colours
// follow. A label is one line centred in its box; a text list is its entries wrapped
// at word boundaries to the box's width, one font height + 1 apart from its top line,
// the selected entry of a selectable list in the highlight colour. List texts have
// their %variables% and %time% filled in. With readable text every glyph gets a
// one-pixel shadow in the palette's darkest colour and is drawn in a brighter colour
// of the same hue. Layout makes glyph placements; the caller's callback draws them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/monitor/MonitorScreen.h"
#include "core/picture/Framebuffer.h"

namespace quorvane {

namespace {

// Halving rounded toward minus infinity, so a text wider than its box starts left of it.
int64_t floorHalf(int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// The weights add up to 1000, so the result is a thousandfold brightness from 0 to 255000. Staying
// in integers keeps the comparisons in darkestIndex and brighterIndex exact.
int64_t luminance(int64_t r, int64_t g, int64_t b) { return 299 * r + 587 * g + 114 * b; }

// Empty text gives one empty piece, and a separator at the end or two in a row give empty pieces
// too. wrap relies on this to keep blank lines and repeated spaces.
std::vector<std::string> splitKeepingEmpty(std::string_view text, char at) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t found = text.find(at, start);
        pieces.emplace_back(text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
        if (found == std::string_view::npos) return pieces;
        start = found + 1;
    }
}

}  // namespace

// Adds up the glyph widths. A code point without a glyph adds no width but is still counted, so it
// takes its share of the spacing, just as layOut moves the pen for it.
int64_t MonitorScreen::width(std::string_view text, const CaptionFont& font, int64_t spacing) {
    int64_t total = 0;
    int64_t count = 0;
    for (size_t pos = 0; pos < text.size(); ++count) {
        if (const CaptionFont::Glyph* glyph = font.glyph(nextCodePoint(text, pos))) total += glyph->width;
    }
    // Spacing goes between characters, not after the last: three glyphs of width 5 with spacing 1
    // measure 17. The test on count keeps empty text from measuring less than zero.
    return count < 2 ? total : total + spacing * (count - 1);
}

// Appends to the placements already in the vector. Subtracting each glyph's own origin and
// baseline makes glyphs of different sizes stand on one common line.
void MonitorScreen::layOut(std::string_view text, const CaptionFont& font, int64_t penX, int64_t baseline,
                           int64_t spacing, uint8_t colour, std::vector<GlyphPlacement>& into) {
    for (size_t pos = 0; pos < text.size();) {
        if (const CaptionFont::Glyph* glyph = font.glyph(nextCodePoint(text, pos))) {
            into.push_back(GlyphPlacement{glyph, penX - glyph->xOrigin, baseline - glyph->baseline, colour});
            penX += glyph->width;
        }
        // The pen moves by the spacing even where no glyph was found. width counts the same way,
        // and centred text would sit off centre if the two disagreed.
        penX += spacing;
    }
}

void MonitorScreen::draw(const std::string& text, const Element& in, const PutGlyph& put) {
    if (!in.style) return;
    const CaptionFont* shown = font(in.style->font);
    if (!shown) return;
    // The readable style spaces letters apart only where the text still fits its box.
    const int64_t spacing = readableText && width(text, *shown, 1) <= in.width ? 1 : 0;
    // A text of 31 in a box of 100 starts 34 pixels in; a text of 25 in a box of 20 starts 3
    // pixels left of the box.
    const int64_t penX = in.x + floorHalf(in.width - width(text, *shown, spacing));
    // Centres the font height in the box, one pixel higher for even heights. In a box 20 high at y
    // 0, a font of height 8 gets baseline 13 and one of height 9 gets 14.
    const int64_t baseline = in.y + (in.height + shown->height) / 2 - (shown->height % 2 == 0 ? 1 : 0);
    std::vector<GlyphPlacement> placements;
    layOut(text, *shown, penX, baseline, spacing, in.colour(in.state), placements);
    emit(placements, put);
}

void MonitorScreen::drawList(const Element& list, const PutGlyph& put) {
    if (!list.style) return;
    const CaptionFont* shown = font(list.style->font);
    if (!shown) return;
    const int64_t lineHeight = int64_t(shown->height) + 1;
    // The deepest baseline among the glyphs puts the top of the tallest rise exactly on the row's
    // top line. A font without glyphs falls back to its height.
    int64_t ascent = shown->height;
    if (!shown->glyphs.empty()) {
        ascent = std::max_element(shown->glyphs.begin(), shown->glyphs.end(), [](const auto& a, const auto& b) {
                     return a.baseline < b.baseline;
                 })->baseline;
    }
    // Readable text spaces letters apart unless that makes the list run past its box
    // where the unspaced rows would not.
    int64_t spacing = 0;
    std::vector<Row> rows = wrappedRows(list, *shown, 0);
    if (readableText) {
        std::vector<Row> spaced = wrappedRows(list, *shown, 1);
        spacing = 1;
        // A list fits when the top of its last row lies inside the box, the same test the drawing
        // loop uses. With a line height of 9 and a box of 36, four rows fit (top at 27) and five
        // do not (top at 36). If both versions overflow, the spaced one is kept.
        if ((int64_t(spaced.size()) - 1) * lineHeight >= list.height &&
            (int64_t(rows.size()) - 1) * lineHeight < list.height) {
            spacing = 0;
        } else {
            rows = std::move(spaced);
        }
    }
    std::vector<GlyphPlacement> placements;
    // The scroll position counts wrapped rows, not entries, and a negative one acts as zero.
    const int64_t first = std::max<int64_t>(0, list.top);
    // Only a row's top has to be inside the box, so the last row drawn may reach below its bottom
    // edge.
    for (int64_t d = 0; d * lineHeight < list.height && first + d < int64_t(rows.size()); ++d) {
        const Row& row = rows[size_t(first + d)];
        // An empty row draws nothing but still takes up its line.
        if (row.text.empty()) continue;
        layOut(row.text, *shown, list.x, list.y + d * lineHeight + ascent, spacing, list.colour(row.state), placements);
    }
    emit(placements, put);
}

// Variables are filled in before wrapping, since the values change the width. Each row made from
// an entry carries that entry's state, so a selected entry is highlighted over all its lines.
std::vector<MonitorScreen::Row> MonitorScreen::wrappedRows(const Element& list, const CaptionFont& font,
                                                           int64_t spacing) const {
    std::vector<Row> rows;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const State state = list.selectable && int64_t(i) == list.selected ? State::highlight : State::normal;
        // The list of times may be shorter than the list of entries; an entry past its end has no
        // stamp.
        const std::optional<int64_t> stamp = i < list.entryTimes.size() ? list.entryTimes[i] : std::nullopt;
        for (std::string& line : wrap(expand(list.entries[i].text, stamp), font, list.width, spacing)) {
            rows.push_back(Row{std::move(line), state});
        }
    }
    return rows;
}

// Fills each line with as many words as fit. A single word wider than the box is not broken but
// gets a line to itself and sticks out. The result holds at least one line, even for empty text.
std::vector<std::string> MonitorScreen::wrap(std::string_view text, const CaptionFont& font, int64_t width,
                                             int64_t spacing) {
    std::string untabbed;
    for (const char c : text) {
        // Tabs become spaces before the split, so a line can break at them too.
        if (c == '\t') {
            untabbed += "  ";
        } else {
            untabbed += c;
        }
    }
    std::vector<std::string> lines;
    for (const std::string& piece : splitKeepingEmpty(untabbed, '\n')) {
        std::string line;
        for (const std::string& word : splitKeepingEmpty(piece, ' ')) {
            // An empty line is replaced rather than extended, which drops spaces at the start of a
            // line. Repeated spaces between words survive unless the line breaks there.
            if (line.empty()) {
                line = word;
                continue;
            }
            std::string candidate = line + " " + word;
            if (MonitorScreen::width(candidate, font, spacing) > width) {
                lines.push_back(std::move(line));
                line = word;
            } else {
                line = std::move(candidate);
            }
        }
        // Runs for every piece between line feeds, so an empty piece yields a blank line.
        lines.push_back(std::move(line));
    }
    return lines;
}

// Works in one pass from left to right. A filled-in value is not scanned again, so percent signs
// inside it stay as they are.
std::string MonitorScreen::expand(std::string_view text, std::optional<int64_t> stamp) const {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        if (i + 1 == text.size()) {
            out += '%';
            break;
        }
        if (text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        const size_t close = text.find('%', i + 1);
        // Without a closing percent sign the rest of the text is copied unchanged.
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string name(text.substr(i + 1, close - i - 1));
        std::optional<std::string> value;
        // The name is matched in any letter case. An entry's own stamp comes before the current
        // time, which is used when there is no stamp or no formatter.
        if (pyLower(name) == "time") {
            if (stamp && formatTime) {
                value = formatTime(*stamp);
            } else if (currentTime) {
                value = currentTime();
            }
        } else if (resolveVariable) {
            value = resolveVariable(name);
        }
        // A name that yields no value stays in the text with its percent signs.
        out += value ? *value : "%" + name + "%";
        i = close + 1;
    }
    return out;
}

void MonitorScreen::emit(const std::vector<GlyphPlacement>& placements, const PutGlyph& put) {
    if (!readableText) {
        for (const GlyphPlacement& p : placements) put(*p.glyph, p.x, p.y, p.colour);
        return;
    }
    const uint8_t shadow = shadowColour();
    // All shadows go down before the first glyph, otherwise the shadow of one letter could cover
    // part of its neighbour.
    for (const GlyphPlacement& p : placements) put(*p.glyph, p.x + 1, p.y + 1, shadow);
    for (const GlyphPlacement& p : placements) {
        // The search through the palette runs once per colour and its result is kept. The entries
        // hold only for the palette they were computed from, as does the shadow colour.
        auto cached = brighterColours.find(p.colour);
        if (cached == brighterColours.end()) {
            cached = brighterColours.emplace(p.colour, brighterIndex(p.colour, palette)).first;
        }
        put(*p.glyph, p.x, p.y, cached->second);
    }
}

uint8_t MonitorScreen::shadowColour() {
    if (!shadowColour_) shadowColour_ = darkestIndex(palette);
    return *shadowColour_;
}

// Turns a colour's lightness into a position along the ramp, which is taken to run from dark to
// light. The index needs its three bytes in the picture's palette. With 32 ramp entries, a
// lightness of 0.5 gives 15.5, which rounds to position 16.
uint8_t MonitorScreen::greyIndex(const Framebuffer& picture, uint8_t index) const {
    if (greyRamp.empty()) return 0;
    const double r = picture.palette[size_t(index) * 3];
    const double g = picture.palette[size_t(index) * 3 + 1];
    const double b = picture.palette[size_t(index) * 3 + 2];
    const double light = ((0.299 * r + 0.587 * g) + 0.114 * b) / 255.0;
    const int64_t last = int64_t(greyRamp.size()) - 1;
    // Ties to even, as the default rounding mode rounds.
    const int64_t k = std::clamp<int64_t>(int64_t(std::nearbyint(double(last) * light)), 0, last);
    return greyRamp[size_t(k)];
}

// Looks for runs of neighbouring palette entries whose three components are equal. Capping the
// count at 256 keeps every index within a byte.
Bytes MonitorScreen::computeGreyRamp(ByteView palette) {
    const size_t colours = std::min<size_t>(256, palette.size() / 3);
    Bytes ramp;
    size_t i = 0;
    while (i < colours) {
        const auto grey = [&](size_t c) { return palette[3 * c] == palette[3 * c + 1] && palette[3 * c] == palette[3 * c + 2]; };
        if (!grey(i)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < colours && grey(end)) ++end;
        // Shorter runs are ignored, and a later long run replaces an earlier one.
        if (end - i >= 16) {
            ramp.clear();
            for (size_t c = i; c < end; ++c) ramp.push_back(uint8_t(c));
        }
        i = end;
    }
    // Keeps the end of a long run: greys at 200 to 239 leave a ramp of 208 to 239.
    if (ramp.size() > 32) ramp.erase(ramp.begin(), ramp.end() - 32);
    return ramp;
}

uint8_t MonitorScreen::darkestIndex(ByteView palette) {
    const size_t colours = std::min<size_t>(256, palette.size() / 3);
    size_t darkest = 0;
    int64_t least = 0;
    for (size_t c = 0; c < colours; ++c) {
        const int64_t value = luminance(palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]);
        // The first entry sets the starting value. Among equally dark entries the lowest index
        // wins, and an empty palette gives 0.
        if (c == 0 || value < least) {
            least = value;
            darkest = c;
        }
    }
    return uint8_t(darkest);
}

uint8_t MonitorScreen::brighterIndex(uint8_t index, ByteView palette) {
    const size_t colours = std::min<size_t>(256, palette.size() / 3);
    if (index >= colours) return index;
    const int64_t own[3] = {palette[3 * size_t(index)], palette[3 * size_t(index) + 1], palette[3 * size_t(index) + 2]};
    const int64_t top = std::max({own[0], own[1], own[2]});
    // Black has no hue to keep and would divide by zero below; a colour at 250 or more counts as
    // bright enough.
    if (top == 0 || top >= 250) return index;
    int64_t target[3];
    // Scales the colour so that its largest component becomes 250, rounded: (100, 50, 0) aims at
    // (250, 125, 0).
    for (int c = 0; c < 3; ++c) target[c] = (own[c] * 250 + top / 2) / top;
    const int64_t base = luminance(own[0], own[1], own[2]);
    std::optional<uint8_t> best;
    int64_t bestDistance = 0;
    for (size_t j = 0; j < colours; ++j) {
        const int64_t other[3] = {palette[3 * j], palette[3 * j + 1], palette[3 * j + 2]};
        // Requiring more luminance also rules out the colour itself.
        if (luminance(other[0], other[1], other[2]) <= base) continue;
        const int64_t high = std::max({other[0], other[1], other[2]});
        if (high < top) continue;
        bool sameHue = true;
        int64_t distance = 0;
        for (int c = 0; c < 3; ++c) {
            // Compares each component as thousandths of its colour's largest one, with a tolerance
            // of 200. For (100, 50, 0), the candidate (200, 140, 0) just passes with 700 against
            // 500.
            if (std::llabs(other[c] * 1000 / high - own[c] * 1000 / top) > 200) sameHue = false;
            distance += (other[c] - target[c]) * (other[c] - target[c]);
        }
        if (!sameHue) continue;
        // Of equally near candidates the lowest index stays; with no candidate the colour is
        // returned unchanged.
        if (!best || distance < bestDistance) {
            best = uint8_t(j);
            bestDistance = distance;
        }
    }
    return best.value_or(index);
}

}  // namespace quorvane
