// World: the item registry as the scripts use it. An item is found by hand, or by type
// or name with the one nearest the player winning (ties to the earliest in registry
// order); it is renamed in place, its key, script record, the processes holding it as
// their current item, pick-up targets and the open monitor screen following along;
// PLACEITEM puts it into a hand (refusing a full one), on the ground at the figure's
// hand, at coordinates or a way point, or into any other slot.
#include <cmath>

#include "core/script/PyText.h"
#include "core/world/World.h"
#include "core/world/WorldMath.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

// Whether the figure's skeleton has a limb of that upper-cased name.
bool hasLimb(const Figure& figure, const std::string& name) {
    if (!figure.assets) return false;
    for (const Limb& limb : figure.assets->assets.skeleton.limbs) {
        if (pyUpper(limb.name) == name) return true;
    }
    return false;
}

// A script coordinate in engine units: an integer times 256, anything else 0.
double coordinate(const Args& args, size_t i) {
    return i < args.size() && args[i].isInt() ? double(wrapMul(args[i].asInt(), 256)) : 0;
}

}  // namespace

void CombatPart::renameItem(Item& item, const std::string& name) {
    const std::string old = item.key;
    item.name = name;
    std::string key = name;
    for (int64_t n = 2;; ++n) {
        const auto* holder = world.items.find(key);
        if (!holder || holder->get() == &item) break;
        key = name + "#" + std::to_string(n);
    }
    if (key == old) return;
    item.key = key;
    world.items = world.items.renaming(old, key);
    if (const std::shared_ptr<ScriptVM> machine = world.vm.lock()) {
        machine->renameObject(old, key);
        for (const std::shared_ptr<ScriptProcess>& p : machine->processes()) {
            if (p->curItem == old) p->curItem = key;
        }
    }
    for (auto& [figureName, target] : world.itemState.pickTargets) {
        if (target == old) target = key;
    }
    if (world.monitor()) world.monitor()->renameItemKey(old, key);
}

bool CombatPart::placeItem(const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
                      const std::string& place, const Args& where) {
    const std::string w = pyUpper(place);
    if (w == "CARRY") {
        if (!figure) return false;
        const std::string hand = attachHand(*figure, *item);
        for (const std::shared_ptr<Item>& other : world.items.values()) {
            if (other->owner == figure->name && other->slot == hand) return false;
        }
        item->owner = figure->name;
        item->slot = hand;
        item->pos.reset();
        return true;
    }
    if (w == "GROUND") {
        if (!figure) return false;
        dropItem(*figure, *item);
        return true;
    }
    if (w == "COORDS" || w == "WAYPT") {
        std::optional<Vec3> at;
        if (w == "COORDS") {
            // Three values are needed; one that is not an integer counts 0.
            if (where.size() >= 3) at = Vec3{coordinate(where, 0), coordinate(where, 1), coordinate(where, 2)};
        } else if (!where.empty()) {
            at = world.motion.arrivalPoint(pyUpper(pyStr(where[0])));
        }
        if (!at) return false;
        item->owner.reset();
        item->slot.reset();
        item->pos = at;
        item->matrix = groundMatrix(*item);
        return true;
    }
    if (figure) item->owner = figure->name;
    item->slot = w;
    if (w == "LTHAND" || w == "RTHAND" || w == "INVENTORY" || (figure && hasLimb(*figure, w))) item->pos.reset();
    return true;
}

int64_t CombatPart::setCurrentItem(ScriptProcess& process, const std::shared_ptr<Figure>& figure,
                                   const std::string& name) {
    const std::shared_ptr<Item> found = findItem(figure.get(), name);
    if (!found) return 0;
    process.curItem = found->key;
    return 1;
}

std::shared_ptr<Item> CombatPart::findItem(const Figure* figure, const std::string& name) const {
    const std::string u = pyUpper(name);
    if (u == "LTHAND" || u == "RTHAND") {
        if (!figure) return nullptr;
        for (const std::shared_ptr<Item>& item : world.items.values()) {
            if (item->owner == figure->name && item->slot == u) return item;
        }
        return nullptr;
    }
    const std::shared_ptr<Figure> me = world.player();
    const bool placed = me && me->pos;
    const Vec3 from = placed ? *me->pos : Vec3{};
    // The whole part of the 2-D distance from the player; 0 without a placed player.
    const auto distance = [&](const Item& item) -> int64_t {
        if (!placed) return 0;
        std::array<double, 2> at{0, 0};
        if (!item.owner) {
            if (item.pos) at = {(*item.pos)[0], (*item.pos)[1]};
        } else if (const std::optional<ItemPose> pose = itemWorldPose(item)) {
            at = {pose->at[0], pose->at[1]};
        } else if (const auto* owner = world.figures.find(*item.owner); owner && (*owner)->pos) {
            at = {(*(*owner)->pos)[0], (*(*owner)->pos)[1]};
        }
        const double dx = at[0] - from[0];
        const double dy = at[1] - from[1];
        return truncated(std::sqrt(dx * dx + dy * dy));
    };
    std::shared_ptr<Item> best;
    int64_t bestDistance = 0;
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->type != u && item->name != u) continue;
        const int64_t d = distance(*item);
        if (!best || d < bestDistance) {
            best = item;
            bestDistance = d;
        }
    }
    return best;
}

bool CombatPart::isCarryingItem(const Figure* figure, const std::string& place,
                           const std::optional<std::string>& name) const {
    if (!figure || !name) return false;
    const std::string where = pyUpper(place);
    if (where == "INVENTORY" || where == "ANYWHERE") {
        const std::shared_ptr<Item> found = findItem(figure, *name);
        if (!found || found->owner != figure->name) return false;
        return where == "ANYWHERE" || found->slot == "INVENTORY";
    }
    const std::string type = pyUpper(*name);
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->owner == figure->name && item->slot == where && item->type == type) return true;
    }
    return false;
}

std::shared_ptr<Item> CombatPart::itemByType(const std::string& type) const {
    const std::string wanted = pyUpper(type);
    for (const std::shared_ptr<Item>& item : world.items.values()) {
        if (item->type == wanted) return item;
    }
    return nullptr;
}

std::optional<Vec3> CombatPart::itemEnginePos(const Item& item) const {
    if (!item.owner) return item.pos;
    const auto* owner = world.figures.find(*item.owner);
    if (!owner || !(*owner)->pos) return std::nullopt;
    if (const std::optional<ItemPose> pose = itemWorldPose(item)) return pose->at;
    return (*owner)->pos;
}

}  // namespace quorvane
