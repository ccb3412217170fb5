// Close combat: the per-tick strike test and the player's automatic turn.
//
// Blows have no collision events of their own. Every tick, after a figure has settled
// on its floor, `updateHit` asks whether it is inside the striking window of a strike
// motion (never its first or last four frames) and, if so, whether the end of its
// striking limb, or the point one limb length beyond it, lies inside one of its
// enemy's collision volumes. The first contact of a motion decides the blow: the
// height of the contact gives the band, the side it came from gives the zone, and the
// target's current frame says per band and side whether that blow is guarded (blocked
// from the front) or always a super recoil. A hit goes on to `damage`. Then
// `autoTurn` nudges the player toward its enemy while it stands in an attack stance.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/picture/Scene.h"
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// The first and last frames of a strike motion are wind-up and recovery: no contact.
constexpr int64_t windowMargin = 4;
// A guarded band blocks blows coming from within this many degrees of the facing.
constexpr double guardArc = 110;
// Blows at least this strong knock the target into a super recoil.
constexpr int64_t superStrength = 20;

// Band indices into the hit zones.
constexpr int64_t topBand = 0;
constexpr int64_t middleBand = 2;
constexpr int64_t bottomBand = 4;

const MotionFrame& currentFrame(const Figure& figure) {
    const std::vector<MotionFrame>& frames = *figure.frames;
    return frames[size_t(std::min<int64_t>(int64_t(frames.size()) - 1, std::max<int64_t>(figure.idx, 0)))];
}

bool hasFrames(const Figure& figure) { return figure.frames && !figure.frames->empty(); }

Vec3 plus(const Vec3& a, const Vec3& b, double scale) {
    return {a[0] + b[0] * scale, a[1] + b[1] * scale, a[2] + b[2] * scale};
}

}  // namespace

World::LimbGeometry CombatPart::limbGeometry(const Figure& figure) const {
    LimbGeometry out;
    if (!figure.assets || !figure.pos || !hasFrames(figure)) return out;
    const Skeleton& skeleton = figure.assets->assets.skeleton;
    const SkeletonPose pose = skeleton.solve(&currentFrame(figure));
    const size_t n = std::min({pose.start.size(), pose.rot.size(), skeleton.limbs.size()});
    std::vector<Scene::Point> ends;
    std::vector<Scene::Point> dirs;
    for (size_t i = 0; i < n; ++i) {
        // Limbs extend along their own y axis.
        const Vec3& axis = pose.rot[i].r[1];
        ends.push_back(plus(pose.start[i], axis, double(skeleton.limbs[i].length)));
        dirs.push_back(axis);
    }
    out.ends = Scene::place(ends, *figure.pos, -figure.heading);
    out.dirs = Scene::place(dirs, {0, 0, 0}, -figure.heading);
    return out;
}

bool CombatPart::colHit(const Figure& target, const Vec3& point, const LimbGeometry& geometry) {
    if (!target.assets) return false;
    const std::vector<Limb>& limbs = target.assets->assets.skeleton.limbs;
    for (const ColVolume& volume : target.assets->assets.col) {
        if (volume.limb < 0 || size_t(volume.limb) >= geometry.ends.size()) continue;
        const auto limb = size_t(volume.limb);
        Vec3 centre = geometry.ends[limb];
        if (volume.mode != 0) {
            // The middle of the limb: half its length back from its end.
            const double length = limb < limbs.size() ? double(limbs[limb].length) : 0.0;
            centre = plus(centre, geometry.dirs[limb], -length * 0.5);
        }
        const double half = volume.half;
        if (std::abs(point[0] - centre[0]) < half && std::abs(point[1] - centre[1]) < half &&
            std::abs(point[2] - centre[2]) < half) {
            return true;
        }
    }
    return false;
}

void CombatPart::updateHit(Figure& f) {
    // The figure's own state first: most figures are in no strike.
    if (f.hitDone || f.frozen || !f.pos) return;
    if (!f.motionInfo || f.motionInfo->kind != 1 || !hasFrames(f)) return;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    const auto frameCount = int64_t(f.frames->size());
    if (f.idx < windowMargin || f.idx > frameCount - 1 - windowMargin) return;
    if (!f.enemy) return;
    const std::shared_ptr<Figure> target = world.figure(f.enemy);
    if (!target || !target->pos || !hasFrames(*target)) return;
    if (const std::shared_ptr<Figure> p = world.player(); p && p.get() != &f) p->enemy = f.name;

    const LimbGeometry striker = limbGeometry(f);
    const int64_t limb = f.motionInfo->strikeLimb;
    if (limb < 0 || limb >= int64_t(striker.ends.size())) return;
    const LimbGeometry struck = limbGeometry(*target);
    const Vec3& end = striker.ends[size_t(limb)];
    const Vec3 beyond = plus(end, striker.dirs[size_t(limb)], double(f.assets->assets.skeleton.limbs[size_t(limb)].length));
    // The collision file is optional, but a blow at a figure without one cannot land.
    if (target->assets && !target->assets->assets.colFound) {
        world.warn("BODY/" + target->assets->assets.type + ".COL not found: blows cannot hit figures of type " +
             target->assets->assets.type);
    }
    double h = 0;
    if (colHit(*target, end, struck)) {
        h = end[2];
    } else if (colHit(*target, beyond, struck)) {
        h = beyond[2];
    } else {
        return;
    }
    f.hitDone = true;

    // The band: above or below the target's root by a margin that grows with its feet.
    const int64_t foot = target->footOverride.value_or(target->assets ? target->assets->footOffset : 0);
    const int64_t margin = foot * 4096 / 25600;
    const double root = struck.ends.empty() ? target->pos->at(2) : struck.ends[0][2];
    const int64_t band = h > root + double(margin) ? topBand : root - double(margin) > h ? bottomBand : middleBand;
    const double a = world.relAngle(*target, *f.pos);
    const int64_t zone = band + (a < 0 ? 1 : 0);

    const int32_t word = currentFrame(*target).rootAngle[size_t(band / 2)] & 0xFFFF;
    const int q = (a < 0 ? word >> 8 : word) & 3;
    bool superRecoil = false;
    if (q == 1) {
        superRecoil = true;
    } else if (q == 2 && std::abs(a) < guardArc) {
        if (const std::optional<int64_t> index = world.audio.ambientId("_metal_clank_1"); index && *index >= 0) {
            world.audio.playSound(*index, 255, 0, false, 1, nullptr, nullptr);
        }
        hits_.push_back(Hit{machine->tick, f.name, target->name, f.motion.value_or(""), "BLOCKED"});
        return;
    } else {
        superRecoil = f.motionInfo->strength >= superStrength;
    }
    damage(*target, &f, f.motionInfo->strength, 0, zone, superRecoil);
}

void CombatPart::autoTurn(Figure& f) {
    if (world.vm.expired() || !world.playerName()) return;
    const auto* registered = world.figures.find(*world.playerName());
    if (!registered || registered->get() != &f) return;
    if (!f.combat || !f.enemy || !f.pos) return;
    const std::shared_ptr<Figure> enemy = world.figure(f.enemy);
    if (!enemy || !enemy->pos) return;
    const int64_t speed = prop(f, "AUTO_TURN_SPEED", 0);
    if (speed <= 0) return;
    if (++f.autoTurnCount < speed) return;
    f.autoTurnCount = 0;
    const std::string motion = pyLower(f.motion.value_or(""));
    if (motion != "atk_stand" && motion != "shoot") return;
    const int64_t d = roundEven(world.relAngle(f, *enemy->pos));
    const int64_t size = std::abs(d);
    if (size < 3 || size > 54) return;
    const int64_t step = size < 14 ? size / 2 : 6;
    f.heading -= double(d < 0 ? -step : step);
}

}  // namespace quorvane
