// A monitor screen for tests of its input and drawing: the screen "PANEL" over a
// palette whose colours 128 to 159 form a grey ramp, with a pointer of a chosen number
// of frames (frame i a 3 x 3 block of colour 200 + i whose top-left stands on the
// pointer position), and these elements, all active:
//   OKAB  push button, box (100, 50) 40 x 20, frames of colours 11, 12, 13 (+ OKAL, its label)
//   TOGB  toggle button, box (200, 50) 40 x 20
//   FARB  push button, box (100, 150) 40 x 20
//   LSTT  selectable list, box (20, 100) 60 x 40, font 7 (7 high: rows 8 apart), entries
//         with the keys ONE, TWO, THREE
#pragma once

#include <memory>
#include <string>

#include "core/monitor/MonitorScreen.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test {

struct MonitorRig {
    explicit MonitorRig(int pointerFrames = 5);
    // The rig's files (PANEL.CAM, POINTER.CAM, DATA/7.FNT) written into a game folder;
    // a screen opened on them has its elements still hidden.
    static void addFiles(GameFolderBuilder& game, int pointerFrames = 5);

    GameFolderBuilder game;
    std::shared_ptr<MonitorScreen> screen;

    MonitorScreen::Element& element(const std::string& name) { return *screen->element(name); }
    // The pointer moved to the centre of an element.
    void pointAt(const std::string& name);
    // Runs the screen's ticks.
    void ticks(int count);
};

}  // namespace quorvane::test
