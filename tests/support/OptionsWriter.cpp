/*
 * Makes a synthetic options dialog whose parts a test can tell apart by position and colour. One
 * name list fixes the grid: the same lookup places the button frames, their labels and the click
 * points, so picture and clicks agree. Each kind of element draws from its own range of colours,
 * and every label text is derived from its key. The last function puts the screen, pointer,
 * labels, credits and font into a game folder under the paths of the dialog's files.
 */
#include "support/OptionsWriter.h"

#include "support/CAMWriter.h"
#include "support/FNTWriter.h"
#include "support/MonitorWriter.h"

namespace quorvane::test {

namespace {

// Every button of the dialog, in grid order.
const std::vector<std::string>& buttonNames() {
    // The order decides where each button lies, so inserting a name moves all those after it. The
    // 38 names fill seven rows of six, the last ending at y 150, above the gauges and pictures
    // that start at y 160 or lower.
    static const std::vector<std::string> names{
        "EZYX", "MEDX", "HRDX", "AOKX", "ACAX", "LCAX", "YESX", "NOOX", "SFPX", "EXTX", "SFMX", "MSPX", "MSMX",
        "CRDX", "AUDX", "LODX", "SAVX", "GMAX", "RETX", "LNWX", "DETX", "GMPX", "GMMX", "SFXX", "MSCX", "SBTX",
        "LLFX", "LRTX", "LOKX", "SE1X", "SE2X", "SE3X", "SE4X", "SE5X", "SE6X", "SE7X", "SE8X", "SE9X"};
    return names;
}

// The buttons that carry a label.
const std::vector<std::string>& labelled() {
    // Each name here must also be in buttonNames, since its label is placed through the same
    // lookup.
    static const std::vector<std::string> names{"EXTX", "CRDX", "LODX", "AUDX", "GMAX", "SAVX", "RETX",
                                                "EZYX", "MEDX", "HRDX", "SFXX", "MSCX", "AOKX", "ACAX",
                                                "LOKX", "LCAX", "LNWX", "YESX", "NOOX"};
    return names;
}

constexpr int buttonWidth = 44;
constexpr int buttonHeight = 14;

// An element of `count` frames over one box, frame k in colour base + k.
std::vector<Bytes> stateFrames(ScreenPoint at, int w, int h, int count, uint8_t base) {
    // Frame 0 is a 1 x 1 placeholder, so `count` includes it and the visible states start at 1: a
    // button with count 6 and base 40 has frames 1 to 5 in colours 41 to 45.
    std::vector<Bytes> frames{MonitorWriter::frame(0, 0, 1, 1)};
    for (int k = 1; k < count; ++k) {
        frames.push_back(MonitorWriter::frame(int(at.x), int(at.y), w, h, Bytes(size_t(w * h), uint8_t(base + k))));
    }
    return frames;
}

}  // namespace

ScreenPoint OptionsWriter::place(const std::string& name) {
    const auto& names = buttonNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Columns are 52 apart and rows 20, which leaves gaps of 8 and 6 pixels between boxes.
        // NOOX, at index 7, lands in column 1 of row 1, at (56, 36).
        if (names[i] == name) return {int64_t(4 + (i % 6) * 52), int64_t(16 + (i / 6) * 20)};
    }
    // An unknown name gives the screen's corner, which no button covers, as the grid starts at (4,
    // 16).
    return {0, 0};
}

ScreenPoint OptionsWriter::centre(const std::string& name) {
    const ScreenPoint at = place(name);
    // For NOOX at (56, 36) this is (78, 43).
    return {at.x + buttonWidth / 2, at.y + buttonHeight / 2};
}

Bytes OptionsWriter::screen(const Bytes& palette, const Bytes& background) {
    MonitorWriter cam;
    for (int i = 0; i < 256; ++i) {
        // Red changes every four indices and green differs within each four, so no two colours are
        // equal, and all levels stay within 0 to 63. Index 41 becomes (10, 31, 21).
        cam.palette[size_t(i) * 3] = uint8_t(i / 4);
        cam.palette[size_t(i) * 3 + 1] = uint8_t((i * 7) % 64);
        cam.palette[size_t(i) * 3 + 2] = uint8_t((i * 13) % 64);
    }
    if (!palette.empty()) cam.palette = palette;
    cam.add("OPTS", {MonitorWriter::frame(0, 0, 320, 200, background.empty() ? Bytes(320 * 200, 3) : background)});
    cam.add("FRMA", {MonitorWriter::frame(0, 0, 1, 1), MonitorWriter::frame(0, 14, 320, 4, Bytes(320 * 4, 9))});
    for (const std::string& name : buttonNames()) {
        // The base of 40 must match buttonColour in the header, which tests compare pixels with.
        cam.add(name, stateFrames(place(name), buttonWidth, buttonHeight, 6, 40));
    }
    for (const std::string& name : labelled()) {
        const ScreenPoint at = place(name);
        // The label's name swaps the final X for L, as EXTX to EXTL, and its box lies 2 pixels
        // inside the button, so the button's colour still shows around it.
        cam.add(name.substr(0, 3) + "L",
                {MonitorWriter::frame(0, 0, 1, 1),
                 MonitorWriter::frame(int(at.x) + 2, int(at.y) + 2, buttonWidth - 4, buttonHeight - 4,
                                      MonitorWriter::style({60, 61, 62, 63, 64}, 1))});
    }
    // Gauges of 11 levels, the question picture and text, the slot picture of 15.
    cam.add("SFXQ", stateFrames({4, 170}, 30, 6, 12, 80));
    // The bases are 20 apart and a gauge uses 11 colours, so the ranges 81 to 91, 101 to 111 and
    // 121 to 131 never meet.
    cam.add("MSCQ", stateFrames({40, 170}, 30, 6, 12, 100));
    cam.add("GMAQ", stateFrames({76, 170}, 30, 6, 12, 120));
    cam.add("QSTY", stateFrames({120, 160}, 60, 10, 2, 140));
    cam.add("QSTL", {MonitorWriter::frame(0, 0, 1, 1),
                     MonitorWriter::frame(120, 175, 100, 10, MonitorWriter::style({65, 66, 67, 68, 69}, 1))});
    cam.add("SELG", stateFrames({240, 160}, 20, 20, 16, 150));
    return cam.build();
}

std::string OptionsWriter::pimm() {
    static const char* keys[] = {"EXITSTR",       "CREDITSSTR",       "LOADSTR",      "AUDIOSTR",    "GAMMACORRECTIONSTR",
                                 "SAVESTR",       "GAMESTR",          "LEVELEASYSTR", "LEVELMEDSTR", "LEVELHARDSTR",
                                 "SFXSTR",        "MUSICSTR",         "OKSTR",        "CANCELSTR",   "NEWSTR",
                                 "YESSTR",        "NOSTR",            "QEXITTODOSSTR", "QRETURNTOGAMESTR",
                                 "QLOADGAMESTR",  "QNEWGAMESTR",      "QSAVEGAMESTR", "QSAVEOVERSTR"};
    std::string text = "// the dialog's labels\n";
    for (const char* key : keys) {
        const std::string k = key;
        // The bare key, the key with -G and the key with -F differ, so the text shown tells both
        // which key and which language was picked.
        text += "<" + k + " = \"/E" + k + "/G" + k + "-G/F" + k + "-F\">\n";
    }
    return text;
}

Bytes OptionsWriter::font(int count, int width, int height) {
    FNTWriter fnt;
    fnt.height = height;
    fnt.maxWidth = width;
    for (int c = 0; c < count; ++c) {
        // Every glyph is a solid box, so its place and size can be checked without knowing letter
        // shapes. Glyphs are added in code order from 0.
        fnt.add(std::vector<Bytes>(size_t(height), Bytes(size_t(width), 1)), 0, height - 1);
    }
    return fnt.build();
}

std::string OptionsWriter::creditsText(int count) {
    std::string text;
    // The last line ends in CR LF too: a count of 2 gives L0 and L1, each with its line end, and 0
    // gives an empty text.
    for (int i = 0; i < count; ++i) text += "L" + std::to_string(i) + "\r\n";
    return text;
}

void OptionsWriter::write(GameFolderBuilder& game, const std::string& credits) {
    game.file("MONITORS/OPTS.CAM", screen());
    game.file("MONITORS/POINTER.CAM", monitorFile({"ARROW"}));
    game.file("SCRIPT/PIMM.SCP", pimm());
    game.file("MONITORS/TEXT.FLX", monitorTexts({{"CREDITS", credits}}));
    game.file("DATA/1.FNT", font());
}

}  // namespace quorvane::test
