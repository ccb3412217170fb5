// Waiting for the picture code: the picture of a monitor viewport (none yet), and the
// screen picture, which for now shows a playing movie and otherwise stays black.
#include <algorithm>

#include "core/picture/Framebuffer.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

std::shared_ptr<Framebuffer> World::viewportFrame(const std::string& camera) {
    (void)camera;
    return nullptr;
}

void World::renderPresentation(Framebuffer& into) {
    if (show.flic) {
        renderFlic(*show.flic, into);
        return;
    }
    into = Framebuffer{};
}

}  // namespace quorvane
