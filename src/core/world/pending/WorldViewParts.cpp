// Waiting for the flat objects, fragments, monitor screens and options dialog to be
// drawn: the world view draws none of the first three yet, a monitor screen shows its
// underlay (or its background on its own palette) and the credits draw nothing.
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

void World::drawCredits(Options& dialog, Framebuffer& into) {
    (void)dialog;
    (void)into;
}

}  // namespace quorvane
