// Writes the files of monitor screens for tests: a screen's CAM file whose elements
// stand where their frames' hot spots put them, the monitor text archives of
// "[KEY] text" records, and fonts of plain glyphs of chosen widths.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct MonitorWriter {
    // A frame of w x h pixels standing at (x, y) on the screen: its pixels as given
    // (padded with colour 7), every pixel present.
    static Bytes frame(int x, int y, int w, int h, Bytes pixels = {});
    // The first pixels of a label's or list's frame: its five colours and its font.
    static Bytes style(std::array<uint8_t, 5> colours, uint8_t font);

    Bytes palette = Bytes(768, 30);  // 6-bit levels
    std::vector<std::pair<std::string, std::vector<Bytes>>> images;

    // An image entry of these frames as they stand (frame 0 included).
    MonitorWriter& add(std::string name, std::vector<Bytes> frames);
    // An element: a 1 x 1 frame 0, then one frame of that box.
    MonitorWriter& box(std::string name, int x, int y, int w, int h, Bytes pixels = {});
    Bytes build() const;
};

// A text archive: one named entry per record, its text (UTF-8 here) written as Latin-1.
Bytes monitorTexts(const std::vector<std::pair<std::string, std::string>>& records);

// A font `height` high: glyphs 0 to 127 of `width` inked pixels with their baseline
// at `baseline`; `widths` overrides the width of single characters.
Bytes monitorFont(int height, int width = 5, int baseline = 0, const std::map<char, int>& widths = {});

}  // namespace quorvane::test
