// Waiting for texture animation and limb holding: the services of that code that the
// tick calls. Texture animation and figures held in limbs do nothing yet.
#include "core/world/World.h"

namespace quorvane {

void World::stepTextures() {}

void World::placeLimbHeld() {}

}  // namespace quorvane
