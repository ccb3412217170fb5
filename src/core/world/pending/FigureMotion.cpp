// Waiting for figure motion, physics and player control: the services of that code that
// the tick calls, reduced until that code comes:
// settling moves a figure by its root movement and ends a GO walk on arrival, but finds
// no floor, starts no fall, applies no velocity and pushes nothing aside; the player's
// input, texture animation and figures held in limbs do nothing yet.
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

void World::applyPlayerInput() {}

void World::settle(Figure& figure) {
    if (!figure.pos || !figure.frames) return;
    const bool moved = figure.rootMoved;
    (*figure.pos)[0] += figure.rootDelta[0];
    (*figure.pos)[1] += figure.rootDelta[1];
    figure.rootDelta = {0, 0};
    figure.rootMoved = false;
    if (!moved) {
        figure.arriving = false;
        return;
    }
    if (!figure.arriving) return;
    // The step that reaches a GO's target ends the walk and starts the motion deferred
    // behind it, or STAND.
    figure.arriving = false;
    if (!figure.go) return;
    figure.go.reset();
    const std::optional<Figure::AfterGo> after = std::move(figure.afterGo);
    figure.afterGo.reset();
    if (!figure.setMotion(after ? after->name : "STAND", after ? after->loop : true, false, false, false)) {
        figure.idx = 0;
    }
    if (after && after->token) after->token->id = figure.motId;
}

void World::stepTextures() {}

void World::placeLimbHeld() {}

}  // namespace quorvane
