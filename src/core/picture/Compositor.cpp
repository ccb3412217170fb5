// Compositor: the room's layer sprites, the shading of polygons, the back-to-front
// layout of a view and drawing it. The polygon fill is in CompositorDraw.cpp.
#include "core/picture/Compositor.h"

#include <algorithm>
#include <cmath>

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
                bool ok = true;
                double sum = 0;
                for (const int index : vi) {
                    if (index < 0 || size_t(index) >= screen.size() || !std::isfinite(screen[size_t(index)][2])) {
                        ok = false;
                        break;
                    }
                    sum += screen[size_t(index)][2];
                }
                if (!ok) continue;
                // The mean of finite depths can still overflow; such a polygon has no
                // place in the order either.
                const double depth = sum / double(vi.size());
                if (!std::isfinite(depth)) continue;
                out.cels.push_back({depth, 1, int64_t(f) * 100'000 + int64_t(p), int(f), int(p), false});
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

void Compositor::render(const std::optional<Camera>& camera, const std::vector<DrawFigure>& figures,
                        const std::map<std::string, int64_t>& spriteFrames, const std::vector<FlatCel>& flats,
                        Framebuffer& into) const {
    const Layout view = layout(camera, figures, flats);
    into.palette = palette;
    into.clear(0);
    for (const Cel& cel : view.cels) {
        if (cel.flat) {
            const FlatCel& flat = flats[size_t(cel.poly)];
            into.blit(flat.frame, flat.x, flat.y);
        } else if (cel.kind == 1) {
            const auto f = size_t(cel.fig);
            const auto p = size_t(cel.poly);
            draw(figures[f].mesh.polys[p], figures[f].mesh, view.colors[f][p], view.textures[f], view.screen[f], into);
        } else {
            const Sprite& sprite = sprites[size_t(cel.poly)];
            const auto wanted = spriteFrames.find(sprite.name);
            into.blit((*sprite.frames)[frameIndex(sprite, wanted == spriteFrames.end() ? 0 : wanted->second)], 0, 0);
        }
    }
}

}  // namespace quorvane
