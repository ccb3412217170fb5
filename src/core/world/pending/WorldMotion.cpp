// Waiting for figure motion, physics and player control: the statements and queries of
// that code that the script dispatch reaches.
//
// Built as the code will have them: FINDFIRSTFIGURE and FINDNEXTFIGURE, renaming a
// figure, AI switching, avoidance points, camera links, decal checks, the position and
// distance queries, COMPASS and HEADING, figures by type,
// MOTION, SNAPTOPOSE, FACE, TURNTOENEMY and LEAP.
//
// In their least form:
//   - GO starts the walk toward the target at the target's own height (no floor is
//     sought);
//   - FLOATATHEIGHT only sets the fields.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

std::string word(const ScriptValue& value) { return pyUpper(pyStr(value)); }


// Engine units to centimetres, rounded: (length x 100 + 128) / 2048.
int64_t centimetres(int64_t length) {
    // Lengths above the limit would overflow when multiplied by 100, so they are divided first at
    // the cost of the remainder. The 128 makes up for centimetres that were cut down to whole
    // units: 45 cm is stored as 45 x 2048 / 100 = 921, and 92100 / 2048 would give 44, while 92228
    // / 2048 gives 45 again.
    constexpr int64_t limit = (std::numeric_limits<int64_t>::max() - 128) / 100;
    if (length < 0) return 0;
    return length <= limit ? (length * 100 + 128) / 2048 : length / 2048 * 100;
}

// Both boxes include their bounds, so boxes that only touch count as overlapping: 0 to 10 meets 10
// to 20. A gap on one axis is enough to part them. A point is tested as a box whose two corners
// are equal.
bool overlaps(const Int3L& alo, const Int3L& ahi, const Int3L& blo, const Int3L& bhi) {
    for (size_t i = 0; i < 3; ++i) {
        if (!(alo[i] <= bhi[i] && blo[i] <= ahi[i])) return false;
    }
    return true;
}

Int3L roundedPoint(const Vec3& p) { return {roundEven(p[0]), roundEven(p[1]), roundEven(p[2])}; }

}  // namespace

// --- Figure bookkeeping ---

int64_t World::findFigure(ScriptProcess& process, bool first) {
    // The walk is kept as an index in the process, and each step reads the present key list, so
    // figures added or removed between two calls shift what the next index means. With three
    // figures, the first call selects index 0, two further calls return 1, and the fourth returns
    // 0 and leaves the last figure current.
    const std::vector<std::string>& keys = figures.keys();
    if (first) {
        // The first form returns 0 even when it has selected a figure, so its result says nothing
        // about success. With no figures at all, the process keeps the current figure it had.
        process.figIndex = 0;
        if (!keys.empty()) process.curFig = keys.front();
        return 0;
    }
    if (keys.empty() || process.figIndex >= int64_t(keys.size()) - 1) return 0;
    process.figIndex += 1;
    process.curFig = keys[size_t(process.figIndex)];
    return 1;
}

void World::linkToCameras(ScriptProcess& process, const Args& args) {
    // Words after the tenth are not looked at, and the process itself holds at most ten cameras
    // over all its calls. A refused name only warns, and the loop goes on to the next one. A
    // camera named twice is stored twice and takes two places.
    for (size_t i = 0; i < args.size() && i < 10; ++i) {
        const std::string camera = word(args[i]);
        if (data.cameras.count(camera) == 0) {
            warn("LINKMETOCAMERAS " + camera + ": unknown camera (error 0x1e)");
        } else if (process.cameras.size() >= 10) {
            warn("LINKMETOCAMERAS " + camera + ": " + (process.block ? process.block->name : std::string()) +
                 " already has 10 cameras (error 0xe1)");
        } else {
            process.cameras.push_back(camera);
        }
    }
}

// Only the words and the texture name are checked here; the figure is left as it is. The first
// argument is passed over, and among the rest only strings count: the first is the mode, the
// second the texture.
void World::applyDecal(const std::shared_ptr<Figure>& figure, const Args& args) {
    if (!figure) return;
    std::vector<std::string> words;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].isStr()) words.push_back(pyUpper(args[i].asStr()));
    }
    const std::string mode = words.empty() ? std::string() : words[0];
    const std::string texture = words.size() >= 2 ? words[1] : std::string();
    if (mode != "DRAW" && mode != "DRAWONLY" && mode != "RESTORE" && mode != "CLEAR") {
        warn("APPLY " + mode + ": unknown mode");
        return;
    }
    // ALL matches as soon as the mesh has one texture. A figure without assets has none to match
    // and so gets the warning.
    bool found = false;
    if (figure->assets) {
        for (const EORTexture& t : figure->assets->assets.mesh.textures) {
            if (texture == "ALL" || pyUpper(t.name) == texture) found = true;
        }
    }
    if (!found) warn("APPLY " + figure->name + " " + texture + ": no such texture");
}

// AI OFF and AI ON nest through figure.hold: each OFF adds one, each ON takes one away, never
// below 0. The AI process resumes at the first ON whatever the count, while the player's return to
// idle waits until the count is 0.
void World::cmdAI(Figure& figure, bool on, bool stop, ScriptProcess* process) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    const bool aiLive = figure.aiProc && !figure.aiProc->done;
    if (on) {
        if (machine) {
            // The first value of the figure's script record decides whether it is dead: an integer
            // of 0 or less refuses the ON before hold is touched. A figure with no record, or with
            // something other than an integer there, is taken as alive.
            const auto record = machine->objects.find(objectKey(figure.name));
            if (record != machine->objects.end() && record->second[0].isInt() && record->second[0].asInt() <= 0) {
                warn("AI ON: " + figure.name + " is dead");
                return;
            }
        }
        figure.hold = std::max<int64_t>(figure.hold - 1, 0);
        if (aiLive) figure.aiProc->suspended = false;
        if (player().get() == &figure && figure.hold == 0) requestIdle(figure);
        return;
    }
    const int64_t before = figure.hold;
    figure.hold += 1;
    if (aiLive) figure.aiProc->suspended = true;
    // Only the outermost OFF stops the figure, which is why the count is read before it is raised.
    // A nested OFF leaves the present motion alone.
    if (before == 0 && stop) stopFigure(figure, true);
    // A figure's own AI process can switch itself off while it is running. It is then told to
    // yield, since it was marked suspended in the middle of its turn.
    if (process && figure.aiProc.get() == process) process->yieldNow = true;
}

// The caller has to pass at least one argument, as args[0] is read unchecked. With MAXIMUM, only
// the height of the way point is used, as a ceiling; without it, the figure is moved to the way
// point in all three axes.
void World::cmdFloatAtHeight(Figure& figure, const Args& args) {
    const std::string first = pyStr(args[0]);
    const auto point = data.waypoints.find(pyUpper(first));
    if (point == data.waypoints.end()) {
        warn("FLOATATHEIGHT " + first + ": no such waypoint");
        return;
    }
    if (args.size() >= 2) {
        if (word(args[1]) != "MAXIMUM") {
            warn("FLOATATHEIGHT " + first + " " + pyStr(args[1]) + ": expected MAXIMUM");
            return;
        }
        if (!figure.area) {
            warn("FLOATATHEIGHT " + first + " MAXIMUM: " + figure.name + " has no area");
            return;
        }
        figure.zCap = truncated(point->second[2]);
        return;
    }
    figure.pos = point->second;
    // Gravity goes off and the vertical speed is cleared together, so that a fall or leap already
    // under way does not carry the figure off the height just given.
    figure.gravity = false;
    figure.vz = 0;
}

void World::renameFigure(Figure& figure, const std::string& name, ScriptProcess& process) {
    // A copy of the old name is needed, because figure.name changes halfway through while the
    // player name and the script machine are still matched against the old one.
    const std::string old = figure.name;
    if (name == old) return;
    figures = figures.renaming(old, name);
    figure.name = name;
    if (playerName_ == old) setPlayerName(name);
    // The calling process takes the renamed figure as its current one, even if it had another
    // before. A rename to the same name returns earlier and leaves the current figure alone.
    process.curFig = name;
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) machine->renameObject(old, name);
}

void World::addAvoidance(Figure& figure, const std::string& name, const ScriptValue& radius) {
    std::string key = pyUpper(name);
    // PLAYER is turned into the player's own name before it is stored, and removeAvoidance does
    // the same, so an entry added under either word can be found under the other.
    if (key == "PLAYER" && playerName_) key = *playerName_;
    // The radius must be a positive integer, the name must resolve to a target, and fewer than
    // eight entries may be present. These tests come before the search for a duplicate, so with a
    // full list even a name already in it is refused with a warning.
    if (radius.isInt() && radius.asInt() > 0 && target(key) && figure.avoid.size() < 8) {
        const bool listed = std::any_of(figure.avoid.begin(), figure.avoid.end(),
                                        [&](const Figure::Avoid& a) { return a.name == key; });
        // A name already in the list keeps its first radius; adding it again changes nothing and
        // gives no warning.
        if (!listed) figure.avoid.push_back(Figure::Avoid{key, radius.asInt()});
        return;
    }
    warn("ADDAVOIDANCEPOINT " + key + " " + pyStr(radius) + ": refused");
}

void World::removeAvoidance(Figure& figure, const std::string& name) {
    std::string key = pyUpper(name);
    if (key == "PLAYER" && playerName_) key = *playerName_;
    const size_t reach = std::min<size_t>(figure.avoid.size(), 7);
    for (size_t i = 0; i < reach; ++i) {
        if (figure.avoid[i].name == key) {
            figure.avoid.erase(figure.avoid.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

// --- Motion statements ---

void World::startConfront(const std::shared_ptr<Figure>& figure, ScriptProcess& process) {
    const std::shared_ptr<Figure> enemy = figure->enemy ? this->figure(figure->enemy) : nullptr;
    if (!enemy || !enemy->pos || !figure->pos) return;
    const auto has = [&](const char* motion) { return figure->assets && figure->assets->assets.motion(motion); };
    // Both turning motions must exist, left and right, and a figure in combat needs the attack
    // pair instead of the plain one. If either is missing, the figure is turned all the way at
    // once and the process does not wait.
    const bool turns = figure->combat ? has("ATK_M4") && has("ATK_M6") : has("TURN_LEFT") && has("TURN_RIGHT");
    if (!turns) {
        turnToEnemy(*figure, std::nullopt);
        return;
    }
    // The tick turns the figure step by step (updateConfront); the process waits until
    // the task is gone or replaced, or the figure has left the world.
    const auto task = std::make_shared<ConfrontTask>();
    figure->confront = task;
    // The wait holds weak pointers, so a waiting process does not keep a figure or a task alive.
    // It does capture the world itself, which therefore has to outlive the predicate.
    std::weak_ptr<Figure> watched = figure;
    std::weak_ptr<ConfrontTask> held = task;
    process.waitPred = [this, watched, held] {
        const std::shared_ptr<Figure> f = watched.lock();
        if (!f) return true;
        const std::shared_ptr<ConfrontTask> t = held.lock();
        // Tasks are compared by identity, so a second confrontation started on the same figure
        // ends the wait of the first.
        if (!t || f->confront != t) return true;
        // The name is read afresh at each check, so renaming the figure does not end the wait.
        // Another figure now standing under that name does, because the pointers differ.
        const auto* present = figures.find(f->name);
        return !present || *present != f;
    };
}

void World::turnToEnemy(Figure& figure, std::optional<double> maxTurn) {
    const std::shared_ptr<Figure> enemy = figure.enemy ? this->figure(figure.enemy) : nullptr;
    if (!enemy || !enemy->pos || !figure.pos) return;
    double turn = relAngle(figure, *enemy->pos);
    // The limit works in both directions and must not be negative, or the bounds of the clamp
    // would be reversed. With a limit of 30, a relative angle of 50 lowers the heading by 30, and
    // one of -50 raises it by 30.
    if (maxTurn) turn = std::clamp(turn, -*maxTurn, *maxTurn);
    figure.heading -= turn;
}

void World::cmdGo(const std::shared_ptr<Figure>& figure, const Args& args, ScriptProcess& process) {
    Figure& f = *figure;
    f.manualControl = false;
    // Numbers and words are sorted out wherever they stand among the arguments. The coordinate
    // form needs an integer in first place and at least three integers in all; otherwise the text
    // of the first argument is looked up as a target.
    std::vector<int64_t> numbers;
    std::vector<std::string> words;
    for (const ScriptValue& arg : args) {
        if (arg.isInt()) numbers.push_back(arg.asInt());
        if (arg.isStr()) words.push_back(arg.asStr());
    }
    Vec3 at{};
    const bool coordinates = args[0].isInt() && numbers.size() >= 3;
    if (coordinates) {
        // With coordinates, a word other than WALK or RUN refuses the whole statement. With a
        // named target, such words are passed over.
        for (const std::string& modifier : words) {
            if (pyUpper(modifier) != "WALK" && pyUpper(modifier) != "RUN") {
                warn("GO " + modifier + ": unknown modifier (error 0x120)");
                return;
            }
        }
        // Script coordinates are in steps of 256 engine units, so 10 becomes 2560.
        at = Vec3{double(numbers[0]) * 256, double(numbers[1]) * 256, double(numbers[2]) * 256};
    } else {
        const std::optional<Target> t = goTarget(pyStr(args[0]));
        if (!t) {
            warn("GO " + pyStr(args[0]) + ": unknown target");
            return;
        }
        at = Vec3{t->xy[0], t->xy[1], t->z};
        // The root height is taken off only for a figure without gravity going to something other
        // than a figure. Explicit coordinates are used as they are given.
        if (!t->isFigure && !f.gravity) at[2] -= double(modelRootZ(f));
    }
    std::optional<std::string> motion;
    // The search starts after the first argument, so a target that happens to be called RUN is not
    // read as a motion. The first WALK or RUN found wins.
    for (size_t i = 1; i < args.size() && !motion; ++i) {
        const std::string w = word(args[i]);
        if (w == "WALK" || w == "RUN") motion = w;
    }
    // Without a motion there is nothing to walk with, and without a position nowhere to walk from,
    // so in both cases the figure goes straight to the target through goSnap.
    if (!motion || !f.pos) {
        goSnap(f, at);
        return;
    }
    if (!f.assets || !f.assets->assets.motion(*motion)) {
        warn(f.type + " has no " + *motion + " motion; snapping");
        goSnap(f, at);
        return;
    }
    const double dx = at[0] - (*f.pos)[0];
    const double dy = at[1] - (*f.pos)[1];
    // At practically no ground distance there is no direction to face, so the figure snaps, which
    // still passes on the target's height.
    if (std::hypot(dx, dy) <= 1e-6) {
        goSnap(f, at);
        return;
    }
    // Headings are in degrees, with 0 along negative y. A target at dx = 100, dy = 0 gives -90,
    // and one at dx = -100, dy = 0 gives 90.
    f.heading = std::atan2(-dx, -dy) * 57.29577951308232;
    // The optional fourth number is the arrival radius in centimetres: 30 gives 61440 / 100 = 614
    // units, which is also the radius when it is absent, 0, or the target was named. Multiplying
    // unsigned lets a huge number wrap instead of overflowing a signed value.
    const int64_t radius =
        coordinates && numbers.size() >= 4 && numbers[3] != 0 ? int64_t(uint64_t(numbers[3]) * 2048u) / 100 : 614;
    // The figure and the wait predicate share this one object, so the process waits for this walk
    // in particular. The motion loops because the way may take longer than one pass of its frames.
    auto go = std::make_shared<Go>(std::array<double, 2>{at[0], at[1]}, at[2], *motion, radius);
    f.go = go;
    f.dropDeferred();
    f.setMotion(*motion, true, false, false, false);
    process.waitPred = goWait(figure, go);
}

void World::cmdFace(Figure& figure, const ScriptValue& value) {
    // An integer is taken as the heading itself, in degrees, without bringing it into a range.
    // Anything else is looked up as a target.
    if (value.isInt()) {
        figure.heading = double(value.asInt());
        return;
    }
    const std::optional<Target> t = target(pyStr(value));
    if (!t) {
        warn("FACE " + pyStr(value) + ": unknown object");
        return;
    }
    // A figure without a position is treated as standing at the origin. A target at the same
    // ground point leaves the heading unchanged.
    const Vec3 from = figure.pos.value_or(Vec3{});
    const double dx = t->xy[0] - from[0];
    const double dy = t->xy[1] - from[1];
    if (std::hypot(dx, dy) > 1e-6) figure.heading = std::atan2(-dx, -dy) * 57.29577951308232;
}

void World::cmdMotion(const std::shared_ptr<Figure>& figure, const std::string& name,
                      const std::vector<std::string>& words, ScriptProcess& process) {
    Figure& f = *figure;
    f.manualControl = false;
    const std::string motion = pyUpper(name);
    const Motion* info = f.assets ? f.assets->assets.motion(motion) : nullptr;
    if (!info) {
        warn(f.type + " has no motion " + motion);
        return;
    }
    // Words are compared exactly as they come, so the caller must pass them in upper case.
    // CONTINUE decides whether the motion may loop and whether the process waits; NO_SCRIPT also
    // passes the motion gate.
    const auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    if (!has("NO_SCRIPT") && f.motionGateRefuses(motion)) return;
    const bool hold = has("FREEZE");
    const bool keepOn = has("CONTINUE");
    bool loop = false;
    if (keepOn) {
        // An explicit loop setting of the motion wins; only without one do the frames and the
        // lowest flag bit decide.
        const bool cycles = info->loops ? *info->loops : isCycle(info->frames, (info->flags & 1) != 0);
        // A motion whose name ends in one of these is played once even with CONTINUE. The length
        // test comes first because a shorter name would make the start position of the comparison
        // wrap round.
        static const std::array<std::string, 4> taunts{"TAUNT1", "TAUNT2", "TAUNT3", "TAUNT4"};
        const bool taunt = std::any_of(taunts.begin(), taunts.end(), [&](const std::string& end) {
            return motion.size() >= end.size() && motion.compare(motion.size() - end.size(), end.size(), end) == 0;
        });
        loop = cycles && !taunt;
    }
    // The first word that reads as a number is the starting frame, and later numbers are ignored.
    int64_t start = 0;
    for (const std::string& w : words) {
        const MotionNumber number = motionNumber(w);
        if (number.isNumber && number.value) {
            start = *number.value;
            break;
        }
    }
    // A null token means that the script runs on at once. Otherwise the token ties the wait to one
    // particular playing of the motion.
    const std::shared_ptr<MotionToken> token = keepOn ? nullptr : std::make_shared<MotionToken>();
    // During a walk the motion is put off until the walk is over. Its token is handed along
    // without an id, since the motion has not begun, and the process already waits on it.
    if (f.go) {
        f.dropDeferred();
        f.afterGo = Figure::AfterGo{motion, loop, token};
    } else {
        // A refused motion returns before any wait is set, so the process is not left waiting for
        // something that never started.
        if (!f.setMotion(motion, loop, false, false, hold)) return;
        f.taskName = has("NO_SCRIPT") ? std::nullopt : std::optional<std::string>(motion);
        f.unwaited = keepOn;
        // The frame is held within the motion: 40 in a motion of 25 frames becomes 24. An empty
        // frame list has to be left out, as the upper bound would then be -1, below the lower one.
        if (f.frames && !f.frames->empty()) f.idx = std::clamp<int64_t>(start, 0, int64_t(f.frames->size()) - 1);
        // The id is taken after setMotion, so that it is that of the new motion and not of the one
        // it replaced.
        if (token) token->id = f.motId;
    }
    if (token) process.waitPred = motionWait(figure, token);
}

void World::cmdSnapToPose(Figure& figure, const Args& args) {
    figure.manualControl = false;
    const std::string motion = word(args[0]);
    if (!figure.assets || !figure.assets->assets.motion(motion)) {
        warn(figure.type + " has no motion " + motion);
        return;
    }
    // A missing or non-integer second argument means frame 0. The caller must supply at least the
    // motion name.
    const int64_t frame = args.size() >= 2 && args[1].isInt() ? args[1].asInt() : 0;
    // The walk is given up only once the motion is known to exist, so a misspelt name leaves a
    // walking figure on its way.
    figure.go.reset();
    figure.dropDeferred();
    // FREEZE counts only from the third argument on. It goes into setMotion's third place here but
    // into its fifth in cmdMotion, so the two calls are not interchangeable.
    const bool freeze = args.size() >= 3 && std::any_of(args.begin() + 2, args.end(),
                                                        [](const ScriptValue& v) { return word(v) == "FREEZE"; });
    if (figure.setMotion(motion, false, freeze, false, false) && figure.frames && !figure.frames->empty()) {
        figure.idx = std::clamp<int64_t>(frame, 0, int64_t(figure.frames->size()) - 1);
    }
}

// --- Velocities ---

std::shared_ptr<VelocityObject> World::velocityFigure(const ScriptValue& value, const std::shared_ptr<Figure>& figure,
                                                      ScriptProcess& process) {
    // The two fixed words come first, then figure names, then item types, so a figure hides an
    // item type of the same name. Items have their physics loaded before they are handed out. The
    // result is null when nothing matches.
    const std::string w = word(value);
    if (w == "CURITEM") {
        const std::shared_ptr<Item> item = currentItem(process);
        if (item) loadItemPhysics(*item);
        return item;
    }
    if (w == "CURFIG") return figure;
    if (const std::shared_ptr<Figure> named = this->figure(std::optional<std::string>(w))) return named;
    const std::shared_ptr<Item> item = itemByType(w);
    if (item) loadItemPhysics(*item);
    return item;
}

void World::leap(VelocityObject& object, int64_t a, int64_t b, const std::optional<ScriptValue>& target) {
    // The rows are side, forward and up, with 256 standing for 1. An item without a matrix, when
    // no target is given, keeps these identity rows and leaps along the world's axes.
    FixedMat rows = fixedIdentity;
    if (target) {
        const std::optional<Target> t = this->target(pyStr(*target));
        const std::optional<Vec3> from = object.position();
        if (!t || !from) {
            warn("LEAP " + pyStr(*target) + ": no such object");
            return;
        }
        // A vector of length 256 in the direction of v, rounded; zero for zero.
        const auto unit = [](double x, double y, double z) -> Int3L {
            // For example, (3, 4, 0) has length 5 and becomes (154, 205, 0).
            const double length = std::sqrt(x * x + y * y + z * z);
            if (length == 0) return {0, 0, 0};
            return {roundEven(x * 256 / length), roundEven(y * 256 / length), roundEven(z * 256 / length)};
        };
        const double dx = t->xy[0] - (*from)[0];
        const double dy = t->xy[1] - (*from)[1];
        const double dz = t->z - (*from)[2];
        const Int3L forward = unit(dx, dy, dz);
        // The side vector lies level, at a right angle to the ground direction. A target straight
        // above or below has no ground direction, so the x axis stands in; a zero side would make
        // the up vector zero too.
        const Int3L side = dx != 0 || dy != 0 ? unit(dy, -dx, 0) : Int3L{256, 0, 0};
        const auto d = [](int64_t v) { return double(v); };
        // Up is the cross product of side and forward, scaled back to length 256. A target along
        // positive y gives side (256, 0, 0), forward (0, 256, 0) and up (0, 0, 256), the same as
        // the identity.
        const Int3L up = unit(d(side[1]) * d(forward[2]) - d(side[2]) * d(forward[1]),
                              d(side[2]) * d(forward[0]) - d(side[0]) * d(forward[2]),
                              d(side[0]) * d(forward[1]) - d(side[1]) * d(forward[0]));
        rows = FixedMat{side, forward, up};
    } else if (auto* f = dynamic_cast<Figure*>(&object)) {
        rows = orientation(*f);
    } else if (auto* item = dynamic_cast<Item*>(&object); item && item->matrix) {
        for (size_t i = 0; i < 3; ++i) {
            for (size_t k = 0; k < 3; ++k) rows[i][k] = roundEven(item->matrix->r[i][k] * 256);
        }
    }
    addLeap(object, rows, a, b);
}

// --- Position and distance queries ---

std::optional<Vec3> World::objectPos(const Referent& object) const {
    // A figure takes precedence, even one without a position. A held item has no position of its
    // own and is found at its owner's.
    if (object.figure) return object.figure->pos;
    if (object.item) return itemEnginePos(*object.item);
    return std::nullopt;
}

int64_t World::combatQuery(const Figure* figure, const std::string& name) {
    if (!figure || !figure->pos) return 0;
    if (name == "ATTACKRADIUS") {
        // This query needs no enemy, unlike the other two, but the figure must still have a
        // position. The radius is 45 where no property gives one; it is turned into engine units
        // and back, which returns the same number.
        const int64_t r = resources->figureProp(figure->name, figure->type, "PERSONAL_RADIUS", 45);
        return centimetres(r * 2048 / 100);
    }
    const std::shared_ptr<Figure> enemy = figure->enemy ? this->figure(figure->enemy) : nullptr;
    if (!enemy || !enemy->pos) return 0;
    // The distance is measured over the ground, leaving height out. Any name other than these two
    // falls through to the signed angle toward the enemy, in whole degrees.
    if (name == "DISTFROMENEMY") {
        return centimetres(
            length2d(roundEven((*enemy->pos)[0] - (*figure->pos)[0]), roundEven((*enemy->pos)[1] - (*figure->pos)[1])));
    }
    return roundEven(relAngle(*figure, *enemy->pos));
}

int64_t World::waypointQuery(ScriptProcess& process, const std::string& name, const ScriptValue& object,
                             const ScriptValue& waypoint) {
    const auto point = data.waypoints.find(word(waypoint));
    const Referent o = scriptObject(process, object);
    const bool exists = o.figure || o.item;
    if (point == data.waypoints.end() || !exists) {
        // When both are missing, the object is the one named in the warning.
        warn(name + " " + pyStr(object) + " " + pyStr(waypoint) + ": no such " + (exists ? "waypoint" : "object"));
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    // An object that exists but has no position gives 0 without a warning, which a script cannot
    // tell from a distance of 0.
    if (!pos) return 0;
    const Vec3& w = point->second;
    const int64_t dx = roundEven((*pos)[0] - w[0]);
    const int64_t dy = roundEven((*pos)[1] - w[1]);
    const int64_t dz = roundEven((*pos)[2] - w[2]);
    if (name == "DISTFROMWAYPOINT") return centimetres(approxLength(dx, dy, dz));
    if (name == "2DDISTFROMWAYPOINT") return centimetres(length2d(dx, dy));
    if (name == "ANGLEFROMWAYPOINT") return o.figure ? roundEven(relAngle(*o.figure, w)) : 0;
    // Any name not handled above is a containment test: the way point, cut to whole units, is
    // tried as a box of no size against the object's hull.
    const std::optional<Hull> h = objectHull(o);
    if (!h) return 0;
    const Int3L p{truncated(w[0]), truncated(w[1]), truncated(w[2])};
    return overlaps(p, p, h->lo, h->hi) ? 1 : 0;
}

int64_t World::amInTrigger(ScriptProcess& process, const ScriptValue& object, const ScriptValue& trigger) {
    const std::optional<Hull> h = objectHull(scriptObject(process, object));
    if (!h) return 0;
    const std::string name = word(trigger);
    // The first trigger of that name settles the answer, even if a later one of the same name
    // would overlap. Its name is compared as stored, so it must be in upper case to match. An
    // unknown trigger gives 0 without a warning.
    for (const Trigger& t : data.triggers) {
        if (t.name == name) return overlaps(h->lo, h->hi, t.lo, t.hi) ? 1 : 0;
    }
    return 0;
}

int64_t World::amInExtent(ScriptProcess& process, const ScriptValue& extent, const ScriptValue& object) {
    const Referent o = scriptObject(process, object);
    const std::string box = pyStr(extent);
    if ((!o.figure && !o.item) || box.empty()) {
        warn("AMINEXTENT " + pyStr(object) + " " + box + ": no such object");
        return 0;
    }
    // Unlike trigger names, extent names are brought to upper case on both sides. The first match
    // is used.
    const auto found = std::find_if(data.phys.begin(), data.phys.end(),
                                    [&](const Phys& phys) { return pyUpper(phys.name) == pyUpper(box); });
    if (found == data.phys.end()) {
        warn("AMINEXTENT " + pyStr(object) + " " + box + ": no such extent");
        return 0;
    }
    const std::optional<Hull> h = objectHull(o);
    if (!h) return 0;
    const Int3L lo{truncated(found->lo[0]), truncated(found->lo[1]), truncated(found->lo[2])};
    const Int3L hi{truncated(found->hi[0]), truncated(found->hi[1]), truncated(found->hi[2])};
    return overlaps(h->lo, h->hi, lo, hi) ? 1 : 0;
}

int64_t World::boxDistance(ScriptProcess& process, const std::string& name, const ScriptValue& first,
                           const ScriptValue& second) {
    const Referent o = scriptObject(process, first);
    const bool exists = o.figure || o.item;
    const std::string text = pyUpper(pyStr(second));
    std::optional<std::pair<Int3L, Int3L>> box;
    // Only DISTFROMEXTENT searches the extents; every other name is answered from the triggers. In
    // both, the first box of that name is taken.
    if (name == "DISTFROMEXTENT") {
        for (const Phys& phys : data.phys) {
            if (pyUpper(phys.name) != text) continue;
            box = std::make_pair(Int3L{truncated(phys.lo[0]), truncated(phys.lo[1]), truncated(phys.lo[2])},
                                 Int3L{truncated(phys.hi[0]), truncated(phys.hi[1]), truncated(phys.hi[2])});
            break;
        }
    } else {
        for (const Trigger& t : data.triggers) {
            if (t.name != text) continue;
            box = std::make_pair(t.lo, t.hi);
            break;
        }
    }
    if (!box || !exists) {
        const std::string what = !exists ? "object" : name == "DISTFROMEXTENT" ? "extent" : "trigger";
        warn(name + " " + pyStr(first) + " " + pyStr(second) + ": no such " + what);
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    if (!pos) return 0;
    const Int3L p = roundedPoint(*pos);
    int64_t d[3];
    for (size_t i = 0; i < 3; ++i) {
        // The distance runs to the middle of the box, not to its surface, so an object inside can
        // still be some way off. Halving drops the fraction toward zero: 100 and 301 give 200,
        // -301 and 100 give -100.
        const int64_t centre = int64_t(int32_t((box->first[i] + box->second[i]) / 2));
        d[i] = wrapSub(p[i], centre);
    }
    return centimetres(approxLength(d[0], d[1], d[2]));
}

int64_t World::itemDistance(ScriptProcess& process, const std::string& name) {
    const std::shared_ptr<Item> item = currentItem(process);
    if (!item) {
        warn(name + ": no current item");
        return 0;
    }
    const std::shared_ptr<Figure> f = figure(process.curFig);
    if (!f) {
        warn(name + ": no current figure");
        return 0;
    }
    // An item in someone's hands is measured from its owner, so one held by the current figure has
    // no offset at all.
    const std::optional<Vec3> ip = itemEnginePos(*item);
    if (!ip || !f->pos) return 0;
    const Int3L a = roundedPoint(*ip);
    const Int3L b = roundedPoint(*f->pos);
    const int64_t dx = wrapSub(a[0], b[0]), dy = wrapSub(a[1], b[1]), dz = wrapSub(a[2], b[2]);
    return name == "DISTFROMITEM" ? centimetres(approxLength(dx, dy, dz)) : centimetres(length2d(dx, dy));
}

int64_t World::distanceFromCoords(ScriptProcess& process, const ScriptValue& object, int64_t x, int64_t y) {
    const Referent o = scriptObject(process, object);
    if (!o.figure && !o.item) {
        warn("2DDISTFROMCOORDS " + pyStr(object) + ": no such object");
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    if (!pos) return 0;
    // The coordinates are in steps of 256 units, as in GO. The unsigned product wraps for extreme
    // values, where a signed one would be undefined.
    const int64_t dx = wrapSub(int64_t(uint64_t(x) * 256u), roundEven((*pos)[0]));
    const int64_t dy = wrapSub(int64_t(uint64_t(y) * 256u), roundEven((*pos)[1]));
    return centimetres(length2d(dx, dy));
}

int64_t World::compass(const Figure* figure) const {
    if (!figure) return 0;
    const FixedMat m = orientation(*figure);
    // Row 1 is the forward vector. The result is 0 along positive y and 90 along positive x, which
    // is not how figure.heading counts.
    const int64_t y = m[1][0];
    const int64_t x = m[1][1];
    // A figure facing straight up or down has no ground direction. 720 lies outside the range of
    // real answers, so a script can tell it apart.
    if (x == 0 && y == 0) return 720;
    // Shifting 256ths of a degree rounds down rather than toward zero: -45.5 becomes -46.
    return roundEven(std::atan2(double(y), double(x)) * 57.29577951308232 * 256.0) >> 8;
}

int64_t World::motionHeading(ScriptProcess& process, const ScriptValue& object, bool curfigAllowed) {
    const std::string name = word(object);
    // Where CURFIG is not allowed, the word is looked up like an ordinary figure name.
    const std::optional<std::string> figureName =
        name == "CURFIG" && curfigAllowed ? process.curFig : std::optional<std::string>(name);
    if (const std::shared_ptr<Figure> f = figure(figureName)) {
        if (!f->pos) return 0;
        // The differences run from the present position back to the previous one, against the
        // movement. Without a previous position both are 0, and the answer is 666.
        const Vec3 from = f->prevPos.value_or(*f->pos);
        const int64_t dx = wrapSub(roundEven(from[0]), roundEven((*f->pos)[0]));
        const int64_t dy = wrapSub(roundEven(from[1]), roundEven((*f->pos)[1]));
        const auto abs16 = [](int64_t v) { return std::abs(int32_t(int16_t(uint16_t(uint64_t(v))))); };
        // The sum is kept to 16 signed bits. Zero means that the figure has not moved; a sum past
        // 32767 turns negative and gives 666 as well.
        const auto s = int16_t(uint16_t(abs16(dx) + abs16(dy)));
        if (s <= 0) return 666;
        const auto x32 = int32_t(uint32_t(uint64_t(dx)));
        const auto y32 = int32_t(uint32_t(uint64_t(dy)));
        // This also keeps the division below from dividing by zero. A step along positive y gives
        // 180, one along negative y gives 0.
        if (x32 == 0) return y32 < 0 ? 180 : 0;
        // The slope is kept in 256ths. A step of 100 along positive x and 100 along negative y has
        // dx = -100 and dy = 100, so the slope is -256, the angle -45 and the result -90 + 45 =
        // -45, the heading GO would set for that direction.
        const auto q = int32_t(uint32_t(int64_t(y32) * 256 / int64_t(x32)));
        const int64_t a = roundEven(std::atan(double(q) / 256.0) * 57.29577951308232 * 256.0);
        return (x32 >= 0 ? 90 : -90) - (a >> 8);
    }
    // Items have no heading and give 0; the warning is kept for names that match nothing.
    if (name == "CURITEM" || itemByType(name)) return 0;
    warn("HEADING " + pyStr(object) + ": no such object");
    return 0;
}

std::shared_ptr<Figure> World::figureByType(const std::string& type) {
    const std::string wanted = pyUpper(type);
    // Figures are first matched by the type they have now. Only if none fits are the level's
    // definitions tried in their order, passing over killed figures and keys without a definition;
    // one counts only if figure() finds a figure under its key.
    for (const std::shared_ptr<Figure>& f : figures.values()) {
        if (pyUpper(f->type) == wanted) return f;
    }
    for (const std::string& key : data.figDefOrder) {
        const auto def = data.figDefs.find(key);
        if (def == data.figDefs.end() || pyUpper(def->second.type) != wanted || killedFigures.count(key) != 0) continue;
        if (const std::shared_ptr<Figure> f = figure(std::optional<std::string>(key))) return f;
    }
    return nullptr;
}

}  // namespace quorvane
