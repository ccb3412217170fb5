// Waiting for player control, texture animation and limb holding: the services of that
// code that the tick calls. The player's input, texture animation and figures held in
// limbs do nothing yet.
#include "core/world/World.h"

namespace quorvane {

void World::applyPlayerInput() {}

void World::stepTextures() {}

void World::placeLimbHeld() {}

}  // namespace quorvane
