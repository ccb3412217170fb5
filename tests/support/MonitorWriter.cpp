/*
 * Turns element descriptions into the bytes of a CAM file, and also builds the text archives and
 * fonts a monitor screen needs. Frames are encoded as soon as they are made; add() and box() only
 * collect them under a name, and build() joins them with the palette in the order added.
 */
#include "support/MonitorWriter.h"

#include "core/formats/CAMImage.h"
#include "core/text/Text.h"
#include "support/CAMWriter.h"
#include "support/FNTWriter.h"
#include "support/FlexWriter.h"

namespace quorvane::test {

Bytes MonitorWriter::frame(int x, int y, int w, int h, Bytes pixels) {
    // The resize also cuts a pixel list longer than w x h.
    pixels.resize(size_t(w) * size_t(h), 7);
    // The hot spot is the negated position, so a frame at (100, 50) gets (-100, -50). The second
    // byte block marks each pixel as present.
    return CAMWriter::encoded(CAMFrame{w, h, -x, -y, pixels, Bytes(size_t(w) * size_t(h), 1)}, false);
}

Bytes MonitorWriter::style(std::array<uint8_t, 5> colours, uint8_t font) {
    Bytes pixels(colours.begin(), colours.end());
    pixels.push_back(font);
    return pixels;
}

MonitorWriter& MonitorWriter::add(std::string name, std::vector<Bytes> frames) {
    images.emplace_back(std::move(name), std::move(frames));
    return *this;
}

// Style bytes passed as pixels land at the start of frame 1, and frame() fills the rest of the
// box.
MonitorWriter& MonitorWriter::box(std::string name, int x, int y, int w, int h, Bytes pixels) {
    return add(std::move(name), {frame(0, 0, 1, 1), frame(x, y, w, h, std::move(pixels))});
}

Bytes MonitorWriter::build() const {
    CAMFileWriter file;
    file.palette = palette;
    for (const auto& [name, frames] : images) file.add(name, CAMWriter::image(frames));
    return file.build();
}

Bytes monitorTexts(const std::vector<std::pair<std::string, std::string>>& records) {
    FlexWriter archive;
    archive.recordSize = 21;
    for (const auto& [name, text] : records) archive.add(latin1Bytes(text), name);
    return archive.build();
}

Bytes monitorFont(int height, int width, int baseline, const std::map<char, int>& widths) {
    FNTWriter font;
    font.height = height;
    font.maxWidth = width;
    for (int c = 0; c < 128; ++c) {
        const auto special = widths.find(char(c));
        const int w = special == widths.end() ? width : special->second;
        // A width override of 0 takes the blank glyph; other widths give `height` rows of w inked
        // pixels.
        if (w == 0) {
            font.addBlank(1, 0, 0);
        } else {
            font.add(std::vector<Bytes>(size_t(height), Bytes(size_t(w), 1)), 0, baseline);
        }
    }
    return font.build();
}

}  // namespace quorvane::test
