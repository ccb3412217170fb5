// MotionPart: the script functions that ask where things are. Distances from an object (a
// figure or an item) to a waypoint, a physics box, a trigger box, a point, the current
// item or the figure's enemy, the angle toward a waypoint or the enemy, whether an
// object stands on a waypoint or in a box, which way a figure faces (COMPASS) and which
// way it last moved (HEADING), and the figure of a type for SETCURRENTFIGURE.
//
// Every answer is a whole number: distances in centimetres from the engine's integer
// length estimates, angles in degrees. A failure answers 0, with a warning where a
// script named something that is not there.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/motion/BoxMath.h"
#include "core/script/PyText.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using boxmath::overlaps;

constexpr double degreesPerRadian = 57.29577951308232;
// HEADING's answer for a figure that did not move.
constexpr int64_t noMovement = 666;


// Engine units to centimetres, rounded: (length x 100 + 128) / 2048, cut toward zero.
int64_t centimetres(int64_t length) {
    // The largest length that can still be multiplied by 100 and take the added 128 without
    // overflowing a signed 64-bit value.
    constexpr int64_t limit = (std::numeric_limits<int64_t>::max() - 128) / 100;
    if (length < 0) return 0;
    // A length of 2048 gives 204928 / 2048, which is 100. Past the limit the division comes first,
    // which avoids the overflow but drops whatever is left over below a whole 2048.
    return length <= limit ? (length * 100 + 128) / 2048 : length / 2048 * 100;
}


// For object positions that go into a distance; box corners and a waypoint tested for overlap go
// through truncatedPoint instead, so the two can differ by a unit for the same point.
Int3L roundedPoint(const Vec3& p) { return {roundEven(p[0]), roundEven(p[1]), roundEven(p[2])}; }

Int3L truncatedPoint(const Vec3& p) { return {truncated(p[0]), truncated(p[1]), truncated(p[2])}; }

}  // namespace

// Empty when the referent holds neither a figure nor an item, and also when the object itself has
// no position. The callers answer 0 for an object without a position and give no warning.
std::optional<Vec3> MotionPart::objectPos(const Referent& object) const {
    if (object.figure) return object.figure->pos;
    if (object.item) return world.combat.itemEnginePos(*object.item);
    return std::nullopt;
}

// Answers 0 without a warning when the figure, its position, its enemy or the enemy's position is
// missing. ATTACKRADIUS is settled before the enemy is looked up, so it works for a figure that
// has none.
int64_t MotionPart::combatQuery(const Figure* figure, const std::string& name) {
    if (!figure || !figure->pos) return 0;
    if (name == "ATTACKRADIUS") {
        // The world's override when set, else the radius that keeps walkers apart (the
        // figure's block, else its type's); after its round trip through engine units
        // (45 stays 45).
        const auto overridden = world.propOverrides.find("PERSONAL_RADIUS");
        const int64_t r = overridden != world.propOverrides.end() ? overridden->second : world.personalRadius(*figure);
        // For 45 this gives 92160 / 100 = 921 units, and the way back gives (92100 + 128) / 2048 =
        // 45; without the 128 it would come out as 44. The products are unsigned so that a huge
        // override wraps instead of overflowing a signed value.
        const int64_t units = int64_t(uint64_t(r) * 2048u) / 100;
        return int64_t(uint64_t(units) * 100u + 128u) / 2048;
    }
    const std::shared_ptr<Figure> enemy = figure->enemy ? world.figure(figure->enemy) : nullptr;
    if (!enemy || !enemy->pos) return 0;
    if (name == "DISTFROMENEMY") {
        return centimetres(
            length2d(roundEven((*enemy->pos)[0] - (*figure->pos)[0]), roundEven((*enemy->pos)[1] - (*figure->pos)[1])));
    }
    // Any name other than the two handled above ends here, as the angle from the figure toward its
    // enemy.
    return roundEven(World::relAngle(*figure, *enemy->pos));
}

// Serves both distances, the angle and the standing-on test; the name picks the answer, and a name
// matching none of the first three gets the overlap test.
int64_t MotionPart::waypointQuery(ScriptProcess& process, const std::string& name, const ScriptValue& object,
                                  const ScriptValue& waypoint) {
    const auto point = world.data.waypoints.find(word(waypoint));
    const Referent o = world.combat.scriptObject(process, object);
    const bool exists = o.figure || o.item;
    if (point == world.data.waypoints.end() || !exists) {
        // When both the object and the waypoint are missing, the warning names the object.
        world.warn(name + " " + pyStr(object) + " " + pyStr(waypoint) + ": no such " +
                   (exists ? "waypoint" : "object"));
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    if (!pos) return 0;
    const Vec3& w = point->second;
    const int64_t dx = roundEven((*pos)[0] - w[0]);
    const int64_t dy = roundEven((*pos)[1] - w[1]);
    const int64_t dz = roundEven((*pos)[2] - w[2]);
    if (name == "DISTFROMWAYPOINT") return centimetres(approxLength(dx, dy, dz));
    if (name == "2DDISTFROMWAYPOINT") return centimetres(length2d(dx, dy));
    // The angle is relative to a figure, so an item gets 0.
    if (name == "ANGLEFROMWAYPOINT") return o.figure ? roundEven(World::relAngle(*o.figure, w)) : 0;
    const std::optional<Hull> h = objectHull(o);
    if (!h) return 0;
    const Int3L p = truncatedPoint(w);
    // The waypoint is passed as both corners of a box without extent, which turns the box overlap
    // test into a point-in-hull test.
    return overlaps(p, p, h->lo, h->hi) ? 1 : 0;
}

// Unlike the extent test, an unknown object or trigger answers 0 silently.
int64_t MotionPart::amInTrigger(ScriptProcess& process, const ScriptValue& object, const ScriptValue& trigger) {
    const std::optional<Hull> h = objectHull(world.combat.scriptObject(process, object));
    if (!h) return 0;
    const std::string name = word(trigger);
    for (const Trigger& t : world.data.triggers) {
        // The first trigger with the name decides; later ones with the same name are not looked
        // at, even when this one does not overlap.
        if (t.name == name) return overlaps(h->lo, h->hi, t.lo, t.hi) ? 1 : 0;
    }
    return 0;
}

int64_t MotionPart::amInExtent(ScriptProcess& process, const ScriptValue& extent, const ScriptValue& object) {
    const Referent o = world.combat.scriptObject(process, object);
    const std::string box = pyStr(extent);
    if ((!o.figure && !o.item) || box.empty()) {
        world.warn("AMINEXTENT " + pyStr(object) + " " + box + ": no such object");
        return 0;
    }
    // Both names are upper-cased, so case does not matter, and the first match in the list is the
    // one used.
    const auto found = std::find_if(world.data.phys.begin(), world.data.phys.end(),
                                    [&](const Phys& phys) { return pyUpper(phys.name) == pyUpper(box); });
    if (found == world.data.phys.end()) {
        world.warn("AMINEXTENT " + pyStr(object) + " " + box + ": no such extent");
        return 0;
    }
    const std::optional<Hull> h = objectHull(o);
    if (!h) return 0;
    return overlaps(h->lo, h->hi, truncatedPoint(found->lo), truncatedPoint(found->hi)) ? 1 : 0;
}

// Measures to the centre of the box, not to its nearest side, so an object inside the box can
// still get a distance above 0. DISTFROMEXTENT searches the physics boxes; any other name searches
// the triggers.
int64_t MotionPart::boxDistance(ScriptProcess& process, const std::string& name, const ScriptValue& first,
                                const ScriptValue& second) {
    const Referent o = world.combat.scriptObject(process, first);
    const bool exists = o.figure || o.item;
    const std::string text = pyUpper(pyStr(second));
    std::optional<std::pair<Int3L, Int3L>> box;
    if (name == "DISTFROMEXTENT") {
        for (const Phys& phys : world.data.phys) {
            if (pyUpper(phys.name) != text) continue;
            box = std::make_pair(truncatedPoint(phys.lo), truncatedPoint(phys.hi));
            break;
        }
    } else {
        for (const Trigger& t : world.data.triggers) {
            // Only the script's word has been upper-cased here; the trigger's name is compared as
            // stored.
            if (t.name != text) continue;
            box = std::make_pair(t.lo, t.hi);
            break;
        }
    }
    if (!box || !exists) {
        const std::string what = !exists ? "object" : name == "DISTFROMEXTENT" ? "extent" : "trigger";
        world.warn(name + " " + pyStr(first) + " " + pyStr(second) + ": no such " + what);
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    if (!pos) return 0;
    const Int3L p = roundedPoint(*pos);
    int64_t d[3];
    for (size_t i = 0; i < 3; ++i) {
        // The halved sum is cut toward zero, so corners at -3 and 0 have their centre at -1, and
        // the result is then narrowed to 32 bits.
        const int64_t centre = int64_t(int32_t((box->first[i] + box->second[i]) / 2));
        d[i] = wrapSub(p[i], centre);
    }
    return centimetres(approxLength(d[0], d[1], d[2]));
}

// Measures between the process's current item and its current figure. A missing one is warned
// about, the item first, while one that merely has no position answers 0 quietly.
int64_t MotionPart::itemDistance(ScriptProcess& process, const std::string& name) {
    const std::shared_ptr<Item> item = world.currentItem(process);
    if (!item) {
        world.warn(name + ": no current item");
        return 0;
    }
    const std::shared_ptr<Figure> f = world.figure(process.curFig);
    if (!f) {
        world.warn(name + ": no current figure");
        return 0;
    }
    const std::optional<Vec3> ip = world.combat.itemEnginePos(*item);
    if (!ip || !f->pos) return 0;
    const Int3L a = roundedPoint(*ip);
    const Int3L b = roundedPoint(*f->pos);
    const int64_t dx = wrapSub(a[0], b[0]), dy = wrapSub(a[1], b[1]), dz = wrapSub(a[2], b[2]);
    return name == "DISTFROMITEM" ? centimetres(approxLength(dx, dy, dz)) : centimetres(length2d(dx, dy));
}

int64_t MotionPart::distanceFromCoords(ScriptProcess& process, const ScriptValue& object, int64_t x, int64_t y) {
    const Referent o = world.combat.scriptObject(process, object);
    if (!o.figure && !o.item) {
        world.warn("2DDISTFROMCOORDS " + pyStr(object) + ": no such object");
        return 0;
    }
    const std::optional<Vec3> pos = objectPos(o);
    if (!pos) return 0;
    // One script coordinate step is 256 engine units, or 12.5 centimetres. The unsigned product
    // lets an oversized script value wrap rather than overflow.
    const int64_t dx = wrapSub(int64_t(uint64_t(x) * 256u), roundEven((*pos)[0]));
    const int64_t dy = wrapSub(int64_t(uint64_t(y) * 256u), roundEven((*pos)[1]));
    return centimetres(length2d(dx, dy));
}

int64_t MotionPart::compass(const Figure* figure) const {
    if (!figure) return 0;
    const FixedMat m = orientation(*figure);
    const int64_t y = m[1][0];
    const int64_t x = m[1][1];
    // With no horizontal part there is no direction to give; 720 lies outside the -180 to 180 that
    // atan2 can yield, so a script can tell it apart.
    if (x == 0 && y == 0) return 720;
    // Rounds to 1/256 of a degree, then shifts down to whole degrees. An angle of 89.999 becomes
    // 23040 and so 90, while -0.5 becomes -128 and so -1, since the shift rounds downward.
    return roundEven(std::atan2(double(y), double(x)) * degreesPerRadian * 256.0) >> 8;
}

// Works from the previous position minus the present one, so the signs are the reverse of the
// movement. Moving toward +y answers 180, toward -y 0, toward +x -90 and toward -x 90.
int64_t MotionPart::motionHeading(ScriptProcess& process, const ScriptValue& object, bool curfigAllowed) {
    const std::string name = word(object);
    const std::optional<std::string> figureName =
        name == "CURFIG" && curfigAllowed ? process.curFig : std::optional<std::string>(name);
    if (const std::shared_ptr<Figure> f = world.figure(figureName)) {
        if (!f->pos) return 0;
        // A figure without a previous position is compared with itself and so counts as not having
        // moved.
        const Vec3 from = f->prevPos.value_or(*f->pos);
        const int64_t dx = wrapSub(roundEven(from[0]), roundEven((*f->pos)[0]));
        const int64_t dy = wrapSub(roundEven(from[1]), roundEven((*f->pos)[1]));
        const auto abs16 = [](int64_t v) { return std::abs(int32_t(int16_t(uint16_t(uint64_t(v))))); };
        // The sum is kept to 16 bits: steps of 20000 on both axes add up to 40000, which turns
        // negative and also answers noMovement.
        const auto s = int16_t(uint16_t(abs16(dx) + abs16(dy)));
        if (s <= 0) return noMovement;
        const auto x32 = int32_t(uint32_t(uint64_t(dx)));
        const auto y32 = int32_t(uint32_t(uint64_t(dy)));
        // Handled apart because the slope below divides by x32.
        if (x32 == 0) return y32 < 0 ? 180 : 0;
        // The slope as a fixed-point number with 256 for 1; the product is taken in 64 bits so it
        // cannot overflow. Moving by +100 on both axes gives dx = dy = -100, q = 256, a = 11520 or
        // 45 degrees, and the answer -90 - 45 = -135.
        const auto q = int32_t(uint32_t(int64_t(y32) * 256 / int64_t(x32)));
        const int64_t a = roundEven(std::atan(double(q) / 256.0) * degreesPerRadian * 256.0);
        return (x32 >= 0 ? 90 : -90) - (a >> 8);
    }
    // Items answer 0 without a warning; only a name that is neither a figure nor an item is
    // reported.
    if (name == "CURITEM" || world.combat.itemByType(name)) return 0;
    world.warn("HEADING " + pyStr(object) + ": no such object");
    return 0;
}

// Figures already in the world win over definitions, so the definition list matters only when none
// of them has the type. Null when neither search finds one.
std::shared_ptr<Figure> MotionPart::figureByType(const std::string& type) {
    const std::string wanted = pyUpper(type);
    for (const std::shared_ptr<Figure>& f : world.figures.values()) {
        if (pyUpper(f->type) == wanted) return f;
    }
    // Walks the definitions in their listed order, so the first usable one of the type is chosen
    // the same way each time. Killed figures are passed over, and a key that yields no figure lets
    // the search go on.
    for (const std::string& key : world.data.figDefOrder) {
        const auto def = world.data.figDefs.find(key);
        if (def == world.data.figDefs.end() || pyUpper(def->second.type) != wanted ||
            world.killedFigures.count(key) != 0) {
            continue;
        }
        if (const std::shared_ptr<Figure> f = world.figure(std::optional<std::string>(key))) return f;
    }
    return nullptr;
}

}  // namespace quorvane
