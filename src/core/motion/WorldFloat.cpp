// MotionPart: FLOATATHEIGHT, which makes a figure hover. With a waypoint alone the figure's
// foot offset is raised so that, standing on its floor, it is at the waypoint's height
// over the floor under the waypoint, and the figure is lifted there at once; with the
// word MAXIMUM the waypoint instead sets the figure's height cap over the bottom of the
// figure's physics area.
#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {


// The low 32 bits of a value as a signed number, as the engine keeps these heights.
int64_t low32(int64_t value) { return int64_t(int32_t(uint32_t(uint64_t(value)))); }

}  // namespace

void MotionPart::cmdFloatAtHeight(Figure& figure, const std::vector<ScriptValue>& args) {
    if (args.empty()) return;
    const std::string first = pyStr(args[0]);
    const auto point = world.data.waypoints.find(pyUpper(first));
    if (point == world.data.waypoints.end()) {
        world.warn("FLOATATHEIGHT " + first + ": no such waypoint");
        return;
    }
    const std::string second = args.size() >= 2 ? pyStr(args[1]) : std::string();
    if (second.empty()) {
        floatAtHeight(figure, point->second);
        return;
    }
    if (pyUpper(second) != "MAXIMUM") {
        world.warn("FLOATATHEIGHT " + first + " " + second + ": expected MAXIMUM");
        return;
    }
    std::optional<int64_t> area = figure.area;
    if (!area && figure.pos) {
        if (const std::optional<PhysArea> found = updateArea(figure, figure.pos, std::nullopt)) area = found->anchor;
    }
    if (!area || *area < 0 || *area >= int64_t(world.data.phys.size())) {
        world.warn("FLOATATHEIGHT " + first + " MAXIMUM: " + figure.name + " has no area");
        return;
    }
    figure.zCap = low32(wrapSub(truncated(point->second[2]), truncated(world.data.phys[size_t(*area)].lo[2])));
}

void MotionPart::floatAtHeight(Figure& figure, const Vec3& point) {
    const int64_t z = truncated(point[2]);
    const int64_t floor = pointFloor(truncated(point[0]), truncated(point[1]), z, z, std::nullopt);
    figure.footOverride = low32(wrapSub(z, floor));
    if (!figure.pos) return;
    const Vec3 at = *figure.pos;
    const std::optional<PhysArea> area = updateArea(figure, at, std::nullopt);
    const Hull h = hull(figure, at, std::nullopt);
    const int64_t support = this->support(h.lo, h.hi, area);
    const double height = support > noFloor ? double(wrapAdd(support, *figure.footOverride)) : at[2];
    setPos(figure, Vec3{at[0], at[1], height}, true);
}

}  // namespace quorvane
