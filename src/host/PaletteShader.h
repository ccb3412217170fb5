// PaletteShader: the arithmetic of the picture view, kept free of any toolkit so that
// it can be checked without a window. The view shows an indexed picture (the 320 x 200
// frame, or a high-resolution one) through its 256-colour palette, centred and
// letterboxed in black, scaled by any factor; pixels stay sharp: a screen pixel inside
// one texel takes that texel's colour, and only a screen pixel that straddles a texel
// edge blends the two palette colours by coverage. The GPU runs the same fragment
// function (see kFragmentSource in the app's view); `render` is its CPU twin, used as
// the reference the window's pictures are compared with and by the view where OpenGL
// 3.3 is missing. `framePNG` is the exported picture of "Save Frame as PNG…".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane {

// An indexed picture as last presented, with the palette it was shown with.
struct ShownPicture {
    std::vector<uint8_t> pixels;  // width * height indices, row 0 at the top
    int width = 320;
    int height = 200;
    std::array<uint8_t, 768> palette{};
    bool operator==(const ShownPicture&) const = default;
};

struct PaletteShader {
    // Pixels, each 4 bytes (red, green, blue, 255), row 0 at the top.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // Screen pixels per game pixel in x (s) and the picture's size on screen for a
    // drawable of w x h device pixels: s = min(w / 320, h / (200 a)), a = 1.2 with
    // aspect correction, else 1. Not rounded.
    struct Layout {
        double aspect = 1.0;
        double scale = 0.0;
        double pictureWidth() const { return 320.0 * scale; }
        double pictureHeight() const { return 200.0 * aspect * scale; }
    };
    static Layout layout(int w, int h, bool correctAspect);

    // The fragment function: the colour (red, green, blue, alpha, each 0...1) at the
    // texture coordinate (u, v) (0...1, v = 0 at the top) with (rx, ry) screen pixels
    // per texel. Computed in 32-bit floats like the GPU.
    static std::array<float, 4> fragment(const ShownPicture& picture, float u, float v, float rx, float ry);

    // The whole drawable of w x h device pixels as the view draws it: black outside the
    // picture, the fragment function at the centre of every pixel inside it.
    static Image render(const ShownPicture& picture, int w, int h, bool correctAspect);

    // The largest chosen art scale (0, 2 or 4) at which the picture has at least one
    // screen pixel per high-resolution pixel.
    static int fittingArtScale(int w, int h, bool correctAspect, int artScale);

    // The shown picture at 1280 pixels wide (nearest neighbour, no smoothing): 960 rows
    // with aspect correction, else its own height times 1280 / width.
    static Image exportImage(const ShownPicture& picture, bool correctAspect);
    // PNG bytes of an image (8-bit RGB, no alpha); none when encoding fails.
    static std::optional<std::vector<uint8_t>> encodePNG(const Image& image);
    // exportImage, then encodePNG; none for an empty picture.
    static std::optional<std::vector<uint8_t>> framePNG(const ShownPicture& picture, bool correctAspect);
};

}  // namespace quorvane
