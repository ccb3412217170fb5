// MotionPart: the level's physics boxes as the figures meet them. Once per tick the world
// rebuilds the box list (the level's boxes with the scripts' state overrides); the
// physics areas (an anchor box and everything within reach of it) are built from it on
// first use in the tick. Every movement question then goes through the operations here:
// which area a figure stands in, its collision hull, the floor under a hull or a point
// (with the lowered "Q" floors), the fit score of a hull, placing a figure, a level's
// arrival points and a figure's integer facing matrix.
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
using boxmath::overlaps;
using boxmath::rootHeight;

// At the 2048 units per 100 cm used in `hull`, this is 200 cm. `physAreas` widens an anchor box by
// it on all six sides.
constexpr int64_t areaReach = 4096;

// The script global that can change a box's state: a box named "Door1" gives "_door1_space".
std::string spaceVariable(const std::string& boxName) { return "_" + pyLower(boxName) + "_space"; }

// A free box whose name begins with "Q" may lower the floor below the area's own.
bool lowered(const PhysBox& box) { return !box.name.empty() && box.name.front() == 'Q'; }

// Both bounds are included, so a point on the face shared by two boxes is inside both. `findArea`
// settles such ties by preferring the figure's current area, then list order.
bool inside(const PhysBox& box, const Int3L& p) {
    for (size_t i = 0; i < 3; ++i) {
        if (p[i] < box.lo[i] || p[i] > box.hi[i]) return false;
    }
    return true;
}

}  // namespace

// Keeps one entry for each level record, in the same order, so an index into this list is also an
// index into `world.data.phys`. Area anchors, area members and `everyBox` all rely on that.
// Without the tick's list, the states are read afresh on each call.
std::vector<PhysBox> MotionPart::physBoxes() const {
    if (boxes) return *boxes;
    std::vector<PhysBox> out;
    out.reserve(world.data.phys.size());
    for (const Phys& p : world.data.phys) {
        PhysBox b;
        b.name = p.name;
        b.state = world.physState(p);
        for (size_t i = 0; i < 3; ++i) {
            b.lo[i] = truncated(p.lo[i]);
            b.hi[i] = truncated(p.hi[i]);
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Compares each anchor with every box, so the result is cached while the tick's list is set.
// Without that list each call builds the areas again.
std::vector<PhysArea> MotionPart::physAreas() {
    if (boxes && areaCache) return *areaCache;
    const std::vector<PhysBox> all = physBoxes();
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    std::vector<PhysArea> areas;
    for (size_t a = 0; a < all.size(); ++a) {
        // The boxes are the level's records in order; the record holds the override's name.
        const bool ownRecord = a < world.data.phys.size() && world.data.phys[a].name == all[a].name;
        const auto overridden = [&] {
            if (!machine) return false;
            if (ownRecord) return machine->globals.count(world.data.phys[a].space) != 0;
            return machine->globals.count(spaceVariable(all[a].name)) != 0;
        };
        // A box that is not free now still becomes an anchor if its space global exists, whatever
        // the value. A figure's area can therefore outlast a script closing the box, and
        // `floorUnder` has a case for a solid anchor.
        const bool anchor = all[a].state == 0 || overridden();
        if (!anchor) continue;
        Int3L lo{};
        Int3L hi{};
        for (size_t i = 0; i < 3; ++i) {
            lo[i] = wrapSub(all[a].lo[i], areaReach);
            hi[i] = wrapAdd(all[a].hi[i], areaReach);
        }
        // The anchor is always its own member, whatever `overlaps` answers. With an anchor
        // spanning 0 to 1000 on x, the reach runs from -4096 to 5096: a box from 5000 to 5500 can
        // be a member, one starting at 6000 cannot.
        PhysArea area{int64_t(a), {}};
        for (size_t j = 0; j < all.size(); ++j) {
            if (j == a || overlaps(all[j].lo, all[j].hi, lo, hi)) area.members.push_back(int64_t(j));
        }
        areas.push_back(std::move(area));
    }
    // Stored only beside a tick's list. Areas built straight from the records depend on script
    // state that may differ at the next call.
    if (boxes) areaCache = areas;
    return areas;
}

// Returns a copy, because the pointer from `areaIn` may lead into the local scratch list.
std::optional<PhysArea> MotionPart::areaOf(const Figure& figure) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = areaIn(figure, scratch);
    return area ? std::optional<PhysArea>(*area) : std::nullopt;
}

// Only looks up the area the figure already has and never reassigns it, unlike `findArea`. The
// pointer leads into the cache or into `scratch`, so the caller must keep `scratch` alive while
// using it. Null means no area is set or its box is no longer an anchor.
const PhysArea* MotionPart::areaIn(const Figure& figure, std::vector<PhysArea>& scratch) {
    if (!figure.area) return nullptr;
    if (!(boxes && areaCache)) scratch = physAreas();
    for (const PhysArea& area : boxes && areaCache ? *areaCache : scratch) {
        if (area.anchor == *figure.area) return &area;
    }
    return nullptr;
}

// Entering a different area zeroes the figure's marks for triggers that do not belong to it; marks
// for triggers shared by both areas survive. The comparison needs the old area, so `figure.area`
// must be written last.
void MotionPart::assignArea(Figure& figure, int64_t anchor) {
    if ((!figure.area || *figure.area != anchor) && figure.inTrig) {
        const std::vector<int64_t> kept = areaTriggers(anchor);
        for (size_t i = 0; i < figure.inTrig->size(); ++i) {
            if (std::find(kept.begin(), kept.end(), int64_t(i)) == kept.end()) (*figure.inTrig)[i] = 0;
        }
    }
    figure.area = anchor;
}

std::optional<PhysArea> MotionPart::updateArea(Figure& figure, const std::optional<Vec3>& at,
                                               const std::optional<Hull>& given) {
    std::vector<PhysArea> scratch;
    const PhysArea* area = findArea(figure, at, given, scratch);
    return area ? std::optional<PhysArea>(*area) : std::nullopt;
}

// Called for its effect on `figure.area` alone; the pointer found is dropped because it may lead
// into the local list.
void MotionPart::enterArea(Figure& figure, const std::optional<Vec3>& at) {
    std::vector<PhysArea> scratch;
    findArea(figure, at, std::nullopt, scratch);
}

// Tries four answers in order: the current area if its anchor holds the root point, the first area
// whose anchor holds it, the first whose anchor overlaps the hull, and last the current area
// unchanged. Checking the current one first keeps a figure from switching back and forth where
// anchors overlap. The result may point into `builtAreas`, which must outlive it.
const PhysArea* MotionPart::findArea(Figure& figure, const std::optional<Vec3>& at, const std::optional<Hull>& given,
                                     std::vector<PhysArea>& builtAreas) {
    // The tick's lists are read in place; nothing here can clear them.
    if (!(boxes && areaCache)) builtAreas = physAreas();
    const std::vector<PhysArea>& areas = boxes && areaCache ? *areaCache : builtAreas;
    const Vec3* position = at ? &*at : figure.pos ? &*figure.pos : nullptr;
    if (!position) return nullptr;
    std::vector<PhysBox> builtBoxes;
    if (!boxes) builtBoxes = physBoxes();
    const std::vector<PhysBox>& all = boxes ? *boxes : builtBoxes;
    // The test point is the position raised by the frame's root height, so an animation frame can
    // change the area without the figure moving.
    const Int3L p{roundEven((*position)[0]), roundEven((*position)[1]),
                  wrapAdd(roundEven((*position)[2]), rootHeight(figure))};
    const auto anchorBox = [&](const PhysArea& area) -> const PhysBox* {
        return area.anchor >= 0 && area.anchor < int64_t(all.size()) ? &all[size_t(area.anchor)] : nullptr;
    };
    // Stays null when the figure's stored area is no longer among the anchors.
    const PhysArea* current = nullptr;
    if (figure.area) {
        for (const PhysArea& area : areas) {
            if (area.anchor == *figure.area) {
                current = &area;
                break;
            }
        }
    }
    if (current) {
        const PhysBox* box = anchorBox(*current);
        if (box && inside(*box, p)) return current;
    }
    for (const PhysArea& area : areas) {
        const PhysBox* box = anchorBox(area);
        if (box && inside(*box, p)) {
            assignArea(figure, area.anchor);
            return &area;
        }
    }
    // Reached only when no anchor holds the root point, so the hull is not computed in the common
    // case.
    const Hull h = given ? *given : hull(figure, *position, std::nullopt);
    for (const PhysArea& area : areas) {
        const PhysBox* box = anchorBox(area);
        if (box && overlaps(box->lo, box->hi, h.lo, h.hi)) {
            assignArea(figure, area.anchor);
            return &area;
        }
    }
    // A figure outside every anchor keeps its last area instead of losing it.
    return current;
}

// The sides lie at the type's extent around x and y, but the bottom follows the current frame's
// foot and the top the third extent, so the box is not centred in height. `z`, when given,
// replaces only the height of `at`.
World::Hull MotionPart::hull(const Figure& figure, const Vec3& at, std::optional<double> z) {
    // The type's extents, found once per type (they do not change once read).
    FigureLookups::Extent& known = figure.lookups.extent;
    // The type is part of the key, so a figure that changes type gets new extents, and the serial
    // keeps values from being carried into another world.
    if (known.world != world.serial() || known.type != figure.type) {
        std::array<double, 3> extent{defaultExtentCM};
        const GameResources::Extents& extents = world.resources->extents();
        if (const auto found = extents.find(pyUpper(figure.type)); found != extents.end()) extent = found->second;
        // Cuts to whole units: 50 cm gives 1024, 33 cm gives 675.
        const auto half = [](double cm) { return truncated(cm) * 2048 / 100; };
        known.half = {half(extent[0]), half(extent[1]), half(extent[2])};
        known.type = figure.type;
        known.world = world.serial();
    }
    const int64_t foot = footOffset(figure);
    // The foot offset goes through whole centimetres and back, which loses a little: 1000 units
    // become 48 cm and then 983 units, so the hull bottom sits 17 units above the exact foot.
    const int64_t footCM = floorDiv(foot * 100 + 128, 2048);
    const int64_t footUnits = footCM * 2048 / 100;
    const int64_t x = roundEven(at[0]);
    const int64_t y = roundEven(at[1]);
    const int64_t base = wrapAdd(roundEven(z.value_or(at[2])), rootHeight(figure));
    const int64_t hx = known.half[0];
    const int64_t hy = known.half[1];
    const int64_t hz = known.half[2];
    return Hull{{wrapSub(x, hx), wrapSub(y, hy), wrapSub(base, footUnits)}, {wrapAdd(x, hx), wrapAdd(y, hy), wrapAdd(base, hz)}};
}

// Uses the area the figure already has, so for a new position `findArea` must run first, as `move`
// and `figureBlocked` do. Those callers read a bottom still below `sup` as a collision.
World::HullQuery MotionPart::queryHull(Figure& figure, const std::optional<Vec3>& at) {
    const Vec3 position = at.value_or(figure.pos.value_or(Vec3{}));
    const Hull h = hull(figure, position, std::nullopt);
    std::vector<PhysArea> scratch;
    const PhysArea* area = areaIn(figure, scratch);
    const int64_t sup = floorUnder({h.lo[0], h.lo[1]}, {h.hi[0], h.hi[1]}, h.lo[2], h.hi[2], area, true);
    HullQuery q{h.lo, h.hi, sup};
    // During a frame with a negative root height a hull bottom at most that far below
    // the floor is lifted onto it.
    if (wrapAdd(sup, rootHeight(figure)) <= q.lo[2] && q.lo[2] < sup && sup < q.hi[2]) q.lo[2] = sup;
    // With a root height of -300, a floor at 1000 and a bottom at 800, 700 <= 800 < 1000 holds and
    // the bottom becomes 1000. With a root height of zero or more the condition cannot hold.
    return q;
}

// Passing no area searches every box of the level, which `setPos` uses.
int64_t MotionPart::support(const Int3L& lo, const Int3L& hi, const std::optional<PhysArea>& area) {
    return floorUnder({lo[0], lo[1]}, {hi[0], hi[1]}, lo[2], hi[2], area ? &*area : nullptr, true);
}

// The point is treated as a hull without width, and lowered floors are taken without a fit test.
int64_t MotionPart::pointFloor(int64_t x, int64_t y, int64_t bottom, int64_t top, const std::optional<PhysArea>& area) {
    return floorUnder({x, y}, {x, y}, bottom, top, area ? &*area : nullptr, false);
}

// Works in two passes: the first takes the highest floor among the boxes under the hull, the
// second may replace it with the lower bottom of a "Q" box. A second pass is needed because a
// maximum alone could never go down.
int64_t MotionPart::floorUnder(std::array<int64_t, 2> lo, std::array<int64_t, 2> hi, int64_t bottom, int64_t top,
                               const PhysArea* area, bool fitTest) {
    std::vector<PhysBox> built;
    if (!boxes) built = physBoxes();
    const std::vector<PhysBox>& all = boxes ? *boxes : built;
    // The area's members, or every box, read in place.
    const std::vector<int64_t>& list = area ? area->members : everyBox();
    // The anchor gives the starting floor without an x and y test: its top when solid, its bottom
    // when free. With no area the search starts from `noFloor`.
    int64_t r = noFloor;
    if (area && area->anchor >= 0 && area->anchor < int64_t(all.size())) {
        const PhysBox& anchor = all[size_t(area->anchor)];
        if (anchor.state == 1) r = anchor.hi[2];
        if (anchor.state == 0) r = anchor.lo[2];
    }
    const auto xyOverlap = [&](const PhysBox& b) {
        return b.lo[0] <= hi[0] && lo[0] <= b.hi[0] && b.lo[1] <= hi[1] && lo[1] <= b.hi[1];
    };
    bool seenQ = false;
    bool embedded = false;
    for (const int64_t j : list) {
        if (j < 0 || j >= int64_t(all.size())) continue;
        const PhysBox& b = all[size_t(j)];
        if (!xyOverlap(b)) continue;
        if (b.state == 0) {
            r = std::max(r, b.lo[2]);
            if (lowered(b)) seenQ = true;
        } else if (b.state == 1) {
            // A solid box that begins at or above the hull's top is a ceiling, not a floor. For a
            // hull from 0 to 3000, a box from 500 to 900 raises the floor to 900, while one
            // starting at 3000 does not count.
            if (b.lo[2] < top) r = std::max(r, b.hi[2]);
            embedded = b.lo[2] <= top ? b.hi[2] >= bottom : false;
        }
    }
    if (!seenQ || embedded) return r;
    // A lowered floor: a free "Q" box reaching up to the bottom takes the figure down to
    // its own bottom, a hull only where it fits there.
    for (const int64_t j : list) {
        if (j < 0 || j >= int64_t(all.size())) continue;
        const PhysBox& b = all[size_t(j)];
        if (b.state != 0 || !lowered(b)) continue;
        if (!(b.hi[2] >= bottom && b.lo[2] < r && xyOverlap(b))) continue;
        // The hull is tested at its full height, moved down so that its bottom rests on the box's:
        // from 1000 to 4500 with a box bottom at 200, the test runs from 200 to 3700.
        if (fitTest) {
            const Int3L movedLo{lo[0], lo[1], b.lo[2]};
            const Int3L movedHi{hi[0], hi[1], wrapAdd(top, wrapSub(b.lo[2], bottom))};
            if (collisionScore(list, movedLo, movedHi) > 0) continue;
        }
        // Later boxes must lie below this new value, so the lowest one that passes wins whatever
        // the list order.
        r = b.lo[2];
    }
    return r;
}

// Starts from the hull's volume, subtracts what lies in free boxes and adds what lies in solid
// ones; above zero means blocked. A volume of 1000 with 800 in free space scores 200, and one
// wholly inside a single free box scores 0. Overlapping free boxes each subtract, so the score can
// be negative and callers test for more than zero.
int32_t MotionPart::collisionScore(const std::vector<int64_t>& members, const Int3L& lo, const Int3L& hi) {
    std::vector<PhysBox> built;
    if (!boxes) built = physBoxes();
    const std::vector<PhysBox>& all = boxes ? *boxes : built;
    // Unsigned arithmetic makes the sums wrap at 32 bits in a defined way; the sign is read only
    // on return.
    auto score = uint32_t(boxmath::volume(wrapSub(hi[0], lo[0]), wrapSub(hi[1], lo[1]), wrapSub(hi[2], lo[2])));
    for (const int64_t j : members) {
        if (j < 0 || j >= int64_t(all.size())) continue;
        const PhysBox& b = all[size_t(j)];
        const auto ov = uint32_t(boxmath::overlapVolume(lo, hi, b.lo, b.hi));
        if (b.state == 0) score -= ov;
        if (b.state == 1) score += ov;
    }
    return int32_t(score);
}

// Places a figure outright, with no collision test, and ends its motion: velocity and step are
// zeroed so that an earlier fall does not carry on from the new place. `raw` keeps the given
// height; otherwise a figure with gravity is put on the floor.
void MotionPart::setPos(Figure& figure, const Vec3& position, bool raw) {
    figure.rawSetPos = raw;
    figure.storedHull.reset();
    // Records the position asked for, before the floor changes its height.
    if (setPosTrace) setPosTrace->push_back(position);
    figure.pos = position;
    figure.prevPos = position;
    figure.lastGood = position;
    // Must come before the floor placement below, which is skipped for a figure without an area.
    enterArea(figure, position);
    figure.vx = 0;
    figure.vy = 0;
    figure.vz = 0;
    figure.step = {0, 0, 0};
    if (!raw && !figure.rises && figure.gravity && figure.area && figure.frames) {
        // Onto the highest floor of the whole level under the hull, not only the area's.
        const Hull h = hull(figure, position, std::nullopt);
        // The foot offset is added because a position lies above the floor by that much, as in
        // `settle`.
        const double z = double(wrapAdd(support(h.lo, h.hi, std::nullopt), footOffset(figure)));
        (*figure.pos)[2] = z;
        (*figure.prevPos)[2] = z;
        (*figure.lastGood)[2] = z;
    }
    figure.rawSetPos = false;
}

// `name` must already be in upper case, since only the objects' names are converted. The first
// match tagged "WAYP" wins even after other matches; without one, the first match of any tag is
// used.
std::optional<Vec3> MotionPart::arrivalPoint(const std::string& name) const {
    const LevelObject* chosen = nullptr;
    for (const LevelObject& object : world.data.objs) {
        if (pyUpper(object.name) != name) continue;
        if (object.tag == "WAYP") {
            chosen = &object;
            break;
        }
        if (!chosen) chosen = &object;
    }
    if (!chosen) return std::nullopt;
    const auto& a = chosen->pos;
    if (!chosen->pos2) return Vec3{double(a[0]), double(a[1]), double(a[2])};
    const auto& b = *chosen->pos2;
    // An object with two corners gives its centre in x and y and the lower height: (0, 0, 100) and
    // (200, 400, 50) give (100, 200, 50).
    return Vec3{(double(a[0]) + double(b[0])) / 2, (double(a[1]) + double(b[1])) / 2, double(std::min(a[2], b[2]))};
}

// In this matrix 256 stands for one. Without a cosine table the figure's heading is ignored and
// the identity is returned.
FixedMat MotionPart::orientation(const Figure& figure) const {
    FixedMat m{{{256, 0, 0}, {0, 256, 0}, {0, 0, 256}}};
    if (const std::optional<CosTable>& table = world.resources->cosTable()) {
        // The angle is passed in 256ths of a degree with its sign turned: a heading of 90 becomes
        // -23040.
        rot8(*table, m, roundEven(figure.heading * -256.0), 0, 1, 1);
    }
    return m;
}

// An item takes precedence over a figure. Nothing is returned for an item without an engine
// position, or for a figure lacking a position or frames.
std::optional<World::Hull> MotionPart::objectHull(const Referent& object) {
    if (object.item) {
        world.combat.loadItemPhysics(*object.item);
        const std::optional<Vec3> pos = world.combat.itemEnginePos(*object.item);
        if (!pos) return std::nullopt;
        const Int3L c{roundEven((*pos)[0]), roundEven((*pos)[1]), roundEven((*pos)[2])};
        // The extent is applied to both sides of the centre, so it counts as half the item's size
        // on each axis.
        const Int3L& e = object.item->extent;
        return Hull{{wrapSub(c[0], e[0]), wrapSub(c[1], e[1]), wrapSub(c[2], e[2])},
                    {wrapAdd(c[0], e[0]), wrapAdd(c[1], e[1]), wrapAdd(c[2], e[2])}};
    }
    if (object.figure && object.figure->pos && object.figure->frames) {
        // Taken from `queryHull` rather than `hull`, so the bottom includes the lift onto the
        // floor during frames with a negative root height.
        const HullQuery q = queryHull(*object.figure, std::nullopt);
        return Hull{q.lo, q.hi};
    }
    return std::nullopt;
}

}  // namespace quorvane
