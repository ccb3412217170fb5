// World: what a figure picks up, and the player's pick-up key. The candidate is the free
// item (not a missile) within reach and within the cone about the figure's facing, the
// nearest by bands of 256 units with the first in registry order winning inside a band;
// near a dead figure (a body to search) the reach grows to 4096 in every direction. The
// pick-up key starts a pick-up or put-down motion (or the script block that stands for
// it); the motion's own events take or drop the item. Stowing moves an item from a hand
// into the inventory.
#include <cmath>
#include <numbers>

#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

// The whole part of the 2-D distance between two points.
int64_t flatDistance(const Vec3& a, const Vec3& b) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    return truncated(std::sqrt(dx * dx + dy * dy));
}

// The first item of the registry the figure holds in that hand.
std::shared_ptr<Item> inHand(const OrderedMap<std::shared_ptr<Item>>& items, const Figure& figure,
                             const std::string& hand) {
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->owner == figure.name && item->slot == hand) return item;
    }
    return nullptr;
}

}  // namespace

bool CombatPart::nearSearchableBody(const Figure& figure) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine || !figure.pos) return false;
    for (const std::shared_ptr<Figure>& other : world.figures.values()) {
        if (other.get() == &figure || !other->pos || other->hidden) continue;
        const auto record = machine->objects.find(world.objectKey(other->name));
        if (record == machine->objects.end() || record->second.size() < 6) continue;
        const ScriptValue& hp = record->second[0];
        const ScriptValue& sixth = record->second[5];
        if (!hp.isInt() || hp.asInt() > 0 || !sixth.isInt() || sixth.asInt() < 1) continue;
        if (flatDistance(*figure.pos, *other->pos) < 2048) return true;
    }
    return false;
}

std::shared_ptr<Item> CombatPart::pickupCandidate(Figure& figure, int64_t reach, double cone) {
    if (!figure.pos) return nullptr;
    double limit = cone;
    if (nearSearchableBody(figure)) {
        reach = 4096;
        limit = 1000;
    }
    const double h = figure.heading * std::numbers::pi / 180;
    const double c = std::cos(h);
    const double s = std::sin(h);
    std::shared_ptr<Item> best;
    int64_t bound = reach & ~int64_t(255);
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->owner || !item->pos || dynamic_cast<const Missile*>(item.get())) continue;
        const int64_t d = flatDistance(*figure.pos, *item->pos);
        const double dx = (*item->pos)[0] - (*figure.pos)[0];
        const double dy = (*item->pos)[1] - (*figure.pos)[1];
        const double a = std::atan2(c * dx - s * dy, -(s * dx + c * dy)) * 180 / std::numbers::pi;
        if (d < reach && std::abs(a) < limit && d < bound) {
            best = item;
            bound = d & ~int64_t(255);
        }
    }
    return best;
}

bool CombatPart::startItemMotion(Figure& figure, const std::string& motion) {
    const std::string block = figure.type + "_" + motion;
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock(); machine && machine->blocks.count(block) != 0) {
        return world.spawnFor(figure, block, nullptr);
    }
    if (figure.motion == motion && !figure.finished) return false;
    return figure.setMotion(motion, false, false, false, false);
}

bool CombatPart::playerPickup(Figure& player) {
    const std::shared_ptr<Item> left = inHand(world.items, player, "LTHAND");
    const std::shared_ptr<Item> right = inHand(world.items, player, "RTHAND");
    const std::shared_ptr<Item> candidate = pickupCandidate(player, 2304, 60);
    if (left) {
        if (!right && candidate && itemHand(*candidate) == "RTHAND") return startItemMotion(player, "PICK_UP_RTHAND");
        return startItemMotion(player, "PUT_DOWN_LTHAND");
    }
    if (candidate) {
        if (itemHand(*candidate) != "LTHAND") {
            if (right) return startItemMotion(player, "PUT_DOWN_RTHAND");
            world.itemState.pickTargets[player.name] = candidate->key;
            return startItemMotion(player, "PICK_UP_RTHAND");
        }
        world.itemState.pickTargets[player.name] = candidate->key;
        return startItemMotion(player, "PICK_UP_LTHAND");
    }
    if (right) return startItemMotion(player, "PUT_DOWN_RTHAND");
    return false;
}

bool CombatPart::stowItem(const Figure& figure, Item& item) {
    if (item.owner != figure.name || (item.slot != "LTHAND" && item.slot != "RTHAND")) return false;
    item.slot = "INVENTORY";
    item.pos.reset();
    return true;
}

}  // namespace quorvane
