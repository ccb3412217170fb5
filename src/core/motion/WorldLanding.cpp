// MotionPart: the answers to a blocked move that the movement hands on. A figure with vertical
// speed that hits something lands (the end of a fall: on the floor, freed from walls by
// up to 40 probe placements, with a landing motion chosen by the impact speed) or, when
// it was not falling, goes back to its last free position. `collider` names the solid
// box a figure ran into, `mantleFits` tells whether the player fits on top of a box it is
// about to climb, and bouncy figures reflect their velocity off whatever stopped them.
#include <cmath>

#include "core/motion/BoxMath.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// The most a mantle climbs, and the margin the hull keeps from the sides of the box top.
constexpr int64_t mantleRise = 4096;
constexpr int64_t mantleMargin = 614;
constexpr int64_t freeingProbes = 40;
constexpr int64_t probeSpacing = 256;

void endFall(Figure& figure) {
    figure.falling = false;
    figure.hold = std::max<int64_t>(figure.hold - 1, 0);
    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = false;
}

// v - ((v * elasticity) >> 8), kept to 32 bits.
int64_t damped(int64_t v, int64_t elasticity) {
    const auto v32 = int64_t(int32_t(uint32_t(uint64_t(v))));
    const int64_t loss = int64_t(uint64_t(v32) * uint64_t(elasticity)) >> 8;
    return int64_t(int32_t(uint32_t(uint64_t(v32) - uint64_t(loss))));
}

}  // namespace

std::optional<World::Collider> MotionPart::collider(Figure& figure) {
    return collider(figure, queryHull(figure, std::nullopt));
}

std::optional<World::Collider> MotionPart::collider(Figure& figure, const HullQuery& q) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = areaIn(figure, scratch);
    const std::vector<int64_t>& members = area ? area->members : everyBox();
    std::vector<PhysBox> built;
    if (!boxes) built = physBoxes();
    const std::vector<PhysBox>& all = boxes ? *boxes : built;
    std::optional<Collider> best;
    int32_t bestVolume = 0;
    for (const int64_t j : members) {
        if (j < 0 || j >= int64_t(all.size()) || all[size_t(j)].state != 1) continue;
        const int32_t v = boxmath::overlapVolume(q.lo, q.hi, all[size_t(j)].lo, all[size_t(j)].hi);
        if (v > bestVolume) {
            bestVolume = v;
            best = Collider{j, all[size_t(j)].lo, all[size_t(j)].hi};
        }
    }
    if (best) return best;
    if (figure.area && *figure.area >= 0 && *figure.area < int64_t(all.size())) {
        const PhysBox& anchor = all[size_t(*figure.area)];
        return Collider{*figure.area, anchor.lo, anchor.hi};
    }
    return std::nullopt;
}

bool MotionPart::mantleFits(Figure& figure, const Int3L& lo, const Int3L& hi) {
    const HullQuery q = queryHull(figure, std::nullopt);
    if (std::abs(wrapSub(hi[2], q.sup)) > mantleRise) return false;
    double a = std::fmod(figure.heading + 180, 360);
    if (a < 0) a += 360;
    a -= 180;
    const auto insideX = [&](bool strict) {
        const int64_t from = wrapAdd(lo[0], mantleMargin), to = wrapSub(hi[0], mantleMargin);
        return strict ? q.lo[0] > from && q.hi[0] < to : q.lo[0] >= from && q.hi[0] <= to;
    };
    bool fits = false;
    if (std::abs(a) < 15) {
        fits = insideX(true);
    } else if ((a > 75 && a < 105) || (a > -105 && a < -75)) {
        fits = q.lo[1] >= wrapAdd(lo[1], mantleMargin) && q.hi[1] <= wrapSub(hi[1], mantleMargin);
    } else if (std::abs(a) > 165) {
        fits = insideX(false);
    }
    if (fits) figure.heading = std::nearbyint(a / 90) * 90;
    return fits;
}

void MotionPart::verticalResponse(Figure& figure, const Vec3& start, const Vec3& good, int64_t bottom0) {
    if (!figure.falling) {
        setPos(figure, good, true);
        return;
    }
    if (world.playerName() && figure.name == *world.playerName()) {
        // The falling player keeps falling straight down where the move began, when it
        // fits there.
        (*figure.pos)[0] = start[0];
        (*figure.pos)[1] = start[1];
        const std::optional<PhysArea> area = updateArea(figure, figure.pos, std::nullopt);
        const HullQuery q = queryHull(figure, std::nullopt);
        if (collisionScore(area ? area->members : allBoxes(), q.lo, q.hi) <= 0) {
            figure.vx = 0;
            figure.vy = 0;
            return;
        }
    }
    const int64_t impact = figure.vz;
    const int64_t sup = queryHull(figure, std::nullopt).sup;
    endFall(figure);
    if (wrapAdd(bottom0, mantleRise) < sup) {
        figure.pos = start;
    } else {
        (*figure.pos)[2] += double(wrapSub(sup, bottom0));
    }
    const Vec3 p = *figure.pos;
    setPos(figure, p, false);
    // Freed from walls: +x and -y in turn, further each time, at the landing height.
    // That height is where placing put the figure: on its floor plus the exact foot
    // offset, which differs from P's height (made with the hull's foot offset, rounded
    // to whole centimetres) whenever the offset is not a whole number of centimetres.
    const double landed = (*figure.pos)[2];
    const std::vector<int64_t> every = allBoxes();
    bool freed = false;
    for (int64_t k = 0; k < freeingProbes; ++k) {
        const HullQuery q = queryHull(figure, std::nullopt);
        if (collisionScore(every, q.lo, q.hi) <= 0 && (*figure.pos)[2] == landed) {
            freed = true;
            break;
        }
        const double offset = double(probeSpacing * k);
        setPos(figure, k % 2 == 0 ? Vec3{p[0] + offset, p[1], p[2]} : Vec3{p[0], p[1] - offset, p[2]}, false);
    }
    if (!freed) setPos(figure, p, false);
    setPos(figure, *figure.pos, true);
    world.requestMotion(figure, impact < -639 ? "LAND_HARD" : impact < -319 ? "LAND_MEDIUM" : "LAND_SOFT", false);
}

void MotionPart::bounceCollision(Figure& figure, const Vec3& start) {
    const Vec3 ref = figure.prevPos.value_or(start);
    for (size_t k = 0; k < 3; ++k) figure.step[k] = truncated((*figure.pos)[k] - ref[k]);
    if (figure.falling) endFall(figure);
    bounce(figure);
}

void MotionPart::bounce(Figure& figure) {
    const Vec3 p = *figure.pos;
    using Axes = std::array<bool, 3>;
    static constexpr Axes sets[] = {{true, false, false}, {false, true, false}, {false, false, true},
                                    {true, true, false},  {true, false, true},  {false, true, true}};
    std::optional<Axes> chosen;
    for (const Axes& s : sets) {
        Vec3 t = p;
        for (size_t k = 0; k < 3; ++k) {
            if (s[k]) t[k] = p[k] - double(figure.step[k]);
        }
        mover(figure, t);
        const Hull h = hull(figure, *figure.pos, std::nullopt);
        const int64_t floor = support(h.lo, h.hi, areaOf(figure));
        const std::optional<PhysArea> area = updateArea(figure, figure.pos, std::nullopt);
        const HullQuery q = queryHull(figure, std::nullopt);
        if (h.lo[2] > floor && collisionScore(area ? area->members : allBoxes(), q.lo, q.hi) <= 0) {
            chosen = s;
            break;
        }
    }
    if (!chosen) {
        chosen = Axes{true, true, true};
        mover(figure, *figure.pos);
    }
    const std::array<int64_t, 3> v{figure.vx, figure.vy, figure.vz};
    std::array<int64_t, 3> w{};
    for (size_t k = 0; k < 3; ++k) w[k] = (*chosen)[k] ? int64_t(0 - uint64_t(v[k])) : v[k];
    figure.vx = damped(w[0], figure.elasticity);
    figure.vy = damped(w[1], figure.elasticity);
    figure.vz = damped(w[2], figure.elasticity);
    for (size_t k = 0; k < 3; ++k) figure.step[k] = damped(figure.step[k], figure.elasticity);
    if (const std::optional<int64_t> sound = world.audio.soundIndex(ScriptValue("_" + figure.type + "_BOUNCE"))) {
        const auto* self = world.figures.find(figure.name);
        world.audio.playSound(*sound, 255, 0, false, 1, self && self->get() == &figure ? *self : nullptr, nullptr);
    }
}

}  // namespace quorvane
