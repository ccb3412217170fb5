// The direct fill, kept as it was; see ReferenceFill.h.
#include "support/ReferenceFill.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::test {

namespace {

struct Corner {
    double x = 0, y = 0;  // screen position
    double s = 0, t = 0;  // texture coordinates, texels
};

bool drawable(const Scene::Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}

// The first integer column (or row) of a bounding box: the low end limited to 0 (and
// 1e9 at the top), the fraction dropped. The limits keep the conversion defined.
int64_t lowEnd(double v) { return int64_t(std::clamp(v, 0.0, 1e9)); }
int64_t highEnd(double v, int last) { return int64_t(std::clamp(v, -1e9, double(last))); }

struct TextureSource {
    ByteView pixels;
    int64_t width = 0, height = 0;
};

void fillTriangle(const std::array<Corner, 3>& c, const TextureSource* texture, int color, Framebuffer& into) {
    const double x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y, x2 = c[2].x, y2 = c[2].y;
    const int64_t minX = lowEnd(std::min({x0, x1, x2}));
    const int64_t maxX = highEnd(std::max({x0, x1, x2}), Framebuffer::width - 1);
    const int64_t minY = lowEnd(std::min({y0, y1, y2}));
    const int64_t maxY = highEnd(std::max({y0, y1, y2}), Framebuffer::height - 1);
    if (maxX < minX || maxY < minY) return;

    // Twice the signed area; either winding is drawn. Coordinates so large that the
    // area is not a number give no pixel inside below.
    const double area = (x2 - x1) * (y0 - y2) + (x0 - x2) * (y1 - y2);
    if (std::abs(area) < 1e-9) return;

    // w0 = ((y1 - y2) * (px - x2) + (x2 - x1) * (py - y2)) / area and
    // w1 = ((y2 - y0) * (px - x2) + (x0 - x2) * (py - y2)) / area, with the products
    // that stay the same along a row taken out of the loop (the same numbers result).
    const double a0 = y1 - y2, b0 = x2 - x1, a1 = y2 - y0, b1 = x0 - x2;
    for (int64_t y = minY; y <= maxY; ++y) {
        const double py = double(y) + 0.5;
        const double row0 = b0 * (py - y2);
        const double row1 = b1 * (py - y2);
        for (int64_t x = minX; x <= maxX; ++x) {
            const double dx = (double(x) + 0.5) - x2;
            const double w0 = (a0 * dx + row0) / area;
            const double w1 = (a1 * dx + row1) / area;
            const double w2 = 1 - w0 - w1;
            if (!(w0 >= 0 && w1 >= 0 && w2 >= 0)) continue;
            uint8_t& pixel = into.pixels[size_t(x + Framebuffer::width * y)];
            if (texture == nullptr) {
                pixel = uint8_t(color);
                continue;
            }
            // The weights lie in 0 to 1 here, so s and t stay near the coordinates;
            // the limits only make the conversion defined whatever the numbers.
            const double s = c[0].s * w0 + c[1].s * w1 + c[2].s * w2;
            const double t = c[0].t * w0 + c[1].t * w1 + c[2].t * w2;
            const double maxS = double(std::max<int64_t>(texture->width - 1, 0));
            const double maxT = double(std::max<int64_t>(texture->height - 1, 0));
            const auto si = int64_t(std::clamp(std::trunc(s), 0.0, maxS));
            const auto ti = int64_t(std::clamp(std::trunc(t), 0.0, maxT));
            const uint8_t texel = EORTexture::texel(texture->pixels, texture->width, texture->height, si, ti);
            if (texel != 255) pixel = texel;
        }
    }
}

}  // namespace

void referenceDraw(const EORPoly& poly, const EORMesh& mesh, int color, const std::vector<Bytes>& textures,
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
        if (ok) fillTriangle(corners, textured ? &source : nullptr, color, into);
    }
}


void referenceRender(const Compositor& compositor, const std::optional<Camera>& camera,
                     const std::vector<DrawFigure>& figures, const std::map<std::string, int64_t>& spriteFrames,
                     const std::vector<FlatCel>& flats, Framebuffer& into) {
    const Compositor::Layout view = compositor.layout(camera, figures, flats);
    into.palette = compositor.palette;
    into.clear(0);
    for (const Compositor::Cel& cel : view.cels) {
        if (cel.flat) {
            const FlatCel& flat = flats[size_t(cel.poly)];
            into.blit(flat.frame, flat.x, flat.y);
        } else if (cel.kind == 1) {
            const auto f = size_t(cel.fig);
            const auto p = size_t(cel.poly);
            referenceDraw(figures[f].shape().polys[p], figures[f].shape(), view.colors[f][p], view.textures[f],
                          view.screen[f], into);
        } else {
            const Compositor::Sprite& sprite = compositor.sprites[size_t(cel.poly)];
            const auto wanted = spriteFrames.find(sprite.name);
            into.blit((*sprite.frames)[Compositor::frameIndex(sprite, wanted == spriteFrames.end() ? 0 : wanted->second)],
                      0, 0);
        }
    }
}

}  // namespace quorvane::test
