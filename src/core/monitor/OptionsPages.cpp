// The options dialog's pages: each hides what the last page showed, shows its own
// elements of the OPTS screen, makes its buttons and sets the control table. The
// credits page shows no element at all: the world draws the credits lines over the
// picture under the dialog while they scroll one pixel a tick.
#include <algorithm>

#include "core/monitor/Options.h"
#include "core/picture/Framebuffer.h"

namespace quorvane {

namespace {

// The gauge picture of a value 0...100: frame 1 for 0...9 up to frame 11 for 100.
int64_t gaugeFrame(int64_t value) {
    // Division truncates towards zero, so -9 to 9 all give 0 and land on frame 1, and only lower
    // values need the second guard. A value of 35 gives 35 / 10 + 1 = 4.
    if (value >= 100) return 11;
    if (value < -9) return 1;
    return value / 10 + 1;
}

// Python's floor division, for scroll positions given from outside.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// --- Page parts ---

void Options::button(const std::string& name, int64_t stateNumber, const std::optional<std::string>& labelKey) {
    const std::shared_ptr<MonitorScreen::Element> e = element(name);
    // Everything below uses `monitor` unchecked, so it relies on `element` giving nothing when
    // there is no screen.
    if (!e) return;
    // A pointer the user moved, or a page redrawn after a change, keeps its place.
    if (stateNumber == 2 && (monitor->mouseMoved || redraw)) stateNumber = 1;
    e->active = true;
    e->frame = stateNumber;
    e->state = MonitorScreen::state(stateNumber).value_or(MonitorScreen::State::normal);
    // The label stays empty when the caller names no key or `strings` lacks it, so a damaged
    // PIMM.SCP does not stop the page from being built.
    std::string label;
    if (labelKey) {
        if (const auto found = strings.find(*labelKey); found != strings.end()) label = found->second;
    }
    // The state number passed on is the one after the demotion above, so a default that lost its
    // place is defined like an ordinary button.
    monitor->defineButton(name, label, stateNumber + 1, toggles().count(name) != 0 ? 1 : 0);
    if (stateNumber != 2) return;
    monitor->focus = name;
    monitor->glide.reset();
    // The pointer jumps to the middle of the default button, kept within 0...319 and 14...199: an
    // element at x 300 with width 60 has its middle at 330, which becomes 319. `mouseWarp` gets
    // the same point.
    if (monitor->pointerState == 0) {
        monitor->pointer = ScreenPoint{std::clamp<int64_t>(e->x + e->width / 2, 0, 319),
                                       std::clamp<int64_t>(e->y + e->height / 2, 14, 199)};
        monitor->mouseWarp = monitor->pointer;
    }
}

void Options::frames(const std::vector<std::string>& names) {
    if (!monitor) return;
    for (const std::string& name : names) monitor->setFrame(name, 1);
}

// Call this after the page's buttons are made: `highlight` looks through the new table for shown,
// enabled controls, so the table must be in place first and the elements already set up.
void Options::controlsFor(std::vector<Control> table) {
    controls = std::move(table);
    highlight();
}

void Options::commonStart() {
    if (!monitor) return;
    monitor->hideAll();
    monitor->setFrame("FRMA", 1);
}

// The slot number is used directly as the frame number of SELG. `hideAll` takes the picture away,
// so pages call this after `commonStart`.
void Options::showSlot() {
    if (monitor) monitor->setFrame("SELG", slot);
}

// --- Pages ---

void Options::main() {
    commonStart();
    const bool reload = (flags & mustReload) != 0;
    button("EXTX", 2, "EXITSTR");
    button("CRDX", 1, "CREDITSSTR");
    button("LODX", 1, "LOADSTR");
    button("AUDX", 1, "AUDIOSTR");
    button("GMAX", 1, "GAMMACORRECTIONSTR");
    // SAVE is barred by either flag, RETURN below only by `mustReload`. With flags 2049
    // (`defaultFlag` and `noSave`) SAVX gets state 5 and RETX state 1; with `mustReload` set both
    // get 5.
    button("SAVX", reload || (flags & noSave) != 0 ? 5 : 1, "SAVESTR");
    button("RETX", reload ? 5 : 1, "GAMESTR");
    controlsFor({{"EXTX", "EXIT"},
                 {"CRDX", "CREDITS"},
                 {"LODX", "LOAD"},
                 {"SAVX", "SAVE"},
                 {"AUDX", "AUDIO"},
                 {"GMAX", "GAMMA"},
                 {"RETX", "RETURN"}});
    screen = "main";
}

void Options::difficultyScreen() {
    commonStart();
    button("EZYX", 1, "LEVELEASYSTR");
    button("MEDX", 1, "LEVELMEDSTR");
    button("HRDX", 1, "LEVELHARDSTR");
    controlsFor({{"EZYX", "EASY"}, {"MEDX", "MEDIUM"}, {"HRDX", "HARD"}});
    screen = "difficulty";
}

// Only this entry copies the settings. Redraws go straight to `audioDraw`, which shows the working
// values, so changes not yet taken over survive a redraw, and `saved` keeps the volumes the page
// opened with.
void Options::audioScreen() {
    sfx = settings->sound;
    music = settings->music;
    saved = Volumes{sfx, music};
    subtitles = settings->subtitles;
    audioDraw(false);
}

void Options::audioDraw(bool redrawing) {
    // `button` reads this flag, so it must be set before the first button is made. It is cleared
    // at the end, or the next page's default button would be denied the focus and the pointer.
    redraw = redrawing;
    commonStart();
    // A volume of 0 counts as switched off: the button gets state 1, and state 3 for any other
    // value.
    button("SFXX", sfx != 0 ? 3 : 1, "SFXSTR");
    button("SFPX", 1);
    button("SFMX", 1);
    button("MSCX", music != 0 ? 3 : 1, "MUSICSTR");
    button("MSPX", 1);
    button("MSMX", 1);
    button("SBTX", subtitles ? 3 : 1);
    button("AOKX", 2, "OKSTR");
    button("ACAX", 1, "CANCELSTR");
    if (monitor) {
        monitor->setGauge("SFXQ", gaugeFrame(sfx));
        monitor->setGauge("MSCQ", gaugeFrame(music));
    }
    controlsFor({{"SFXX", "SFX"},
                 {"MSCX", "MUSIC"},
                 {"SBTX", "SUBTITLES"},
                 {"SFPX", "SFX+"},
                 {"SFMX", "SFX-"},
                 {"MSPX", "MUSIC+"},
                 {"MSMX", "MUSIC-"},
                 {"AOKX", "OK"},
                 {"ACAX", "CANCEL"}});
    screen = "audio";
    redraw = false;
}

// Shows `gamma` as it stands and does not read the settings, so the caller must have set the
// working value first. A gamma of 30 puts the gauge on frame 4.
void Options::gammaDraw(bool redrawing) {
    redraw = redrawing;
    commonStart();
    button("GMPX", 1);
    button("GMMX", 1);
    if (monitor) monitor->setGauge("GMAQ", gaugeFrame(gamma));
    button("AOKX", 2, "OKSTR");
    button("ACAX", 1, "CANCELSTR");
    controlsFor({{"GMPX", "GAMMA+"}, {"GMMX", "GAMMA-"}, {"AOKX", "OK"}, {"ACAX", "CANCEL"}});
    screen = "gamma";
    redraw = false;
}

void Options::confirm(int64_t index, const std::string& action) {
    commonStart();
    // The action text is only stored here, to be kept while the question shows; nothing is carried
    // out by drawing the page.
    confirmAction = action;
    if (monitor) {
        monitor->setFrame("QSTY", 1);
        std::string question;
        // An index outside the table, or a key missing from `strings`, leaves the question blank
        // but still shows the page with both buttons. Index 5 looks up QSAVEOVERSTR.
        if (index >= 0 && index < int64_t(prompts.size())) {
            if (const auto found = strings.find(prompts[size_t(index)]); found != strings.end()) question = found->second;
        }
        monitor->defineText("QSTL", question, 0);
        // Loading (2) and saving over a game (5) show SELG with the fixed frame 15, where the slot
        // pages use the slot number.
        if (index == 2 || index == 5) monitor->setFrame("SELG", 15);
    }
    button("YESX", 2, "YESSTR");
    button("NOOX", 1, "NOSTR");
    controlsFor({{"YESX", "YES"}, {"NOOX", "NO"}});
    screen = "confirm";
}

void Options::slots(const std::string& page) {
    // Any page name but "load" is laid out as the save page. The name itself also becomes
    // `screen`, so it must be one the rest of the dialog knows.
    const bool loading = page == "load";
    commonStart();
    frames({"LLFX", "LRTX"});
    button("LOKX", 1, loading ? "LOADSTR" : "SAVESTR");
    button("LCAX", 1, "CANCELSTR");
    // NEW exists only when loading; the same condition guards its table entry below, and the two
    // must stay in step.
    if (loading) button("LNWX", 1, "NEWSTR");
    showSlot();
    std::vector<Control> table;
    // Makes the pairs SE1X/SLOT1 to SE9X/SLOT9. The elements are shown with `setFrame` alone, so
    // they get no button definition or label.
    for (char digit = '1'; digit <= '9'; ++digit) {
        const std::string name = std::string("SE") + digit + "X";
        if (monitor) monitor->setFrame(name, 1);
        table.push_back({name, std::string("SLOT") + digit});
    }
    table.push_back({"LLFX", "LEFT"});
    table.push_back({"LRTX", "RIGHT"});
    table.push_back({"LOKX", "OK"});
    table.push_back({"LCAX", "CANCEL"});
    if (loading) table.push_back({"LNWX", "NEW"});
    // Assigned directly and not through `controlsFor`, so opening a slot page highlights nothing;
    // no button here is a default either.
    controls = std::move(table);
    screen = page;
}

// --- Credits ---

void Options::creditsScreen() {
    // Uses `hideAll` and not `commonStart`, which would put the frame picture back over the
    // credits.
    if (monitor) monitor->hideAll();
    creditsMode = true;
    creditsPos = 0;
    creditsState = 0;
    creditsLockout = true;
    // Without this the controls of the page before would remain in the table.
    controls.clear();
    screen = "credits";
    // Called last, so the callback finds the credits state complete and rewound.
    if (onCreditsPage) onCreditsPage();
}

void Options::creditsUpdate() {
    // The count is made signed before subtracting, because short credits give a negative end: 10
    // lines give -108 and finish on the first step, while 50 lines give 372 steps of one pixel.
    const int64_t end = (int64_t(creditsLines.size()) - creditsPageLines) * creditsLineHeight;
    // The page takes input from its first step on, also when it has nothing to
    // scroll: short credits, or none at all, would otherwise hold the player forever.
    creditsLockout = false;
    if (creditsPos < end) {
        creditsState = 1;
        ++creditsPos;
    } else {
        creditsState = 2;
    }
}

std::vector<Options::CreditsLine> Options::splitCredits(ByteView text) {
    std::vector<CreditsLine> lines;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        CreditsLine line;
        bool ended = false;
        while (i < n && !ended) {
            const uint8_t b = text[i];
            // The mark may stand anywhere in a line and makes the whole line a heading; the byte
            // itself is not kept.
            if (b == 2) {
                line.heading = true;
                ++i;
            } else if (b == 9 || (b >= 32 && b <= 225)) {
                line.text.push_back(b);
                ++i;
            } else {
                // 13 takes the byte after it along, whatever it is.
                i = std::min(n, i + (b == 13 ? 2 : 1));
                ended = true;
            }
        }
        // With breaks of 10, "A", three breaks and "B" give A, an empty line and B: the first
        // break ends A, the second is swallowed, the third ends an empty line. A break at the very
        // end of the text adds no line.
        if (ended && i < n) {
            // One more line break right after a line is swallowed; 13 10 counts as one.
            if (text[i] == 13) {
                ++i;
                if (i < n && text[i] == 10) ++i;
            } else if (text[i] == 10) {
                ++i;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// The width of glyph 65, which stands in for bytes the font has no glyph for; a font
// too short to have it gives 0.
int64_t standInWidth(const CaptionFont& font) { return font.glyphs.size() > 65 ? font.glyphs[65].width : 0; }

}  // namespace

int64_t Options::creditsWidth(const CreditsLine& line) const {
    if (!creditsFont) return 0;
    const CaptionFont& font = *creditsFont;
    const int64_t count = int64_t(font.glyphs.size());
    int64_t sum = 0;
    Bytes measured = line.text;
    measured.push_back(10);
    // Every tab counts as the first positive stop, 60, wherever it stands in the line. The result
    // is dereferenced unchecked, so `creditsStops` must keep a positive entry.
    const int64_t tab = *std::find_if(creditsStops.begin(), creditsStops.end(), [](int64_t s) { return s > 0; });
    for (const uint8_t b : measured) {
        if (b == 9) {
            sum += tab;
        } else if (b >= 32 && b < count) {
            sum += font.glyphs[b].width;
        } else {
            sum += standInWidth(font);
        }
        sum += 1;
    }
    return sum - 1;
}

void Options::drawCredits(Framebuffer& into, std::optional<int64_t> at) const {
    if (!creditsFont) return;
    const CaptionFont& font = *creditsFont;
    const int64_t count = int64_t(font.glyphs.size());
    const int64_t p = at.value_or(creditsPos);
    const int64_t first = floorDiv(p, creditsLineHeight);
    if (first < 0 || first >= int64_t(creditsLines.size())) return;
    int64_t y = 8 - (p - first * creditsLineHeight);
    for (size_t index = size_t(first); index < creditsLines.size() && y <= 208; ++index, y += creditsLineHeight) {
        const CreditsLine& line = creditsLines[index];
        const int64_t width = creditsWidth(line);
        // Centred on x 160: a width of 100 starts at 110. From 322 on the line would start left of
        // the picture, so it is set at 0.
        const int64_t x = width >= 322 ? 0 : 160 - std::max<int64_t>(width, 0) / 2;
        // The shadow goes first, in colour 0 and one pixel right and down, so that the text covers
        // it where they overlap.
        for (int pass = 0; pass < 2; ++pass) {
            const int64_t offset = pass == 0 ? 1 : 0;
            const uint8_t colour = pass == 0 ? 0 : creditsColours[line.heading ? 1 : 0];
            int64_t px = x + offset;
            const int64_t baseline = y + offset;
            for (const uint8_t b : line.text) {
                // A tab moves to the first stop right of the current x, counted from the picture's
                // left edge: from 40 it goes to 60. Past the last stop it adds only the gap.
                if (b == 9) {
                    const auto stop =
                        std::find_if(creditsStops.begin(), creditsStops.end(), [px](int64_t s) { return s > px; });
                    if (stop != creditsStops.end()) px = *stop;
                } else if (b < 32 || b >= count) {
                    px += standInWidth(font);
                } else {
                    const CaptionFont::Glyph& glyph = font.glyphs[b];
                    const int64_t left = px - glyph.xOrigin;
                    const int64_t top = baseline - glyph.baseline;
                    for (size_t row = 0; row < size_t(glyph.height); ++row) {
                        const int64_t ry = top + int64_t(row);
                        // Lines scroll in and out at the edges, so rows and columns outside the
                        // picture are skipped one by one; the pixel index below has no other
                        // bounds check.
                        if (ry < 0 || ry >= Framebuffer::height) continue;
                        const ByteView pixels = glyph.row(row);
                        for (size_t column = 0; column < pixels.size(); ++column) {
                            const int64_t rx = left + int64_t(column);
                            // Glyph pixels serve only as a mask: 0 leaves the picture as it is,
                            // any other value takes the colour of the pass.
                            if (pixels[column] == 0 || rx < 0 || rx >= Framebuffer::width) continue;
                            into.pixels[size_t(ry * Framebuffer::width + rx)] = colour;
                        }
                    }
                    px += glyph.width;
                }
                px += 1;
            }
        }
    }
}

}  // namespace quorvane
