// Framebuffer drawing: clear, the masked blit and its translucent form, and the
// translucency table, computed while compiling.
#include "core/picture/Framebuffer.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

namespace {

constexpr Framebuffer::TranslucencyTable makeTranslucent() {
    Framebuffer::TranslucencyTable table{};
    for (int a = 0; a < 32; ++a) {
        for (int k = 0; k < 32; ++k) {
            const int p = (100 * k) / 31;
            const int v = a + ((31 - a) * p + 50) / 100;
            table[size_t(a)][size_t(k)] = uint8_t(std::min(v, 31));
        }
    }
    return table;
}

// Visits every frame row that lands on the screen's rows from `screenTop` to before
// `screenEnd` with the run of its columns inside the screen, as (screen index, frame
// index, count), masked pixels or not. Only the frame's rows and columns inside them are
// walked.
template <typename Run>
void eachVisibleRun(const CAMFrame& frame, int64_t x, int64_t y, Run&& run, int64_t screenTop = 0,
                    int64_t screenEnd = Framebuffer::height) {
    const int64_t w = frame.width;
    const int64_t h = frame.height;
    if (w <= 0 || h <= 0) return;
    // No frame reaches the screen from this far away (sizes and hot spots are 16-bit);
    // leaving early keeps the arithmetic below from overflowing.
    constexpr int64_t far = int64_t(1) << 40;
    if (x < -far || x > far || y < -far || y > far) return;
    const int64_t left = x - frame.hotX;
    const int64_t top = y - frame.hotY;
    const int64_t firstRow = std::max<int64_t>(0, screenTop - top);
    const int64_t endRow = std::min<int64_t>(h, screenEnd - top);
    const int64_t firstColumn = std::max<int64_t>(0, -left);
    const int64_t endColumn = std::min<int64_t>(w, Framebuffer::width - left);
    const auto available = int64_t(std::min(frame.pixels.size(), frame.mask.size()));
    for (int64_t row = firstRow; row < endRow; ++row) {
        const int64_t source = row * w;
        const int64_t target = (top + row) * Framebuffer::width + left;
        const int64_t end = std::min(endColumn, available - source);
        if (end > firstColumn) run(size_t(target + firstColumn), size_t(source + firstColumn), size_t(end - firstColumn));
    }
}

// Visits every frame pixel that lands on the screen and is present (mask set), with
// its screen index and colour.
template <typename Put>
void eachVisiblePixel(const CAMFrame& frame, int64_t x, int64_t y, Put&& put) {
    eachVisibleRun(frame, x, y, [&](size_t at, size_t source, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (frame.mask[source + i] != 0) put(at + i, frame.pixels[source + i]);
        }
    });
}

// The visible pixels of each row, sixteen at a time where there are as many: the
// frame's pixel where the mask is set, the picture's own where it is 0. `behind` (for
// drawing front to back) also leaves the pixels whose mark in `marks` is set, and marks
// those it writes.
template <bool behind>
void blitRuns(uint8_t* to, uint8_t* marks, const CAMFrame& frame, int64_t x, int64_t y, int64_t firstRow = 0,
              int64_t endRow = Framebuffer::height) {
    const uint8_t* from = frame.pixels.data();
    const uint8_t* mask = frame.mask.data();
    eachVisibleRun(frame, x, y, [&](size_t at, size_t source, size_t count) {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= count; i += 16) {
            auto* old = reinterpret_cast<__m128i*>(to + at + i);
            const __m128i zero = _mm_setzero_si128();
            const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            const __m128i unset = _mm_cmpeq_epi8(load(mask + source + i), zero);
            // Written: set in the frame's mask and, behind, not yet marked.
            __m128i open = _mm_cmpeq_epi8(zero, zero);
            if constexpr (behind) open = _mm_cmpeq_epi8(load(marks + at + i), zero);
            const __m128i written = _mm_andnot_si128(unset, open);
            const __m128i shown = load(from + source + i);
            _mm_storeu_si128(old, _mm_or_si128(_mm_andnot_si128(written, load(to + at + i)), _mm_and_si128(written, shown)));
            if constexpr (behind) {
                auto* marked = reinterpret_cast<__m128i*>(marks + at + i);
                _mm_storeu_si128(marked, _mm_or_si128(_mm_loadu_si128(marked), written));
            }
        }
#endif
        for (; i < count; ++i) {
            if (mask[source + i] != 0 && (!behind || marks[at + i] == 0)) {
                to[at + i] = from[source + i];
                if constexpr (behind) marks[at + i] = 0xff;
            }
        }
    }, firstRow, endRow);
}

}  // namespace

constinit const Framebuffer::TranslucencyTable Framebuffer::translucent = makeTranslucent();

void Framebuffer::clear(uint8_t colour) { pixels.fill(colour); }

void Framebuffer::blit(const CAMFrame& frame, int64_t x, int64_t y) {
    blitRuns<false>(pixels.data(), nullptr, frame, x, y);
}

void Framebuffer::blitBehind(const CAMFrame& frame, int64_t x, int64_t y, std::array<uint8_t, width * height>& drawn,
                             int64_t firstRow, int64_t endRow) {
    blitRuns<true>(pixels.data(), drawn.data(), frame, x, y, std::clamp<int64_t>(firstRow, 0, height),
                   std::clamp<int64_t>(endRow, 0, height));
}

void Framebuffer::blitTranslucent(const CAMFrame& frame, int64_t x, int64_t y) {
    eachVisiblePixel(frame, x, y, [&](size_t at, uint8_t s) {
        if (s == 255) return;
        const uint8_t d = pixels[at];
        if (d >= 128 && d <= 159 && s >= 1 && s <= 223) {
            pixels[at] = uint8_t((s & 0xE0) + translucent[s & 0x1F][size_t(d - 128)]);
        } else {
            pixels[at] = s;
        }
    });
}

}  // namespace quorvane
