// World: the small operations on figures that the movement statements and the tick
// share — engine motions and idle requests, stopping and snapping, angles and root
// heights, the live state of a physics box, named volumes of the level, the placing of
// a travelling figure after a level change — and the wait conditions of GO and MOTION.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// Changes a figure's motion and place on request, answers geometry questions about boxes and
// angles, and builds the predicates that waiting scripts poll. Requests end in Figure::setMotion
// or Figure::stopMotion, both of which raise the figure's motId, and that number or the identity
// of the figure's task is what the figure waits compare. A wait holds its figure weakly and
// reports true once the figure is destroyed or is no longer the one listed under its name.
// Placement combines the physics boxes with the hull and collision queries of the motion member.
constexpr int64_t placementStep = 204;
constexpr int placementMoves = 21;

bool startsWithQ(const std::string& name) { return !name.empty() && name.front() == 'Q'; }

}  // namespace

// A spawn keyed by type and motion, such as TYPE_MOTION, takes precedence, and then the figure
// itself is left alone here. A motion the type lacks is dropped before manualControl is cleared,
// so a failed lookup does not take control away.
void World::requestMotion(Figure& figure, const std::string& motion, bool loop) {
    if (spawnFor(figure, pyUpper(figure.type) + "_" + motion)) return;
    if (!figure.assets || !figure.assets->assets.motion(motion)) return;
    figure.manualControl = false;
    figure.setMotion(motion, loop, false, true, false);
}

// While the script machine is walking, the idle is only noted with the current tick instead of
// started. The note lasts until it is used or until setMotion or stopMotion clears it, so a motion
// started in the meantime wins over the idle.
void World::requestIdle(Figure& figure) {
    const std::string idle = figure.combat ? "ATK_STAND" : "STAND";
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (machine && machine->walking) {
        figure.pendingIdle = Figure::PendingIdle{idle, machine->tick};
        return;
    }
    figure.setMotion(idle, true, false, true, false);
}

// An unfinished DIE motion cannot be stopped, and without frames there is no pose to hold, so both
// cases leave even the confront task in place. The idleRequest set here survives stopMotion, while
// the next setMotion clears it.
void World::stopFigure(Figure& figure, bool tasks) {
    if (figure.motion == "DIE" && !figure.finished) return;
    if (!figure.frames || figure.frames->empty()) return;
    if (tasks) figure.confront.reset();
    figure.idleRequest = !figure.noIdle;
    figure.stopMotion();
}

// Velocity and pending step are zeroed with the move, so no leftover motion carries the figure
// past the target. Dropping go is what ends a goWait on that walk; a motion deferred in afterGo
// stays.
void World::goSnap(Figure& figure, const Vec3& target) {
    figure.pos = target;
    figure.vx = 0;
    figure.vy = 0;
    figure.vz = 0;
    figure.step = {0, 0, 0};
    figure.go.reset();
}

// Compares the first and last frames limb by limb and calls the motion a cycle when no angle
// differs by 21 or more: 100 against 120 still loops, 100 against 121 does not. Fewer than two
// frames, or a first frame without limbs, counts as a cycle.
bool World::isCycle(const std::vector<MotionFrame>& frames, bool turning) {
    if (frames.size() < 2 || frames.front().limbs.empty()) return true;
    const MotionFrame& first = frames.front();
    const MotionFrame& last = frames.back();
    const size_t limbs = std::min(first.limbs.size(), last.limbs.size());
    int64_t largest = 0;
    for (size_t i = 0; i < limbs; ++i) {
        for (size_t k = 0; k < 3; ++k) {
            // In a turning motion this angle holds the turn itself, which bakeTurn moves into the
            // heading, so a difference here does not mean the pose fails to close.
            if (turning && i == 0 && k == 2) continue;
            largest = std::max(largest, std::abs(int64_t(first.limbs[i][k]) - int64_t(last.limbs[i][k])));
        }
    }
    return largest < 21;
}

// Signed angle in degrees from the figure's facing to the point, within -180 to 180. Heading 0
// faces negative y: from the origin, (0, -100) gives 0 and (100, 0) gives 90. Headings grow the
// other way, so the heading that faces the point is the current one minus this result. A figure
// without a position is measured from the origin.
double World::relAngle(const Figure& figure, const Vec3& point) {
    const Vec3 pos = figure.pos.value_or(Vec3{});
    const double dx = point[0] - pos[0];
    const double dy = point[1] - pos[1];
    const double h = figure.heading * 0.017453292519943295;
    const double s = std::sin(h);
    const double c = std::cos(h);
    return std::atan2(c * dx - s * dy, -(s * dx + c * dy)) * 57.29577951308232;
}

// While rootStart is set, the new motion's root height has not been taken up yet, so the height
// setMotion saved from the previous motion still counts. After that it is the current frame's,
// with the index clamped into the frames.
int64_t World::modelRootZ(const Figure& figure) {
    if (figure.rootStart) return figure.appliedRootZ;
    if (!figure.frames || figure.frames->empty()) return 0;
    const size_t idx = figure.idx < 0 ? 0 : std::min(figure.frames->size() - 1, size_t(figure.idx));
    return (*figure.frames)[idx].pos[2];
}

// An integer script global named by phys.space overrides the record's own state, and only its low
// byte counts, so 257 reads as 1. A missing or non-integer global, or no machine, falls back to
// the stored state, which is not masked.
int64_t World::physState(const Phys& phys) const {
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        const auto found = machine->globals.find(phys.space);
        if (found != machine->globals.end() && found->second.isInt()) return found->second.asInt() & 0xFF;
    }
    return phys.state;
}

// The name must already be upper-cased, since only the object's name is converted here. The tag
// loop is outermost, so an IMAG box wins over a PHYS box of the same name wherever they stand in
// the level.
std::optional<World::Volume> World::levelVolume(const std::string& name) const {
    for (const char* tag : {"IMAG", "PHYS"}) {
        for (const LevelObject& o : data.objs) {
            if (o.tag != tag || !o.pos2 || pyUpper(o.name) != name) continue;
            Volume v;
            for (size_t i = 0; i < 3; ++i) {
                // The two stored corners may come in either order, so each axis is sorted to keep
                // lo at or below hi, as touches requires.
                v.lo[i] = double(std::min(o.pos[i], (*o.pos2)[i]));
                v.hi[i] = double(std::max(o.pos[i], (*o.pos2)[i]));
            }
            return v;
        }
    }
    return std::nullopt;
}

// Bounds are inclusive, so boxes that merely share a face touch: 0 to 10 meets 10 to 20. One
// separated axis is enough to rule contact out.
bool World::touches(const Int3L& lo, const Int3L& hi, const Volume& volume) {
    for (size_t i = 0; i < 3; ++i) {
        if (!(double(lo[i]) <= volume.hi[i] && double(hi[i]) >= volume.lo[i])) return false;
    }
    return true;
}

// The box is an index into the current physBoxes list; an index outside it contains nothing.
// Points on a face count as inside.
bool World::contains(int64_t box, const Int3L& point) {
    const std::vector<PhysBox> all = motion.physBoxes();
    if (box < 0 || box >= int64_t(all.size())) return false;
    const PhysBox& b = all[size_t(box)];
    for (size_t i = 0; i < 3; ++i) {
        if (point[i] < b.lo[i] || point[i] > b.hi[i]) return false;
    }
    return true;
}

// Puts the figure at pos and, unless it ignores collisions, steps it toward dest until its hull is
// free. Each round settles the height first, because the collision test depends on it.
void World::placeAfterLevelChange(Figure& figure, const Vec3& pos, double zq, std::array<double, 2> dest,
                                  bool firstDone) {
    figure.pos = pos;
    figure.go.reset();
    figure.manualControl = false;
    figure.vx = 0;
    figure.vy = 0;
    figure.vz = 0;
    figure.step = {0, 0, 0};
    if (figure.noCollide) return;

    for (int attempt = 0;; ++attempt) {
        Vec3& p = *figure.pos;
        // With firstDone the first round keeps the height given in pos; later rounds stand on a
        // different spot and must find their floor again.
        if (figure.gravity && !(attempt == 0 && firstDone)) {
            const auto x = int64_t(std::trunc(p[0]));
            const auto y = int64_t(std::trunc(p[1]));
            const auto z = int64_t(std::trunc(zq));
            const std::vector<PhysBox> all = motion.physBoxes();
            const auto under = [&](const PhysBox& b) {
                return b.lo[0] <= x && x <= b.hi[0] && b.lo[1] <= y && y <= b.hi[1];
            };
            // The floor is the highest of two kinds of candidate: the top of a solid box that
            // starts below z, and the bottom of a free box. With z at 100, a solid box from 0 to
            // 80 and a free box from 90 to 300 give 90.
            int64_t best = noFloor;
            bool onTop = false;
            bool seenQ = false;
            for (const PhysBox& b : all) {
                if (!under(b)) continue;
                if (b.state == 1) {
                    if (b.lo[2] < z && b.hi[2] > best) {
                        best = b.hi[2];
                        // Records whether z lies within the solid box that has just raised the
                        // floor; in that case the lowering below is skipped.
                        onTop = b.lo[2] <= z && z <= b.hi[2];
                    }
                } else if (b.state == 0) {
                    best = std::max(best, b.lo[2]);
                    if (startsWithQ(b.name)) seenQ = true;
                }
            }
            // With a floor of 90 and a Q box from -50 to 300 around z = 100, the floor drops to
            // -50.
            if (seenQ && !onTop) {
                // A lowered floor: a "Q" box of free space reaching above zq.
                for (const PhysBox& b : all) {
                    if (b.state == 0 && startsWithQ(b.name) && under(b) && z <= b.hi[2] && b.lo[2] < best) {
                        best = b.lo[2];
                    }
                }
            }
            // With no box under the figure, zq itself serves as the floor. The foot offset is then
            // added because pos is the root, which stands above the feet.
            const double floor = best > noFloor ? double(best) : zq;
            const int64_t foot = figure.footOverride.value_or(figure.assets ? figure.assets->footOffset : 0);
            p[2] = floor + double(foot);
        }
        const std::optional<PhysArea> area = motion.updateArea(figure, std::nullopt, std::nullopt);
        const HullQuery q = motion.queryHull(figure, std::nullopt);
        std::vector<int64_t> members;
        if (area) {
            members = area->members;
        } else {
            // Without an area to narrow the search, the hull is tested against every physics box.
            for (int64_t i = 0; i < int64_t(motion.physBoxes().size()); ++i) members.push_back(i);
        }
        if (motion.collisionScore(members, q.lo, q.hi) < 1) return;
        Vec3& moved = *figure.pos;
        // Both axes move by a full step even when already level with dest, so an axis that reaches
        // it swings around it: toward 1100, 1000 goes to 1204 and then back to 1000.
        moved[0] += moved[0] <= dest[0] ? placementStep : -placementStep;
        moved[1] += moved[1] <= dest[1] ? placementStep : -placementStep;
        // Bounds the search at 21 moves; the position after the last one is kept without another
        // collision test.
        if (attempt + 1 == placementMoves) return;
    }
}

// Only weak references are held, so waiting prolongs neither the figure nor the walk. Comparing go
// by identity means a new GO ends the wait on the old one, even toward the same target.
std::function<bool()> World::goWait(const std::shared_ptr<Figure>& figure, const std::shared_ptr<Go>& go) const {
    std::weak_ptr<Figure> watched = figure;
    std::weak_ptr<Go> walk = go;
    return [this, watched, walk] {
        const std::shared_ptr<Figure> f = watched.lock();
        if (!f) return true;
        const auto* present = figures.find(f->name);
        if (!present || *present != f) return true;
        return !f->go || f->go != walk.lock();
    };
}

// The token is held strongly because the motion may not have started: without an id the wait goes
// on. Once an id is set, the wait ends when that motion finishes or motId moves on. A dropped
// token's -1 does not match a motId counted up from 0.
std::function<bool()> World::motionWait(const std::shared_ptr<Figure>& figure,
                                        const std::shared_ptr<MotionToken>& token) const {
    std::weak_ptr<Figure> watched = figure;
    return [this, watched, token] {
        const std::shared_ptr<Figure> f = watched.lock();
        if (!f) return true;
        const auto* present = figures.find(f->name);
        if (!present || *present != f) return true;
        if (!token->id) return false;
        if (f->motId != *token->id) return true;
        return f->finished;
    };
}

std::function<bool()> World::confrontWait(const std::shared_ptr<Figure>& figure,
                                          const std::shared_ptr<ConfrontTask>& task) const {
    // Until the task is gone or replaced, or the figure has left the world.
    std::weak_ptr<Figure> watched = figure;
    // A weak reference stays tied to its own task, so a later task placed at the same address is
    // not mistaken for this one.
    std::weak_ptr<ConfrontTask> held = task;
    return [this, watched, held] {
        const std::shared_ptr<Figure> f = watched.lock();
        if (!f) return true;
        const std::shared_ptr<ConfrontTask> t = held.lock();
        if (!t || f->confront != t) return true;
        const auto* present = figures.find(f->name);
        return !present || *present != f;
    };
}

// The counterpart of motionWait for a motion already running, whose number is known at the call; a
// stop ends it too, since stopMotion raises motId.
std::function<bool()> World::handWait(const std::shared_ptr<Figure>& figure, int64_t motId) const {
    const std::weak_ptr<Figure> watched = figure;
    return [this, watched, motId] {
        const std::shared_ptr<Figure> held = watched.lock();
        if (!held) return true;
        const auto* present = figures.find(held->name);
        if (!present || *present != held) return true;
        return held->motId != motId || held->finished;
    };
}

// Does not capture the world itself but tests its lifeline, so the predicate can outlive the world
// and then reports true. It also ends when the machine no longer has a process under this handle.
std::function<bool()> World::captionWait(int64_t handle) const {
    const std::weak_ptr<World*> world = lifeline;
    const std::weak_ptr<ScriptVM> weakMachine = vm;
    return [world, weakMachine, handle]() {
        const std::shared_ptr<ScriptVM> m = weakMachine.lock();
        return world.expired() || !m || !m->process(handle);
    };
}

// A tick already reached ends the wait at the first check.
std::function<bool()> World::untilWait(int64_t until) const {
    const std::weak_ptr<ScriptVM> weakMachine = vm;
    // The machine owns the world, so a live machine means a live world.
    return [weakMachine, until]() {
        const std::shared_ptr<ScriptVM> m = weakMachine.lock();
        return !m || m->tick >= until;
    };
}

// Has three outcomes: a word that is not an optional minus followed by digits gives the default
// result, so "-", "+5" and "1.5" are no numbers; digits beyond 64 bits give true without a value;
// otherwise true with the value.
World::MotionNumber World::motionNumber(std::string_view word) {
    std::string_view digits = word;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    // Accumulated toward the sign, so that the most negative value is reached exactly.
    int64_t value = 0;
    for (const char c : digits) {
        const int64_t d = c - '0';
        if (negative) {
            // Tests before multiplying, since signed overflow is undefined. After
            // -922337203685477580, a digit 8 passes and gives the smallest int64, while a 9 makes
            // the bound -922337203685477579 and is refused.
            if (value < (std::numeric_limits<int64_t>::min() + d) / 10) return {true, std::nullopt};
            value = value * 10 - d;
        } else {
            if (value > (std::numeric_limits<int64_t>::max() - d) / 10) return {true, std::nullopt};
            value = value * 10 + d;
        }
    }
    return {true, value};
}

}  // namespace quorvane
