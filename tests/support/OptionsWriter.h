// Writes the files of the options dialog for tests: MONITORS/OPTS.CAM with every
// control (each button a 44 x 14 box with one frame per state in its own colour, a
// label where the dialog gives one, the three gauges, the question and slot pictures),
// the pointer, SCRIPT/PIMM.SCP with every label key in three languages, the monitor
// text archive with a CREDITS record, and the credits font DATA/1.FNT.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/monitor/MonitorScreen.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test {

struct OptionsWriter {
    // The top-left corner of a button (or other element) of OPTS.CAM.
    static ScreenPoint place(const std::string& name);
    // The centre of a button, where a click lands on it.
    static ScreenPoint centre(const std::string& name);
    // The colour of every pixel of a button's frame k (1 normal ... 5 disabled).
    static uint8_t buttonColour(int64_t frame) { return uint8_t(40 + frame); }

    // OPTS.CAM with every control; under `palette` (768 bytes of 6-bit levels) when one
    // is given, else under a palette where every colour differs; the panel behind the
    // controls is `background` (320 x 200 indices) when given, else colour 3.
    static Bytes screen(const Bytes& palette = {}, const Bytes& background = {});
    // The label file: "<KEY = "/E<key>/G<key>-G/F<key>-F">" for every key the pages use.
    static std::string pimm();
    // The credits font: glyphs 0 to `count` - 1 of `width` pixels of ink 1, `height` rows
    // above the baseline.
    static Bytes font(int count = 128, int width = 4, int height = 5);
    // `count` credits lines "L<i>" ended by CR LF.
    static std::string creditsText(int count);

    // Writes every file into the game folder; the credits record holds `credits`.
    static void write(GameFolderBuilder& game, const std::string& credits = creditsText(40));
};

}  // namespace quorvane::test
