// The images of a high-resolution art pack: the guide from the upscaler, room frames
// guided together with the screen around them, standalone pictures whose transparent
// pixels are first filled from the opaque ones, and the smoothed edge masks (Scale2x)
// with the colours their new edge pixels take.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/picture/PixelFilter.h"
#include "core/picture/PixelPackBuilder.h"
#include "core/picture/Upscaler.h"

namespace quorvane {

namespace {

// The screen in game pixels. Room frames are clipped to it, and both the padding in guide and the
// growth of a crop stop at these sides.
constexpr int screenWidth = 320, screenHeight = 200;

// The side the upscaler sees: rounded up to a multiple of 32 while side + 31 stays below
// `below` (352 across, 224 down), the full screen side `cap` for the sizes just under
// it, unchanged beyond.
int paddedSide(int side, int below, int cap) {
    // Across, 100 becomes 128 and 320 stays 320; 321 would round past the screen, gets the cap and
    // is then held at 321 by the max below. Down, 193 to 200 all become 200. Padding an already
    // padded side changes nothing, which guide's recursion relies on.
    const int rounded = side + 31 < below ? (side + 31) / 32 * 32 : cap;
    return std::max(side, rounded);
}

// The upscaler's value as a guide value, truncated toward zero; a value outside 0..255
// (which no upscaler should give) is held to it, not a number counting as 255.
int32_t truncated(float v) { return std::isnan(v) ? 255 : int32_t(std::clamp(v, 0.0f, 255.0f)); }

// Scale2x applied to every channel plane of an interleaved RGB image.
std::vector<float> scale2xRGB(ByteView rgb, int width, int height) {
    const size_t w = size_t(width), h = size_t(height);
    // Two doublings give 16 output pixels for each input pixel, with 3 channels each: 48 values.
    std::vector<float> out(w * h * 48);
    Bytes plane(w * h);
    // Each channel finds its edges alone, so an output pixel can combine channels from different
    // neighbours into a colour the input does not have. That is acceptable for a guide, which is
    // not itself written as pixels.
    for (size_t c = 0; c < 3; ++c) {
        for (size_t i = 0; i < w * h; ++i) plane[i] = rgb[i * 3 + c];
        const Bytes twice = PixelPackBuilder::scale2x(PixelPackBuilder::scale2x(plane, width, height), 2 * width, 2 * height);
        for (size_t i = 0; i < twice.size(); ++i) out[i * 3 + c] = float(twice[i]);
    }
    return out;
}

}  // namespace

// The output is 4 times the input on each side whatever the pack's factor; guide checks for that
// size and reduces it for a factor of 2.
std::vector<float> Scale2xUpscaler::upscale(ByteView rgb, int width, int height) {
    if (width < 0 || height < 0 || rgb.size() != size_t(width) * size_t(height) * 3) {
        throw std::invalid_argument("upscaler: image size does not match its bytes");
    }
    return scale2xRGB(rgb, width, height);
}

Bytes PixelPackBuilder::enlarge(ByteView values, int width, int height, int factor) {
    const size_t w = size_t(width), f = size_t(factor), outW = w * f;
    Bytes out(outW * size_t(height) * f);
    for (size_t y = 0; y < size_t(height) * f; ++y) {
        // Integer division repeats each source row, and below each source pixel, `factor` times:
        // with a factor of 4, output rows 4 to 7 all read row 1.
        const uint8_t* row = values.data() + (y / f) * w;
        uint8_t* to = out.data() + y * outW;
        for (size_t x = 0; x < outW; ++x) to[x] = row[x / f];
    }
    return out;
}

Bytes PixelPackBuilder::scale2x(ByteView values, int width, int height) {
    const int w = width, h = height;
    const size_t outW = 2 * size_t(w);
    Bytes out(outW * 2 * size_t(h));
    // Coordinates past an edge read the nearest edge pixel, so a border pixel has itself as its
    // outer neighbour.
    auto at = [&](int x, int y) { return values[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t e = at(x, y), up = at(x, y - 1), down = at(x, y + 1), left = at(x - 1, y), right = at(x + 1, y);
            uint8_t tl = e, tr = e, bl = e, br = e;
            // A corner takes a neighbour's value only where its two adjoining sides agree and
            // opposite sides differ. For e = 0 with up and left 5, down and right 0, only the
            // top-left pixel becomes 5.
            if (up != down && left != right) {
                tl = left == up ? left : e;
                tr = up == right ? right : e;
                bl = left == down ? left : e;
                br = down == right ? right : e;
            }
            const size_t o = size_t(2 * y) * outW + size_t(2 * x);
            out[o] = tl, out[o + 1] = tr, out[o + outW] = bl, out[o + outW + 1] = br;
        }
    }
    return out;
}

std::pair<Bytes, Bytes> PixelPackBuilder::smoothed(ByteView big, ByteView mask, int width, int height, int factor) {
    Bytes reduced(mask.size());
    // Scale2x compares values for equality, so differing nonzero mask bytes would look like edges
    // inside the opaque area; they are all made 1 first.
    for (size_t i = 0; i < mask.size(); ++i) reduced[i] = mask[i] != 0 ? 1 : 0;
    const Bytes blocky = enlarge(reduced, width, height, factor);
    Bytes smooth = scale2x(reduced, width, height);
    // One doubling suits a factor of 2 and a second one a factor of 4. The smoothed mask has the
    // size of the enlarged pixels for these two factors alone.
    if (factor == 4) smooth = scale2x(smooth, 2 * width, 2 * height);
    const size_t W = size_t(width) * size_t(factor), H = size_t(height) * size_t(factor);

    Bytes colours(big.begin(), big.end());
    std::vector<uint8_t> coloured(blocky.begin(), blocky.end());
    std::vector<size_t> fresh;
    // Fresh pixels are those the smoothing made opaque where the plain enlargement was
    // transparent, so `big` has no proper colour for them. Pixels that the smoothing removed need
    // no colour.
    for (size_t i = 0; i < smooth.size(); ++i) {
        if (smooth[i] && !blocky[i]) fresh.push_back(i);
    }
    // Passes spread colours one step outwards from the state before the pass, until the
    // new edge pixels all have one (not the whole image).
    auto pending = [&] { return std::any_of(fresh.begin(), fresh.end(), [&](size_t i) { return !coloured[i]; }); };
    while (pending()) {
        // Reading from copies keeps a pass to one step: without them a colour set earlier in the
        // scan would run on along the row within the same pass.
        const Bytes before = colours;
        const std::vector<uint8_t> was = coloured;
        bool changed = false;
        for (size_t y = 0; y < H; ++y) {
            for (size_t x = 0; x < W; ++x) {
                const size_t i = y * W + x;
                if (was[i]) continue;
                size_t from = SIZE_MAX;
                // The first coloured neighbour wins in the order up, down, left, right, so the
                // result is fixed where several could supply a colour.
                if (y > 0 && was[i - W]) from = i - W;
                else if (y + 1 < H && was[i + W]) from = i + W;
                else if (x > 0 && was[i - 1]) from = i - 1;
                else if (x + 1 < W && was[i + 1]) from = i + 1;
                if (from == SIZE_MAX) continue;
                colours[i] = before[from];
                coloured[i] = 1;
                changed = true;
            }
        }
        if (!changed) break;  // nothing opaque to spread from
    }
    Bytes pixels(big.begin(), big.end());
    // The spreading may also have coloured transparent pixels that stay transparent; those colours
    // are dropped, and everything but the fresh pixels is returned as it came in.
    for (size_t i : fresh) pixels[i] = colours[i];
    return {std::move(pixels), std::move(smooth)};
}

// Fills the pixels that are not solid with the colours of solid ones, one step outwards a pass.
// Neighbours wrap round the picture's edges, so a single solid pixel reaches every other. With no
// solid pixel the image is returned unchanged.
Bytes PixelPackBuilder::dilate(ByteView rgb, const std::vector<bool>& solid, int width, int height) {
    Bytes out(rgb.begin(), rgb.end());
    std::vector<bool> flags = solid;
    const size_t w = size_t(width), h = size_t(height);
    struct Step {
        int dx, dy;
    };
    const Step steps[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};  // up, down, left, right
    while (true) {
        const bool all = std::all_of(flags.begin(), flags.end(), [](bool b) { return b; });
        const bool none = std::none_of(flags.begin(), flags.end(), [](bool b) { return b; });
        if (all || none) break;
        const std::vector<bool> before = flags;
        // Whole directions run in turn, and a pixel filled by an earlier one is skipped by the
        // later ones, so up has priority over down, left and right. The colours read belong to
        // pixels solid before the pass, which it does not alter.
        for (const Step& step : steps) {
            for (size_t y = 0; y < h; ++y) {
                for (size_t x = 0; x < w; ++x) {
                    const size_t i = y * w + x;
                    if (flags[i]) continue;
                    // The width is added before the remainder because x - 1 is negative at the
                    // left edge: for w = 8, x = 0 gives 7.
                    const size_t nx = size_t((int64_t(x) + step.dx + int64_t(w)) % int64_t(w));
                    const size_t ny = size_t((int64_t(y) + step.dy + int64_t(h)) % int64_t(h));
                    const size_t n = ny * w + nx;
                    if (!before[n]) continue;
                    std::copy_n(out.begin() + std::ptrdiff_t(3 * n), 3, out.begin() + std::ptrdiff_t(3 * i));
                    flags[i] = true;
                }
            }
        }
    }
    return out;
}

std::pair<int, int> PixelPackBuilder::grow(int a, int b, int limit) {
    const int s = b - a;
    // The span [a, b) is widened to a multiple of 32, or to the limit if that is less. The room
    // after b is used first and the rest goes before a: 10..110 of 320 becomes 10..138, while
    // 250..320 becomes 224..320. For a span within 0..limit the start cannot drop below 0.
    const int t = std::min(limit, (s + 31) / 32 * 32);
    const int e = t - s;
    const int after = std::min(limit - b, e);
    const int before = e - after;
    return {a - before, b + after};
}

std::vector<int32_t> PixelPackBuilder::guide(Upscaler& upscaler, int factor, ByteView rgb, int width, int height) {
    const int w = width, h = height;
    const int W = paddedSide(w, 352, screenWidth), H = paddedSide(h, 224, screenHeight);
    const size_t F = size_t(factor);
    if (W > w || H > h) {
        Bytes padded(size_t(W) * size_t(H) * 3);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The padding repeats the last column and row to the right and below, so the
                // picture keeps its place at the top left and can be cut out again from there.
                const size_t from = (size_t(std::min(y, h - 1)) * size_t(w) + size_t(std::min(x, w - 1))) * 3;
                std::copy_n(rgb.begin() + std::ptrdiff_t(from), 3, padded.begin() + std::ptrdiff_t((size_t(y) * size_t(W) + size_t(x)) * 3));
            }
        }
        // The padded sides need no more padding, so this call goes straight to the upscaler and
        // the recursion is one level deep.
        const std::vector<int32_t> whole = guide(upscaler, factor, padded, W, H);
        std::vector<int32_t> out(F * size_t(w) * F * size_t(h) * 3);
        const size_t rowValues = F * size_t(w) * 3;
        for (size_t y = 0; y < F * size_t(h); ++y) {
            std::copy_n(whole.begin() + std::ptrdiff_t(y * F * size_t(W) * 3), rowValues, out.begin() + std::ptrdiff_t(y * rowValues));
        }
        return out;
    }
    const std::vector<float> up = upscaler.upscale(rgb, w, h);
    const size_t upW = 4 * size_t(w), upH = 4 * size_t(h);
    // The loops below index by the expected size, so an upscaler that returns another one is
    // stopped here.
    if (up.size() != upW * upH * 3) throw std::runtime_error("the upscaler's output is not 4 times its input");
    if (factor == 4) {
        std::vector<int32_t> out(up.size());
        for (size_t i = 0; i < up.size(); ++i) out[i] = truncated(up[i]);
        return out;
    }
    const size_t gw = 2 * size_t(w), gh = 2 * size_t(h);
    std::vector<int32_t> out(gw * gh * 3);
    for (size_t y = 0; y < gh; ++y) {
        for (size_t x = 0; x < gw; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                // For a factor of 2 each guide value is the mean of a 2 x 2 block of the
                // upscaler's output. Adding 3 steps to the same channel of the next pixel. Values
                // 10, 11, 11, 11 average 10.75 and are stored as 10.
                const float* top = &up[((2 * y) * upW + 2 * x) * 3 + c];
                const float* bottom = top + upW * 3;
                float sum = top[0];
                sum += top[3];
                sum += bottom[0];
                sum += bottom[3];
                out[(y * gw + x) * 3 + c] = truncated(sum * 0.25f);
            }
        }
    }
    return out;
}

void PixelPackBuilder::buildRoomFrame(const std::string& prefix, ByteView palette, const Entries& entries,
                                      ByteView screen, size_t entry, size_t frame) const {
    const CAMFrame& f = entries[entry].second[frame];
    const int F = options_.factor;
    const int w = f.width, h = f.height;
    Bytes big = enlarge(f.pixels, w, h, F);
    // The frame's top-left corner on the screen is its negated hot spot: a hotX of -40 and a width
    // of 30 cover columns 40 to 69.
    const int x0 = -f.hotX, y0 = -f.hotY, x1 = x0 + w, y1 = y0 + h;
    const int cx0 = std::max(0, x0), cx1 = std::min(screenWidth, x1);
    const int cy0 = std::max(0, y0), cy1 = std::min(screenHeight, y1);
    // A frame wholly off the screen has no surroundings to be guided by and keeps its plain
    // enlarged pixels; its mask is still smoothed and the image written.
    if (cx0 < cx1 && cy0 < cy1) {
        Bytes canvas(screen.begin(), screen.end());
        for (int sy = cy0; sy < cy1; ++sy) {
            for (int sx = cx0; sx < cx1; ++sx) {
                const size_t at = size_t(sy - y0) * size_t(w) + size_t(sx - x0);
                // Only opaque pixels are laid on the copy of the screen, so the upscaler sees the
                // background through the frame's holes and beyond its edges.
                if (f.mask[at]) canvas[size_t(sy) * screenWidth + size_t(sx)] = f.pixels[at];
            }
        }
        // The visible part gets `pad` pixels of surroundings, clipped to the screen, before it is
        // grown to a side that guide need not pad with repeated pixels.
        const auto [gx0, gx1] = grow(std::max(0, cx0 - options_.pad), std::min(cx1 + options_.pad, screenWidth), screenWidth);
        const auto [gy0, gy1] = grow(std::max(0, cy0 - options_.pad), std::min(cy1 + options_.pad, screenHeight), screenHeight);
        const int cw = gx1 - gx0, ch = gy1 - gy0;
        Bytes crop(size_t(cw) * size_t(ch)), rgb(crop.size() * 3);
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                const uint8_t index = canvas[size_t(gy0 + y) * screenWidth + size_t(gx0 + x)];
                const size_t i = size_t(y) * size_t(cw) + size_t(x);
                crop[i] = index;
                std::copy_n(palette.begin() + 3 * index, 3, rgb.begin() + std::ptrdiff_t(3 * i));
            }
        }
        const std::vector<int32_t> g = guide(*upscaler_, F, rgb, cw, ch);
        checkMemory();  // the upscaler's work is the most an image holds
        const Bytes filtered = PixelFilter::constrain(crop, cw, ch, g, palette, std::nullopt, F);
        const size_t bigW = size_t(w) * size_t(F), filteredW = size_t(cw) * size_t(F);
        // Turns an enlarged frame coordinate into one of the crop. With x0 = -5, gx0 = 0 and a
        // factor of 2 the shift is -10, and X starts at 10, so the first column read is 0. Parts
        // of the frame off the screen keep their enlarged pixels.
        const int shiftX = (x0 - gx0) * F, shiftY = (y0 - gy0) * F;
        for (int Y = (cy0 - y0) * F; Y < (cy1 - y0) * F; ++Y) {
            for (int X = (cx0 - x0) * F; X < (cx1 - x0) * F; ++X) {
                big[size_t(Y) * bigW + size_t(X)] = filtered[size_t(Y + shiftY) * filteredW + size_t(X + shiftX)];
            }
        }
    }
    const auto [pixels, mask] = smoothed(big, f.mask, w, h, F);
    const std::string key = prefix + "/" + entries[entry].first + "." + std::to_string(frame);
    write(key, encode(w * F, h * F, pixels, mask));
}

void PixelPackBuilder::buildStandalone(const std::string& key, int width, int height, ByteView pixels,
                                       const std::vector<bool>& solid, ByteView palette) const {
    const int F = options_.factor;
    const size_t count = size_t(width) * size_t(height);
    Bytes rgb(count * 3);
    for (size_t i = 0; i < count; ++i) std::copy_n(palette.begin() + 3 * pixels[i], 3, rgb.begin() + std::ptrdiff_t(3 * i));
    // The colours under transparent pixels are replaced first, as the upscaler would otherwise
    // blend them into the picture's edges.
    const Bytes filled = dilate(rgb, solid, width, height);
    const std::vector<int32_t> g = guide(*upscaler_, F, filled, width, height);
    checkMemory();  // the upscaler's work is the most an image holds
    Bytes filtered = PixelFilter::constrain(pixels, width, height, g, palette, solid, F);
    Bytes solidBytes(count);
    for (size_t i = 0; i < count; ++i) solidBytes[i] = solid[i] ? 1 : 0;
    const Bytes solidBig = enlarge(solidBytes, width, height, F);
    for (size_t i = 0; i < filtered.size(); ++i) {
        // Transparent blocks are set to 255 before the smoothing, which then gives real colours to
        // the new edge pixels among them.
        if (!solidBig[i]) filtered[i] = 255;
    }
    auto [out, mask] = smoothed(filtered, solidBytes, width, height, F);
    for (size_t i = 0; i < out.size(); ++i) {
        // The smoothing can also cut corners off opaque blocks; those pixels still hold a colour
        // and become 255 here, so that pixels and mask agree.
        if (!mask[i]) out[i] = 255;
    }
    write(key, encode(width * F, height * F, out, mask));
}

}  // namespace quorvane
