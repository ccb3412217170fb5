// MotionPart: moving a figure through the boxes. Once per tick `settle` lets a figure with
// gravity follow its floor (up any step, down less than about half its height), starts
// a fall where the floor drops away (-102 a tick down to -1326) and, standing still,
// looks for an edge in front, behind and to either side. `frameMove` then adds the
// frames' root movement and the velocity, keeps the figure out of other figures'
// personal space and away from its avoidance points, and hands the move to `mover`,
// which tests it in substeps no longer than the hull's smallest side, stopping at the
// first solid position or at a trigger box with a block. A blocked move is answered by
// `collisionResponse`: a landing or a stopped leap (WorldLanding), a step up a low box,
// a slide along the wall, a mantle onto a climbable box and the bump sound.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/motion/BoxMath.h"
#include "core/text/Text.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using boxmath::footOffset;
using boxmath::rootHeight;

// Speed added each tick of a fall, and the last speed that still grows: from rest the
// speeds are -102, -204, ... -1326.
constexpr int64_t fallStep = 102;
constexpr int64_t fallLimit = -1279;

// Positions are kept inside the DOS engine's 32-bit world.
double inWorld(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
}

int64_t int32Wrap(int64_t v) { return int64_t(int32_t(uint32_t(uint64_t(v)))); }

// A centimetre length in engine units, cut toward zero.
int64_t units(int64_t centimetres) { return int64_t(int32Wrap(wrapMul(centimetres, 2048)) / 100); }

void suspendAI(Figure& figure, bool on) {
    if (figure.aiProc && !figure.aiProc->done) figure.aiProc->suspended = on;
}

// The part of a record from `from` to `to` (both included) up to its first zero byte,
// as UTF-8 with bytes that are not valid UTF-8 replaced.
std::string materialName(const Bytes& raw, size_t from, size_t to) {
    std::string bytes;
    for (size_t i = from; i <= to && i < raw.size() && raw[i] != 0; ++i) bytes.push_back(char(raw[i]));
    std::string out;
    for (size_t pos = 0; pos < bytes.size();) {
        const char32_t c = nextCodePoint(bytes, pos);
        appendUtf8(out, c >= 0xDC80 && c <= 0xDCFF ? char32_t(0xFFFD) : c);
    }
    return out;
}

}  // namespace

void MotionPart::settle(Figure& figure) {
    if (!figure.pos || !figure.frames) return;
    if (figure.gravity && !figure.rises) {
        const Hull h = hull(figure, *figure.pos, std::nullopt);
        std::vector<PhysArea> scratch;
        const PhysArea* area = findArea(figure, figure.pos, h, scratch);
        if (area) {
            const int64_t floor = floorUnder({h.lo[0], h.lo[1]}, {h.hi[0], h.hi[1]}, h.lo[2], h.hi[2], area, true);
            const int64_t threshold = wrapSub(h.lo[2], wrapMul(2, floorDiv(wrapSub(h.hi[2], h.lo[2]), 4)));
            if (floor >= threshold) {
                if (figure.vz == 0 && !figure.falling && !figure.invulnerable) whoah(figure, h.lo, h.hi, threshold, area);
            } else if (figure.vz == 0 && !figure.falling) {
                figure.falling = true;
                figure.hold = wrapAdd(figure.hold, 1);
                suspendAI(figure, true);
            }
            if (figure.falling && figure.vz >= fallLimit) figure.vz -= fallStep;
            if (figure.vz == 0 && !figure.noCollide) (*figure.pos)[2] = double(wrapAdd(floor, footOffset(figure)));
        }
    }
    frameMove(figure);
}

void MotionPart::whoah(Figure& figure, const Int3L& lo, const Int3L& hi, int64_t threshold, const PhysArea* area) {
    const int64_t cx = floorDiv(wrapAdd(lo[0], hi[0]), 2);
    const int64_t cy = floorDiv(wrapAdd(lo[1], hi[1]), 2);
    const int64_t half = floorDiv(wrapSub(hi[0], lo[0]), 2);
    const double h = figure.heading * (M_PI / 180.0);
    const int64_t t = truncated(double(half) * std::sin(h));
    const int64_t u = truncated(double(half) * std::cos(h));
    struct Probe {
        const char* motion;
        int64_t x, y;
    };
    const Probe probes[] = {{"WHOAH_FORWARD", wrapSub(cx, t), wrapSub(cy, u)},
                            {"WHOAH_BACKWARD", wrapAdd(cx, t), wrapAdd(cy, u)},
                            {"WHOAH_LEFT", wrapAdd(cx, u), wrapSub(cy, t)},
                            {"WHOAH_RIGHT", wrapSub(cx, u), wrapAdd(cy, t)}};
    for (const Probe& probe : probes) {
        const int64_t f = floorUnder({probe.x, probe.y}, {probe.x, probe.y}, lo[2], hi[2], area, false);
        if (f >= -819199 && f < threshold) {
            if (!figure.teeter) {
                figure.teeter = true;
                figure.setMotion(probe.motion, false, false, false, false);
            }
            return;
        }
    }
    figure.teeter = false;
}

void MotionPart::frameMove(Figure& figure) {
    if (!figure.pos) return;
    const bool moved = figure.rootMoved;
    const Vec3 base{(*figure.pos)[0] + figure.rootDelta[0], (*figure.pos)[1] + figure.rootDelta[1], (*figure.pos)[2]};
    figure.rootDelta = {0, 0};
    figure.rootMoved = false;
    const Int3L s{velocityStep(figure.vx, 512), velocityStep(figure.vy, 512), velocityStep(figure.vz, 512)};
    figure.step = s;
    Vec3 target{base[0] + double(s[0]), base[1] + double(s[1]), (*figure.pos)[2] + double(s[2])};
    target = pushTarget(figure, target);
    if (!moved && s[0] == 0 && s[1] == 0 && s[2] == 0 && target[0] == (*figure.pos)[0] &&
        target[1] == (*figure.pos)[1]) {
        figure.arriving = false;
        return;
    }
    const bool reached = moveAndRespond(figure, target);
    if (!figure.arriving) return;
    // The step that reaches a GO's target ends the walk and starts the motion deferred
    // behind it, or STAND.
    figure.arriving = false;
    if (!reached || !figure.go) return;
    figure.go.reset();
    const std::optional<Figure::AfterGo> after = std::move(figure.afterGo);
    figure.afterGo.reset();
    if (!figure.setMotion(after ? after->name : "STAND", after ? after->loop : true, false, false, false)) {
        figure.idx = 0;
    }
    if (after && after->token) after->token->id = figure.motId;
}

Vec3 MotionPart::pushTarget(Figure& figure, const Vec3& target) {
    if (world.hitPoints(figure) <= 0) return target;
    Vec3 out = target;
    // The override is looked up once for the walk: nothing in it writes properties.
    const auto overridden = world.propOverrides.find("PERSONAL_RADIUS");
    const auto radius = [this, &overridden](const Figure& f) {
        if (overridden != world.propOverrides.end()) return overridden->second;
        return world.personalRadius(f);
    };
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!figure.noCollide && machine) {
        std::optional<int64_t> own;  // the figure's own radius, found at the first neighbour
        // Read in place: nothing in the walk adds or removes figures.
        for (size_t i = 0; i < world.figures.size(); ++i) {
            const std::shared_ptr<Figure>& other = world.figures.valueAt(i);
            if (other.get() == &figure || !other->pos || other->hidden || other->noCollide) continue;
            const ScriptRecord* record = world.objectRecordOf(*other, *machine);
            if (record == nullptr || !(*record)[0].isInt() || (*record)[0].asInt() <= 0) continue;
            if (!own) own = units(radius(figure));
            const int64_t r = wrapAdd(*own, units(radius(*other)));
            out = pushOut(out, *other->pos, r);
        }
    }
    for (const Figure::Avoid& point : figure.avoid) {
        if (point.name.empty()) continue;
        const std::optional<World::Target> at = world.target(point.name);
        if (!at) continue;
        out = pushOut(out, Vec3{at->xy[0], at->xy[1], at->z}, units(point.radius));
    }
    return out;
}

bool MotionPart::moveAndRespond(Figure& figure, const Vec3& target) {
    const Vec3 start = *figure.pos;
    bool blocked = false;
    const bool reached = move(figure, target, blocked);
    if (figure.noCollide || !blocked) return reached;
    if (figure.bouncy) {
        bounceCollision(figure, start);
    } else {
        collisionResponse(figure, start, *figure.pos, figure.lastGood.value_or(Vec3{0, 0, 0}));
    }
    return false;
}

bool MotionPart::mover(Figure& figure, const Vec3& wanted) {
    bool blocked = false;
    return move(figure, wanted, blocked);
}

bool MotionPart::move(Figure& figure, const Vec3& wanted, bool& blocked) {
    blocked = false;
    Vec3 target{inWorld(wanted[0]), inWorld(wanted[1]), inWorld(wanted[2])};
    if (figure.zCap != 0 && figure.area && *figure.area >= 0 && *figure.area < int64_t(world.data.phys.size())) {
        const int64_t cap = int32Wrap(wrapAdd(truncated(world.data.phys[size_t(*figure.area)].lo[2]), figure.zCap));
        target[2] = std::min(target[2], double(cap));
    }
    figure.lastGood = figure.pos;
    const auto direct = [&] {
        figure.pos = target;
        if (!figure.noCollide && figureBlocked(figure, target)) {
            blocked = true;
            return false;
        }
        enterArea(figure, target);
        figure.lastGood = figure.pos;
        return true;
    };
    if (figure.noCollide || !figure.pos) return direct();

    const Vec3 start = *figure.pos;
    const int64_t dx = truncated(target[0] - start[0]);
    const int64_t dy = truncated(target[1] - start[1]);
    const int64_t dz = truncated(target[2] - start[2]);
    const Hull h = hull(figure, start, std::nullopt);
    const Int3L size{wrapSub(h.hi[0], h.lo[0]), wrapSub(h.hi[1], h.lo[1]), wrapSub(h.hi[2], h.lo[2])};
    if (std::abs(dx) < size[0] && std::abs(dy) < size[1] && std::abs(dz) < size[2]) return direct();
    const int64_t m = std::min({size[0], size[1], size[2]});
    if (m <= 0) return direct();
    // The substep count: the length over the smallest hull side, in the DOS engine's
    // 16 bits, so that no box thinner than the figure is skipped; at most 32767 tests.
    const int64_t q = wrapMul(approxLength(dx, dy, dz), 256) / m;
    const auto n = int64_t(int16_t(uint16_t(uint64_t(q) >> 8)));
    if (n <= 0) return direct();
    const auto part = [n](int64_t d) { return int32Wrap(wrapMul(d, 256) / (n * 256)); };
    const int64_t sx = part(dx), sy = part(dy), sz = part(dz);
    for (int64_t i = 1; i <= n; ++i) {
        const Vec3 p{start[0] + double(i * sx), start[1] + double(i * sy), start[2] + double(i * sz)};
        std::vector<PhysArea> scratch;
        const PhysArea* area = findArea(figure, p, std::nullopt, scratch);
        const HullQuery hq = queryHull(figure, p);
        const int32_t score = collisionScore(area ? area->members : everyBox(), hq.lo, hq.hi);
        blocked = score > 0 || hq.lo[2] < hq.sup;
        const auto stopAt = [&] {
            figure.pos = p;
            const std::vector<int64_t> scaled = scaleStep(figure.step, i, n);
            figure.step = {scaled[0], scaled[1], scaled[2]};
            return false;
        };
        if (blocked) return stopAt();
        figure.lastGood = p;
        if (triggerStop(figure, p)) return stopAt();
    }
    return direct();
}

std::vector<int64_t> MotionPart::allBoxes() { return everyBox(); }

const std::vector<int64_t>& MotionPart::everyBox() {
    // The tick's list when set, else the level's boxes (one for each record).
    const size_t count = boxes ? boxes->size() : world.data.phys.size();
    if (everyBox_.size() != count) {
        everyBox_.resize(count);
        for (size_t i = 0; i < count; ++i) everyBox_[i] = int64_t(i);
    }
    return everyBox_;
}

bool MotionPart::figureBlocked(Figure& figure, const Vec3& position) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = findArea(figure, position, std::nullopt, scratch);
    const HullQuery q = queryHull(figure, position);
    // The area's members, or every box, read in place.
    const int32_t score = collisionScore(area ? area->members : everyBox(), q.lo, q.hi);
    return score > 0 || q.lo[2] < q.sup;
}

void MotionPart::collisionResponse(Figure& figure, const Vec3& start, const Vec3& blocked, const Vec3& good) {
    figure.pos = blocked;
    const HullQuery q = queryHull(figure, std::nullopt);
    const std::optional<Collider> col = collider(figure, q);
    if (figure.vz != 0) {
        verticalResponse(figure, start, good, q.lo[2]);
        return;
    }
    // A step lower than a quarter of the hull's height is climbed at once.
    const int64_t reach = wrapSub(wrapAdd(q.lo[2], floorDiv(wrapSub(q.hi[2], q.lo[2]), 4)), rootHeight(figure));
    if (q.lo[2] < q.sup && q.sup < reach) {
        Vec3 up = *figure.pos;
        up[2] += double(wrapSub(q.sup, q.lo[2]));
        setPos(figure, up, true);
        return;
    }
    if (figure.rawSetPos || figure.rises) {
        figure.vx = figure.vy = figure.vz = 0;
        return;
    }
    if (!(good[0] == 0 && good[1] == 0 && good[2] == 0)) {
        const Vec3 alongY{start[0], blocked[1], start[2]};
        const Vec3 alongX{blocked[0], start[1], start[2]};
        if (!figureBlocked(figure, alongY)) {
            figure.pos = alongY;
        } else if (!figureBlocked(figure, alongX)) {
            figure.pos = alongX;
        } else {
            setPos(figure, good, true);
        }
    }
    figure.vx = figure.vy = figure.vz = 0;
    if (!figure.area || !col || !figure.frames) return;
    if (col->index < 0 || col->index >= int64_t(world.data.phys.size())) return;
    const Bytes raw = world.data.phys[size_t(col->index)].raw;

    const bool climbable = raw.size() >= 22 && (raw[21] & 2) != 0;
    if (climbable && col->index != *figure.area && figure.motion == "WALK" && figure.engineRequest) {
        if (queryHull(figure, std::nullopt).lo[2] < col->hi[2] && mantleFits(figure, col->lo, col->hi)) {
            const int64_t d = std::abs(wrapSub(col->hi[2], queryHull(figure, std::nullopt).sup));
            world.requestMotion(figure, d < 2048 ? "MANTLE_3" : d < 4096 ? "MANTLE_6" : "MANTLE_9", false);
        }
    }

    const std::string key =
        "_" + figure.type + "_BONK_" + figure.motion.value_or("") + "_" + materialName(raw, 45, 53);
    if (const std::optional<int64_t> sound = world.audio.ambientId(key)) {
        const auto* self = world.figures.find(figure.name);
        world.audio.playSound(*sound, 255, 0, false, 1, self && self->get() == &figure ? *self : nullptr, nullptr);
    }
}

}  // namespace quorvane
