// The fill of one triangle into a picture of palette indices, shared by the 320 x 200
// compositor and the enlarged high-resolution picture: the pixels whose centres lie
// inside the triangle or on its edges take `color`, or the texel their barycentric
// weights point at (no perspective correction; texel 255 leaves the pixel as it is).
#pragma once

#include <array>
#include <cstdint>

#include "core/formats/Bytes.h"

namespace quorvane::TriangleFill {

struct Corner {
    double x = 0, y = 0;  // position in the picture's pixels
    double s = 0, t = 0;  // texture coordinates, texels
};

// A texture's pixels row by row; texels past the end of a short array read as 255.
struct Texture {
    ByteView pixels;
    int64_t width = 0, height = 0;
};

// The picture drawn into: width x height palette indices, row by row. For drawing
// front to back, `drawn` (when not null) holds a mark per pixel, in the same layout:
// a pixel marked (not 0) is one a nearer cel drew, which the fill leaves as it is, and
// every pixel the fill writes is marked (0xff). A texel 255 writes and marks nothing.
// Only the rows from `top` to height - 1 are drawn: a band of the picture, which the
// fill draws exactly as it draws those rows of the whole.
struct Target {
    uint8_t* pixels = nullptr;
    int64_t width = 0, height = 0;
    uint8_t* drawn = nullptr;
    int64_t top = 0;
};

// Fills the triangle; either winding is drawn, one of (almost) no area is not. The
// bounding box is limited to the picture, so corners of any size (or not numbers at
// all) write nothing outside it. Without a texture the pixels take `color`. With marks,
// the pixels written are those the fill without them would write, less the marked ones.
void fill(const std::array<Corner, 3>& corners, const Texture* texture, int color, Target into);

// Whether a fill with marks would write nothing in the box from (left, top) to (right,
// bottom), as the least and greatest corner coordinates of one or more triangles:
// true when every pixel the fill could visit for it is marked. Boxes more than 16
// columns wide are not looked at (false). The numbers must be finite.
bool hidden(double left, double right, double top, double bottom, const Target& into);

// Whether the fill may take four columns to a vector (AVX2) where the processor has
// them (the default) or keeps to two (SSE2); the pixels are the same either way. True
// when it now takes four.
bool useWideVectors(bool allowed);

}  // namespace quorvane::TriangleFill
