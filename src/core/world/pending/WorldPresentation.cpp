// Waiting for the picture code: the picture of a monitor viewport (none yet).
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

std::shared_ptr<Framebuffer> World::viewportFrame(const std::string& camera) {
    (void)camera;
    return nullptr;
}

}  // namespace quorvane
