// Waiting for items, missiles and effects: the per-tick services of that code that the
// tick calls. Until it comes nothing flies or breaks apart: missiles, flat
// objects and fragments stay as they are.
#include "core/world/World.h"

namespace quorvane {

void World::moveMissile(Missile& missile) { (void)missile; }

void World::placeCarried(Missile& missile) { (void)missile; }

void World::tickMissile(Missile& missile) { (void)missile; }

void World::tickFlatObjects() {}

void World::tickFragments() {}

}  // namespace quorvane
