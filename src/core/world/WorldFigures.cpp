// World: finding and creating figures, the targets of the statements that face or move
// toward something, and starting the script blocks of a figure or an event.
#include "core/script/PyText.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

// Finds a figure by name, ignoring case, and builds it on first use if the level defines it. A
// lookup can therefore change the world; code that must not create figures should ask figures
// directly, as followedPos does.
std::shared_ptr<Figure> World::figure(const std::optional<std::string>& name) {
    if (!name || name->empty()) return nullptr;
    std::string key = pyUpper(*name);
    if (key == "PLAYER" && playerName_) key = *playerName_;
    // Tested before both the table and the level data, so a killed figure is not brought back by a
    // mere mention of its name.
    if (killedFigures.count(key) != 0) return nullptr;
    if (const auto* found = figures.find(key)) return *found;

    if (const auto def = data.figDefs.find(key); def != data.figDefs.end()) {
        const FigureDef& d = def->second;
        const std::shared_ptr<WorldAssets> assets = asset(d.type);
        if (!assets) {
            // A damaged body file is told by asset(); a type with no body description
            // at all would leave the level's figure out without a word.
            if (!resources->game().resolve("BODY/" + d.type + ".BED")) {
                warn("figure " + key + ": no such figure type " + d.type + " (no BODY/" + d.type + ".BED)");
            }
            return nullptr;
        }
        // The saved record is optional: without one, the heading is 0 and the defaults and
        // definition below stand.
        const auto record = data.figRecs.find(key);
        const int64_t speed = resources->figureProp(key, d.type, "MY_SPEED", 512);
        const int64_t elasticity = resources->figureProp(key, d.type, "ELASTICITY", 200);
        const double heading = record != data.figRecs.end() ? record->second.heading() : 0.0;
        auto f = std::make_shared<Figure>(key, d.type, assets, d.pos, heading, speed, elasticity, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->setMotion("STAND", true, false, false, false);
        // A definition without cameras gives an empty list, not a missing one, so the viewing
        // camera statements still work on the figure.
        f->viewCams = d.cams.value_or(std::vector<std::string>{});
        // Separate bits switch separate properties: flags 5 is 1 + 4 and sets gravity and hidden,
        // while 18 is 2 + 16 and sets noCollide and bouncy.
        f->gravity = (d.flags & 1) != 0;
        f->noCollide = (d.flags & 2) != 0;
        f->hidden = (d.flags & 4) != 0;
        f->bouncy = (d.flags & 16) != 0;
        f->aiType = d.aiName;
        f->hold = d.aiOff;
        if (record != data.figRecs.end()) {
            // Object ids count from 1, so id 1 reads objIds[0]. Zero, negative ids and ids past
            // the end give no name.
            const auto lookup = [this](int64_t id, bool wantTag) -> std::optional<std::string> {
                if (id < 1 || id > int64_t(data.objIds.size())) return std::nullopt;
                const ObjectId& object = data.objIds[size_t(id - 1)];
                return wantTag ? object.tag : object.name;
            };
            // Applied after the definition's values, so that what the record holds has the last
            // word.
            applyFigureRecord(
                *f, record->second, key, [&](int64_t id) { return lookup(id, false); },
                [&](int64_t id) { return lookup(id, true); });
        }
        // Stored before returning, so later lookups share this object and its state.
        figures.set(key, f);
        return f;
    }

    // Reached when PLAYER has neither a live figure nor a level definition: a default player of
    // type VOD is made, without a position. The player name is set only once the assets are there,
    // so a failed load leaves it untouched.
    if (key == "PLAYER") {
        const std::shared_ptr<WorldAssets> assets = asset("VOD");
        if (!assets) return nullptr;
        setPlayerName("PLAYER");
        const int64_t speed = resources->figureProp("PLAYER", "VOD", "MY_SPEED", 512);
        const int64_t elasticity = resources->figureProp("PLAYER", "VOD", "ELASTICITY", 200);
        const bool bouncy = resources->figureProp("PLAYER", "VOD", "IS_BOUNCY", 0) != 0;
        auto f = std::make_shared<Figure>("PLAYER", "VOD", assets, std::nullopt, 0.0, speed, elasticity, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->bouncy = bouncy;
        f->setMotion("STAND", true, false, false, false);
        figures.set("PLAYER", f);
        return f;
    }
    return nullptr;
}

// Turns a script value into a name. Integer 0 and an empty list mean no figure; 12 looks up the
// name 12, and a filled list is looked up by its printed form.
std::shared_ptr<Figure> World::figure(const std::optional<ScriptValue>& value) {
    if (!value) return nullptr;
    switch (value->kind()) {
        case ScriptValue::Kind::integer:
            if (value->asInt() == 0) return nullptr;
            return figure(std::optional<std::string>(std::to_string(value->asInt())));
        case ScriptValue::Kind::str: return figure(std::optional<std::string>(value->asStr()));
        case ScriptValue::Kind::list:
            if (value->asList().empty()) return nullptr;
            return figure(std::optional<std::string>(pyRepr(*value)));
    }
    return nullptr;
}

// Finds a place by name, trying a live figure with a position, then a level point, then figure(),
// which may create one. A point thus wins over a figure of the same name that is not yet in play.
// The flag tells the caller whether the place belongs to a figure.
std::optional<World::Target> World::target(const std::string& name) {
    std::string key = pyUpper(name);
    if (key == "PLAYER" && playerName_) key = *playerName_;
    if (const auto* found = figures.find(key); found && (*found)->pos) {
        const Vec3& p = *(*found)->pos;
        return Target{{p[0], p[1]}, p[2], true};
    }
    if (const auto point = data.points.find(key); point != data.points.end()) {
        const Vec3& p = point->second;
        return Target{{p[0], p[1]}, p[2], false};
    }
    if (const std::shared_ptr<Figure> f = figure(std::optional<std::string>(key)); f && f->pos) {
        const Vec3& p = *f->pos;
        return Target{{p[0], p[1]}, p[2], true};
    }
    return std::nullopt;
}

// Stricter than target: a name must be a live figure or a waypoint, so other points are refused
// and no figure is created for an unknown name. An accepted name can still give nothing if target
// finds no position.
std::optional<World::Target> World::goTarget(const std::string& name) {
    std::string key = pyUpper(name);
    if (key == "PLAYER" && playerName_) key = *playerName_;
    if (figures.contains(key) || data.waypoints.count(key) != 0) return target(name);
    return std::nullopt;
}

// Starts the block with this figure, and the item if given, as the current ones. Returns false
// when there is no machine or no such block. Unlike fireEvent, it leaves no entry in events.
bool World::spawnFor(const Figure& figure, const std::string& block, const Item* item) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || machine->blocks.count(block) == 0) return false;
    ScriptContext context;
    context.curFig = figure.name;
    if (item) context.curItem = item->key;
    context.owner = "level";
    machine->spawn(block, {}, context, true, std::string("level"));
    return true;
}

void World::fireEvent(const std::string& name) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    if (!machine || machine->blocks.count(name) == 0) return;
    // Recorded before the block is spawned, so that events fired by the block itself come after it
    // in the list. The context has no current figure.
    events.push_back(FiredEvent{machine->tick, name});
    ScriptContext context;
    context.owner = "level";
    machine->spawn(name, {}, context, true, std::string("level"));
}

}  // namespace quorvane
