// Waiting for player control: the service of that code that the tick calls. The
// player's input does nothing yet.
#include "core/world/World.h"

namespace quorvane {

void World::applyPlayerInput() {}

}  // namespace quorvane
