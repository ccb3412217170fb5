// The high-resolution picture: enlarging, drawing a view's commands with pack art,
// glyphs and the shake shift.
#include "core/picture/HiResFrame.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/picture/HDArt.h"
#include "core/picture/HiResPack.h"
#include "core/picture/TriangleFill.h"

namespace quorvane {

namespace {

// The half-open range [from, to) of a span of `length` pixels starting at `start`,
// limited to 0 to `size`.
struct Span {
    int64_t from = 0, to = 0;
};
// Both ends are clamped, so a span partly off the picture keeps its visible part and one wholly
// outside comes back empty: with size 320, start -3 and length 10 give [0, 7), start 330 gives
// [320, 320). A non-empty result does not begin before `start`, so callers can subtract their own
// left or top and get an index that is not negative.
Span clip(int64_t start, int64_t length, int64_t size) {
    return {std::clamp<int64_t>(start, 0, size), std::clamp<int64_t>(start + length, 0, size)};
}

// Writes `image` with its top-left at (left, top) where its mask is set. Pixel and mask
// arrays shorter than the image's size give only the pixels both hold.
void copyMasked(const CAMFrame& image, int64_t left, int64_t top, HiResFrame& into) {
    const int64_t w = image.width;
    const size_t held = std::min(image.pixels.size(), image.mask.size());
    const Span xs = clip(left, w, into.width()), ys = clip(top, image.height, into.height());
    for (int64_t y = ys.from; y < ys.to; ++y) {
        uint8_t* line = into.pixels.data() + into.width() * y;
        const size_t row = size_t(w * (y - top));
        for (int64_t x = xs.from; x < xs.to; ++x) {
            const size_t at = row + size_t(x - left);
            // The bounds test has to come first, since `at` may lie past the end of a short array.
            if (at < held && image.mask[at] != 0) line[x] = image.pixels[at];
        }
    }
}

// Writes the game's `frame` with its top-left at 320 x 200 position (x, y), each of
// its pixels an s x s block.
void enlargeMasked(const CAMFrame& frame, int64_t x, int64_t y, HiResFrame& into) {
    const int64_t s = into.scale;
    const int64_t left = s * x, top = s * y;
    const size_t held = std::min(frame.pixels.size(), frame.mask.size());
    const Span xs = clip(left, s * frame.width, into.width()), ys = clip(top, s * frame.height, into.height());
    // An empty span must stop here: the last column below is found from xs.to - 1, which only lies
    // inside the frame when at least one pixel is visible. With s = 4, x = -1 and a frame 10 wide,
    // left is -4 and the span [0, 36), giving columns 1 to 9.
    if (xs.from >= xs.to) return;
    // The source columns that reach the picture; each writes its block's share of a row.
    const int64_t firstColumn = (xs.from - left) / s, lastColumn = (xs.to - 1 - left) / s;
    for (int64_t hy = ys.from; hy < ys.to; ++hy) {
        uint8_t* line = into.pixels.data() + into.width() * hy;
        const size_t row = size_t(int64_t(frame.width) * ((hy - top) / s));
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            const size_t at = row + size_t(column);
            if (at >= held || frame.mask[at] == 0) continue;
            const int64_t from = std::max(left + column * s, xs.from), to = std::min(left + (column + 1) * s, xs.to);
            std::fill(line + from, line + to, frame.pixels[at]);
        }
    }
}

// Hands the scale back so that it can be checked inside an initialiser or assignment, before any
// buffer is sized from it.
int checkedScale(int scale) {
    if (scale < 1 || scale > 8) throw std::invalid_argument("high-resolution scale must be 1 to 8");
    return scale;
}

// Non-negative remainder of division by 2.
int64_t parity(int64_t v) { return ((v % 2) + 2) % 2; }

}  // namespace

// Rows may differ in length: the mask is as wide as the longest, and the missing ends of shorter
// ones stay 0. Rows of 3 and 5 pixels at scale 2 give a mask of 10 x 4. Any non-zero source value
// becomes 1, and a scale of 0 or less gives an empty mask.
ScaledGlyph HDText::scaledGlyph(const std::vector<Bytes>& rows, int scale) {
    size_t longest = 0;
    for (const Bytes& row : rows) longest = std::max(longest, row.size());
    const auto s = size_t(std::max(scale, 0));
    ScaledGlyph out;
    out.width = int(longest * s);
    out.height = int(rows.size() * s);
    out.mask.assign(size_t(out.width) * size_t(out.height), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (size_t j = 0; j < rows[i].size(); ++j) {
            if (rows[i][j] == 0) continue;
            for (size_t dy = 0; dy < s; ++dy) {
                std::fill_n(out.mask.begin() + ptrdiff_t((i * s + dy) * size_t(out.width) + j * s), s, uint8_t(1));
            }
        }
    }
    return out;
}

HiResFrame::HiResFrame(int scale) : scale(checkedScale(scale)) { pixels.assign(size_t(width()) * size_t(height()), 0); }

HiResFrame::HiResFrame(const Framebuffer& enlarging, int scale) : HiResFrame(scale) { enlarge(enlarging); }

// The scale comes from the pack itself, which is what draw requires.
HiResFrame::HiResFrame(const std::vector<HDCel>& cels, HiResPack& pack) : HiResFrame(pack.scale()) { draw(cels, pack); }

void HiResFrame::reset(int newScale) {
    // The scale is set before the size is worked out from it. A scale out of range throws before
    // the assignment, leaving the picture as it was.
    scale = checkedScale(newScale);
    const size_t size = size_t(width()) * size_t(height());
    if (pixels.size() == size) {
        std::fill(pixels.begin(), pixels.end(), uint8_t(0));
    } else {
        pixels.assign(size, 0);
    }
}

void HiResFrame::enlarge(const Framebuffer& enlarging) {
    const auto s = size_t(this->scale);
    const auto w = size_t(width());
    for (size_t y = 0; y < size_t(Framebuffer::height); ++y) {
        uint8_t* first = pixels.data() + w * y * s;
        for (size_t x = 0; x < size_t(Framebuffer::width); ++x) {
            std::fill_n(first + x * s, s, enlarging.pixels[x + Framebuffer::width * y]);
        }
        for (size_t k = 1; k < s; ++k) std::copy_n(first, w, first + w * k);
    }
}

// Commands are drawn in list order over whatever the picture holds, later ones covering earlier
// ones. Nothing is cleared first, so a picture used again needs reset before this.
void HiResFrame::draw(const std::vector<HDCel>& cels, HiResPack& pack) {
    if (pack.scale() != scale) throw std::invalid_argument("a pack of another scale than the picture");
    const int64_t s = scale;
    // Each distinct texture pixel array is looked up in the pack once per picture; null
    // when the pack has no image of exactly s times its size.
    std::map<const Bytes*, std::shared_ptr<const CAMFrame>> textures;
    for (const HDCel& cel : cels) {
        if (const auto* sprite = std::get_if<HDSprite>(&cel)) {
            const CAMFrame& frame = *sprite->frame;
            if (sprite->pack) {
                const std::shared_ptr<const CAMFrame> image = pack.frame(*sprite->pack);
                // An image of any other size would not cover the same area, so the game's own
                // frame is enlarged instead. The position is already the top-left corner, since
                // hdCels has subtracted the hot spot.
                if (image && image->width == s * frame.width && image->height == s * frame.height) {
                    copyMasked(*image, s * sprite->x, s * sprite->y, *this);
                    continue;
                }
            }
            enlargeMasked(frame, sprite->x, sprite->y, *this);
            continue;
        }
        const auto& triangle = std::get<HDTriangle>(cel);
        std::array<std::array<double, 2>, 3> points;
        for (size_t c = 0; c < 3; ++c) {
            points[c] = {double(triangle.points[c][0]) * double(s), double(triangle.points[c][1]) * double(s)};
        }
        std::vector<std::array<double, 2>> uv;
        for (const HDTriangle::Pair& p : triangle.uv) uv.push_back({double(p[0]), double(p[1])});
        if (!triangle.texture) {
            fill(points, uv, nullptr, triangle.color);
            continue;
        }
        const HDTexture& texture = *triangle.texture;
        // The array's address serves as the key, which holds because the commands keep their
        // arrays alive throughout the call. A failed lookup leaves its null entry in the map, so
        // later triangles of that texture neither hash the pixels nor ask the pack again.
        const auto [found, fresh] = textures.try_emplace(texture.pixels.get());
        if (fresh) {
            std::shared_ptr<const CAMFrame> image = pack.frame(HDArt::textureKey(*texture.pixels));
            if (image && image->width == s * texture.width && image->height == s * texture.height) {
                found->second = std::move(image);
            }
        }
        if (const std::shared_ptr<const CAMFrame>& image = found->second) {
            // This pointer shares ownership of the whole pack image while pointing at its pixel
            // array, so nothing is copied.
            const HDTexture enlarged{image->width, image->height, std::shared_ptr<const Bytes>(image, &image->pixels)};
            // Texture coordinates count texels, so they grow with the texture: at scale 4,
            // coordinate 16 of a 32-wide texture becomes 64 of 128. With the game's own texture
            // they stay as they are, though the corners are scaled either way.
            for (auto& p : uv) p = {p[0] * double(s), p[1] * double(s)};
            fill(points, uv, &enlarged, triangle.color);
        } else {
            fill(points, uv, &texture, triangle.color);
        }
    }
}

// Takes corners already in enlarged pixels. A textured triangle without three coordinate pairs or
// without pixels is left out altogether, not drawn in `color`.
void HiResFrame::fill(const std::array<std::array<double, 2>, 3>& points, const std::vector<std::array<double, 2>>& uv,
                      const HDTexture* texture, uint8_t color) {
    std::array<TriangleFill::Corner, 3> corners;
    TriangleFill::Texture source;
    if (texture) {
        if (uv.size() < 3 || !texture->pixels) return;
        source = {*texture->pixels, texture->width, texture->height};
    }
    for (size_t c = 0; c < 3; ++c) {
        corners[c].x = points[c][0];
        corners[c].y = points[c][1];
        if (texture) {
            corners[c].s = uv[c][0];
            corners[c].t = uv[c][1];
        }
    }
    TriangleFill::fill(corners, texture ? &source : nullptr, color, {pixels.data(), width(), height(), nullptr});
}

// Walks the visible picture pixels and divides back to find the glyph pixel under each: at scale 2
// with left = 10, columns 20 and 21 read glyph column 0, and 22 reads column 1. Pixels without ink
// leave the picture untouched.
void HiResFrame::drawGlyph(const CaptionFont::Glyph& glyph, int64_t left, int64_t top, uint8_t colour) {
    const int64_t s = scale, w = glyph.width;
    const ByteView ink = glyph.pixels();
    if (int64_t(ink.size()) < w * glyph.height) return;  // a glyph without its image
    const int64_t x0 = s * left, y0 = s * top;
    const Span xs = clip(x0, s * w, width()), ys = clip(y0, s * glyph.height, height());
    for (int64_t y = ys.from; y < ys.to; ++y) {
        const uint8_t* source = ink.data() + ((y - y0) / s) * w;
        for (int64_t x = xs.from; x < xs.to; ++x) {
            if (source[(x - x0) / s] != 0) pixels[size_t(x + int64_t(width()) * y)] = colour;
        }
    }
}

// Packs the rows into one rectangular block, padding short ones with 0, which the other drawGlyph
// skips as empty.
void HiResFrame::drawGlyph(const std::vector<Bytes>& rows, int64_t left, int64_t top, uint8_t colour) {
    size_t longest = 0;
    for (const Bytes& row : rows) longest = std::max(longest, row.size());
    auto block = std::make_shared<Bytes>(longest * rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i) std::copy(rows[i].begin(), rows[i].end(), block->begin() + ptrdiff_t(i * longest));
    CaptionFont::Glyph glyph;
    glyph.width = int(longest);
    glyph.height = int(rows.size());
    glyph.ink = std::move(block);
    drawGlyph(glyph, left, top, colour);
}

void HiResFrame::shift(int x, int y, int xp, uint8_t fill) {
    // Rows are read from a copy, because moving them in place would overwrite lines that later
    // rows still need.
    const Bytes before = pixels;
    const int64_t s = scale, w = width(), rows = Framebuffer::height;
    // The parity that moves a row by x: that of the last row's source (y >= 0) or of
    // the first row's (y < 0).
    const int64_t f = y >= 0 ? rows - 1 - int64_t(y) : -int64_t(y);
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t source = r - y;
        for (int64_t k = 0; k < s; ++k) {
            uint8_t* line = pixels.data() + w * (r * s + k);
            if (source < 0 || source >= rows) {
                std::fill_n(line, w, fill);
                continue;
            }
            const uint8_t* from = before.data() + w * (source * s + k);
            // Alternate rows move by x and xp. With y = 2, f is 197, so row 5, whose source is the
            // odd row 3, moves by x, and row 4, from row 2, by xp.
            const int64_t d = s * (parity(source) == parity(f) ? x : xp);
            // Columns that the moved row does not reach are not written and keep the destination
            // line's earlier pixels; `fill` is used only for rows without a source. A move of the
            // full width or more leaves the line unchanged.
            if (d >= 0 && d < w) {
                std::copy_n(from, w - d, line + d);
            } else if (d < 0 && -d < w) {
                // Here d is negative, so reading starts -d pixels in: at scale 2 a move of -3
                // copies from column 6 to column 0.
                std::copy_n(from - d, w + d, line);
            }
        }
    }
}

}  // namespace quorvane
