// Compositor: the room's layer sprites, the shading of polygons, the back-to-front
// layout of a view and drawing it. The polygon fill is in CompositorDraw.cpp.
#include "core/picture/Compositor.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/picture/TriangleFill.h"
#include "core/text/Text.h"

namespace quorvane {

namespace Shading {

std::vector<int> colors(const EORMesh& mesh) {
    std::vector<int> result;
    result.reserve(mesh.polys.size());
    for (const EORPoly& poly : mesh.polys) {
        const bool textured = poly.tex && *poly.tex >= 0 && size_t(*poly.tex) < mesh.textures.size() && poly.uv;
        int color = poly.color;
        if (!textured) {
            for (const auto& [first, length] : ramps) {
                if (color >= first && color <= first + length) {
                    color = first;
                    break;
                }
            }
        }
        result.push_back(color);
    }
    return result;
}

std::string textureKey(std::string_view name) {
    const std::u32string upper = codePoints(pyUpper(name));
    return fromCodePoints(std::u32string_view(upper).substr(0, 8));
}

std::vector<Bytes> texturePixels(const EORMesh& mesh, const std::map<std::string, int>& anim) {
    std::vector<Bytes> result;
    result.reserve(mesh.textures.size());
    for (size_t i = 0; i < mesh.textures.size(); ++i) {
        const EORTexture& texture = mesh.textures[i];
        const auto frames = mesh.frames.find(int(i));
        // An animated texture without frames has nothing to show but its own pixels.
        if (frames == mesh.frames.end() || frames->second.empty()) {
            result.push_back(texture.pixels);
            continue;
        }
        const auto wanted = anim.find(textureKey(texture.name));
        const int64_t last = int64_t(frames->second.size()) - 1;
        const int64_t n = std::clamp<int64_t>(wanted == anim.end() ? 0 : wanted->second, 0, last);
        result.push_back(frames->second[size_t(n)]);
    }
    return result;
}

}  // namespace Shading

Compositor::Compositor(const CAMFile& room) {
    std::copy_n(room.palette.begin(), std::min<size_t>(room.palette.size(), palette.size()), palette.begin());

    std::map<std::string, int> depths;
    for (const FlexEntry& entry : room.flex.entries) {
        if (entry.depth) depths[pyUpper(entry.name)] = *entry.depth;
    }
    const auto frames = room.allFrames();
    for (size_t i = 0; i < room.images.size(); ++i) {
        if (frames[i]->empty()) continue;
        Sprite sprite;
        sprite.name = pyUpper(room.images[i].name);
        const auto depth = depths.find(sprite.name);
        sprite.depth = depth == depths.end() ? 99999 : depth->second;
        sprite.frames = frames[i];
        sprites.push_back(std::move(sprite));
    }
}

std::vector<std::string> Compositor::spriteNames() const {
    std::vector<std::string> names;
    names.reserve(sprites.size());
    for (const Sprite& sprite : sprites) names.push_back(sprite.name);
    return names;
}

const std::vector<CAMFrame>* Compositor::frames(std::string_view named) const {
    for (const Sprite& sprite : sprites) {
        if (sprite.name == named) return sprite.frames.get();
    }
    return nullptr;
}

size_t Compositor::frameIndex(const Sprite& sprite, int64_t wanted) {
    const auto count = int64_t(sprite.frames->size());
    if (count == 0) return 0;
    int64_t k = std::min(wanted, count - 1);
    if (k < 0) k = k < -count ? 0 : count + k;
    return size_t(k);
}

namespace {

// A polygon's place in the depth order: the mean depth of its projected corners; none
// for a corner that does not exist or did not project, and for a mean that overflows.
std::optional<double> polygonDepth(const std::vector<int>& vi, const std::vector<Scene::Point>& screen) {
    double sum = 0;
    for (const int index : vi) {
        if (index < 0 || size_t(index) >= screen.size() || !std::isfinite(screen[size_t(index)][2])) return std::nullopt;
        sum += screen[size_t(index)][2];
    }
    const double depth = sum / double(vi.size());
    if (!std::isfinite(depth)) return std::nullopt;
    return depth;
}

}  // namespace

Compositor::Layout Compositor::layout(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                                      const std::vector<FlatCel>& flats) const {
    Layout out;
    size_t celCount = sprites.size() + flats.size();
    if (camera) {
        for (const DrawFigure& figure : figures) celCount += figure.mesh.polys.size();
    }
    out.cels.reserve(celCount);
    for (size_t j = 0; j < sprites.size(); ++j) {
        out.cels.push_back({double(sprites[j].depth), 0, int64_t(j), 0, int(j), false});
    }
    for (size_t i = 0; i < flats.size(); ++i) {
        // A depth that is not a number cannot be placed in the order.
        if (std::isnan(flats[i].depth)) continue;
        out.cels.push_back({flats[i].depth, 0, 1'000'000 + int64_t(i), 0, int(i), true});
    }
    if (camera) {
        out.screen.reserve(figures.size());
        for (size_t f = 0; f < figures.size(); ++f) {
            const DrawFigure& figure = figures[f];
            std::vector<Scene::Point> screen;
            screen.reserve(figure.world.size());
            for (const Scene::Point& p : figure.world) screen.push_back(Scene::project(p, *camera));
            for (size_t p = 0; p < figure.mesh.polys.size(); ++p) {
                const std::vector<int>& vi = figure.mesh.polys[p].vi;
                if (vi.empty()) continue;
                const std::optional<double> depth = polygonDepth(vi, screen);
                if (!depth) continue;
                out.cels.push_back({*depth, 1, int64_t(f) * 100'000 + int64_t(p), int(f), int(p), false});
            }
            out.screen.push_back(std::move(screen));
            out.colors.push_back(Shading::colors(figure.mesh));
            out.textures.push_back(Shading::texturePixels(figure.mesh, figure.anim));
        }
    }
    // Back to front, then by kind and order; the last keys (flats after sprites, then
    // figure and polygon) are the order the cels were added in, so every two cels
    // differ and no stable sort (with its scratch buffer) is needed.
    std::sort(out.cels.begin(), out.cels.end(), [](const Cel& a, const Cel& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.order != b.order) return a.order < b.order;
        if (a.flat != b.flat) return b.flat;
        if (a.fig != b.fig) return a.fig < b.fig;
        return a.poly < b.poly;
    });
    return out;
}

namespace {

// A figure polygon ready to fill: its first four vertex indices, the texture
// coordinates of those corners, and which of its triangles (0, 1, 2) and (0, 2, 3) are
// drawn (bit 0 and bit 1), all decided as Compositor::draw decides them.
struct Prim {
    std::array<int32_t, 4> v{};
    std::array<int, 8> uv{};
    int color = 0;
    int32_t fig = 0;
    int32_t tex = -1;  // the figure's texture, or -1 for a flat colour
    uint8_t triangles = 0;
};

// One cel to sort: its depth as a key that orders back to front as unsigned numbers,
// and its place in the order the cels are made in (sprites, flats, then each figure's
// polygons), which breaks ties as the layout's order does.
struct SortItem {
    uint64_t key = 0;
    uint32_t index = 0;
};

uint64_t backToFront(double depth) {
    const auto bits = std::bit_cast<uint64_t>(depth + 0.0);  // -0 counts as 0
    const uint64_t ascending = (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
    return ~ascending;
}

// Sorts by key, keeping the made order among equal keys: a stable radix sort, a byte
// at a time from the lowest, skipping bytes all keys share.
void sortBackToFront(std::vector<SortItem>& items) {
    if (items.size() < 2) return;
    std::vector<SortItem> scratch(items.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<size_t, 256> start{};
        for (const SortItem& item : items) ++start[(item.key >> shift) & 255];
        if (start[(items.front().key >> shift) & 255] == items.size()) continue;
        size_t sum = 0;
        for (size_t& n : start) {
            const size_t here = n;
            n = sum;
            sum += here;
        }
        for (const SortItem& item : items) scratch[start[(item.key >> shift) & 255]++] = item;
        items.swap(scratch);
    }
}

bool drawable(const Scene::Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}

}  // namespace

void Compositor::render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                        const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                        Framebuffer& into) const {
    into.palette = palette;
    into.clear(0);
    const auto drawSprite = [&](const Sprite& sprite) {
        const auto wanted = spriteFrames.find(sprite.name);
        into.blit((*sprite.frames)[frameIndex(sprite, wanted == spriteFrames.end() ? 0 : wanted->second)], 0, 0);
    };

    // The order of the cels as made is the layout's order among equal depths as long as
    // the sprites and each figure's polygons are fewer than the layout's order numbers
    // set apart; beyond that (never in the game's data) the layout decides.
    bool madeOrder = sprites.size() < 1'000'000;
    for (const DrawFigure& figure : figures) madeOrder = madeOrder && figure.mesh.polys.size() <= 100'000;
    if (!madeOrder) {
        const Layout view = layout(camera, figures, flats);
        for (const Cel& cel : view.cels) {
            if (cel.flat) {
                const FlatCel& flat = flats[size_t(cel.poly)];
                into.blit(flat.frame, flat.x, flat.y);
            } else if (cel.kind == 1) {
                const auto f = size_t(cel.fig);
                const auto p = size_t(cel.poly);
                draw(figures[f].mesh.polys[p], figures[f].mesh, view.colors[f][p], view.textures[f], view.screen[f],
                     into);
            } else {
                drawSprite(sprites[size_t(cel.poly)]);
            }
        }
        return;
    }

    // The cels as the layout makes them (the same ones, with the same depths), each
    // polygon with what its fill needs gathered in the order of the figure's data.
    std::vector<SortItem> items;
    std::vector<uint32_t> flatOf;
    std::vector<Prim> prims;
    std::vector<std::vector<Scene::Point>> screens;
    std::vector<std::vector<Bytes>> pixels;
    std::vector<std::vector<TriangleFill::Texture>> sources;
    size_t polygons = 0;
    if (camera) {
        for (const DrawFigure& figure : figures) polygons += figure.mesh.polys.size();
    }
    items.reserve(sprites.size() + flats.size() + polygons);
    prims.reserve(polygons);
    for (size_t j = 0; j < sprites.size(); ++j) items.push_back({backToFront(double(sprites[j].depth)), uint32_t(j)});
    for (size_t i = 0; i < flats.size(); ++i) {
        if (std::isnan(flats[i].depth)) continue;
        items.push_back({backToFront(flats[i].depth), uint32_t(items.size())});
        flatOf.push_back(uint32_t(i));
    }
    const size_t firstPrim = items.size();
    if (camera) {
        screens.reserve(figures.size());
        pixels.reserve(figures.size());
        sources.reserve(figures.size());
        for (size_t f = 0; f < figures.size(); ++f) {
            const DrawFigure& figure = figures[f];
            const EORMesh& mesh = figure.mesh;
            std::vector<Scene::Point>& screen = screens.emplace_back();
            screen.reserve(figure.world.size());
            for (const Scene::Point& p : figure.world) screen.push_back(Scene::project(p, *camera));
            const std::vector<int> colors = Shading::colors(mesh);
            const std::vector<Bytes>& texels = pixels.emplace_back(Shading::texturePixels(mesh, figure.anim));
            std::vector<TriangleFill::Texture>& source = sources.emplace_back(mesh.textures.size());
            for (size_t t = 0; t < mesh.textures.size(); ++t) {
                source[t].width = mesh.textures[t].width;
                source[t].height = mesh.textures[t].height;
                if (t < texels.size()) source[t].pixels = texels[t];
            }
            for (size_t p = 0; p < mesh.polys.size(); ++p) {
                const EORPoly& poly = mesh.polys[p];
                const std::vector<int>& vi = poly.vi;
                if (vi.empty()) continue;
                const std::optional<double> depth = polygonDepth(vi, screen);
                if (!depth) continue;
                // A polygon of fewer than three corners has its place but draws nothing.
                if (vi.size() < 3) continue;

                Prim prim;
                prim.fig = int32_t(f);
                prim.color = colors[p];
                const bool textured =
                    poly.tex && *poly.tex >= 0 && size_t(*poly.tex) < mesh.textures.size() && poly.uv;
                if (textured) prim.tex = int32_t(*poly.tex);
                const size_t corners = std::min<size_t>(vi.size(), 4);
                for (size_t c = 0; c < corners; ++c) {
                    prim.v[c] = int32_t(vi[c]);
                    if (textured && 2 * c + 1 < poly.uv->size()) {
                        prim.uv[2 * c] = (*poly.uv)[2 * c];
                        prim.uv[2 * c + 1] = (*poly.uv)[2 * c + 1];
                    }
                }
                const std::array<std::array<size_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
                const size_t count = vi.size() == 3 ? 1 : 2;
                for (size_t k = 0; k < count; ++k) {
                    bool drawn = true;
                    for (const size_t at : triangles[k]) {
                        if (!drawable(screen[size_t(vi[at])]) || (textured && 2 * at + 1 >= poly.uv->size())) {
                            drawn = false;
                        }
                    }
                    if (drawn) prim.triangles |= uint8_t(1 << k);
                }
                if (prim.triangles == 0) continue;
                items.push_back({backToFront(*depth), uint32_t(items.size())});
                prims.push_back(prim);
            }
        }
    }
    // Left out above: polygons that draw nothing, whose place in the order changes no
    // pixel; the order of the rest is unchanged by their absence.
    sortBackToFront(items);

    const TriangleFill::Target target{into.pixels.data(), Framebuffer::width, Framebuffer::height};
    const std::array<std::array<size_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
    // The polygons are read in depth order, all over their list: each is asked for a few
    // cels ahead, so that the fill need not wait for it.
    constexpr size_t ahead = 8;
    for (size_t n = 0; n < items.size(); ++n) {
        if (n + ahead < items.size() && items[n + ahead].index >= firstPrim) {
            __builtin_prefetch(&prims[items[n + ahead].index - firstPrim]);
        }
        const SortItem& item = items[n];
        if (item.index < sprites.size()) {
            drawSprite(sprites[item.index]);
            continue;
        }
        if (item.index < firstPrim) {
            const FlatCel& flat = flats[flatOf[item.index - sprites.size()]];
            into.blit(flat.frame, flat.x, flat.y);
            continue;
        }
        const Prim& prim = prims[item.index - firstPrim];
        const std::vector<Scene::Point>& screen = screens[size_t(prim.fig)];
        const TriangleFill::Texture* source = prim.tex >= 0 ? &sources[size_t(prim.fig)][size_t(prim.tex)] : nullptr;
        for (size_t k = 0; k < 2; ++k) {
            if ((prim.triangles & (1 << k)) == 0) continue;
            std::array<TriangleFill::Corner, 3> corners;
            for (size_t c = 0; c < 3; ++c) {
                const size_t at = triangles[k][c];
                const Scene::Point& p = screen[size_t(prim.v[at])];
                corners[c].x = p[0];
                corners[c].y = p[1];
                if (source) {
                    corners[c].s = prim.uv[2 * at];
                    corners[c].t = prim.uv[2 * at + 1];
                }
            }
            TriangleFill::fill(corners, source, prim.color, target);
        }
    }
}

}  // namespace quorvane
