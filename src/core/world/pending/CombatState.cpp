// Waiting for combat, items, missiles and effects: the per-tick services of that code
// that the tick calls. Until it comes nothing fights, flies or breaks apart: missiles,
// free items, flat objects and fragments stay as they are, hits are not looked for,
// the player does not turn toward enemies by itself and motion events do not run.
#include "core/world/World.h"

namespace quorvane {

void World::moveMissile(Missile& missile) { (void)missile; }

void World::placeCarried(Missile& missile) { (void)missile; }

void World::moveFreeItem(Item& item) { (void)item; }

void World::tickMissile(Missile& missile) { (void)missile; }

void World::tickFlatObjects() {}

void World::tickFragments() {}

void World::updateHit(Figure& figure) { (void)figure; }

void World::autoTurn(Figure& figure) { (void)figure; }

void World::motionEvents(Figure& figure) { (void)figure; }

}  // namespace quorvane
