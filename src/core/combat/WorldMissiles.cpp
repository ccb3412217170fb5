// Missiles: launching, flight, hits and what they carry.
//
// FIRE (from a start to a destination) and MAKEMISSILE (from the current item's pose or
// a limb of the current figure) both end in spawnMissile: the missile gets a name of
// its own among the items, its type's physics, integer rotation rows whose row 1 points
// against the flight, a velocity of a thirtieth of its speed per tick, and is pushed out
// of its owner's body.
//
// In a tick every missile moves first (moveMissile): a carrier simply goes to its next
// point; any other one probes its way in sub-steps no longer than its box, stopping at
// a wall and noting the first figure its box touches. What a missile carries follows
// it (placeCarried). After the figures, each missile's own tick (tickMissile) runs the
// hit block of a touched figure (or reflects off a reflecting one, drawing two random
// numbers), turns its rows, counts down its distance and ends at a wall or at the end
// of its range with its wall block. Destroying a missile is safe to repeat.
#include <cmath>
#include <numbers>

#include "core/combat/ItemRules.h"
#include "core/combat/MissileRules.h"
#include "core/picture/Scene.h"
#include "core/script/PyText.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;
using MissileRules::wrap32;

// Positions and products wrap or saturate rather than overflow, whatever a level or a
// script gives; inside the game's ranges they are exact.
int64_t nearest(double x) { return roundEven(x); }

Int3L nearest3(const Vec3& v) { return Int3L{nearest(v[0]), nearest(v[1]), nearest(v[2])}; }

// Reads v[0] to v[2] unchecked, so the vector must hold at least three values.
Int3L toInt3(const std::vector<int64_t>& v) { return Int3L{v[0], v[1], v[2]}; }

Int3L operator+(const Int3L& a, const Int3L& b) {
    return Int3L{wrapAdd(a[0], b[0]), wrapAdd(a[1], b[1]), wrapAdd(a[2], b[2])};
}

Int3L operator-(const Int3L& a, const Int3L& b) {
    return Int3L{wrapSub(a[0], b[0]), wrapSub(a[1], b[1]), wrapSub(a[2], b[2])};
}

Int3L negated(const Int3L& a) { return Int3L{wrapSub(0, a[0]), wrapSub(0, a[1]), wrapSub(0, a[2])}; }

int64_t lengthOf(const Int3L& v) { return approxLength(v[0], v[1], v[2]); }

// A plain decimal integer with an optional sign, as a whole word.
std::optional<int64_t> decimal(const std::string& text) {
    // i is 1 past a sign, so a lone sign or an empty text has no digits left and gives no number.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // At most 18 digits pass, because any 18-digit number fits in 64 bits and std::stoll then
    // cannot throw for range.
    if (i >= text.size() || text.size() - i > 18) return std::nullopt;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] < '0' || text[j] > '9') return std::nullopt;
    }
    const int64_t magnitude = std::stoll(text.substr(i));
    return text[0] == '-' ? -magnitude : magnitude;
}

// Boxes that only touch still overlap.
bool overlaps(const World::Hull& a, const World::Hull& b) {
    // One axis with a gap is enough to rule out an overlap; a box ending at 100 and one starting
    // at 100 still meet, since both comparisons include equality.
    for (size_t i = 0; i < 3; ++i) {
        if (!(a.lo[i] <= b.hi[i] && b.lo[i] <= a.hi[i])) return false;
    }
    return true;
}

// The text a script value gives as a word.
std::string valueText(const ScriptValue& value) { return pyStr(value); }

}  // namespace

// The extent is half the box's size on each axis: an extent of 10 at 50 spans 40 to 60.
World::Hull CombatPart::missileBox(const Item& item, const Int3L& at) {
    return Hull{at - item.extent, at + item.extent};
}

bool CombatPart::missileBlocked(const Item& item, const Int3L& at) {
    const Hull box = missileBox(item, at);
    return world.motion.collisionScore(world.motion.allBoxes(), box.lo, box.hi) > 0;
}

// Only the first word of a single-valued property counts, and an absent or non-decimal one takes
// the fallback. So a type without any properties has gravity and elasticity 200, and neither
// bounces nor reflects.
void CombatPart::missileTypeProps(Missile& missile) {
    const auto single = [&](const std::string& name, int64_t fallback) {
        const std::optional<std::vector<std::string>> texts = itemProp(missile.type, name);
        if (!texts || texts->empty()) return fallback;
        return decimal((*texts)[0]).value_or(fallback);
    };
    missile.bouncy = single("IS_BOUNCY", 0) != 0;
    missile.reflective = single("IS_REFLECTIVE", 0) != 0;
    missile.gravity = single("HAS_GRAVITY", 1) != 0;
    missile.elasticity = single("ELASTICITY", 200);
    // With fewer than three words the missile keeps the extent it already has.
    if (const auto extent = itemProp(missile.type, "EXTENT"); extent && extent->size() >= 3) {
        // A word that is no decimal counts 0, and the division truncates: "1250" gives 12.
        for (size_t i = 0; i < 3; ++i) missile.extent[i] = decimal((*extent)[i]).value_or(0) / 100;
    }
    missile.physicsLoaded = true;
}

// Turns a script word into a point by trying way points, physical boxes, triggers and then figures
// or items, in that order, so an earlier kind hides a later one of the same name. A box or trigger
// stands for its centre. Nothing is returned when no kind matches or the object found has no
// position.
std::optional<Int3L> CombatPart::scriptPoint(ScriptProcess& process, const ScriptValue& value) {
    const std::string word = pyUpper(valueText(value));
    if (const auto point = world.data.waypoints.find(word); point != world.data.waypoints.end())
        return nearest3(point->second);
    // The centre of integer corners, halved toward zero.
    const auto centre = [](const Int3L& lo, const Int3L& hi) {
        Int3L c{};
        // For corners 1 and 4 the sum 5 becomes 1280, and 1280 / 512 gives 2; for -3 and 0 it is
        // -768 / 512, which gives -1 rather than -2.
        for (size_t i = 0; i < 3; ++i) c[i] = wrapMul(wrapAdd(lo[i], hi[i]), 256) / 512;
        return c;
    };
    for (const Phys& phys : world.data.phys) {
        if (pyUpper(phys.name) != word) continue;
        return centre(Int3L{truncated(phys.lo[0]), truncated(phys.lo[1]), truncated(phys.lo[2])},
                      Int3L{truncated(phys.hi[0]), truncated(phys.hi[1]), truncated(phys.hi[2])});
    }
    for (const Trigger& trigger : world.data.triggers) {
        // Trigger names are compared as they are stored, while the word has been upper-cased.
        if (trigger.name == word) return centre(trigger.lo, trigger.hi);
    }
    const Referent object = scriptObject(process, value);
    std::optional<Vec3> at;
    // scriptObject fills at most one of the two pointers, so these two lines never compete. An
    // item in someone's hand gives the hand's position, or its owner's when there is no hand pose.
    if (object.item) at = itemEnginePos(*object.item);
    if (object.figure) at = object.figure->pos;
    if (!at) return std::nullopt;
    return nearest3(*at);
}

// At most one pointer of the result is set, and both are null when nothing matches. A figure wins
// over an item of the same word, and an item is sought by its type, not its name, the first in
// registry order being taken.
World::Referent CombatPart::scriptObject(ScriptProcess& process, const ScriptValue& value) {
    const std::string word = pyUpper(valueText(value));
    if (word == "CURITEM") return Referent{nullptr, world.currentItem(process)};
    const std::optional<std::string> name = word == "CURFIG" ? process.curFig : std::optional<std::string>(word);
    if (const std::shared_ptr<Figure> f = world.figure(name)) return Referent{f, nullptr};
    return Referent{nullptr, itemByType(word)};
}

// The given rows are in 1/256 units with row 1 along the flight; speed is in engine units per
// second and distance in engine units. The missile is registered and returned even when it starts
// inside a wall. Without an owner it is not moved from its start.
std::shared_ptr<Missile> CombatPart::spawnMissile(const std::string& type, const Int3L& start, const MissileRows& rows,
                                             int64_t speed, int64_t distance, const std::vector<int64_t>& spin,
                                             const std::shared_ptr<Figure>& owner) {
    std::string name = type;
    // The first missile of a type "X" is called "X", the next "X_2", then "X_3"; a name is free
    // again once its missile has left the registry.
    for (int64_t n = 2; world.items.contains(name); ++n) name = type + "_" + std::to_string(n);
    auto missile = std::make_shared<Missile>(name, type);
    world.items.set(name, missile);
    // Must come before the push out of the owner and the wall test below, since both build the
    // missile's box from the extent loaded here.
    missileTypeProps(*missile);
    missile->pos = Vec3{double(start[0]), double(start[1]), double(start[2])};
    // Negating two of the three rows is a half turn about the third, so the frame keeps its
    // handedness. aimRows keeps the same convention by starting from the negated velocity.
    missile->setRows(MissileRows{negated(rows[0]), negated(rows[1]), rows[2]});

    // The missile flies along the given row 1.
    const int64_t k = wrap32(speed / 30);
    for (size_t i = 0; i < 3; ++i) missile->vel[i] = wrapMul(rows[1][i], k) >> 8;

    // missileTouch does not exempt the owner, so without this push a missile could hit the figure
    // that launched it at once.
    if (owner && owner->pos) {
        const HullQuery body = world.motion.queryHull(*owner, owner->pos);
        const Hull hull{body.lo, body.hi};
        Int3L at = ipos(*missile);
        bool cleared = false;
        // Each pass advances by one whole row 1, and the first pass is made even if the boxes were
        // already apart. The limit ends the loop when row 1 is zero; the missile then stays where
        // the last pass left it.
        for (int stepCount = 0; stepCount < 1000 && !cleared; ++stepCount) {
            at = at + rows[1];
            cleared = !overlaps(missileBox(*missile, at), hull);
        }
        if (!cleared) world.warn(type + ": could not push the missile out of " + owner->name);
        missile->pos = Vec3{double(at[0]), double(at[1]), double(at[2])};
    }

    missile->dist = distance;
    // Missing spin values count 0, and three zeros make tickMissile align the missile with its
    // flight instead.
    for (size_t i = 0; i < 3; ++i) missile->spin[i] = MissileRules::wrap16(i < spin.size() ? spin[i] : 0);
    missile->ownerFig = owner;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock())
        missile->handle = machine->nativeHandle("MISSILE", "level");

    if (const std::optional<int64_t> fire = world.audio.soundIndex(ScriptValue("_" + type + "_FIRE")))
        world.audio.playSound(*fire, 255, 0, false, 1, nullptr, nullptr);
    // Only the travel sound's number is kept, because destroyMissile has to stop it.
    if (const std::optional<int64_t> travel = world.audio.soundIndex(ScriptValue("_" + type + "_TRAVEL")))
        missile->sound = world.audio.playSound(*travel, 255, 0, true, 1, nullptr, missile);

    // The missile is marked rather than destroyed here, so the caller still gets it and its
    // handle. tickMissile sees the mark, skips hits and distance, and goes straight to the wall
    // block.
    if (!missile->noCollide && missileBlocked(*missile, ipos(*missile))) {
        missile->dist = Missile::startedInWall;
        missile->vel = {0, 0, 0};
    }
    return missile;
}

// The arguments are a type, a start and a destination, then the speed and three spin values. With
// "AT" as the destination, three coordinates come before the speed. "CARRY" and the name of a load
// may follow. The result is the missile's handle, or 0 after a warning.
int64_t CombatPart::cmdFire(ScriptProcess& process, const Args& args) {
    const auto wordAt = [&args](size_t i) { return i < args.size() && args[i].isStr() ? args[i].asStr() : ""; };
    if (args.size() < 3 || wordAt(0).empty() || wordAt(1).empty() || wordAt(2).empty()) {
        world.warn("FIRE: needs a type, a start and a destination");
        return 0;
    }
    const std::string type = pyUpper(wordAt(0));
    const bool coordinates = pyUpper(wordAt(2)) == "AT";
    std::vector<int64_t> numbers;
    for (size_t i = 3; i < args.size(); ++i) {
        // Words among the arguments are passed over, so the numbers keep their order wherever
        // "CARRY" stands.
        if (args[i].isInt()) numbers.push_back(args[i].asInt());
    }
    // Padding with zeros makes the fixed indexes below valid: three coordinates, speed and three
    // spins need 7, speed and spins alone need 4.
    numbers.resize(std::max<size_t>(numbers.size(), coordinates ? 7 : 4), 0);

    const std::optional<Int3L> start = scriptPoint(process, args[1]);
    std::optional<Int3L> destination;
    int64_t speed = 0;
    std::vector<int64_t> spin;
    if (coordinates) {
        destination = Int3L{wrapMul(numbers[0], 256), wrapMul(numbers[1], 256), wrapMul(numbers[2], 256)};
        speed = numbers[3];
        spin = {numbers[4], numbers[5], numbers[6]};
    } else {
        destination = scriptPoint(process, args[2]);
        speed = numbers[0];
        spin = {numbers[1], numbers[2], numbers[3]};
    }
    if (!start || !destination) {
        world.warn("FIRE " + wordAt(0) + " " + wordAt(1) + " " + wordAt(2) + ": no such object");
        return 0;
    }

    const Int3L d = *destination - *start;
    // fwd becomes row 1, the flight direction. The start position, taken as a vector, serves as
    // the second direction that fixes the side.
    const Int3L fwd = MissileRules::unit24(d);
    Int3L side = MissileRules::unit24(MissileRules::cross24(*start, fwd));
    Int3L up = MissileRules::cross24(fwd, side);
    // Reversing side and up together turns the frame half round about fwd, so the flight is
    // unchanged while row 2 never points downward.
    if (side[2] < 0) {
        side = negated(side);
        up = negated(up);
    }
    // The range is the length of the way from start to destination, so the missile runs out about
    // where it was aimed. No owner is passed, so there is no push out of a body.
    const std::shared_ptr<Missile> missile =
        spawnMissile(type, *start, MissileRows{up, fwd, side}, wrap32(wrapMul(speed, 2048)), lengthOf(d), spin, nullptr);

    // Only the first "CARRY" counts. It turns collisions off even if no load follows or the load
    // is not found; moveMissile then goes straight to its target.
    for (size_t i = 3; i < args.size(); ++i) {
        if (!args[i].isStr() || pyUpper(args[i].asStr()) != "CARRY") continue;
        missile->noCollide = true;
        if (i + 1 < args.size()) {
            const Referent load = scriptObject(process, args[i + 1]);
            if (load.figure) {
                missile->carried = Missile::Carried{load.figure, nullptr};
                load.figure->carrier = missile->name;
            } else if (load.item) {
                missile->carried = Missile::Carried{nullptr, load.item};
                // Owner and slot mark the item as carried: the owner now names a missile instead
                // of a figure. Its position follows with the next placeCarried.
                load.item->owner = missile->name;
                load.item->slot = "CARRIED";
            }
        }
        break;
    }
    return missile->handle;
}

// The current item's pose decides start and direction if it has one; otherwise the limb named by
// the second word of the current figure does. The numbers are speed, range and three spins.
int64_t CombatPart::cmdMakeMissile(ScriptProcess& process, const Args& args) {
    std::vector<std::string> words;
    std::vector<int64_t> numbers;
    // Words and numbers are sorted into two lists, so their mixture does not matter. Lists are
    // opened one level deep; a list within a list adds nothing.
    const auto take = [&](const ScriptValue& v) {
        if (v.isStr()) words.push_back(v.asStr());
        if (v.isInt()) numbers.push_back(v.asInt());
    };
    for (const ScriptValue& arg : args) {
        if (arg.isList()) {
            for (const ScriptValue& element : arg.asList()) take(element);
        } else {
            take(arg);
        }
    }
    numbers.resize(std::max<size_t>(numbers.size(), 5), 0);
    if (words.empty()) {
        world.warn("MAKEMISSILE: needs a missile type");
        return 0;
    }
    const std::string type = pyUpper(words[0]);
    const int64_t speed = wrap32(wrapMul(numbers[0], 2048));
    const int64_t range = wrap32(wrapMul(numbers[1], 2048));
    const std::vector<int64_t> spin{numbers[2], numbers[3], numbers[4]};
    const std::shared_ptr<Figure> owner = world.figure(process.curFig);

    std::optional<Int3L> start;
    MissileRows rows{};
    const std::shared_ptr<Item> item = world.currentItem(process);
    if (const std::optional<ItemPose> pose = item ? itemWorldPose(*item) : std::nullopt) {
        start = nearest3(pose->at);
        // The flight goes against the item's row 1. As spawnMissile negates rows 0 and 1 once
        // more, the missile ends up with the item's own rows 0 and 1 and its row 2 reversed.
        for (size_t i = 0; i < 3; ++i) rows[i] = negated(nearest3({pose->m.r[i][0] * 256, pose->m.r[i][1] * 256,
                                                                  pose->m.r[i][2] * 256}));
    } else if (owner && owner->pos && owner->assets && words.size() >= 2) {
        const Skeleton& skeleton = owner->assets->assets.skeleton;
        const std::string limbName = pyUpper(words[1]);
        const auto limb = std::find_if(skeleton.limbs.begin(), skeleton.limbs.end(),
                                       [&](const Limb& l) { return pyUpper(l.name) == limbName; });
        if (limb != skeleton.limbs.end()) {
            const auto index = size_t(limb - skeleton.limbs.begin());
            const MotionFrame* frame = nullptr;
            if (owner->frames && !owner->frames->empty()) {
                // A negative frame index takes the first frame and one past the end takes the
                // last.
                frame = &(*owner->frames)[std::min(owner->frames->size() - 1, size_t(std::max<int64_t>(0, owner->idx)))];
            }
            const SkeletonPose pose = skeleton.solve(frame);
            const double yaw = -owner->heading;
            const Mat3& rot = pose.rot[index];
            const std::vector<Scene::Point> turned = Scene::place({rot.r[0], rot.r[1], rot.r[2]}, {0, 0, 0}, yaw);
            for (size_t i = 0; i < 3; ++i)
                rows[i] = nearest3({turned[i][0] * 256, turned[i][1] * 256, turned[i][2] * 256});
            const double length = double(limb->length);
            const Vec3& base = pose.start[index];
            // The limb's end is its start moved by its length along its own row 1, still in the
            // figure's frame; Scene::place below brings it into the world.
            const Vec3 tip{base[0] + rot.r[1][0] * length, base[1] + rot.r[1][1] * length,
                           base[2] + rot.r[1][2] * length};
            const Int3L end = nearest3(Scene::place({tip}, *owner->pos, yaw)[0]);
            start = Int3L{};
            // Goes back from the rounded end by the limb's length along the integer row, so the
            // start is the limb's base up to rounding. For a row entry of 128 and a length of 301
            // that is 38528 >> 8 = 150.
            for (size_t i = 0; i < 3; ++i) (*start)[i] = end[i] - ((rows[1][i] * limb->length) >> 8);
        }
    }
    // Reached without a warning when there is neither an item pose nor a matching limb.
    if (!start) return 0;
    return spawnMissile(type, *start, rows, speed, range, spin, owner)->handle;
}

void CombatPart::moveMissile(Missile& missile) {
    // missileTouch keeps the first figure it notes, so an old note must be gone before the new way
    // is probed.
    missile.hit.reset();
    const Int3L p0 = ipos(missile);
    const Int3L step = toInt3(velocityStep(std::span<const int64_t>(missile.vel), 512));
    // Kept for tickMissile, which takes its length off the remaining distance.
    missile.step = step;
    const Int3L target = p0 + step;
    if (missile.noCollide) {
        missile.pos = Vec3{double(target[0]), double(target[1]), double(target[2])};
        return;
    }

    int64_t n = 0;
    // m is the smallest full edge of the box. If the step is shorter than the box on every axis, n
    // stays 0 and only the target is probed.
    const int64_t m = 2 * std::min({missile.extent[0], missile.extent[1], missile.extent[2]});
    bool shortStep = true;
    for (size_t i = 0; i < 3; ++i) shortStep = shortStep && std::abs(step[i]) < 2 * missile.extent[i];
    // With extents of 10, m is 20; a step of length 90 gives 90 * 256 / 20 = 1152, and 1152 >> 8 =
    // 4 sub-steps. Testing m first avoids a division by zero for a flat box.
    if (m > 0 && !shortStep) n = MissileRules::wrap16((wrapMul(lengthOf(step), 256) / m) >> 8);

    Int3L lastFree = p0;
    if (n >= 1) {
        // The division truncates, so the sub-steps may end short of the target: 90 / 4 is 22 and
        // four of them reach 88. That is why the target is probed separately after the loop.
        const Int3L inc{step[0] / n, step[1] / n, step[2] / n};
        for (int64_t k = 1; k <= n; ++k) {
            const Int3L p{p0[0] + k * inc[0], p0[1] + k * inc[1], p0[2] + k * inc[2]};
            if (missileBlocked(missile, p)) {
                // The wall is at sub-step k, so k - 1 of the n parts were free. A figure noted at
                // an earlier sub-step stays in missile.hit, and tickMissile still handles it.
                itemBlocked(missile, p0, p, lastFree, toInt3(scaleStep(std::span<const int64_t>(step), k - 1, n)));
                return;
            }
            // Figures are tested only at points free of walls, so a wall wins over a figure at the
            // same point.
            missileTouch(missile, p);
            lastFree = p;
        }
    }
    if (missileBlocked(missile, target)) {
        const Int3L stopped = n == 0 ? Int3L{0, 0, 0} : toInt3(scaleStep(std::span<const int64_t>(step), n, n));
        itemBlocked(missile, p0, target, lastFree, stopped);
        return;
    }
    missileTouch(missile, target);
    missile.pos = Vec3{double(target[0]), double(target[1]), double(target[2])};
}

// Notes the first touching figure in registry order, not the nearest one. Hidden figures and those
// without a position are passed over, and the hit itself waits for tickMissile.
void CombatPart::missileTouch(Missile& missile, const Int3L& at) {
    if (missile.hit) return;
    const Hull box = missileBox(missile, at);
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (!f->pos || f->hidden) continue;
        Hull body = world.motion.hull(*f, *f->pos, std::nullopt);
        std::optional<PhysArea> area;
        if (f->area) {
            for (const PhysArea& a : world.motion.physAreas()) {
                if (a.anchor == *f->area) {
                    area = a;
                    break;
                }
            }
        }
        const int64_t floor = world.motion.support(body.lo, body.hi, area);
        int64_t root = 0;
        if (f->frames && !f->frames->empty())
            root = (*f->frames)[std::min(f->frames->size() - 1, size_t(std::max<int64_t>(0, f->idx)))].pos[2];
        bool touches = true;
        for (size_t i = 0; i < 3; ++i) touches = touches && box.lo[i] <= body.hi[i];
        // A bottom lowered below the floor by the frame's root counts from the floor.
        if (floor < body.hi[2] && body.lo[2] < floor && body.lo[2] >= floor + root) body.lo[2] = floor;
        // Has to follow the raise of the bottom. With the floor at 0, a root of -30 and a bottom
        // of -20, the bottom becomes 0, so a missile whose top is at -5 does not touch.
        for (size_t i = 0; i < 3; ++i) touches = touches && body.lo[i] <= box.hi[i];
        if (touches) {
            missile.hit = f;
            return;
        }
    }
}

// Works out where the load sits from its "ON_<missile type>" property and the missile's own
// position and matrix; it changes nothing, placeCarried does. Without the property all numbers are
// 0 and the load takes the missile's pose.
World::ItemPose CombatPart::carryPose(const Missile& missile, const Missile::Carried& load) {
    std::vector<std::string> words;
    const std::string property = "ON_" + missile.type;
    if (load.item) {
        words = itemProp(load.item->type, property).value_or(std::vector<std::string>{});
    } else if (load.figure) {
        const GameResources::FigureProps& props = world.resources->figureProps();
        // The block of the figure's name goes before that of its type; a block that lacks the
        // property or has it empty is passed over.
        for (const std::string& block : {pyUpper(load.figure->name), pyUpper(load.figure->type)}) {
            const auto found = props.find(block);
            if (found == props.end()) continue;
            const auto values = found->second.find(property);
            if (values == found->second.end() || values->second.empty()) continue;
            for (const ScriptValue& v : values->second) words.push_back(valueText(v));
            break;
        }
    }
    std::map<std::string, int64_t> numbers;
    // Seven plain numbers are I, J, K, LENGTH, X, Y, Z; anything else is number words.
    const bool plain = words.size() == 7 && std::all_of(words.begin(), words.end(), [](const std::string& w) {
                           return decimal(w) && w[0] != '+';
                       });
    if (plain) {
        const char* names[] = {"I", "J", "K", "LENGTH", "X", "Y", "Z"};
        for (size_t i = 0; i < 7; ++i) numbers[names[i]] = *decimal(words[i]);
    } else {
        numbers = ItemRules::parseNumbers(words);
    }
    const auto number = [&numbers](const char* name) {
        const auto found = numbers.find(name);
        return found == numbers.end() ? int64_t(0) : found->second;
    };
    // Degrees become 1/256 turns, truncated: 90 gives 2880 / 45 = 64, a quarter turn.
    const auto angle = [&](const char* name) { return number(name) * 32 / 45; };
    // Centimetres become engine units: 50 gives 102400 / 100 = 1024.
    const auto length = [&](const char* name) { return wrapMul(number(name), 2048) / 100; };

    const Mat3 matrix = missile.matrix.value_or(Mat3::identity);
    // Rotations do not commute, so the order K, I, J matters; handPose turns an item in a hand in
    // the same order.
    const Mat3 m = matrix.rotated(angle("K"), 2).rotated(angle("I"), 0).rotated(angle("J"), 1);
    // X, Y and Z count along the missile's own axes, before the load's turn, whereas LENGTH below
    // runs along row 1 of the turned matrix.
    const Vec3 offset = matrix.apply({double(length("X")), double(length("Y")), double(length("Z"))});
    const Vec3 pos = missile.pos.value_or(Vec3{0, 0, 0});
    const double reach = double(length("LENGTH"));
    Vec3 point{};
    for (size_t i = 0; i < 3; ++i) point[i] = pos[i] + offset[i] + m.r[1][i] * reach;
    return ItemPose{point, m};
}

void CombatPart::placeCarried(Missile& missile) {
    if (!missile.carried) return;
    const Missile::Carried load = *missile.carried;
    const ItemPose pose = carryPose(missile, load);
    if (load.item) {
        load.item->pos = pose.at;
        load.item->matrix = pose.m;
    } else if (load.figure) {
        // All three positions are set alike, so none is left at a place from before this tick. The
        // pose's matrix is not used for a figure.
        load.figure->pos = pose.at;
        load.figure->prevPos = pose.at;
        load.figure->lastGood = pose.at;
    }
}

// Rebuilds the frame around the velocity, using the old row 2 as the reference for upright. For
// flight along +y with row 2 pointing up, row 1 becomes -y, row 0 -x, and row 2 stays.
MissileRows CombatPart::aimRows(const Missile& missile) {
    const Int3L fwd = MissileRules::unit24(negated(missile.vel));
    const Int3L side = MissileRules::unit24(MissileRules::cross24(fwd, missile.rows[2]));
    const auto nonZero = [](const Int3L& v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; };
    // A missile at rest, or one flying along its old row 2, gives no usable direction; keeping the
    // old rows avoids a frame of zeros.
    if (!nonZero(fwd) || !nonZero(side)) return missile.rows;
    return MissileRows{side, fwd, MissileRules::unit24(MissileRules::cross24(side, fwd))};
}

void CombatPart::tickMissile(Missile& missile) {
    if (missile.dist != Missile::startedInWall) {
        // True means the missile has been destroyed, so nothing more may be done with it. After a
        // reflection the result is false and the tick goes on with the new velocity.
        if (!missile.noCollide && missileHit(missile)) return;
        const bool spinning = missile.spin[0] != 0 || missile.spin[1] != 0 || missile.spin[2] != 0;
        missile.setRows(spinning ? MissileRules::spinRows(missile.rows, missile.spin) : aimRows(missile));
        missile.dist -= lengthOf(missile.step);
        // With 1000 left and steps of 400 the distance goes 600, 200, -200, and the third tick
        // ends the flight; exactly 0 still flies on. A velocity of zero ends it whatever distance
        // is left.
        if (missile.dist >= 0 && lengthOf(missile.vel) != 0) return;
    }
    // Comes before destroyMissile so that the block starts while the missile is still registered
    // under the key it is given.
    runMissileBlock(missile, missile.type + "_HIT_WALL", nullptr);
    destroyMissile(missile);
}

// Returns true only when the missile was destroyed by the hit. No figure, one that is invulnerable
// or no longer registered, and a reflection all give false.
bool CombatPart::missileHit(Missile& missile) {
    const std::shared_ptr<Figure> f = missile.hit;
    missile.hit.reset();
    if (!f) return false;
    // The figure was noted during the move and may have left since, or another may bear its name,
    // so the very same object must still be registered.
    const auto* registered = world.figures.find(f->name);
    if (!registered || *registered != f || f->invulnerable) return false;

    if (missile.reflective && prop(*f, "IS_REFLECTIVE", 0) != 0) {
        const Int3L& v = missile.vel;
        const int64_t speed = isqrt(wrapAdd(wrapAdd(wrapMul(v[0], v[0]), wrapMul(v[1], v[1])), wrapMul(v[2], v[2])));
        // Only the horizontal heading is kept; the vertical part still counts in the speed, which
        // the reflection preserves up to rounding.
        const Int3L h = MissileRules::unit24(Int3L{v[0], v[1], 0});
        // The yaw is 5 to 355 degrees from the old heading, so the missile never simply flies on;
        // the pitch is -20 to 20 degrees from level. The order of the two draws matters for
        // repeating a random sequence.
        const int64_t u = world.rng.randbelow(351);
        const int64_t w = world.rng.randbelow(41);
        const double yaw = double(u + 5) * std::numbers::pi / 180.0;
        const double pitch = double(w - 20) * std::numbers::pi / 180.0;
        const double x1 = std::cos(yaw) * double(h[0]) - std::sin(yaw) * double(h[1]);
        const double y1 = std::sin(yaw) * double(h[0]) + std::cos(yaw) * double(h[1]);
        const Int3L dir{nearest(x1 * std::cos(pitch)), nearest(y1 * std::cos(pitch)), nearest(256 * std::sin(pitch))};
        // dir is in 1/256 units, so the shift takes that scale out again: 256 * 682 >> 8 = 682.
        for (size_t i = 0; i < 3; ++i) missile.vel[i] = wrap32(wrapMul(dir[i], speed) >> 8);
        return false;
    }

    // A block for this very figure goes before the general one: type "ROCK" and figure "GUARD" try
    // "ROCK_HIT_GUARD", then "ROCK_HIT". If neither exists no script runs, but the missile is
    // destroyed all the same.
    std::string block = missile.type + "_HIT_" + f->name;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || machine->blocks.count(block) == 0) block = missile.type + "_HIT";
    runMissileBlock(missile, block, f.get());
    destroyMissile(missile);
    return true;
}

// Does nothing when the script machine is gone or has no such block. The block gets the missile as
// its current item and, after a hit, the figure as its current figure.
void CombatPart::runMissileBlock(Missile& missile, const std::string& block, const Figure* figure) {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || machine->blocks.count(block) == 0) return;
    ScriptContext context;
    if (figure) context.curFig = figure->name;
    context.curItem = missile.key;
    context.owner = "level";
    machine->spawn(block, {}, context, true, std::string("level"));
}

// The missile is still read after it leaves the registry, so a caller must hold its own shared
// pointer to it, as settleMissiles does.
void CombatPart::destroyMissile(Missile& missile) {
    if (missile.dead) return;
    // Set before anything else is released, so that a call arriving in the middle returns at once.
    missile.dead = true;
    if (missile.sound != 0) world.audio.stopSound(missile.sound);
    if (missile.carried) detachCarried(missile);
    // Removes the entry only if it is this very missile, so another item under the same key stays.
    if (const auto* entry = world.items.find(missile.key); entry && entry->get() == &missile)
        world.items.remove(missile.key);
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return;
    const void* self = static_cast<const Item*>(&missile);
    for (const ScriptProcessPtr& p : machine->processes()) {
        const std::shared_ptr<void> bound = p->referent.lock();
        // A process may be bound through an Item pointer or a Missile pointer, and the two
        // addresses need not be equal, so both are compared.
        if (!bound || (bound.get() != self && bound.get() != static_cast<const void*>(&missile))) continue;
        p->done = true;
        p->waiters.clear();
        machine->procs.remove(p->handle);
    }
    if (const ScriptProcessPtr own = machine->process(missile.handle)) machine->finish(*own);
}

// Sets the load free where it last was. An item keeps the position and matrix from placeCarried
// and so counts as lying free; a figure is put at its place through the motion code.
void CombatPart::detachCarried(Missile& missile) {
    if (!missile.carried) return;
    const Missile::Carried load = *missile.carried;
    missile.carried.reset();
    if (load.item) {
        load.item->owner.reset();
        load.item->slot.reset();
    } else if (load.figure) {
        load.figure->carrier.reset();
        if (load.figure->pos) world.motion.setPos(*load.figure, *load.figure->pos, true);
    }
}

// Ends every live missile at once: a noted hit still runs its block, and a missile that hit
// nothing, or was only reflected, goes without its wall block.
void CombatPart::settleMissiles() {
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        const auto missile = std::dynamic_pointer_cast<Missile>(item);
        if (!missile || missile->dead) continue;
        if (!missileHit(*missile)) destroyMissile(*missile);
    }
}

}  // namespace quorvane
