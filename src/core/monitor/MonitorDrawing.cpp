// MonitorScreen: drawing a screen, into the 320 x 200 picture or at a high-resolution
// scale. Back to front: an optional underlay in dim greys (the picture behind the
// options dialog), the background, the viewport's shrunken camera picture in the
// screen's grey ramp, the element pictures in the CAM file's order (buttons by state,
// scales cut to their fill, gauges as a row of frames), label texts, lists, and the
// pointer on top. At high resolution only the background and the pointer may come
// from the art pack, and only when their art is exactly the scale's size; everything
// else is the game's own pixels enlarged, and text is drawn at the scale.
#include <algorithm>
#include <array>
#include <optional>

#include "core/monitor/MonitorScreen.h"
#include "core/picture/Framebuffer.h"
#include "core/picture/HiResFrame.h"
#include "core/picture/HiResPack.h"

namespace quorvane {

namespace {

// The pointer's frames stand this far from its position (its hot spots are placed for it).
constexpr int64_t pointerShiftX = 122;
constexpr int64_t pointerShiftY = 13;

// No frame reaches the picture from this far away; staying inside keeps sums in range
// (a script may put the pointer anywhere).
constexpr int64_t far = int64_t(1) << 40;
bool near(const ScreenPoint& p) { return p.x > -far && p.x < far && p.y > -far && p.y < far; }

// The grey each of the 256 colours of a palette becomes under a monitor.
std::array<uint8_t, 256> underlayGreys(const std::array<uint8_t, 768>& palette) {
    std::array<uint8_t, 256> greys{};
    for (size_t i = 0; i < 256; ++i) greys[i] = MonitorScreen::underlayGrey(&palette[3 * i]);
    return greys;
}

// The frame's first `columns` columns drawn opaque at (0, 0), as blit would.
void blitColumns(Framebuffer& into, const CAMFrame& frame, int64_t columns) {
    if (columns >= frame.width) {
        into.blit(frame, 0, 0);
        return;
    }
    if (columns <= 0) return;
    CAMFrame cut{int(columns), frame.height, frame.hotX, frame.hotY, {}, {}};
    const size_t available = std::min(frame.pixels.size(), frame.mask.size());
    for (int64_t row = 0; row < frame.height; ++row) {
        const size_t from = size_t(row * frame.width);
        if (from + size_t(columns) > available) break;  // a short frame draws what it holds
        cut.pixels.insert(cut.pixels.end(), frame.pixels.begin() + from, frame.pixels.begin() + from + columns);
        cut.mask.insert(cut.mask.end(), frame.mask.begin() + from, frame.mask.begin() + from + columns);
    }
    into.blit(cut, 0, 0);
}

// The rows [from, to) of a length clipped to [0, limit).
struct Span {
    int64_t from = 0;
    int64_t to = 0;
};
Span clip(int64_t start, int64_t length, int64_t limit) {
    return {std::clamp<int64_t>(start, 0, limit), std::clamp<int64_t>(start + length, 0, limit)};
}

// A game frame enlarged s times with its top-left at (x0, y0) high-resolution pixels,
// over at most `columns` of them, where its mask is set; with `translucent` by the
// translucency rule of the 320 x 200 picture.
void enlarged(HiResFrame& into, const CAMFrame& frame, int64_t x0, int64_t y0, int64_t columns, bool translucent) {
    const int64_t s = into.scale;
    const int64_t w = frame.width, h = frame.height;
    if (w <= 0 || h <= 0) return;
    if (x0 < -far || x0 > far || y0 < -far || y0 > far) return;
    const Span xs = clip(x0, std::min(columns, w * s), into.width());
    const Span ys = clip(y0, h * s, into.height());
    const size_t available = std::min(frame.pixels.size(), frame.mask.size());
    for (int64_t Y = ys.from; Y < ys.to; ++Y) {
        const int64_t row = (Y - y0) / s;
        uint8_t* line = into.pixels.data() + Y * into.width();
        for (int64_t X = xs.from; X < xs.to; ++X) {
            const size_t at = size_t(row * w + (X - x0) / s);
            if (at >= available || frame.mask[at] == 0) continue;
            const uint8_t c = frame.pixels[at];
            if (!translucent) {
                line[X] = c;
                continue;
            }
            if (c == 255) continue;
            const uint8_t d = line[X];
            line[X] = d >= 128 && d <= 159 && c >= 1 && c <= 223
                          ? uint8_t((c & 0xE0) + Framebuffer::translucent[c & 0x1F][size_t(d - 128)])
                          : c;
        }
    }
}

// Pack art copied where its mask is set, its top-left at (x0, y0).
void copyArt(HiResFrame& into, const CAMFrame& art, int64_t x0, int64_t y0) {
    if (x0 < -far || x0 > far || y0 < -far || y0 > far) return;
    const Span xs = clip(x0, art.width, into.width());
    const Span ys = clip(y0, art.height, into.height());
    const size_t available = std::min(art.pixels.size(), art.mask.size());
    for (int64_t Y = ys.from; Y < ys.to; ++Y) {
        for (int64_t X = xs.from; X < xs.to; ++X) {
            const size_t at = size_t((Y - y0) * art.width + (X - x0));
            if (at < available && art.mask[at] != 0) into.pixels[size_t(Y * into.width() + X)] = art.pixels[at];
        }
    }
}

// Pack art of a game frame when it is exactly s times its size, else the frame enlarged;
// (left, top) is the frame's top-left in 320 x 200 units.
void artOrEnlarged(HiResFrame& into, HiResPack& pack, const std::string& key, const CAMFrame& frame, int64_t left,
                   int64_t top) {
    const int64_t s = into.scale;
    const std::shared_ptr<const CAMFrame> art = pack.frame(key);
    if (art && art->width == int64_t(frame.width) * s && art->height == int64_t(frame.height) * s) {
        copyArt(into, *art, left * s, top * s);
    } else {
        enlarged(into, frame, left * s, top * s, int64_t(frame.width) * s, false);
    }
}

// Whether the element is the drawn kind and shown.
bool shown(const std::shared_ptr<MonitorScreen::Element>& e) { return e && e->active; }

// The frame a button shows in its state; none when it shows nothing.
std::optional<size_t> buttonFrame(const MonitorScreen::Element& e) {
    const int64_t count = int64_t(e.frames.size());
    int64_t index = 0;
    if (e.state == MonitorScreen::State::invisible) return std::nullopt;
    if (e.state == MonitorScreen::State::disabled) {
        index = count > 5 ? 5 : 1;
    } else {
        index = std::min<int64_t>(int64_t(e.state), count - 1);
    }
    if (index < 1 || index >= count) return std::nullopt;
    return size_t(index);
}

}  // namespace

// Every shown label, then every shown list, in the screen's order.
void MonitorScreen::drawTexts(const PutGlyph& put) {
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (shown(e) && e->kind == 'L' && !e->text.empty() && e->state != State::invisible) draw(e->text, *e, put);
    }
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (shown(e) && e->kind == 'T' && !e->entries.empty()) drawList(*e, put);
    }
}

uint8_t MonitorScreen::underlayGrey(const uint8_t* rgb) {
    const int64_t m = std::max({rgb[0], rgb[1], rgb[2]});
    const int64_t v = (m * 63 + 254) / 255;
    return uint8_t(128 + (v * 18) / 64);
}

std::string MonitorScreen::path(std::string_view entry, int64_t number) const {
    return "monitors/" + name + "/" + std::string(entry) + "." + std::to_string(number);
}

bool MonitorScreen::drawViewport(const std::string& camera, const Element& in, Framebuffer& into) {
    if (!viewportFrame || greyRamp.empty()) return false;
    const std::shared_ptr<Framebuffer> view = viewportFrame(camera);
    if (!view) return false;
    const Span xs = clip(in.x, in.width, Framebuffer::width);
    const Span ys = clip(in.y, in.height, Framebuffer::height);
    if (xs.from >= xs.to || ys.from >= ys.to) return false;
    std::array<uint8_t, 256> greys{};
    for (size_t i = 0; i < 256; ++i) greys[i] = greyIndex(*view, uint8_t(i));
    for (int64_t Y = ys.from; Y < ys.to; ++Y) {
        const int64_t sy = std::min<int64_t>((Y - in.y) * 200 / in.height, 199);
        for (int64_t X = xs.from; X < xs.to; ++X) {
            const int64_t sx = std::min<int64_t>((X - in.x) * 320 / in.width, 319);
            into.pixels[size_t(Y * Framebuffer::width + X)] = greys[view->pixels[size_t(sy * Framebuffer::width + sx)]];
        }
    }
    return true;
}

void MonitorScreen::render(Framebuffer& into, const Framebuffer* underlay) {
    into.palette.fill(0);
    std::copy_n(palette.begin(), std::min(palette.size(), into.palette.size()), into.palette.begin());
    into.pixels.fill(0);
    if (underlay) {
        const std::array<uint8_t, 256> greys = underlayGreys(underlay->palette);
        for (size_t i = 0; i < into.pixels.size(); ++i) into.pixels[i] = greys[underlay->pixels[i]];
    }
    if (background) into.blit(*background, 0, 0);

    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (shown(e) && e->kind == 'V' && viewport && viewport->element == e->name) {
            (void)drawViewport(viewport->camera, *e, into);
        }
    }
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (!shown(e) || e->kind == 'V') continue;
        const int64_t count = int64_t(e->frames.size());
        if (e->kind == 'B') {
            if (const std::optional<size_t> index = buttonFrame(*e)) into.blit(e->frames[*index], 0, 0);
        } else if (e->kind == 'S') {
            for (const auto& [k, v] : e->scale) {
                if (k < 0 || k >= count) continue;
                const CAMFrame& frame = e->frames[size_t(k)];
                blitColumns(into, frame, int64_t(frame.width) * v / 100);
            }
        } else if (e->gauge) {
            for (int64_t i = 1; i <= std::min(e->frame, count - 1); ++i) into.blit(e->frames[size_t(i)], 0, 0);
        } else if (e->kind != 'L' && e->frame > 0 && e->frame < count) {
            const CAMFrame& frame = e->frames[size_t(e->frame)];
            if (translucentKinds.contains(e->kind)) {
                into.blitTranslucent(frame, 0, 0);
            } else {
                into.blit(frame, 0, 0);
            }
        }
    }

    const PutGlyph put = [&into](const CaptionFont::Glyph& glyph, int64_t x, int64_t y, uint8_t colour) {
        for (size_t r = 0; r < size_t(glyph.height); ++r) {
            const int64_t row = y + int64_t(r);
            if (row < 0 || row >= Framebuffer::height) continue;
            const ByteView bytes = glyph.row(r);
            for (size_t c = 0; c < bytes.size(); ++c) {
                const int64_t column = x + int64_t(c);
                if (column < 0 || column >= Framebuffer::width || bytes[c] == 0) continue;
                into.pixels[size_t(row * Framebuffer::width + column)] = colour;
            }
        }
    };
    drawTexts(put);

    if (pointerFrame > 0 && pointerFrame < int64_t(pointerFrames.size()) && near(pointer)) {
        into.blit(pointerFrames[size_t(pointerFrame)], pointer.x - pointerShiftX, pointer.y - pointerShiftY);
    }
}

void MonitorScreen::render(HiResFrame& into, HiResPack& pack, const Framebuffer* underlay,
                           const HiResFrame* underlayHi) {
    const int64_t s = into.scale;
    into.reset(into.scale);
    if (underlay) {
        const std::array<uint8_t, 256> greys = underlayGreys(underlay->palette);
        if (underlayHi && underlayHi->scale == into.scale && underlayHi->pixels.size() == into.pixels.size()) {
            for (size_t i = 0; i < into.pixels.size(); ++i) into.pixels[i] = greys[underlayHi->pixels[i]];
        } else {
            Framebuffer grey;
            for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = greys[underlay->pixels[i]];
            into.enlarge(grey);
        }
    }
    if (background) {
        artOrEnlarged(into, pack, path(name, 0), *background, -int64_t(background->hotX), -int64_t(background->hotY));
    }

    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (!shown(e) || e->kind != 'V' || !viewport || viewport->element != e->name) continue;
        Framebuffer view;
        if (!drawViewport(viewport->camera, *e, view)) continue;
        const Span xs = clip(e->x, e->width, Framebuffer::width);
        const Span ys = clip(e->y, e->height, Framebuffer::height);
        for (int64_t Y = ys.from * s; Y < ys.to * s; ++Y) {
            for (int64_t X = xs.from * s; X < xs.to * s; ++X) {
                into.pixels[size_t(Y * into.width() + X)] = view.pixels[size_t((Y / s) * Framebuffer::width + X / s)];
            }
        }
    }
    for (const std::string& named : order) {
        const std::shared_ptr<Element> e = element(named);
        if (!shown(e) || e->kind == 'V') continue;
        const int64_t count = int64_t(e->frames.size());
        const bool translucent = translucentKinds.contains(e->kind);
        const auto put = [&](size_t index, int64_t columns) {
            const CAMFrame& frame = e->frames[index];
            enlarged(into, frame, -int64_t(frame.hotX) * s, -int64_t(frame.hotY) * s, columns, translucent);
        };
        const auto whole = [&](size_t index) { put(index, int64_t(e->frames[index].width) * s); };
        if (e->kind == 'B') {
            if (const std::optional<size_t> index = buttonFrame(*e)) whole(*index);
        } else if (e->kind == 'S') {
            for (const auto& [k, v] : e->scale) {
                if (k < 0 || k >= count) continue;
                put(size_t(k), (int64_t(e->frames[size_t(k)].width) * v / 100) * s);
            }
        } else if (e->gauge) {
            for (int64_t i = 1; i <= std::min(e->frame, count - 1); ++i) whole(size_t(i));
        } else if (e->kind != 'L' && e->frame > 0 && e->frame < count) {
            whole(size_t(e->frame));
        }
    }

    const PutGlyph put = [&into](const CaptionFont::Glyph& glyph, int64_t x, int64_t y, uint8_t colour) {
        into.drawGlyph(glyph, x, y, colour);
    };
    drawTexts(put);

    if (pointerFrame > 0 && pointerFrame < int64_t(pointerFrames.size()) && near(pointer)) {
        const CAMFrame& frame = pointerFrames[size_t(pointerFrame)];
        const std::string key = "monitors/" + pointerCAM + "/" + pointerEntry + "." + std::to_string(pointerFrame);
        artOrEnlarged(into, pack, key, frame, pointer.x - pointerShiftX - frame.hotX, pointer.y - pointerShiftY - frame.hotY);
    }
}

}  // namespace quorvane
