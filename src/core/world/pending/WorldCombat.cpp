// Waiting for combat, items, missiles and effects: the statements and services of that
// code that the script dispatch reaches, each in its least form.
//
// Built as the code will have them: items by type, the current item by name, the
// carrying tests, renaming an item and the properties of an item type.
//
// In their least form:
//   - an item's engine position is its own, or its owner's while it is held;
//   - an item's physics are its defaults (not bouncy, not reflective, gravity on,
//     elasticity 200), marked loaded;
//   - PLACEITEM puts the item on the ground where the figure stands, at a point or a
//     way point, or into the figure's slot named by the word;
//   - THROWCURITEM drops the item where the figure stands with the leap kick of its two
//     numbers;
//   - a figure has no hand of its own and takes items into "RTHAND"; dropping an item
//     puts it where the figure stands; the pick-up search finds nothing;
//   - the pick-up key picks up and puts down nothing; stowing a held item is built.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

using Args = std::vector<ScriptValue>;

std::string word(const ScriptValue& value) { return pyUpper(pyStr(value)); }

}  // namespace

void World::cmdThrowCurItem(ScriptProcess& process, const Args& args) {
    const std::shared_ptr<Figure> thrower = figure(process.curFig);
    if (!thrower) {
        warn("THROWCURITEM: no current figure (error 0x4d)");
        return;
    }
    const std::shared_ptr<Item> item = currentItem(process);
    if (!item) {
        warn("THROWCURITEM: no current item (error 0x62)");
        return;
    }
    std::vector<int64_t> numbers;
    for (const ScriptValue& arg : args) {
        if (arg.isInt()) numbers.push_back(arg.asInt());
    }
    item->owner.reset();
    item->slot.reset();
    item->pos = thrower->pos;
    loadItemPhysics(*item);
    if (numbers.size() >= 2) {
        FixedMat rows = orientation(*thrower);
        addLeap(*item, rows, numbers[0], numbers[1]);
    }
}

void World::renameItem(Item& item, const std::string& name) {
    const std::string old = item.key;
    std::string key = name;
    for (int64_t n = 2; items.contains(key) && key != old; ++n) key = name + "#" + std::to_string(n);
    item.name = name;
    if (key == old) return;
    items = items.renaming(old, key);
    item.key = key;
    if (monitor_) monitor_->renameItemKey(old, key);
    if (const std::shared_ptr<ScriptVM> machine = vm.lock()) {
        machine->renameObject(old, key);
        for (const std::shared_ptr<ScriptProcess>& p : machine->processes()) {
            if (p->curItem == old) p->curItem = key;
        }
    }
}

bool World::placeItem(const std::shared_ptr<Figure>& figure, const std::shared_ptr<Item>& item,
                      const std::string& place, const Args& where) {
    const std::string w = pyUpper(place);
    if (w == "GROUND" || w == "COORDS" || w == "WAYPT") {
        std::optional<Vec3> at;
        if (w == "GROUND" && figure) at = figure->pos;
        if (w == "COORDS" && where.size() >= 3 && where[0].isInt() && where[1].isInt() && where[2].isInt()) {
            at = Vec3{double(where[0].asInt()), double(where[1].asInt()), double(where[2].asInt())};
        }
        if (w == "WAYPT" && !where.empty()) {
            if (const auto point = data.waypoints.find(word(where[0])); point != data.waypoints.end())
                at = point->second;
        }
        if (!at) return false;
        item->owner.reset();
        item->slot.reset();
        item->pos = at;
        return true;
    }
    if (!figure) return false;
    item->owner = figure->name;
    item->slot = w;
    item->pos.reset();
    return true;
}

int64_t World::setCurrentItem(ScriptProcess& process, const std::shared_ptr<Figure>& figure, const std::string& name) {
    const std::string wanted = pyUpper(name);
    std::shared_ptr<Item> found;
    if (const auto* keyed = items.find(wanted)) found = *keyed;
    if (!found && figure) {
        for (const std::shared_ptr<Item>& item : items.values()) {
            if (item->owner == figure->name && (pyUpper(item->type) == wanted || pyUpper(item->name) == wanted)) {
                found = item;
                break;
            }
        }
    }
    if (!found) found = itemByType(wanted);
    if (!found) return 0;
    process.curItem = found->key;
    return 1;
}

bool World::isCarryingItem(const Figure* figure, const std::string& place,
                           const std::optional<std::string>& name) const {
    if (!figure) return false;
    const std::string where = pyUpper(place);
    const std::optional<std::string> wanted = name ? std::optional<std::string>(pyUpper(*name)) : std::nullopt;
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->owner != figure->name) continue;
        if (where == "INVENTORY" || where == "ANYWHERE") {
            if (where == "INVENTORY" && item->slot != "INVENTORY") continue;
            if (!wanted || pyUpper(item->name) == *wanted || pyUpper(item->key) == *wanted) return true;
        } else if (item->slot == where && (!wanted || pyUpper(item->type) == *wanted)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Item> World::itemByType(const std::string& type) const {
    for (const std::shared_ptr<Item>& item : items.values()) {
        if (item->type == type) return item;
    }
    return nullptr;
}

std::optional<Vec3> World::itemEnginePos(const Item& item) const {
    if (!item.owner) return item.pos;
    const auto* owner = figures.find(*item.owner);
    return owner ? (*owner)->pos : std::nullopt;
}

void World::loadItemPhysics(Item& item) {
    if (item.physicsLoaded) return;
    item.physicsLoaded = true;
    item.bouncy = false;
    item.reflective = false;
    item.gravity = true;
    item.elasticity = 200;
}

std::optional<std::vector<std::string>> World::itemProp(const std::string& type, const std::string& name) const {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine) return std::nullopt;
    const auto block = machine->blocks.find(pyUpper(type));
    if (block == machine->blocks.end()) return std::nullopt;
    const std::string wanted = pyUpper(name);
    for (const ScriptTable& table : block->second->tables) {
        if (!table.name || pyUpper(*table.name) != wanted) continue;
        std::vector<std::string> texts;
        for (const ScriptValue& value : table.values) texts.push_back(pyStr(value));
        return texts;
    }
    return std::nullopt;
}

std::optional<std::string> World::myHand(const Figure& figure) {
    (void)figure;
    return std::nullopt;
}

std::string World::attachHand(const Figure& figure, const Item& item) {
    (void)item;
    return myHand(figure).value_or("RTHAND");
}

void World::dropItem(Figure& figure, Item& item) {
    if (!figure.pos) return;
    item.owner.reset();
    item.slot.reset();
    item.pos = figure.pos;
}

std::shared_ptr<Item> World::pickupCandidate(Figure& figure, int64_t reach, double cone) {
    (void)figure;
    (void)reach;
    (void)cone;
    return nullptr;
}

void World::playerPickup(Figure& figure) { (void)figure; }

}  // namespace quorvane
