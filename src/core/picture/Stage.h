// Stage: a level's placed figures with their figure assets and a standing motion,
// posed for a camera at any tick, so that a viewer can draw them over the camera's
// room picture. It serves a viewer, not the game's frame loop: every call poses and
// places each figure afresh.
//
// The stage is written against what it uses of the figure assets and of the posed
// model handed to the room renderer, so it does not depend on how those are built:
//   Assets: constructible from (type name, const GameFolder&), throwing on failure;
//           `motions`, a list of motions each with an upper-case `name` and a list of
//           `frames`; `mesh`; and `pose(frame)`, the mesh's vertices posed for a frame
//           (points with [0..2] or x, y, z).
//   Draw:   brace-constructible from (name, shared pointer to the assets' mesh, world
//           points, empty texture map, the points' bounds as Scene::bounds gives them).
// The engine's stage is StageOf<FigureAssets, DrawFigure>.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/formats/FigureAssets.h"
#include "core/formats/GameFolder.h"
#include "core/formats/Level.h"
#include "core/formats/Camera.h"
#include "core/picture/Compositor.h"
#include "core/picture/Scene.h"

namespace quorvane {

template <typename Assets, typename Draw>
class StageOf {
public:
    using Motion = std::remove_cvref_t<decltype(std::declval<const Assets&>().motions.front())>;
    // Figure assets by type, kept by the caller from one stage to the next so that each
    // type is read once. Not to be shared between threads while a stage is built.
    using Cache = std::map<std::string, std::shared_ptr<const Assets>>;

    struct Placed {
        std::string instance;
        std::shared_ptr<const Assets> assets;
        Scene::Point position{};
        Motion motion;  // the motion shown
    };

    std::vector<Placed> placed;  // in the order of the level's figures

    // Reads the assets of each figure type not yet in the cache; a failure ends the
    // construction (assets read before it stay cached). Figures whose assets have no
    // motion, or whose chosen motion has no frames, are left out.
    StageOf(const Level& level, const GameFolder& game, Cache& cache) {
        for (const LevelFigure& figure : level.figures) {
            auto found = cache.find(figure.type);
            if (found == cache.end()) {
                found = cache.emplace(figure.type, std::make_shared<const Assets>(figure.type, game)).first;
            }
            const std::shared_ptr<const Assets>& assets = found->second;
            const Motion* shown = nullptr;
            for (const Motion& motion : assets->motions) {
                if (motion.name == "STAND") {
                    shown = &motion;
                    break;
                }
            }
            if (!shown && !assets->motions.empty()) shown = &assets->motions.front();
            if (!shown || shown->frames.empty()) continue;
            placed.push_back({figure.instance, assets, figure.position, *shown});
        }
    }

    std::vector<std::string> instances() const {
        std::vector<std::string> names;
        for (const Placed& figure : placed) names.push_back(figure.instance);
        return names;
    }

    // The figures wholly in front of the camera (every vertex deeper than 200), posed
    // at `tick` (zero or more): each motion frame shows for two ticks, and the motion
    // repeats.
    std::vector<Draw> figures(const Camera& camera, int64_t tick) const {
        std::vector<Draw> result;
        for (const Placed& figure : placed) {
            const auto& frames = figure.motion.frames;
            const auto& frame = frames[size_t((tick / 2) % int64_t(frames.size()))];
            std::vector<Scene::Point> points;
            for (const auto& vertex : figure.assets->pose(frame)) points.push_back(toPoint(vertex));
            std::vector<Scene::Point> world = Scene::place(points, figure.position, 0);
            bool inFront = true;
            for (const Scene::Point& p : world) {
                // Written so that a depth that is not a number also leaves the figure out.
                if (!(Scene::project(p, camera)[2] > 200)) {
                    inFront = false;
                    break;
                }
            }
            if (inFront) {
                // The mesh stays with the assets; the pointer keeps them alive.
                using Mesh = std::remove_cvref_t<decltype(figure.assets->mesh)>;
                std::shared_ptr<const Mesh> mesh(figure.assets, &figure.assets->mesh);
                const auto bounds = Scene::bounds(world);
                result.push_back(Draw{figure.instance, std::move(mesh), std::move(world), {}, bounds});
            }
        }
        return result;
    }

private:
    template <typename P>
    static Scene::Point toPoint(const P& p) {
        if constexpr (requires { p.x; p.y; p.z; }) {
            return {double(p.x), double(p.y), double(p.z)};
        } else {
            return {double(p[0]), double(p[1]), double(p[2])};
        }
    }
};

using Stage = StageOf<FigureAssets, DrawFigure>;

}  // namespace quorvane
