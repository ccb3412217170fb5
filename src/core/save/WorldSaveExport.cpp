// World: exporting the running game for a save. Before a save is written the world is
// turned into one plain value, ExportedState: the integer globals, the log lists, the
// figures of the level (their motion made restartable: a one-shot that no task waits
// for becomes the stand motion, the height corrected for its first frame), every item
// with its script locals, the missiles a process still drives, the camera, the tasks
// and what the world keeps for the levels it left. Exporting only reads: no record is
// created, no process touched (apart from reading each ramp's current value), so a
// game that was saved plays on exactly as one that was not.
#include <algorithm>

#include "core/combat/Missile.h"
#include "core/save/ExportedState.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

// Collects the save value from the live world, with exportState as the entry point. The current
// level and the levels left behind go through the same helpers, figureStates and itemSaveState, so
// both are saved in one form. Figures without a position are left out of the states and of the
// order lists alike, which keeps the two in step. The script machine is locked where it is needed;
// without it the globals, script locals and missiles stay empty. The flag bits below are combined
// into the saved flags, so their values must not change.
constexpr int64_t figureGravity = 1;
constexpr int64_t figureNoCollide = 2;
constexpr int64_t figureHidden = 4;
constexpr int64_t figureInvulnerable = 8;
constexpr int64_t figureBouncy = 16;
constexpr int64_t figureCombat = 64;

constexpr int64_t missileGravity = 1;
constexpr int64_t missileNoCollide = 2;
constexpr int64_t missileBouncy = 16;
// Found only in missile flags; the figure bits above leave 32 out.
constexpr int64_t missileReflective = 32;

// Script values as the DOS files hold them: an integer, or 0 for a text or list.
template <typename Values>
std::vector<int64_t> integers(const Values& values) {
    std::vector<int64_t> out;
    // Adds one number for each value, so a text in the middle becomes 0 and the later locals keep
    // their positions.
    for (const ScriptValue& value : values) out.push_back(value.intOrZero());
    return out;
}

// Stands in for the locals of an item that has no script record, and for those of missiles.
std::vector<int64_t> tenZeros() { return std::vector<int64_t>(10, 0); }

// A motion of the figure's type, or null.
const Motion* motionOf(const Figure& figure, const std::string& name) {
    return figure.assets ? figure.assets->assets.motion(name) : nullptr;
}

}  // namespace

SaveWrite::ItemState SavePart::itemSaveState(const Item& item) {
    SaveWrite::ItemState state;
    state.owner = item.owner;
    state.slot = item.slot;
    state.pos = item.pos;
    // The matrix is set only for an item that has one, so an absent matrix stays distinct from an
    // identity one.
    if (item.matrix) {
        std::vector<std::vector<double>> rows;
        for (const Vec3& row : item.matrix->r) rows.emplace_back(row.begin(), row.end());
        state.matrix = rows;
    }
    return state;
}

std::map<std::string, SaveWrite::FigureState> SavePart::figureStates(
    const OrderedMap<std::shared_ptr<Figure>>& map) const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    std::map<std::string, SaveWrite::FigureState> out;
    for (const std::string& key : map.keys()) {
        const Figure& figure = **map.find(key);
        if (!figure.pos) continue;
        // The script record is found under the world's object key, while the state is stored under
        // the upper-cased figure key.
        const std::string recordKey = world.objectKey(key);

        std::string motion = figure.motion.value_or("");
        // True while a running task of the same name still plays the motion unwaited. Such a
        // motion is kept as it is instead of being replaced by the stand motion.
        const bool motionTask = !motion.empty() && figure.unwaited && figure.taskName && *figure.taskName == motion &&
                                !figure.finished;
        bool dead = false;
        // A figure in DIE whose first local is below 1, or no integer, counts as dead and keeps
        // that motion; replacing it would save a dead figure standing. Without a machine or a
        // record it is not taken for dead.
        if (motion == "DIE" && machine) {
            const auto record = machine->objects.find(recordKey);
            if (record != machine->objects.end()) {
                const ScriptValue& first = record->second[0];
                dead = !first.isInt() || first.asInt() < 1;
            }
        }
        // A one-shot that nothing waits for could not be resumed where it stands: the
        // figure is saved standing.
        const std::string stand = figure.combat ? "ATK_STAND" : "STAND";
        // Looping motions are kept. If the figure's type lacks the stand motion, the one-shot
        // stays too, as there is nothing to change to.
        if (!motion.empty() && !figure.loop && !motionTask && !dead && motionOf(figure, stand)) motion = stand;
        double correction = 0;
        if (!motion.empty()) {
            // Must follow the choice above, since the first frame of the motion actually saved
            // counts. A height of 100 with a first frame of 5 is saved as 105.
            if (const Motion* saved = motionOf(figure, motion); saved && !saved->frames.empty()) {
                correction = double(saved->frames.front().pos[2]);
            }
        }

        SaveWrite::FigureState state;
        state.type = figure.type;
        state.pos = *figure.pos;
        // Changes the copy in the state; the live figure keeps its height.
        state.pos[2] += correction;
        state.heading = figure.heading;
        state.motion = motion;
        // Each flag adds its own bit: gravity and combat together give 1 + 64 = 65.
        state.flags = (figure.gravity ? figureGravity : 0) + (figure.noCollide ? figureNoCollide : 0) +
                      (figure.hidden ? figureHidden : 0) + (figure.invulnerable ? figureInvulnerable : 0) +
                      (figure.bouncy ? figureBouncy : 0) + (figure.combat ? figureCombat : 0);
        if (machine) state.locals = integers(machine->objectRecord(recordKey));
        if (figure.enemy && !figure.enemy->empty()) {
            const std::string enemy = pyUpper(*figure.enemy);
            // An enemy that is the current player is saved under the fixed name "PLAYER", so the
            // reference does not depend on which figure is being played.
            state.enemy = world.playerName() && enemy == *world.playerName() ? "PLAYER" : enemy;
        }
        state.hold = figure.hold;
        state.inTrig = figure.inTrig;
        state.ai = figure.aiType ? pyUpper(*figure.aiType) : "";
        state.vel = std::vector<int64_t>{figure.vx, figure.vy, figure.vz};
        // Left unset when the figure has no camera list, which is not the same as an empty list.
        if (figure.viewCams) {
            std::vector<std::string> cams;
            for (const std::string& cam : *figure.viewCams) cams.push_back(pyUpper(cam));
            state.viewCams = cams;
        }
        state.motionTask = motionTask;
        state.motionSlot = 0;
        state.teeter = figure.teeter;
        state.zCap = figure.zCap;
        // An override wins, even one of 0; then comes the offset from the assets, and 0 without
        // assets.
        state.foot = figure.footOverride ? *figure.footOverride : (figure.assets ? figure.assets->footOffset : 0);
        std::vector<std::pair<std::string, int64_t>> avoid;
        for (const Figure::Avoid& point : figure.avoid) avoid.emplace_back(pyUpper(point.name), point.radius);
        state.avoid = avoid;
        // The handle of a finished process is saved as 0, because nothing is left running behind
        // it.
        state.aiHandle = figure.aiProc && !figure.aiProc->done ? figure.aiProc->handle : 0;
        state.aiSlot = 0;
        out[pyUpper(key)] = state;
    }
    return out;
}

std::vector<std::pair<std::string, std::shared_ptr<Missile>>> SavePart::savedMissiles() const {
    std::vector<std::pair<std::string, std::shared_ptr<Missile>>> out;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    // Without a machine no process can be driving a missile, so there are none to save.
    if (!machine) return out;
    for (const std::string& key : world.items.keys()) {
        auto missile = std::dynamic_pointer_cast<Missile>(*world.items.find(key));
        if (!missile || missile->dead || !missile->pos) continue;
        const ScriptProcessPtr driver = machine->process(missile->handle);
        // A missile whose process is gone or finished would have nothing to move it, so it is left
        // out.
        if (!driver || driver->done) continue;
        out.emplace_back(key, std::move(missile));
    }
    return out;
}

std::map<std::string, SaveWrite::OtherLevel> SavePart::levelItemStates() const {
    std::map<std::string, SaveWrite::OtherLevel> out;
    for (const auto& [levelName, parked] : world.levelItems) {
        SaveWrite::OtherLevel record;
        for (const ParkedItem& entry : parked) {
            const std::string key = pyUpper(entry.item->key);
            // A key met twice keeps its first place in the order, while the states below take the
            // later entry: A, B, A gives the order A, B with the second A's state.
            if (std::find(record.order.begin(), record.order.end(), key) == record.order.end()) {
                record.order.push_back(key);
            }
            record.states[key] = itemSaveState(*entry.item);
            // The locals come from the parked entry and not from the machine's records.
            record.extra[key] = SaveWrite::ItemExtra{entry.item->type, integers(entry.locals)};
        }
        // Figures are looked up by the names in levelItems, so that map decides which levels are
        // written.
        if (const auto kept = world.levelFigures.find(levelName); kept != world.levelFigures.end()) {
            record.figures = figureStates(kept->second);
            for (const std::string& key : kept->second.keys()) {
                if ((*kept->second.find(key))->pos) record.figureOrder.push_back(pyUpper(key));
            }
        }
        out[levelName] = std::move(record);
    }
    return out;
}

ExportedState SavePart::exportState() const {
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    ExportedState state;

    if (machine) {
        // Two globals that upper-case alike: the first in sorted order is kept.
        for (const auto& [name, value] : machine->globals) {
            // emplace leaves an existing name alone, which is what keeps the first. Text and list
            // globals are left out altogether, whereas such locals are saved as 0.
            if (value.isInt()) state.vars.emplace(pyUpper(name), value.asInt());
        }
    }

    for (const std::string& key : world.logEntries.keys()) {
        LogList list{key, {}};
        const std::vector<std::string>& entries = *world.logEntries.find(key);
        if (const auto times = world.logEntryTimes.find(key); times != world.logEntryTimes.end()) {
            // Only entries that have a time are saved: 5 entries with 3 times give 3 items. A list
            // without any times is still written, but empty.
            const size_t count = std::min(entries.size(), times->second.size());
            for (size_t i = 0; i < count; ++i) list.items.push_back(LogItem{entries[i], times->second[i]});
        }
        state.lists.push_back(std::move(list));
    }

    for (const std::string& key : world.figures.keys()) {
        const Figure& figure = **world.figures.find(key);
        // This is the plain position, without the height correction that figureStates applies.
        if (figure.pos) state.figures[key] = *figure.pos;
    }
    // Takes in every item, including missiles that savedMissiles leaves out.
    for (const std::string& key : world.items.keys()) state.items[key] = itemSaveState(**world.items.find(key));
    state.figureStates = figureStates(world.figures);

    for (const std::string& key : world.items.keys()) {
        const std::shared_ptr<Item>& item = *world.items.find(key);
        // Missiles get their extra data in the loop below, and only while a process drives them.
        if (std::dynamic_pointer_cast<Missile>(item)) continue;
        std::vector<int64_t> locals;
        if (machine) {
            // find is used because an indexing lookup could create the missing record and so
            // change the running game.
            const auto record = machine->objects.find(item->key);
            locals = record == machine->objects.end() ? tenZeros() : integers(record->second);
        }
        state.itemExtra[pyUpper(key)] = SaveWrite::ItemExtra{item->type, locals};
    }
    for (const auto& [key, missile] : savedMissiles()) {
        state.itemExtra[pyUpper(key)] = SaveWrite::ItemExtra{missile->type, tenZeros()};
        // Gravity and reflective together give 1 + 32 = 33.
        const int64_t flags = (missile->gravity ? missileGravity : 0) + (missile->noCollide ? missileNoCollide : 0) +
                              (missile->bouncy ? missileBouncy : 0) + (missile->reflective ? missileReflective : 0);
        state.missiles[pyUpper(key)] =
            SaveWrite::MissileExtra{std::vector<int64_t>(missile->vel.begin(), missile->vel.end()), flags};
    }

    state.level = world.level + ".IFF";
    state.camera = world.currentCamera();
    state.autoCamera = world.scriptAuto;
    state.player = world.playerName();
    state.tasks = processStates();
    state.killed = world.killedFigures;
    for (const std::string& key : world.figures.keys()) {
        if ((*world.figures.find(key))->pos) state.figureOrder.push_back(pyUpper(key));
    }
    // These keys are kept as the world spells them, unlike the upper-cased figure order above.
    state.itemOrder = world.items.keys();
    state.otherLevels = levelItemStates();
    return state;
}

}  // namespace quorvane
