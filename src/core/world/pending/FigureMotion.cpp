// Waiting for figure motion, physics and player control: the services of that code that
// the tick calls. What they answer is what the motion code will answer: a motion's frame
// duration (without the player's attack-combo term) and a figure's hit points (its
// orientation and the turn toward its enemy are in WorldMotion.cpp). What they do is
// reduced until that code comes:
// settling moves a figure by its root movement and ends a GO walk on arrival, but finds
// no floor, starts no fall, applies no velocity and pushes nothing aside; the player's
// input, trigger boxes, texture animation and figures held in limbs do nothing yet.
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {


}  // namespace

int64_t World::motionDuration(Figure& figure) {
    if (figure.duration && figure.durId == figure.motId) return *figure.duration;
    const int64_t frameTime = figure.motionInfo ? figure.motionInfo->frameTime : 0;
    int64_t duration = wrapMul(figure.speed, frameTime);
    const bool isPlayer = playerName_ && figure.name == *playerName_;
    if (!isPlayer) {
        // Other figures play slower at difficulty 0 and faster above it.
        int64_t difficulty = 0;
        if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
            const auto found = machine->globals.find("_difficulty_level");
            if (found != machine->globals.end() && found->second.isInt()) difficulty = found->second.asInt();
        }
        duration = difficulty == 0 ? wrapAdd(duration, 128) : wrapAdd(duration, wrapMul(-64, difficulty));
    }
    figure.duration = duration;
    figure.durId = figure.motId;
    return duration;
}

int64_t World::hitPoints(const Figure& figure) const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return 0;
    const ScriptRecord record = machine->objectRecord(objectKey(figure.name));
    return record[0].isInt() ? record[0].asInt() : 0;
}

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

void World::updateTriggers(Figure& figure) { (void)figure; }

void World::stepTextures() {}

void World::placeLimbHeld() {}

}  // namespace quorvane
