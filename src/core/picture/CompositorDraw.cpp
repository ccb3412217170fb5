// The polygon fill of the compositor: a polygon is split into triangles, triangles
// that reach behind the camera are left out whole, and each triangle covers the pixels
// whose centres its barycentric coordinates hold, flat-coloured or with its texture
// mapped linearly on the screen (no perspective correction, no back-face culling).
// Each row visits only the columns near the triangle, and decides most pixels from
// the edge functions' numerators alone; pixels on or next to an edge, and every
// textured pixel, take the weights with their divisions, so the picture is the one
// the per-pixel weights give. Drawing front to back, the fill leaves the pixels a
// nearer cel drew (marked in the picture's map of drawn pixels) and marks those it writes.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The narrow fill also has a form with four columns to a vector, taken where the
// processor has AVX2 (decided when the program runs).
#define QUORVANE_FILL_AVX2 1
#endif

#include "core/picture/Compositor.h"
#include "core/picture/TriangleFill.h"

namespace quorvane {

namespace {

using Corner = TriangleFill::Corner;
using TextureSource = TriangleFill::Texture;
using Target = TriangleFill::Target;

bool drawable(const Scene::Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}

// The first integer column (or row) of a bounding box: the low end limited to 0 (and
// 1e9 at the top), the fraction dropped. The limits keep the conversion defined.
int64_t lowEnd(double v) { return int64_t(std::clamp(v, 0.0, 1e9)); }
int64_t highEnd(double v, int64_t last) { return int64_t(std::clamp(v, -1e9, double(last))); }

// The weights of pixel centre (px, py) are
//   w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / area,
//   w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / area,
//   w2 = 1 - w0 - w1,
// evaluated in exactly this order in doubles; a pixel is inside when all three are at
// least 0. Every way of filling below decides and shades each pixel with these very
// numbers, so that all give the same picture.
struct Edges {
    double x2 = 0, y2 = 0;
    double a0 = 0, b0 = 0, a1 = 0, b1 = 0;  // y1 - y2, x2 - x1, y2 - y0, x0 - x2
    double area = 0;                          // twice the signed area
};

// Shades pixel `pixel` whose weights are w0, w1, w2 (already found inside); false
// where its texel leaves it as it was.
inline bool shade(uint8_t& pixel, const std::array<Corner, 3>& c, const TextureSource* texture, int color, double w0,
                  double w1, double w2) {
    if (texture == nullptr) {
        pixel = uint8_t(color);
        return true;
    }
    // The weights lie in 0 to 1 here, so s and t stay near the coordinates; the limits
    // only make the conversion defined whatever the numbers.
    const double s = c[0].s * w0 + c[1].s * w1 + c[2].s * w2;
    const double t = c[0].t * w0 + c[1].t * w1 + c[2].t * w2;
    const double maxS = double(std::max<int64_t>(texture->width - 1, 0));
    const double maxT = double(std::max<int64_t>(texture->height - 1, 0));
    const auto si = int64_t(std::clamp(std::trunc(s), 0.0, maxS));
    const auto ti = int64_t(std::clamp(std::trunc(t), 0.0, maxT));
    const uint8_t texel = EORTexture::texel(texture->pixels, texture->width, texture->height, si, ti);
    if (texel == 255) return false;
    pixel = texel;
    return true;
}

// A texture coordinate cut toward zero and limited to 0 to `last` (a whole number):
// int64_t(std::clamp(std::trunc(v), 0.0, last)) for every number v, without the call.
inline int64_t texelIndex(double v, double last) {
    if (!(v < last)) return int64_t(last);
    return v > 0 ? int64_t(v) : 0;
}

// The weights of one pixel from its row's products, tested and shaded. `drawn` is the
// pixel's mark in the picture's marks of pixels a nearer cel drew, or null without
// them: a marked pixel is left alone, and one written is marked.
inline void exactPixel(const Edges& e, double dx, double row0, double row1, uint8_t& pixel, uint8_t* drawn,
                       const std::array<Corner, 3>& c, const TextureSource* texture, int color) {
    if (drawn != nullptr && *drawn != 0) return;
    const double w0 = (e.a0 * dx + row0) / e.area;
    const double w1 = (e.a1 * dx + row1) / e.area;
    const double w2 = 1 - w0 - w1;
    if (w0 >= 0 && w1 >= 0 && w2 >= 0 && shade(pixel, c, texture, color, w0, w1, w2) && drawn != nullptr) *drawn = 0xff;
}

// The mark of pixel (x, y) in the picture's marks, or null without them.
inline uint8_t* markOf(const Target& into, int64_t x, int64_t y) {
    return into.drawn != nullptr ? into.drawn + into.width * y + x : nullptr;
}

// Every pixel of the box computed as above: for corners so far out that the quick
// bounds below do not hold (the numbers may overflow or not be numbers at all).
void fillEveryPixel(const Edges& e, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                    const std::array<Corner, 3>& c, const TextureSource* texture, int color, Target into) {
    for (int64_t y = minY; y <= maxY; ++y) {
        const double py = double(y) + 0.5;
        const double row0 = e.b0 * (py - e.y2);
        const double row1 = e.b1 * (py - e.y2);
        uint8_t* line = into.pixels + into.width * y;
        for (int64_t x = minX; x <= maxX; ++x) {
            exactPixel(e, (double(x) + 0.5) - e.x2, row0, row1, line[x], markOf(into, x, y), c, texture, color);
        }
    }
}

// The ceiling and the floor of a number within +-2e9, by a cut toward zero moved by one
// where it cut the wrong way (no library call).
inline int64_t ceilOf(double v) {
    const auto cut = int64_t(v);
    return cut + (double(cut) < v ? 1 : 0);
}
inline int64_t floorOf(double v) {
    const auto cut = int64_t(v);
    return cut - (double(cut) > v ? 1 : 0);
}

// The columns of a row an edge lets in, and those it surely lets in. The edge's value
// g * (x + 0.5 - x2) + h, made positive inside, is at least -margin from the first
// column on (toward +1, or up to the last toward -1) and at least +margin over the
// sure run; `inverse` is 1 / g, or 0 for an edge that changes too little across a
// pixel to place a crossing: it leaves the row whole, and gives a sure run only when
// level (g exactly 0) and well inside. The crossings are estimated with a few roundings
// of relative size 2^-53 on numbers below 2^31, so they are within 1e-6 of the true
// ones; a slack of `rounding` columns covers that. A crossing beyond the picture by
// more than its limit leaves the row whole or empty, as the true one would.
inline void narrow(double g, double inverse, double h, double margin, double x2, int64_t& lo, int64_t& hi,
                   int64_t& sureLo, int64_t& sureHi) {
    constexpr double rounding = 1e-3;
    if (inverse == 0) {
        if (!(g == 0 && h >= margin)) sureLo = std::numeric_limits<int64_t>::max();
        return;
    }
    const double out = std::clamp(x2 - 0.5 + (-margin - h) * inverse, -1e9, 1e9);
    const double in = std::clamp(x2 - 0.5 + (margin - h) * inverse, -1e9, 1e9);
    if (g > 0) {
        lo = std::max(lo, ceilOf(out - rounding));
        sureLo = std::max(sureLo, ceilOf(in + rounding));
    } else {
        hi = std::min(hi, floorOf(out + rounding));
        sureHi = std::min(sureHi, floorOf(in - rounding));
    }
}

inline double inverseOf(double g, double margin) { return std::abs(g) >= margin && margin > 0 ? 1 / g : 0; }

// What a textured pixel found inside needs to take its texel from the reciprocal's
// weights: the reciprocal of the area and the error bounds of the texture coordinates.
// Inside, the weights lie in 0 to 1; the texture coordinates from the reciprocal's
// weights are then within errorS and errorT of the divided ones (about 23 units in the
// last place of the coordinates' sum of magnitudes; the bounds take 64).
struct TexelPick {
    TexelPick(const std::array<Corner, 3>& c, const TextureSource& texture, double area)
        : corners(c),
          source(texture),
          inverseArea(1 / area),
          errorS(0x1p-47 * (std::abs(c[0].s) + std::abs(c[1].s) + std::abs(c[2].s))),
          errorT(0x1p-47 * (std::abs(c[0].t) + std::abs(c[1].t) + std::abs(c[2].t))),
          maxS(double(std::max<int64_t>(texture.width - 1, 0))),
          maxT(double(std::max<int64_t>(texture.height - 1, 0))),
          usable(texture.width > 0 && texture.height > 0),
          texels(int64_t(texture.pixels.size())) {}

    // Shades a pixel found inside whose weights' numerators are n0 and n1 where the
    // reciprocal's weights settle its texel; false where only the divided weights can.
    // The weights by one reciprocal instead of two divisions differ from the divided
    // ones by at most a few units in the last place, so a texture coordinate whose cut
    // toward zero is the same at both ends of its error bound is the one the divided
    // weights give.
    // A marked pixel (`drawn` not null and not 0) is left alone; one written is marked.
    bool shade(uint8_t& pixel, uint8_t* drawn, double n0, double n1) const {
        if (drawn != nullptr && *drawn != 0) return true;
        const double v0 = n0 * inverseArea;
        const double v1 = n1 * inverseArea;
        const double v2 = 1 - v0 - v1;
        const double sv = corners[0].s * v0 + corners[1].s * v1 + corners[2].s * v2;
        const double tv = corners[0].t * v0 + corners[1].t * v1 + corners[2].t * v2;
        const int64_t si = texelIndex(sv - errorS, maxS);
        const int64_t ti = texelIndex(tv - errorT, maxT);
        if (si != texelIndex(sv + errorS, maxS) || ti != texelIndex(tv + errorT, maxT)) return false;
        // EORTexture::texel with the indices already within the texture.
        const int64_t at = ti * source.width + si;
        const uint8_t texel = usable && at < texels ? source.pixels[size_t(at)] : uint8_t{255};
        if (texel != 255) {
            pixel = texel;
            if (drawn != nullptr) *drawn = 0xff;
        }
        return true;
    }

    const std::array<Corner, 3>& corners;
    const TextureSource& source;
    double inverseArea, errorS, errorT, maxS, maxT;
    bool usable;
    int64_t texels;
};

// How a triangle with corners near the picture decides its pixels from the weights'
// numerators (see fill below), taken with the area's sign: s0 = sign * n0, s1 =
// sign * n1 and s2 = sign * ((area - n0) - n1), positive inside. A pixel is surely
// outside, surely inside, or left to the divided weights.
struct Decision {
    double absArea = 0;
    double margin = 0;
    static constexpr double tiny = 1e-290;
};

// A 64-bit word whose byte i is 0xff where bit i of the index is set.
constexpr std::array<uint64_t, 256> byteMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (size_t m = 0; m < 256; ++m) {
        for (size_t i = 0; i < 8; ++i) {
            if ((m >> i) & 1) masks[m] |= uint64_t(0xff) << (8 * i);
        }
    }
    return masks;
}();

// Bits of the columns of a row, lane i for column base + i.
struct RowBits {
    uint32_t inside = 0;   // surely inside
    uint32_t outside = 0;  // surely outside
};

// The decisions for the first 2 * pairs columns of a row from the columns' products
// g0dx = (sign * a0) * dx, g1dx = (sign * a1) * dx and the row's h0 = (sign * b0) * dy,
// h1 = (sign * b1) * dy. Multiplying by the sign first changes no product, and a sum of
// the negated numbers is the negated sum but for the sign of a zero, so s0 = g0dx + h0,
// s1 = g1dx + h1 and s2 = (|area| - s0) - s1 are the single pixel's numbers up to the
// sign of a zero, which no comparison below tells apart; "s0 and s1 at least 0" is
// "their minimum at least 0". Two ways of taking them, each lane with the single
// number's operations in the same order, so both decide alike: two columns at a time
// (SSE2, or one at a time without it), and four at a time (AVX2).
struct ByPairs {
    // g0dx and g1dx of the columns from base on.
    template <int64_t pairs>
    static void products(double* g0dx, double* g1dx, int64_t base, double x2, double g0, double g1) {
#if defined(__SSE2__)
        __m128d centre = _mm_set_pd(double(base) + 1.5, double(base) + 0.5);
        const __m128d two = _mm_set1_pd(2), at = _mm_set1_pd(x2), m0 = _mm_set1_pd(g0), m1 = _mm_set1_pd(g1);
        for (int64_t p = 0; p < pairs; ++p) {
            const __m128d dx = _mm_sub_pd(centre, at);
            _mm_store_pd(g0dx + 2 * p, _mm_mul_pd(m0, dx));
            _mm_store_pd(g1dx + 2 * p, _mm_mul_pd(m1, dx));
            centre = _mm_add_pd(centre, two);
        }
#else
        for (int64_t i = 0; i < 2 * pairs; ++i) {
            const double dx = (double(base + i) + 0.5) - x2;
            g0dx[i] = g0 * dx;
            g1dx[i] = g1 * dx;
        }
#endif
    }

    template <int64_t pairs>
    static RowBits decide(const double* g0dx, const double* g1dx, double h0, double h1, const Decision& d) {
        RowBits bits;
#if defined(__SSE2__)
        const __m128d r0 = _mm_set1_pd(h0), r1 = _mm_set1_pd(h1), ar = _mm_set1_pd(d.absArea);
        const __m128d zero = _mm_setzero_pd(), below = _mm_set1_pd(-Decision::tiny);
        const __m128d above = _mm_set1_pd(d.margin), under = _mm_set1_pd(-d.margin);
#pragma GCC unroll 8
        for (int64_t p = 0; p < pairs; ++p) {
            const __m128d s0 = _mm_add_pd(_mm_load_pd(g0dx + 2 * p), r0);
            const __m128d s1 = _mm_add_pd(_mm_load_pd(g1dx + 2 * p), r1);
            const __m128d s2 = _mm_sub_pd(_mm_sub_pd(ar, s0), s1);
            const __m128d least = _mm_min_pd(s0, s1);
            const __m128d in = _mm_and_pd(_mm_cmpge_pd(least, zero), _mm_cmpgt_pd(s2, above));
            const __m128d out = _mm_or_pd(_mm_cmplt_pd(least, below), _mm_cmplt_pd(s2, under));
            bits.inside |= uint32_t(_mm_movemask_pd(in)) << (2 * p);
            bits.outside |= uint32_t(_mm_movemask_pd(out)) << (2 * p);
        }
#else
        for (int64_t i = 0; i < 2 * pairs; ++i) {
            const double s0 = g0dx[i] + h0;
            const double s1 = g1dx[i] + h1;
            const double s2 = (d.absArea - s0) - s1;
            if (s0 >= 0 && s1 >= 0 && s2 > d.margin) bits.inside |= uint32_t(1) << i;
            if (s0 < -Decision::tiny || s1 < -Decision::tiny || s2 < -d.margin) bits.outside |= uint32_t(1) << i;
        }
#endif
        return bits;
    }
};

#if QUORVANE_FILL_AVX2
// The same with four columns to a vector: 2 * pairs is 8 or 16. (The comparisons
// are the ordered ones SSE2's are; no operation is fused.)
struct ByQuads {
    template <int64_t pairs>
    [[gnu::target("avx2")]] static void products(double* g0dx, double* g1dx, int64_t base, double x2, double g0,
                                                  double g1) {
        static_assert(pairs % 2 == 0);
        __m256d centre = _mm256_set_pd(double(base) + 3.5, double(base) + 2.5, double(base) + 1.5, double(base) + 0.5);
        const __m256d four = _mm256_set1_pd(4), at = _mm256_set1_pd(x2), m0 = _mm256_set1_pd(g0),
                      m1 = _mm256_set1_pd(g1);
        for (int64_t q = 0; q < pairs / 2; ++q) {
            const __m256d dx = _mm256_sub_pd(centre, at);
            _mm256_store_pd(g0dx + 4 * q, _mm256_mul_pd(m0, dx));
            _mm256_store_pd(g1dx + 4 * q, _mm256_mul_pd(m1, dx));
            centre = _mm256_add_pd(centre, four);
        }
    }

    template <int64_t pairs>
    [[gnu::target("avx2")]] static RowBits decide(const double* g0dx, const double* g1dx, double h0, double h1,
                                                   const Decision& d) {
        RowBits bits;
        const __m256d r0 = _mm256_set1_pd(h0), r1 = _mm256_set1_pd(h1), ar = _mm256_set1_pd(d.absArea);
        const __m256d zero = _mm256_setzero_pd(), below = _mm256_set1_pd(-Decision::tiny);
        const __m256d above = _mm256_set1_pd(d.margin), under = _mm256_set1_pd(-d.margin);
#pragma GCC unroll 4
        for (int64_t q = 0; q < pairs / 2; ++q) {
            const __m256d s0 = _mm256_add_pd(_mm256_load_pd(g0dx + 4 * q), r0);
            const __m256d s1 = _mm256_add_pd(_mm256_load_pd(g1dx + 4 * q), r1);
            const __m256d s2 = _mm256_sub_pd(_mm256_sub_pd(ar, s0), s1);
            const __m256d least = _mm256_min_pd(s0, s1);
            const __m256d in =
                _mm256_and_pd(_mm256_cmp_pd(least, zero, _CMP_GE_OQ), _mm256_cmp_pd(s2, above, _CMP_GT_OQ));
            const __m256d out =
                _mm256_or_pd(_mm256_cmp_pd(least, below, _CMP_LT_OQ), _mm256_cmp_pd(s2, under, _CMP_LT_OQ));
            bits.inside |= uint32_t(_mm256_movemask_pd(in)) << (4 * q);
            bits.outside |= uint32_t(_mm256_movemask_pd(out)) << (4 * q);
        }
        return bits;
    }
};
#endif

// The texel of a pixel found inside from its sign-taken numerators s0 and s1: the
// weights w0 = n0 / area = s0 / |area| (dividing the negated numbers gives the same
// quotient), w1 likewise and w2 = 1 - w0 - w1 exactly as shade() takes them, but for
// the sign of a zero weight, which changes no texture coordinate other than the sign
// of a zero one, cut to texel 0 either way. The indices are cut and limited as there,
// without the library calls. Without a texture it is not used.
struct DirectTexel {
    DirectTexel(const std::array<Corner, 3>& c, const TextureSource* texture)
        : corners(c),
          pixels(texture ? texture->pixels.data() : nullptr),
          width(texture ? texture->width : 0),
          texels(texture && texture->width > 0 && texture->height > 0 ? int64_t(texture->pixels.size()) : 0),
          maxS(texture ? double(std::max<int64_t>(texture->width - 1, 0)) : 0),
          maxT(texture ? double(std::max<int64_t>(texture->height - 1, 0)) : 0) {
#if defined(__SSE2__)
        c0 = _mm_set_pd(c[0].t, c[0].s);
        c1 = _mm_set_pd(c[1].t, c[1].s);
        c2 = _mm_set_pd(c[2].t, c[2].s);
        last = _mm_set_pd(maxT, maxS);
#endif
    }

    // `drawn` as in exactPixel, for a pixel not marked.
    void shade(uint8_t& pixel, uint8_t* drawn, double s0, double s1, double absArea) const {
#if defined(__SSE2__)
        // (s, t) in the two lanes of one register, each lane with the operations of
        // the single number in the same order. The index is limited as texelIndex
        // limits it (min gives the limit where v < last fails, max gives 0 where v > 0
        // fails) before it is cut toward zero; the limits are below 2^31.
        const __m128d w = _mm_div_pd(_mm_set_pd(s1, s0), _mm_set1_pd(absArea));
        const __m128d w0 = _mm_unpacklo_pd(w, w), w1 = _mm_unpackhi_pd(w, w);
        const __m128d w2 = _mm_sub_pd(_mm_sub_pd(_mm_set1_pd(1), w0), w1);
        const __m128d st = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, w0), _mm_mul_pd(c1, w1)), _mm_mul_pd(c2, w2));
        const __m128i index = _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(st, last), _mm_setzero_pd()));
        const int64_t at = int64_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))) * width + _mm_cvtsi128_si32(index);
#else
        const double w0 = s0 / absArea;
        const double w1 = s1 / absArea;
        const double w2 = 1 - w0 - w1;
        const double s = corners[0].s * w0 + corners[1].s * w1 + corners[2].s * w2;
        const double t = corners[0].t * w0 + corners[1].t * w1 + corners[2].t * w2;
        const int64_t at = texelIndex(t, maxT) * width + texelIndex(s, maxS);
#endif
        // EORTexture::texel with the indices already within the texture (an empty
        // texture has no texels).
        const uint8_t texel = at < texels ? pixels[at] : uint8_t{255};
        pixel = texel != 255 ? texel : pixel;
        if (drawn != nullptr) *drawn |= texel != 255 ? 0xff : 0;
    }

    const std::array<Corner, 3>& corners;
    const uint8_t* pixels;
    int64_t width, texels;
    double maxS, maxT;
#if defined(__SSE2__)
    __m128d c0, c1, c2, last;  // the corners' (s, t) and the largest indices
#endif
};

// Bits of `columns` (8 or 16) marks from `marks` on, bit i where mark i is not 0.
template <int64_t columns>
inline uint32_t markedBits(const uint8_t* marks) {
#if defined(__SSE2__)
    const __m128i row = columns == 8 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(marks))
                                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks));
    const auto unmarked = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(row, _mm_setzero_si128())));
    return ~unmarked & ((uint32_t(1) << columns) - 1);
#else
    uint32_t bits = 0;
    for (int64_t i = 0; i < columns; ++i) bits |= uint32_t(marks[i] != 0) << i;
    return bits;
#endif
}

// A triangle whose box, widened to `pairs` pairs of columns, is at most 16 columns
// wide, as the game's figures' are: every pixel of the box is decided as the single
// pixel's decision in fill below, the columns of a row all at once from products taken
// once per triangle. The pixels surely inside take the colour in one masked write per
// eight columns, or their texel by the direct formula. With the picture's marks of
// pixels a nearer cel drew, the marked pixels count as outside and those written are
// marked.
template <int64_t pairs, class Kernel, bool textured>
[[gnu::always_inline]] inline void fillNarrow(const Edges& e, const Decision& d, int64_t base, int64_t minX,
                                              int64_t maxX, int64_t minY, int64_t maxY,
                                              const std::array<Corner, 3>& c, const TextureSource* texture,
                                              int color, Target into) {
    const double sign = e.area > 0 ? 1 : -1;
    const double g0 = sign * e.a0, g1 = sign * e.a1, h0 = sign * e.b0, h1 = sign * e.b1;
    // dx = (double(x) + 0.5) - x2 for the columns from base on; the column centres are
    // whole numbers and halves, exact in either way of making them.
    alignas(32) std::array<double, 2 * pairs> g0dx, g1dx;
    Kernel::template products<pairs>(g0dx.data(), g1dx.data(), base, e.x2, g0, g1);
    const auto valid = uint32_t(((uint64_t(1) << (maxX - minX + 1)) - 1) << (minX - base));
    const uint64_t fill8 = uint64_t{0x0101010101010101} * uint8_t(color);
    const DirectTexel texel(c, texture);

    // The textured pixels found inside are shaded four rows at a time, from one mask of
    // 16 columns a row: one loop over them instead of one per row.
    uint64_t batch = 0;
    int64_t batched = 0;
    std::array<double, 4> batchRow0{}, batchRow1{};
    std::array<uint8_t*, 4> batchLine{}, batchMarks{};
    const auto shadeBatch = [&] {
        for (; batch != 0; batch &= batch - 1) {
            const auto k = size_t(std::countr_zero(batch));
            const size_t r = k >> 4, i = k & 15;
            texel.shade(batchLine[r][i], batchMarks[r] != nullptr ? batchMarks[r] + i : nullptr,
                        g0dx[i] + batchRow0[r], g1dx[i] + batchRow1[r], d.absArea);
        }
        batched = 0;
    };

    for (int64_t y = minY; y <= maxY; ++y) {
        const double dy = (double(y) + 0.5) - e.y2;
        const double row0 = h0 * dy;
        const double row1 = h1 * dy;
        uint8_t* line = into.pixels + into.width * y + base;
        uint8_t* marks = markOf(into, base, y);
        const uint32_t open = marks != nullptr ? valid & ~markedBits<2 * pairs>(marks) : valid;
        // A row whose columns are all drawn is not decided.
        if (open == 0) continue;
        const RowBits bits = Kernel::template decide<pairs>(g0dx.data(), g1dx.data(), row0, row1, d);
        const uint32_t inside = bits.inside & open;
        uint32_t unsure = open & ~bits.inside & ~bits.outside;

        if constexpr (!textured) {
            for (int64_t k = 0; k < 2 * pairs; k += 8) {
                const uint64_t mask = byteMasks[(inside >> k) & 255];
                uint64_t word;
                std::memcpy(&word, line + k, 8);
                word = (word & ~mask) | (fill8 & mask);
                std::memcpy(line + k, &word, 8);
                if (marks != nullptr) {
                    std::memcpy(&word, marks + k, 8);
                    word |= mask;
                    std::memcpy(marks + k, &word, 8);
                }
            }
        } else {
            batch |= uint64_t(inside) << (16 * batched);
            batchRow0[size_t(batched)] = row0;
            batchRow1[size_t(batched)] = row1;
            batchLine[size_t(batched)] = line;
            batchMarks[size_t(batched)] = marks;
            if (++batched == 4) shadeBatch();
        }
        for (; unsure != 0; unsure &= unsure - 1) {
            const auto i = int64_t(std::countr_zero(unsure));
            exactPixel(e, (double(base + i) + 0.5) - e.x2, e.b0 * dy, e.b1 * dy, line[i],
                       marks != nullptr ? marks + i : nullptr, c, texture, color);
        }
    }
    shadeBatch();
}

// Fills a triangle of a box at most 16 columns wide in a picture at least 16 wide.
template <class Kernel>
[[gnu::always_inline]] inline void fillNarrowBox(const Edges& e, const Decision& d, int64_t minX, int64_t maxX,
                                                 int64_t minY, int64_t maxY, const std::array<Corner, 3>& c,
                                                 const TextureSource* texture, int color, Target into) {
    // The columns from base on, 8 or 16 of them, hold the box and lie within the
    // picture, so that the masked writes stay in it.
    const int64_t base = std::min(minX, into.width - (maxX - minX < 8 ? 8 : 16));
    // 8 or 16 columns from base on: two sizes, so that the choice is mostly foreseen,
    // and the columns past the box cost little.
    const int64_t columns = maxX - base + 1;
    if (texture == nullptr) {
        if (columns <= 8) return fillNarrow<4, Kernel, false>(e, d, base, minX, maxX, minY, maxY, c, texture, color, into);
        return fillNarrow<8, Kernel, false>(e, d, base, minX, maxX, minY, maxY, c, texture, color, into);
    }
    if (columns <= 8) return fillNarrow<4, Kernel, true>(e, d, base, minX, maxX, minY, maxY, c, texture, color, into);
    return fillNarrow<8, Kernel, true>(e, d, base, minX, maxX, minY, maxY, c, texture, color, into);
}

[[gnu::noinline]] void fillNarrowByPairs(const Edges& e, const Decision& d, int64_t minX, int64_t maxX, int64_t minY,
                                         int64_t maxY, const std::array<Corner, 3>& c, const TextureSource* texture,
                                         int color, Target into) {
    fillNarrowBox<ByPairs>(e, d, minX, maxX, minY, maxY, c, texture, color, into);
}

#if QUORVANE_FILL_AVX2
[[gnu::target("avx2")]] void fillNarrowByQuads(const Edges& e, const Decision& d, int64_t minX, int64_t maxX,
                                               int64_t minY, int64_t maxY, const std::array<Corner, 3>& c,
                                               const TextureSource* texture, int color, Target into) {
    fillNarrowBox<ByQuads>(e, d, minX, maxX, minY, maxY, c, texture, color, into);
}
#endif

// Whether the narrow fill takes four columns to a vector: where the processor can,
// unless narrowed to SSE2 (tests compare the two).
std::atomic<bool> quadsAllowed{true};
#if QUORVANE_FILL_AVX2
// (The processor's features are read here first: this runs among the program's static
// initialisers, perhaps before the run-time library's own.)
const bool quadsAvailable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool quadsAvailable = false;
#endif

// A triangle of a wider box: each row narrowed to the columns the edges let in, the
// run surely inside all three filled at once. Out of line, as the narrow fill is the
// common one.
[[gnu::noinline]] void fillWide(const Edges& e, double margin, int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                                const std::array<Corner, 3>& c, const TextureSource* texture, int color, Target into) {
    const double x2 = e.x2, y2 = e.y2;
    const double sign = e.area > 0 ? 1 : -1;
    constexpr double tiny = Decision::tiny;
    const std::optional<TexelPick> pick =
        texture ? std::optional<TexelPick>(std::in_place, c, *texture, e.area) : std::nullopt;
    const TexelPick* picker = pick ? &*pick : nullptr;

    const double g0 = sign * e.a0, g1 = sign * e.a1, g2 = -sign * (e.a0 + e.a1);
    const double inverse0 = inverseOf(g0, 4 * margin), inverse1 = inverseOf(g1, 4 * margin),
                 inverse2 = inverseOf(g2, 4 * margin);

    for (int64_t y = minY; y <= maxY; ++y) {
        const double py = double(y) + 0.5;
        const double row0 = e.b0 * (py - y2);
        const double row1 = e.b1 * (py - y2);

        // The columns that can be inside, from the three edges' lines, and the run of
        // those surely inside all three (where the edges' values exceed four margins,
        // the computed ones exceed three: the quick test below would find them inside).
        int64_t lo = minX, hi = maxX, sureLo = minX, sureHi = maxX;
        narrow(g0, inverse0, sign * row0, 4 * margin, x2, lo, hi, sureLo, sureHi);
        narrow(g1, inverse1, sign * row1, 4 * margin, x2, lo, hi, sureLo, sureHi);
        narrow(g2, inverse2, std::abs(e.area) - sign * (row0 + row1), 4 * margin, x2, lo, hi, sureLo, sureHi);
        sureLo = std::max(sureLo, lo);
        sureHi = std::min(sureHi, hi);
        if (sureHi < sureLo) sureLo = hi + 1, sureHi = hi;

        uint8_t* line = into.pixels + into.width * y;
        uint8_t* marks = markOf(into, 0, y);
        const auto mark = [&](int64_t x) { return marks != nullptr ? marks + x : nullptr; };
        // A pixel found inside: its colour, or its texel where the reciprocal's weights
        // settle it; false where only the divided weights can. A marked pixel is left.
        const auto inside = [&](int64_t x, double n0, double n1) {
            if (picker == nullptr) {
                if (marks == nullptr || marks[x] == 0) {
                    line[x] = uint8_t(color);
                    if (marks != nullptr) marks[x] = 0xff;
                }
                return true;
            }
            return picker->shade(line[x], mark(x), n0, n1);
        };
        // The pixels of the row from `from` to `to`, each decided on its own.
        const auto decide = [&](int64_t from, int64_t to) {
            for (int64_t x = from; x <= to; ++x) {
                const double dx = (double(x) + 0.5) - x2;
                const double n0 = e.a0 * dx + row0;
                const double n1 = e.a1 * dx + row1;
                const double s0 = sign * n0, s1 = sign * n1, s2 = sign * ((e.area - n0) - n1);
                if (s0 < -tiny || s1 < -tiny || s2 < -margin) continue;  // surely outside
                if (s0 >= 0 && s1 >= 0 && s2 > margin && inside(x, n0, n1)) continue;  // surely inside
                exactPixel(e, dx, row0, row1, line[x], mark(x), c, texture, color);
            }
        };
        decide(lo, sureLo - 1);
        if (texture == nullptr && marks == nullptr) {
            if (sureLo <= sureHi) std::memset(line + sureLo, color, size_t(sureHi - sureLo + 1));
        } else {
            for (int64_t x = sureLo; x <= sureHi; ++x) {
                const double dx = (double(x) + 0.5) - x2;
                const double n0 = e.a0 * dx + row0;
                const double n1 = e.a1 * dx + row1;
                if (!inside(x, n0, n1)) exactPixel(e, dx, row0, row1, line[x], mark(x), c, texture, color);
            }
        }
        decide(sureHi + 1, hi);
    }
}

// Whether every pixel of a box at most 16 columns wide is marked drawn (false for a
// wider box, which is not looked at).
bool hiddenBox(int64_t minX, int64_t maxX, int64_t minY, int64_t maxY, const Target& into) {
    if (maxX - minX >= 16 || into.width < 16) return false;
    const int64_t base = std::min(minX, into.width - 16);
    const auto box = uint32_t(((uint64_t(1) << (maxX - minX + 1)) - 1) << (minX - base));
    for (int64_t y = minY; y <= maxY; ++y) {
        if ((markedBits<16>(into.drawn + into.width * y + base) & box) != box) return false;
    }
    return true;
}

}  // namespace

bool TriangleFill::hidden(double left, double right, double top, double bottom, const Target& into) {
    const int64_t minX = lowEnd(left), maxX = highEnd(right, into.width - 1);
    const int64_t minY = std::max(lowEnd(top), into.top), maxY = highEnd(bottom, into.height - 1);
    // An empty box holds no pixel to write.
    return maxX < minX || maxY < minY || (into.drawn != nullptr && hiddenBox(minX, maxX, minY, maxY, into));
}

bool TriangleFill::useWideVectors(bool allowed) {
    quadsAllowed.store(allowed, std::memory_order_relaxed);
    return allowed && quadsAvailable;
}

void TriangleFill::fill(const std::array<Corner, 3>& c, const TextureSource* texture, int color, Target into) {
    const double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y, x2 = c[2].x, y2 = c[2].y;
    const int64_t minX = lowEnd(std::min({x0, x1, x2}));
    const int64_t maxX = highEnd(std::max({x0, x1, x2}), into.width - 1);
    const int64_t minY = std::max(lowEnd(std::min({y0, y1, y2})), into.top);
    const int64_t maxY = highEnd(std::max({y0, y1, y2}), into.height - 1);
    if (maxX < minX || maxY < minY) return;

    // Either winding is drawn. Coordinates so large that the area is not a number give
    // no pixel inside.
    Edges e;
    e.x2 = x2, e.y2 = y2;
    e.area = (x2 - x1) * (y0 - y2) + (x0 - x2) * (y1 - y2);
    if (std::abs(e.area) < 1e-9) return;
    e.a0 = y1 - y2, e.b0 = x2 - x1, e.a1 = y2 - y0, e.b1 = x0 - x2;

    constexpr double near = 1 << 20;
    for (const double v : {x0, y0, x1, y1, x2, y2}) {
        if (!(std::abs(v) <= near)) return fillEveryPixel(e, minX, maxX, minY, maxY, c, texture, color, into);
    }

    // With corners this near, no number below overflows and the signs of the weights
    // follow from the numerators: w0 has the sign of n0 = a0 * dx + row0 times that of
    // the area (a quotient that rounds to -0 counts as inside, so a numerator of the
    // wrong sign but tinier than `tiny` is decided the long way), likewise w1. w2 is
    // the difference of rounded numbers; the sign of m2 = (area - n0) - n1 gives its
    // sign wherever |m2| exceeds `margin`, a bound on the rounding error of both
    // (2^-49 times the magnitudes involved, over twice what the error can reach).
    const double spanX = std::max(std::abs(double(minX) + 0.5 - x2), std::abs(double(maxX) + 0.5 - x2));
    const double spanY = std::max(std::abs(double(minY) + 0.5 - y2), std::abs(double(maxY) + 0.5 - y2));
    const double magnitude = std::abs(e.area) + (std::abs(e.a0) + std::abs(e.a1)) * spanX +
                             (std::abs(e.b0) + std::abs(e.b1)) * spanY;
    const double margin = 0x1p-49 * magnitude;
    // (The narrow fill takes texel indices as 32-bit numbers.)
    constexpr int64_t sides = int64_t(1) << 30;
    if (maxX - minX < 16 && into.width >= 16 && (!texture || (texture->width <= sides && texture->height <= sides))) {
        const Decision decision{std::abs(e.area), margin};
#if QUORVANE_FILL_AVX2
        if (quadsAvailable && quadsAllowed.load(std::memory_order_relaxed)) {
            return fillNarrowByQuads(e, decision, minX, maxX, minY, maxY, c, texture, color, into);
        }
#endif
        return fillNarrowByPairs(e, decision, minX, maxX, minY, maxY, c, texture, color, into);
    }
    fillWide(e, margin, minX, maxX, minY, maxY, c, texture, color, into);
}

void Compositor::draw(const EORPoly& poly, const EORMesh& mesh, int color, const std::vector<Bytes>& textures,
                      const std::vector<Scene::Point>& screen, Framebuffer& into) {
    const std::vector<int>& vi = poly.vi;
    if (vi.size() < 3) return;
    // Indices come from mesh files: a polygon that names a vertex that is not there is
    // left out whole.
    for (const int index : vi) {
        if (index < 0 || size_t(index) >= screen.size()) return;
    }

    const bool textured = poly.tex && *poly.tex >= 0 && size_t(*poly.tex) < mesh.textures.size() && poly.uv;
    TextureSource source;
    if (textured) {
        const EORTexture& texture = mesh.textures[size_t(*poly.tex)];
        source.width = texture.width;
        source.height = texture.height;
        // A pixel array the caller did not supply reads as transparent.
        if (size_t(*poly.tex) < textures.size()) source.pixels = textures[size_t(*poly.tex)];
    }

    const Target target{into.pixels.data(), Framebuffer::width, Framebuffer::height, nullptr};
    const std::array<std::array<size_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
    const size_t count = vi.size() == 3 ? 1 : 2;
    for (size_t k = 0; k < count; ++k) {
        std::array<Corner, 3> corners;
        bool ok = true;
        for (size_t c = 0; c < 3 && ok; ++c) {
            const size_t at = triangles[k][c];
            const Scene::Point& p = screen[size_t(vi[at])];
            if (!drawable(p)) ok = false;
            corners[c].x = p[0];
            corners[c].y = p[1];
            if (textured) {
                const std::vector<int>& uv = *poly.uv;
                if (2 * at + 1 >= uv.size()) {
                    ok = false;
                } else {
                    corners[c].s = uv[2 * at];
                    corners[c].t = uv[2 * at + 1];
                }
            }
        }
        if (ok) TriangleFill::fill(corners, textured ? &source : nullptr, color, target);
    }
}

}  // namespace quorvane
