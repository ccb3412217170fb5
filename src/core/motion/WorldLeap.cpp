// MotionPart: the objects the velocity statements act on and LEAP. SETVELOCITY and
// STOPVELOCITY only write the object's velocity (the dispatch does that); LEAP adds a
// push of a given speed along a direction turned up by a given angle: the direction is
// the object's own facing, or the way toward a target, from which a side and an up row
// are made as three integer vectors of length 256.
#include <cmath>

#include "core/script/PyText.h"
#include "core/world/Geometry.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// A vector of length 256 in the direction of v, each component rounded (ties to even);
// the zero vector for zero.
Int3L unit(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return {0, 0, 0};
    return {roundEven(x * 256 / length), roundEven(y * 256 / length), roundEven(z * 256 / length)};
}

}  // namespace

std::shared_ptr<VelocityObject> MotionPart::velocityFigure(const ScriptValue& value,
                                                           const std::shared_ptr<Figure>& figure,
                                                           ScriptProcess& process) {
    const std::string w = pyUpper(pyStr(value));
    if (w == "CURITEM") {
        const std::shared_ptr<Item> item = world.currentItem(process);
        if (item) world.combat.loadItemPhysics(*item);
        return item;
    }
    if (w == "CURFIG" && figure) return figure;
    if (const std::shared_ptr<Figure> named = world.figure(std::optional<std::string>(w))) return named;
    const std::shared_ptr<Item> item = world.combat.itemByType(w);
    if (item) world.combat.loadItemPhysics(*item);
    return item;
}

void MotionPart::leap(VelocityObject& object, int64_t a, int64_t b, const std::optional<ScriptValue>& target) {
    FixedMat rows = fixedIdentity;
    if (target) {
        const std::optional<World::Target> t = world.target(pyStr(*target));
        const std::optional<Vec3> from = object.position();
        if (!t || !from) {
            world.warn("LEAP " + pyStr(*target) + ": no such object");
            return;
        }
        const double dx = t->xy[0] - (*from)[0];
        const double dy = t->xy[1] - (*from)[1];
        const double dz = t->z - (*from)[2];
        const Int3L forward = unit(dx, dy, dz);
        // Straight up or down there is no side to the way: the x axis stands in.
        const Int3L side = dx != 0 || dy != 0 ? unit(dy, -dx, 0) : Int3L{256, 0, 0};
        const auto d = [](int64_t v) { return double(v); };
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
    world.addLeap(object, rows, a, b);
}

}  // namespace quorvane
