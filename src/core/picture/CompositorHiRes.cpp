// The compositor's view as high-resolution draw commands: the same layout and order as
// the 320 x 200 picture, with each room layer named by its art key so that the pack's
// enlarged copy can take its place.
#include <cmath>
#include <set>
#include <string_view>

#include "core/picture/Compositor.h"
#include "core/picture/HDArt.h"

namespace quorvane {

namespace {

// A corner that the fill would accept: on-screen numbers in front of the camera.
bool drawable(const Scene::Point& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[2] > 0;
}

}  // namespace

std::vector<HDCel> Compositor::hdCels(std::string_view room, const std::optional<Camera>& camera,
                                      const std::vector<DrawFigure>& figures,
                                      const std::map<std::string, int64_t>& spriteFrames,
                                      const std::vector<FlatCel>& flats) const {
    Layout view = layout(camera, figures, flats);
    // Every triangle of a texture shares its one pixel array.
    std::vector<std::vector<std::shared_ptr<const Bytes>>> textures(view.textures.size());
    for (size_t f = 0; f < view.textures.size(); ++f) {
        for (Bytes& pixels : view.textures[f]) textures[f].push_back(std::make_shared<const Bytes>(std::move(pixels)));
    }

    // Art keys name a picture by its entry name, so only the first sprite of a name has
    // pack art; a later entry of the same name is drawn enlarged from its own frames
    // rather than with the first one's art.
    std::vector<bool> keyed(sprites.size());
    std::set<std::string_view> named;
    for (size_t i = 0; i < sprites.size(); ++i) keyed[i] = named.insert(sprites[i].name).second;

    std::vector<HDCel> out;
    // Up to two triangles a polygon.
    size_t polygons = 0;
    for (const Cel& cel : view.cels) polygons += cel.kind == 1 ? 1 : 0;
    out.reserve(view.cels.size() + polygons);
    const std::array<std::array<size_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
    for (const Cel& cel : view.cels) {
        if (cel.flat) {
            const FlatCel& flat = flats[size_t(cel.poly)];
            out.emplace_back(HDSprite{std::make_shared<const CAMFrame>(flat.frame), int64_t(flat.x) - flat.frame.hotX,
                                      int64_t(flat.y) - flat.frame.hotY, std::nullopt});
        } else if (cel.kind == 0) {
            const Sprite& sprite = sprites[size_t(cel.poly)];
            const auto wanted = spriteFrames.find(sprite.name);
            const size_t k = frameIndex(sprite, wanted == spriteFrames.end() ? 0 : wanted->second);
            std::shared_ptr<const CAMFrame> frame(sprite.frames, &(*sprite.frames)[k]);
            const int64_t x = -int64_t(frame->hotX), y = -int64_t(frame->hotY);
            std::optional<std::string> key;
            if (keyed[size_t(cel.poly)]) key = HDArt::roomKey(room, sprite.name, int64_t(k));
            out.emplace_back(HDSprite{std::move(frame), x, y, std::move(key)});
        } else {
            const auto f = size_t(cel.fig);
            const EORMesh& mesh = figures[f].shape();
            const EORPoly& poly = mesh.polys[size_t(cel.poly)];
            const std::vector<Scene::Point>& screen = view.screen[f];
            const bool textured = poly.tex && *poly.tex >= 0 && size_t(*poly.tex) < mesh.textures.size() && poly.uv;
            std::optional<HDTexture> texture;
            if (textured) {
                const EORTexture& t = mesh.textures[size_t(*poly.tex)];
                texture = HDTexture{t.width, t.height, textures[f][size_t(*poly.tex)]};
            }
            const size_t count = poly.vi.size() == 3 ? 1 : 2;
            for (size_t k = 0; k < count; ++k) {
                HDTriangle command;
                bool ok = true;
                for (size_t c = 0; c < 3 && ok; ++c) {
                    const size_t at = triangles[k][c];
                    // The layout gives cels only to polygons whose indices are in range.
                    if (at >= poly.vi.size()) {
                        ok = false;
                        break;
                    }
                    const Scene::Point& p = screen[size_t(poly.vi[at])];
                    if (!drawable(p)) ok = false;
                    command.points[c] = {float(p[0]), float(p[1])};
                    if (textured) {
                        const std::vector<int>& uv = *poly.uv;
                        if (2 * at + 1 >= uv.size()) {
                            ok = false;
                        } else {
                            command.uv.push_back({float(uv[2 * at]), float(uv[2 * at + 1])});
                        }
                    }
                }
                if (!ok) continue;
                command.texture = texture;
                command.color = uint8_t(view.colors[f][size_t(cel.poly)]);
                out.emplace_back(std::move(command));
            }
        }
    }
    return out;
}

}  // namespace quorvane
