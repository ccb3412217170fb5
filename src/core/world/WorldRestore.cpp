// World: applying the saved state of a figure record (FIGR or PLAY) to a newly made
// figure — its motion, flags, foot and height cap, a one-shot or death motion held on
// its last frame, velocity, enemy and avoidance points. Level loading uses it for the
// figures a level defines; restoring a saved game uses it for every figure.
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

void World::applyFigureRecord(Figure& figure, const ObjRec& record, const std::string& key,
                              const std::function<std::optional<std::string>(int64_t)>& name,
                              const std::function<std::optional<std::string>(int64_t)>& tag) {
    const std::string stored = record.motion();
    if (!stored.empty()) {
        const std::string motion = pyUpper(stored);
        if (figure.setMotion(motion, true, false, false, false)) {
            // The pose's own height is not counted twice.
            if (figure.pos && figure.frames && !figure.frames->empty()) {
                (*figure.pos)[2] -= double(figure.frames->front().pos[2]);
            }
        } else {
            warn("resume: " + key + ": motion " + pyRepr(stored) + " not found");
        }
    }

    if (record.buf.size() > 21) {
        const int64_t flags = record.flags();
        figure.gravity = (flags & ObjRec::flagGravity) != 0;
        figure.noCollide = (flags & ObjRec::flagCollisions) != 0;
        figure.hidden = (flags & ObjRec::flagHidden) != 0;
        figure.invulnerable = (flags & ObjRec::flagInvulnerable) != 0;
        figure.bouncy = (flags & ObjRec::flagBouncy) != 0;
        figure.combat = (flags & ObjRec::flagCombat) != 0;
    }

    figure.teeter = record.teeter();
    figure.zCap = record.zCap();
    if (!figure.assets || record.foot() != figure.assets->footOffset) figure.footOverride = record.foot();

    const auto standOnLastFrame = [&figure] {
        figure.loop = false;
        figure.idx = figure.frames && !figure.frames->empty() ? int64_t(figure.frames->size()) - 1 : 0;
        figure.finished = true;
    };
    if (figure.motion) {
        const Motion* m = figure.assets ? figure.assets->assets.motion(*figure.motion) : nullptr;
        const bool cycles = m && (m->loops ? *m->loops : isCycle(m->frames, (m->flags & 1) != 0));
        if (!cycles && record.motionTask() == 0) standOnLastFrame();
    }
    if (record.hp() <= 0 && figure.motion == "DIE") {
        standOnLastFrame();
        figure.frozen = true;
        figure.noIdle = true;
        figure.stopped = true;
    }

    const auto v = record.velocity();
    figure.vx = v[0];
    figure.vy = v[1];
    figure.vz = v[2];

    if (const int64_t enemy = record.enemy(); enemy != 0) {
        figure.enemy = tag(enemy) == "PLAY" ? std::optional<std::string>("PLAYER") : name(enemy);
    } else {
        figure.enemy.reset();
    }

    figure.avoid.clear();
    for (const ObjRec::Avoid& entry : record.avoid()) {
        figure.avoid.push_back(Figure::Avoid{name(entry.waypoint).value_or(std::string()), entry.radius});
    }
}

}  // namespace quorvane
