// SubtitleRenderer: draws the subtitle or caption the world shows into the bottom of the
// 320 x 200 picture: a darkened box of fixed size, up to three lines of text (split at
// "~") centred in it with the caption font, each with a one-pixel shadow in colour 0.
// Readable text darkens the box more and brightens the text colour. A high-resolution
// picture gets the same box and text at its scale.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/formats/CaptionFont.h"
#include "core/picture/Framebuffer.h"
#include "core/audio/AudioState.h"
#include "core/picture/HiResFrame.h"

namespace quorvane::SubtitleRenderer {

// The box's first row by number of lines (1 to 3), and the baselines by the number of
// lines below.
inline constexpr std::array<int, 3> boxTop{185, 175, 165};
inline constexpr std::array<int, 3> baselines{194, 184, 174};

struct Line {
    std::string text;
    int x = 0;
    int baseline = 0;

    bool operator==(const Line&) const = default;
};
struct Layout {
    int top = 0;
    std::vector<Line> lines;

    bool operator==(const Layout&) const = default;
};

// The box and the lines of a text.
Layout layout(const std::string& text, const CaptionFont& font);
// For each palette index, the index nearest to its colour divided by `divisor`.
std::array<uint8_t, 256> remap(std::span<const uint8_t> palette, int divisor);
// Draws the subtitle into the frame.
void render(const SubtitleEvent& subtitle, const CaptionFont& font, bool readable, Framebuffer& into);
// The same subtitle into a high-resolution picture at the same 320 x 200 places: the box
// darkened through `palette` (the palette the picture is shown with) and the glyphs
// enlarged in whole blocks.
void render(const SubtitleEvent& subtitle, const CaptionFont& font, std::span<const uint8_t> palette, bool readable,
            HiResFrame& into);

}  // namespace quorvane::SubtitleRenderer
