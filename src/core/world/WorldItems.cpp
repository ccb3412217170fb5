// World: the item registry's part in a level change — registering an item under a
// unique key, parking the items of the level being left with their script records, and
// bringing them back, or making the level's items from its ITEM records on the first
// visit.
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

std::vector<ScriptValue> zeros() { return std::vector<ScriptValue>(10, ScriptValue(int64_t(0))); }

std::vector<ScriptValue> values(const ScriptRecord& record) { return {record.begin(), record.end()}; }

// Values beyond the record's size are dropped, and slots without a value keep their default.
ScriptRecord record(const std::vector<ScriptValue>& values) {
    ScriptRecord out;
    for (size_t i = 0; i < out.size() && i < values.size(); ++i) out[i] = values[i];
    return out;
}

}  // namespace

std::shared_ptr<Item> World::addItem(std::shared_ptr<Item> item) {
    std::string key = item->name;
    // The first item of a name keeps it as its key, and the next ones become KEY#2 and KEY#3. The
    // script records are filed under this key, not under the name.
    for (int64_t n = 2; items.contains(key); ++n) key = item->name + "#" + std::to_string(n);
    item->key = key;
    items.set(key, item);
    return item;
}

// This must run before the level name and the level data are replaced, because it files the items
// under the old level and may read the old records.
void World::stashLevelItems(const std::vector<std::string>& travelling, const std::set<std::string>& carryItems) {
    if (level.empty()) return;
    std::set<std::string> keep{playerName_.value_or(std::string()), "PLAYER"};
    for (const std::string& name : travelling) keep.insert(pyUpper(name));
    const std::shared_ptr<ScriptVM> machine = vm.lock();

    OrderedMap<std::shared_ptr<Item>> stayed;
    std::vector<ParkedItem> parked;
    for (const std::string& key : items.keys()) {
        const std::shared_ptr<Item> item = *items.find(key);
        // An item stays when its owner travels along or when carryItems lists its exact key; those
        // keys are not upper-cased here.
        if ((item->owner && keep.count(pyUpper(*item->owner)) != 0) || carryItems.count(key) != 0) {
            stayed.set(key, item);
            continue;
        }
        std::vector<ScriptValue> locals = zeros();
        if (machine) {
            if (const auto found = machine->objects.find(key); found != machine->objects.end()) {
                locals = values(found->second);
                // The record leaves the machine with its item. Left behind, it would make
                // seedObjectLocals skip an item of the new level that has the same key.
                machine->objects.erase(found);
            }
        } else if (const auto found = data.recordLocals.find(key); found != data.recordLocals.end()) {
            locals = found->second;
        }
        parked.push_back(ParkedItem{item, std::move(locals)});
    }
    items = std::move(stayed);
    levelItems[level] = std::move(parked);
}

void World::loadFloorItems() {
    const auto stash = levelItems.find(level);
    if (stash != levelItems.end()) {
        const std::vector<ParkedItem> parked = std::move(stash->second);
        levelItems.erase(stash);
        const std::shared_ptr<ScriptVM> machine = vm.lock();
        for (const ParkedItem& p : parked) {
            // The key can change on return: when a travelling item already holds KEY, the parked
            // one becomes KEY#2. Its record is therefore stored under the key that addItem gives.
            const std::string key = addItem(p.item)->key;
            if (machine) {
                machine->objects[key] = machine->godGuarded(key, record(p.locals));
            } else {
                data.recordLocals[key] = p.locals;
            }
        }
        // On a return visit the ITEM records are not read, so items that were taken away are not
        // made a second time.
        return;
    }
    for (const LevelObject& o : data.objs) {
        // The exact size keeps the fixed offsets below inside the record; the furthest read, the
        // matrix, ends at byte 183.
        if (o.tag != "ITEM" || o.raw.size() != 191) continue;
        const std::string type = pyUpper(cString(o.raw, 0, 9));
        std::string name = pyUpper(cString(o.raw, 33, 58));
        if (name.empty()) name = type;
        std::optional<std::string> owner;
        // The holder is a position in the level's records counted from 1, so 5 means data.objs[4],
        // and 0 means nobody. An item whose holder is out of range or is not a FIGR record is left
        // out entirely.
        if (const int64_t holder = u16(o.raw, 22); holder != 0) {
            if (holder > int64_t(data.objs.size()) || data.objs[size_t(holder - 1)].tag != "FIGR") continue;
            const LevelObject& figure = data.objs[size_t(holder - 1)];
            owner = pyUpper(cString(figure.raw, 33, 58));
            if (owner->empty()) owner = pyUpper(figure.name);
        }
        auto item = std::make_shared<Item>(name, type, owner);
        if (owner) {
            const std::string slot = pyUpper(cString(o.raw, 24, 33));
            item->slot = slot.empty() ? "INVENTORY" : slot;
        } else {
            item->pos = Vec3{double(s32(o.raw, 9)), double(s32(o.raw, 13)), double(s32(o.raw, 17))};
            Mat3 m;
            for (size_t r = 0; r < 3; ++r) {
                // The matrix is stored row by row in 256ths: 256 reads as 1.0 and -128 as -0.5.
                // Row 1, column 2 is element 5, at byte 167.
                for (size_t c = 0; c < 3; ++c) m.r[r][c] = double(s32(o.raw, 147 + 4 * int64_t(3 * r + c))) / 256;
            }
            item->matrix = m;
        }
        item->hidden = (o.raw[21] & 4) != 0;
        addItem(item);
        std::vector<ScriptValue> locals;
        for (int64_t i = 0; i < 10; ++i) locals.emplace_back(int64_t(s32(o.raw, 106 + 4 * i)));
        // This has to follow addItem, which sets the key.
        data.recordLocals[item->key] = std::move(locals);
    }
}

}  // namespace quorvane
