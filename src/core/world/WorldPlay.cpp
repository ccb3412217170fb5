// World: the tick. `step` drives the per-tick services of the other concerns in their
// fixed order and passes over every live figure: AI start, confrontation, root motion,
// motion frames against the motion's duration, settling, hits, motion events, the
// return to the idle motion and triggers; then the camera choice. The motion phase
// arithmetic (advance, rootStep, applyFirstRoot) and the GO steering live here too.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// Phase units a tick adds: a duration of 512 plays one frame per tick.
constexpr int64_t phasePerTick = 512;

// Sums and products that wrap around instead of overflowing: durations come from figure
// properties, motion files and script globals, and must never make the tick undefined.

bool turning(const Figure& figure) { return figure.motionInfo && (figure.motionInfo->flags & 1) != 0; }

size_t clampedIndex(const Figure& figure) {
    const size_t count = figure.frames->size();
    return figure.idx < 0 ? 0 : std::min(count - 1, size_t(figure.idx));
}

// The third angle of the first limb of a frame; 0 for a frame without limbs.
int64_t firstLimbTurn(const MotionFrame& frame) { return frame.limbs.empty() ? 0 : frame.limbs[0][2]; }

__extension__ typedef __int128 Wide;

// floor(a / b) for b >= 1.
Wide floorDivWide(Wide a, Wide b) {
    const Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Sub-step m of an offset d spread over n sub-steps: floor(d(m + 1)/n) - floor(dm/n),
// exact for every 64-bit offset and count.
int64_t spreadPart(int64_t d, int64_t m, int64_t n) {
    if (n == 1) return d;  // the one sub-step takes the whole offset (and spares a wide division)
    // Frame offsets and tick counts are small: their products fit in 64 bits, where the
    // division is much cheaper than the wide one.
    constexpr int64_t small = int64_t(1) << 31;
    if (d > -small && d < small && m >= 0 && m < n && n < small) {
        const auto floorDiv64 = [](int64_t a, int64_t b) {
            const int64_t q = a / b;
            return (a % b != 0 && a < 0) ? q - 1 : q;
        };
        return floorDiv64(d * (m + 1), n) - floorDiv64(d * m, n);
    }
    return int64_t(floorDivWide(Wide(d) * (m + 1), n) - floorDivWide(Wide(d) * m, n));
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void World::step() {
    // The probe's text is only made when someone listens.
    const auto probe = [this](std::string_view name, const std::string* key = nullptr) {
        if (!stepProbe) return;
        std::string text(name);
        if (key != nullptr) text += " " + *key;
        stepProbe(text);
    };
    frames = wrapAdd(frames, 1);
    reportResourceProblems();
    probe("stepPointers");
    stepPointers();
    if (options_ && !options_->closed && !options_->resumed) return;

    probe("drainKeys");
    picture.drainKeys();
    if (picture.show.flic) {
        picture.show.clock = wrapAdd(picture.show.clock, 2);
        if (picture.show.flic->running && picture.show.flic->armed) {
            probe("advanceFlic");
            picture.advanceFlic(*picture.show.flic);
        }
    }
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (machine && !(picture.show.flic && picture.show.flic->running)) {
        for (const ScriptProcessPtr& process : machine->processes()) {
            if (process->scene) machine->finish(*process);
        }
    }
    if (picture.show.frozen) return;

    probe("stepPresentation");
    picture.stepPresentation();
    probe("applyPlayerInput");
    motion.applyPlayerInput();

    motion.boxes.reset();
    motion.areaCache.reset();
    probe("physBoxes");
    motion.boxes = motion.physBoxes();
    motion.areaCache.reset();

    for (const std::shared_ptr<Item>& item : items.values()) {
        if (const auto missile = std::dynamic_pointer_cast<Missile>(item)) {
            probe("moveMissile", &missile->key);
            combat.moveMissile(*missile);
            if (missile->carried) {
                probe("placeCarried", &missile->key);
                combat.placeCarried(*missile);
            }
        }
    }
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (std::dynamic_pointer_cast<Missile>(item) || item->owner || !item->pos) continue;
        if (item->vel[0] == 0 && item->vel[1] == 0 && item->vel[2] == 0) continue;
        probe("moveFreeItem", &item->key);
        combat.moveFreeItem(*item);
    }

    const std::optional<std::string> cam = currentCamera();
    const uint64_t unchanged = figures.version();
    for (const std::shared_ptr<Figure>& figure : figures.values()) {
        // A figure that an earlier one's step removed or replaced is passed over; while
        // nothing has been written, every figure is still the one under its name.
        if (figures.version() != unchanged) {
            const auto* present = figures.find(figure->name);
            if (!present || *present != figure) continue;
        }
        stepFigure(*figure, cam);
    }

    probe("stepTextures");
    motion.stepTextures();
    probe("placeLimbHeld");
    motion.placeLimbHeld();
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (const auto missile = std::dynamic_pointer_cast<Missile>(item); missile && !missile->dead) {
            probe("tickMissile", &missile->key);
            combat.tickMissile(*missile);
        }
    }
    probe("tickFlatObjects");
    combat.tickFlatObjects();
    probe("tickFragments");
    combat.tickFragments();

    motion.boxes.reset();
    motion.areaCache.reset();

    probe("updateCamera");
    updateCamera();
    probe("refreshSoundVolumes");
    audio.refreshSoundVolumes();
    probe("updateAmbients");
    audio.updateAmbients();
}

void World::stepFigure(Figure& f, const std::optional<std::string>& cam) {
    const auto probe = [this, &f](std::string_view name) {
        if (stepProbe) stepProbe(std::string(name) + " " + f.name);
    };
    updateHidden(f, cam);
    startEnabledAI(f);
    f.heldPose.reset();
    updateConfront(f);
    if (!f.pos || !f.frames || f.frames->empty() || f.hidden) return;

    f.prevPos = f.pos;
    f.lastGood = f.pos;
    if (f.rootStart) applyFirstRoot(f);
    steerGo(f);

    // The motion phase. A duration below 1 (a zero frame time, a figure speed or a
    // difficulty that cancels it out) would never let the phase fall below it: such a
    // motion advances at most one frame per tick and keeps no phase.
    f.phase = wrapAdd(f.phase, phasePerTick);
    bool advanced = false;
    for (;;) {
        const int64_t duration = motion.motionDuration(f);
        if (duration < 1) {
            f.phase = 0;
            if (!advanced) advance(f);
            break;
        }
        if (f.phase < duration) break;
        f.phase -= duration;
        advance(f);
        advanced = true;
    }

    if (f.carrier && !items.contains(*f.carrier)) f.carrier.reset();
    if (f.carrier || f.limbHolder) {
        f.rootDelta = {0, 0};
        f.rootMoved = false;
        f.step = {0, 0, 0};
        f.arriving = false;
    } else {
        probe("settle");
        motion.settle(f);
    }
    probe("updateHit");
    combat.updateHit(f);
    probe("autoTurn");
    combat.autoTurn(f);
    probe("motionEvents");
    combat.motionEvents(f);

    if (f.recoilId && (f.motId != *f.recoilId || f.finished)) {
        f.recoilId.reset();
        if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
            const std::string key = objectKey(f.name);
            ScriptRecord record = machine->objectRecord(key);
            if (record[3].isInt() && record[3].asInt() == 1) {
                record[3] = ScriptValue(int64_t(0));
                machine->objects[key] = machine->godGuarded(key, record);
            }
        }
    }

    if (f.idleRequest && hitPoints(f) > 0) {
        f.idleRequest = false;
        f.heldPose = poseState(f);
        const double z = (*f.pos)[2];
        f.setMotion(f.combat ? "ATK_STAND" : "STAND", true, false, true, false);
        (*f.pos)[2] = z;
    }

    if (f.finished) {
        const bool hasAtkStand = f.assets && f.assets->assets.motion("ATK_STAND");
        const std::string idle = f.combat && hasAtkStand ? "ATK_STAND" : "STAND";
        if (!f.frozen && !f.noIdle && !f.go && f.motion != "DIE" && hitPoints(f) > 0 && f.assets &&
            f.assets->assets.motion(idle)) {
            f.heldPose = poseState(f);
            f.setMotion(idle, true, false, true, false);
        } else if (f.finished && !f.noIdle && f.motion && engineOneshots().count(*f.motion) != 0 &&
                   (vm.expired() || hitPoints(f) > 0)) {
            f.setMotion(f.go ? f.go->motion : "STAND", true, false, false, false);
        }
    }
    probe("updateTriggers");
    motion.updateTriggers(f);
}

void World::advance(Figure& f) {
    if (f.frozen || f.arriving || !f.frames || f.frames->empty()) return;
    const std::vector<MotionFrame>& motionFrames = *f.frames;
    const int64_t count = int64_t(motionFrames.size());
    if (f.idx < 0 || f.idx >= count) f.idx = int64_t(clampedIndex(f));
    int64_t next = f.idx + 1;
    if (next >= count) {
        if (!f.loop && !f.go) {
            f.finished = true;
            return;
        }
        if (!f.loop && f.go && f.motion && engineOneshots().count(*f.motion) != 0) {
            f.finished = true;
            return;
        }
        f.hitDone = false;
        f.bakeTurn();
        if (f.rises && f.pos) (*f.pos)[2] += motionFrames.back().pos[2];
        f.idx = 0;
        next = 0;
    }

    // The ticks this frame step spans, at least one.
    const int64_t duration = motion.motionDuration(f);
    const int64_t i = f.idx;
    int64_t n = wrapSub(wrapMul(i + 1, duration) >> 9, wrapMul(i, duration) >> 9);
    if (n < 2) n = 1;

    const bool aiRuns = f.aiProc && !f.aiProc->done && f.pos;
    const bool steered = playerName_ && f.name == *playerName_ && f.manualControl && f.motion &&
                         manualMoves().count(*f.motion) != 0;
    const bool rootDriven = f.go || aiRuns || steered;
    if (rootDriven || !(next == 0 && !turning(f))) {
        const MotionFrame& to = motionFrames[size_t(next)];
        const int64_t fromX = next == 0 ? 0 : motionFrames[size_t(f.idx)].pos[0];
        const int64_t fromY = next == 0 ? 0 : motionFrames[size_t(f.idx)].pos[1];
        const std::array<double, 2> s = rootStep(f, to.pos[0] - fromX, to.pos[1] - fromY, n);
        bool add = true;
        if (f.go && f.pos) {
            const double ex = (*f.pos)[0] + f.rootDelta[0] - f.go->target[0];
            const double ey = (*f.pos)[1] + f.rootDelta[1] - f.go->target[1];
            if (double(f.go->radius) > std::sqrt(ex * ex + ey * ey)) {
                f.arriving = true;
                add = false;
            }
        }
        if (add) {
            f.rootDelta[0] += s[0];
            f.rootDelta[1] += s[1];
        }
        f.rootMoved = true;
    }
    f.idx = next;
}

std::array<double, 2> World::rootStep(const Figure& figure, int64_t dx, int64_t dy, int64_t n) const {
    if (n < 1) return {0, 0};
    const FixedMat r = motion.orientation(figure);
    int64_t x = 0;
    int64_t y = 0;
    for (int64_t m = 0; m < n; ++m) {
        const int64_t ddx = spreadPart(dx, m, n);
        const int64_t ddy = spreadPart(dy, m, n);
        if (ddx == 0 && ddy == 0) continue;  // a still sub-step moves nothing
        x += (r[0][0] * ddx + r[1][0] * ddy) >> 8;
        y += (r[0][1] * ddx + r[1][1] * ddy) >> 8;
    }
    return {double(x), double(y)};
}

void World::applyFirstRoot(Figure& f) {
    f.rootStart = false;
    if (f.frozen || f.arriving || !f.frames || f.frames->empty()) return;
    const MotionFrame& first = f.frames->front();
    if (first.pos[0] == 0 && first.pos[1] == 0) return;
    const std::array<double, 2> s = rootStep(f, first.pos[0], first.pos[1], 1);
    f.rootDelta[0] += s[0];
    f.rootDelta[1] += s[1];
    f.rootMoved = true;
}

void World::steerGo(Figure& f) {
    if (!f.go || f.arriving || !f.pos || !f.motion) return;
    const std::string& motion = *f.motion;
    if (!caseInsensitiveEqual(motion, "WALK") && !caseInsensitiveEqual(motion, "RUN") &&
        !caseInsensitiveEqual(motion, "ATK_M8")) {
        return;
    }
    const double ex = f.go->target[0] - (*f.pos)[0];
    const double ey = f.go->target[1] - (*f.pos)[1];
    if (ex == 0 && ey == 0) return;
    const double want = std::atan2(-ex, -ey) * degreesPerRadian;
    double off = std::fmod(want - f.heading + 180, 360);
    if (off < 0) off += 360;
    off -= 180;
    if (off == 0) return;
    if (std::abs(off) < 11) {
        f.heading = want;
    } else {
        f.heading += off > 0 ? 10 : -10;
    }
}

void World::updateHidden(Figure& f, const std::optional<std::string>& cam) {
    bool want = false;
    if (f.exploded) {
        want = true;
        f.hidden = true;
    } else {
        want = f.viewCams && cam && !listed(*f.viewCams, *cam);
    }
    const bool isFollowed = f.name == followedName();
    if (isFollowed && !f.exploded) f.hidden = false;
    if (want == f.hidden) return;
    const bool isPlayer = playerName_ && f.name == *playerName_;
    if (isFollowed || isPlayer || (!camera && f.viewCams)) return;

    f.hidden = want;
    const ScriptProcessPtr ai = f.aiProc && !f.aiProc->done ? f.aiProc : nullptr;
    if (want) {
        stopFigure(f, true);
        if (ai) ai->suspended = true;
    } else if (ai && f.hold == 0) {
        ai->suspended = false;
    }
    if (ai && !ai->cameras.empty()) ai->suspended = !(cam && listed(ai->cameras, *cam));
}

void World::startEnabledAI(Figure& f) {
    // The cheap checks first: a figure whose AI already runs looks nothing up.
    if (f.hold != 0 || !f.aiType || f.aiType->empty() || (f.aiProc && !f.aiProc->done)) return;
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || f.hidden || !f.pos) return;
    const std::string block = *f.aiType + "_AI";
    if (machine->blocks.count(block) == 0) return;
    if (hitPoints(f) <= 0) return;
    ScriptContext context;
    context.curFig = f.name;
    context.owner = "level";
    f.aiProc = machine->spawn(std::string_view(block), {}, context, false, std::string("level"));
}

void World::updateConfront(Figure& f) {
    if (!f.confront) return;
    const std::shared_ptr<ConfrontTask> task = f.confront;
    if (task->settled) {
        const int64_t before = task->count;
        task->count = wrapAdd(task->count, 1);
        if (before == 1) {
            f.confront.reset();
            return;
        }
    }
    const std::shared_ptr<Figure> enemy = figure(f.enemy);
    if (!enemy || !enemy->pos || !f.pos || !f.frames || f.frames->empty()) {
        f.confront.reset();
        return;
    }
    double turn = 0;
    if (turning(f)) {
        const int64_t a = firstLimbTurn((*f.frames)[clampedIndex(f)]);
        const int64_t a0 = firstLimbTurn(f.frames->front());
        turn = double(a - a0) * 45 * 0.03125;
    }
    const double a = relAngle(f, *enemy->pos) - turn;
    if (std::abs(a) < 11.25) {
        stopFigure(f, false);
        motion.turnToEnemy(f, std::nullopt);
        task->settled = true;
        return;
    }
    const std::string motion = f.combat ? (a > 0 ? "ATK_M4" : "ATK_M6") : (a > 0 ? "TURN_LEFT" : "TURN_RIGHT");
    if (f.motion == motion) return;
    if (!f.motionGateRefuses(motion)) f.setMotion(motion, true, false, true, false);
}

void World::stepPointers() {
    if (monitor_) monitor_->update();
    if (options_) {
        for (const std::string& action : options_->update()) monitors.recordOptionAction(action);
    }
}

}  // namespace quorvane
