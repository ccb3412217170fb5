/*
 * Writes a panel, a pointer and a font into a game folder, then opens the panel there and makes
 * its elements usable. addFiles does only the writing, so a test can open the screen itself. The
 * constructor runs it first because the screen is opened on that folder; pointAt and ticks then
 * drive the one shared screen.
 */
#include "support/MonitorRig.h"

#include "support/MonitorWriter.h"

namespace quorvane::test {

namespace {

// Colours 128 to 159 grey, the others each a different colour (6-bit levels).
Bytes rigPalette() {
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        const bool grey = i >= 128 && i <= 159;
        // Grey levels run from 0 at colour 128 to 62 at 159, within 6 bits. Elsewhere red repeats
        // every 64 colours and green tells the repeats apart: colour 6 is (6, 1, 57), colour 70 is
        // (6, 17, 57).
        palette[size_t(3 * i)] = uint8_t(grey ? (i - 128) * 2 : i % 64);
        palette[size_t(3 * i + 1)] = uint8_t(grey ? (i - 128) * 2 : (i / 4) % 64);
        palette[size_t(3 * i + 2)] = uint8_t(grey ? (i - 128) * 2 : 63 - i % 64);
    }
    return palette;
}

// The 800 pixels are 40 x 20, one byte each.
Bytes button(int x, int y, uint8_t colour) { return MonitorWriter::frame(x, y, 40, 20, Bytes(800, colour)); }

}  // namespace

void MonitorRig::addFiles(GameFolderBuilder& game, int pointerFrames) {
    MonitorWriter file;
    file.palette = rigPalette();
    file.add("OKAB", {MonitorWriter::frame(0, 0, 1, 1), button(100, 50, 11), button(100, 50, 12), button(100, 50, 13)})
        .box("OKAL", 100, 50, 40, 20, MonitorWriter::style({21, 22, 23, 24, 25}, 7))
        .add("TOGB", {MonitorWriter::frame(0, 0, 1, 1), button(200, 50, 31), button(200, 50, 32), button(200, 50, 33)})
        .add("FARB", {MonitorWriter::frame(0, 0, 1, 1), button(100, 150, 41)})
        .box("LSTT", 20, 100, 60, 40, MonitorWriter::style({51, 52, 53, 54, 55}, 7));
    game.file("MONITORS/PANEL.CAM", file.build());

    MonitorWriter pointer;
    std::vector<Bytes> frames;
    // The colour is kept in a byte, so frames differ up to frame 55 (colour 255), and frame 56
    // would wrap to 0.
    for (int i = 0; i < pointerFrames; ++i) frames.push_back(MonitorWriter::frame(122, 13, 3, 3, Bytes(9, uint8_t(200 + i))));
    pointer.add("ARROW", frames);
    game.file("MONITORS/POINTER.CAM", pointer.build());
    game.file("DATA/7.FNT", monitorFont(7, 3));
}

MonitorRig::MonitorRig(int pointerFrames) {
    addFiles(game, pointerFrames);
    screen = MonitorScreen::open("PANEL", game.folder());
    for (const std::string& name : screen->order) screen->element(name)->active = true;
    element("TOGB").mode = 1;
    MonitorScreen::Element& list = element("LSTT");
    list.selectable = true;
    list.entries = {{"ONE", "one"}, {"TWO", "two"}, {"THREE", "three"}};
}

void MonitorRig::pointAt(const std::string& name) {
    const MonitorScreen::Element& e = element(name);
    // For TOGB this gives (200 + 20, 50 + 10) = (220, 60).
    screen->pointerMove(e.x + e.width / 2, e.y + e.height / 2);
}

void MonitorRig::ticks(int count) {
    for (int i = 0; i < count; ++i) screen->update();
}

}  // namespace quorvane::test
