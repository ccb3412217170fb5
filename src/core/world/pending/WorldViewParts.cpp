// Waiting for the flat objects and fragments to be drawn: the world view draws neither yet.
#include <algorithm>

#include "core/picture/Compositor.h"
#include "core/picture/HiResPack.h"
#include "core/world/World.h"

namespace quorvane {

std::vector<FlatCel> World::flatCels(const Camera& camera) {
    (void)camera;
    return {};
}

std::vector<DrawFigure> World::fragmentFigures(const Camera& camera) {
    (void)camera;
    return {};
}

}  // namespace quorvane
