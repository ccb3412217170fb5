// MotionPart: the script statements that move and turn one figure. GO walks or runs the
// figure to a target (or puts it there at once), FACE and TURN set its heading,
// TURNTOENEMY and CONFRONTENEMY face its enemy, MOTION plays one of its motions and
// SNAPTOPOSE jumps into a frame of one.
//
// GO, MOTION and CONFRONTENEMY leave a record on the figure (its `go`, the token of a
// motion, its `confront` task) and make the calling process wait on it; the tick then
// steers the walk, ends it on arrival and starts the deferred motion, plays the motion
// out and turns the confronting figure step by step (WorldPlay, WorldMovement). A
// process waits only as long as the record it waits on is still the figure's own, so a
// later statement that replaces the record releases it.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/motion/BoxMath.h"
#include "core/motion/MotionWarnings.h"
#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

std::string motionFilesOf(const std::string& type) {
    return " (none in the motion files BODY/" + type + ".BED lists)";
}

namespace {

using Args = std::vector<ScriptValue>;

constexpr double degreesPerRadian = 57.29577951308232;
// No floor under a point: the lowest height of the world.
// How close a walk must come to its target, when the script gives no radius (30 cm).
constexpr int64_t defaultGoRadius = 614;


bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

void MotionPart::cmdGo(const std::shared_ptr<Figure>& figure, const Args& args, ScriptProcess& process) {
    if (args.empty()) return;
    Figure& f = *figure;
    f.manualControl = false;
    std::vector<int64_t> numbers;
    std::vector<std::string> words;
    for (const ScriptValue& arg : args) {
        if (arg.isInt()) numbers.push_back(arg.asInt());
        if (arg.isStr()) words.push_back(arg.asStr());
    }
    Vec3 at{};
    bool ontoFigure = false;
    const bool coordinates = args[0].isInt() && numbers.size() >= 3;
    if (coordinates) {
        for (const std::string& modifier : words) {
            if (pyUpper(modifier) != "WALK" && pyUpper(modifier) != "RUN") {
                world.warn("GO " + modifier + ": unknown modifier (error 0x120)");
                return;
            }
        }
        // Script points are in steps of 256 units.
        at = Vec3{double(numbers[0]) * 256, double(numbers[1]) * 256, double(numbers[2]) * 256};
    } else {
        const std::optional<World::Target> t = world.goTarget(pyStr(args[0]));
        if (!t) {
            world.warn("GO " + pyStr(args[0]) + ": unknown target");
            return;
        }
        at = Vec3{t->xy[0], t->xy[1], t->z};
        ontoFigure = t->isFigure;
    }
    std::optional<std::string> motion;
    for (size_t i = 1; i < args.size() && !motion; ++i) {
        const std::string w = word(args[i]);
        if (w == "WALK" || w == "RUN") motion = w;
    }

    // A figure target keeps its own height; a point is the floor under it (a figure
    // with gravity stands there) or the height less the pose's root (one without).
    if (!ontoFigure) {
        if (f.gravity) {
            const int64_t floor = pointFloor(truncated(at[0]), truncated(at[1]), truncated(at[2]), truncated(at[2]),
                                             std::nullopt);
            if (!(coordinates && floor <= noFloor)) at[2] = double(wrapAdd(floor, boxmath::footOffset(f)));
        } else {
            at[2] -= double(World::modelRootZ(f));
        }
    }

    // Placed at once, the figure has no walk left to end: a motion deferred behind an
    // earlier walk is dropped, which releases the process waiting on it.
    const auto snap = [&] {
        World::goSnap(f, at);
        f.dropDeferred();
    };
    if (!motion || !f.pos) {
        snap();
        return;
    }
    if (!f.assets || !f.assets->assets.motion(*motion)) {
        world.warn(f.type + " has no " + *motion + " motion" + motionFilesOf(f.type) + "; snapping");
        snap();
        return;
    }
    const double dx = at[0] - (*f.pos)[0];
    const double dy = at[1] - (*f.pos)[1];
    if (std::hypot(dx, dy) <= 1e-6) {
        snap();
        return;
    }
    f.heading = std::atan2(-dx, -dy) * degreesPerRadian;
    // A radius in centimetres, the product wrapping and the quotient cut toward zero.
    const int64_t radius = coordinates && numbers.size() >= 4 && numbers[3] != 0
                               ? int64_t(uint64_t(numbers[3]) * 2048u) / 100
                               : defaultGoRadius;
    auto go = std::make_shared<Go>(std::array<double, 2>{at[0], at[1]}, at[2], *motion, radius);
    f.go = go;
    f.dropDeferred();
    f.setMotion(*motion, true, false, false, false);
    process.waitPred = world.goWait(figure, go);
    process.waitKind = ScriptProcess::WaitKind::statement;
    process.waitSubject = ScriptProcess::WaitSubject{"go", f.name, stillWalking(figure, go)};
}

void MotionPart::cmdFace(Figure& figure, const ScriptValue& value) {
    if (value.isInt()) {
        figure.heading = double(value.asInt());
        return;
    }
    const std::optional<World::Target> t = world.target(pyStr(value));
    if (!t) {
        world.warn("FACE " + pyStr(value) + ": unknown object");
        return;
    }
    const Vec3 from = figure.pos.value_or(Vec3{});
    const double dx = t->xy[0] - from[0];
    const double dy = t->xy[1] - from[1];
    if (std::hypot(dx, dy) > 1e-6) figure.heading = std::atan2(-dx, -dy) * degreesPerRadian;
}

void MotionPart::turnToEnemy(Figure& figure, std::optional<double> maxTurn) {
    const std::shared_ptr<Figure> enemy = figure.enemy ? world.figure(figure.enemy) : nullptr;
    if (!enemy || !enemy->pos || !figure.pos) return;
    double turn = World::relAngle(figure, *enemy->pos);
    if (maxTurn) turn = std::clamp(turn, -*maxTurn, *maxTurn);
    figure.heading -= turn;
}

void MotionPart::startConfront(const std::shared_ptr<Figure>& figure, ScriptProcess& process) {
    const std::shared_ptr<Figure> enemy = figure->enemy ? world.figure(figure->enemy) : nullptr;
    if (!enemy || !enemy->pos || !figure->pos) return;
    const auto has = [&](const char* motion) { return figure->assets && figure->assets->assets.motion(motion); };
    const bool turns = figure->combat ? has("ATK_M4") && has("ATK_M6") : has("TURN_LEFT") && has("TURN_RIGHT");
    if (!figure->frames || figure->frames->empty() || !turns) {
        turnToEnemy(*figure, std::nullopt);
        return;
    }
    // The tick turns the figure step by step (updateConfront); the process waits until
    // the task is gone or replaced, or the figure has left the world.
    const auto task = std::make_shared<ConfrontTask>();
    figure->confront = task;
    process.waitPred = world.confrontWait(figure, task);
    process.waitKind = ScriptProcess::WaitKind::statement;
    process.waitSubject = ScriptProcess::WaitSubject{"confront", figure->name, stillConfronting(figure, task)};
}

void MotionPart::cmdMotion(const std::shared_ptr<Figure>& figure, const std::string& name,
                           const std::vector<std::string>& words, ScriptProcess& process) {
    Figure& f = *figure;
    f.manualControl = false;
    const std::string motion = pyUpper(name);
    const Motion* info = f.assets ? f.assets->assets.motion(motion) : nullptr;
    if (!info) {
        world.warn(f.type + " has no motion " + motion + motionFilesOf(f.type));
        return;
    }
    const auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    if (!has("NO_SCRIPT") && f.motionGateRefuses(motion)) return;
    const bool hold = has("FREEZE");
    const bool keepOn = has("CONTINUE");
    bool loop = false;
    if (keepOn) {
        const bool cycles = info->loops ? *info->loops : World::isCycle(info->frames, (info->flags & 1) != 0);
        static const std::array<std::string, 4> taunts{"TAUNT1", "TAUNT2", "TAUNT3", "TAUNT4"};
        const bool taunt =
            std::any_of(taunts.begin(), taunts.end(), [&](const std::string& end) { return endsWith(motion, end); });
        loop = cycles && !taunt;
    }
    int64_t start = 0;
    for (const std::string& w : words) {
        const MotionNumber number = World::motionNumber(w);
        if (number.isNumber && number.value) {
            start = *number.value;
            break;
        }
    }
    // CONTINUE does not wait, so it needs no token.
    const std::shared_ptr<MotionToken> token = keepOn ? nullptr : std::make_shared<MotionToken>();
    if (f.go) {
        // Played when the walk ends; its token gets the motion's id then.
        f.dropDeferred();
        f.afterGo = Figure::AfterGo{motion, loop, token};
    } else {
        if (!f.setMotion(motion, loop, false, false, hold)) return;
        f.taskName = has("NO_SCRIPT") ? std::nullopt : std::optional<std::string>(motion);
        f.unwaited = keepOn;
        if (f.frames && !f.frames->empty()) f.idx = std::clamp<int64_t>(start, 0, int64_t(f.frames->size()) - 1);
        if (token) token->id = f.motId;
    }
    if (token) {
        process.waitPred = world.motionWait(figure, token);
        process.waitKind = ScriptProcess::WaitKind::statement;
        // The motion's id, -1 once dropped, -2 while it waits behind a walk.
        process.waitSubject =
            ScriptProcess::WaitSubject{"motion", f.name, [token] { return token->id.value_or(-2); }};
    }
}

void MotionPart::cmdSnapToPose(Figure& figure, const Args& args) {
    if (args.empty()) return;
    figure.manualControl = false;
    const std::string motion = word(args[0]);
    if (!figure.assets || !figure.assets->assets.motion(motion)) {
        world.warn(figure.type + " has no motion " + motion + motionFilesOf(figure.type));
        return;
    }
    const int64_t frame = args.size() >= 2 && args[1].isInt() ? args[1].asInt() : 0;
    figure.go.reset();
    figure.dropDeferred();
    const bool freeze = args.size() >= 3 && std::any_of(args.begin() + 2, args.end(),
                                                        [](const ScriptValue& v) { return word(v) == "FREEZE"; });
    if (figure.setMotion(motion, false, freeze, false, false) && figure.frames && !figure.frames->empty()) {
        figure.idx = std::clamp<int64_t>(frame, 0, int64_t(figure.frames->size()) - 1);
    }
}

}  // namespace quorvane
