// MouseShapes: the game's pointer shapes (an arrow, a marker and an hourglass) from
// DATA/MOUSE.SHP, a file laid out as a game font with one glyph per shape. A shape is
// drawn with its hot spot (the glyph's origin and baseline) on a screen position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"

namespace quorvane {

struct MouseShapes {
    static constexpr int arrow = 0;
    static constexpr int marker = 1;
    static constexpr int hourglass = 2;

    int boxWidth = 0;   // the header's first number, as read
    int boxHeight = 0;  // the header's second number, as read
    std::vector<CaptionFont::Glyph> shapes;

    MouseShapes() = default;
    // Reads the file as the font reader does (shapes sharing their bytes share their
    // pixels, and the shapes' size is bounded as a font's); throws its FormatError.
    explicit MouseShapes(ByteView data);
    // DATA/MOUSE.SHP of `game`. Throws FormatError naming the file when it is missing or
    // does not read ("DATA/MOUSE.SHP: FNT glyph 2 is outside the file").
    static MouseShapes load(const GameFolder& game);

    // What is wrong with shapes that read but cannot all be drawn (fewer than the three
    // the pointer uses), naming the file; empty when nothing is.
    std::string problem() const;

    // The bytes the shapes hold: their records and the one block of their pixels.
    int64_t heldBytes() const;

    // Draws shape `shape` with its hot spot at (x, y), clipped to the screen; colour 0 is
    // transparent. An unknown shape number draws nothing.
    void draw(int64_t shape, int64_t x, int64_t y, Framebuffer& into) const;

    bool operator==(const MouseShapes&) const = default;
};

}  // namespace quorvane
