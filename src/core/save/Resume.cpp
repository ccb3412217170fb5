// Resume: the steps that bring a loaded save's figures, items and kernel tasks back into
// a new session. Figures first (so that processes can name them), then the items the
// level loading did not make, then the snapshot's slots in slot order — each slot is
// classified once (a free timed wait, a script process, a ramp, a missile, or nothing
// the engine runs) — then the links between them: waits, motion tasks, the key hook
// and the AI processes.
#include "core/save/Resume.h"

#include <algorithm>
#include <filesystem>

#include "core/combat/Missile.h"
#include "core/formats/Bytes.h"
#include "core/save/Proc.h"
#include "core/script/PyText.h"
#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptCode.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t waitClass = 0x6677;
constexpr int64_t motionClass = 0x46F5;
constexpr int64_t missileClass = 0x47A9;
// Compared with the 16-bit value at offset 6 of part a, whereas the class ids above are compared
// with the one at offset 0.
constexpr int64_t rampType = 0x10E;
// A value in a process's l1 that waitState passes over instead of looking it up as a slot number.
constexpr int64_t listEnd = 0x408;

// The class id of a slot, 0 when part a is too short to hold one.
int64_t classOf(const Slot& slot) { return slot.a.size() >= 2 ? int64_t(u16(slot.a, 0)) : 0; }

// A value the record may lack, as 0 (a missing id names nothing).
template <typename F>
int64_t orZero(F read) {
    // Only FormatError becomes 0; other exceptions pass through to the caller.
    try {
        return read();
    } catch (const FormatError&) {
        return 0;
    }
}

ScriptRecord recordOf(const std::array<int64_t, 10>& values) {
    ScriptRecord record;
    for (size_t i = 0; i < values.size(); ++i) record[i] = ScriptValue(values[i]);
    return record;
}

// UTF-8 text of the bytes, each invalid sequence replaced by U+FFFD.
std::string utf8Lossy(ByteView bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t c = bytes[i];
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no case and gets 0, which marks it invalid.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len != 0 && i + len <= bytes.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
        if (ok) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the expected length, so valid text after a broken lead
            // byte survives: C3 41 becomes U+FFFD followed by A.
            ++i;
        }
    }
    return out;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void collectCalls(const ScriptExpr& expr, std::vector<ScriptExpr>& out) {
    switch (expr.kind()) {
        case ScriptExpr::Kind::call:
            // The outer call is stored before the calls in its arguments, so for F(G(1)) the list
            // is F, then G. waitState takes the first match in this order.
            out.push_back(expr);
            for (const ScriptExpr& arg : expr.args()) collectCalls(arg, out);
            break;
        case ScriptExpr::Kind::binary:
        case ScriptExpr::Kind::within:
            collectCalls(expr.left(), out);
            collectCalls(expr.right(), out);
            break;
        case ScriptExpr::Kind::list:
            for (const ScriptExpr& item : expr.items()) collectCalls(item, out);
            break;
        case ScriptExpr::Kind::unary: collectCalls(expr.operand(), out); break;
        default: break;
    }
}

}  // namespace

std::vector<ScriptExpr> callsOf(const ScriptExpr& expr) {
    std::vector<ScriptExpr> out;
    collectCalls(expr, out);
    return out;
}

std::optional<std::string> Resume::Names::name(int64_t id) const {
    // Ids count from 1 and 0 means no object, so id 1 is recs[0]. Ids outside the list give no
    // name rather than an error, and callers depend on that for stale or missing references.
    if (id < 1 || id > int64_t(recs.size())) return std::nullopt;
    const LevelIff::Record& r = recs[size_t(id - 1)];
    if (r.rec) {
        // The instance name in the object record wins. The level object's own name serves when
        // there is no record or its instance name is empty.
        const std::string inst = r.rec->inst();
        if (!inst.empty()) return pyUpper(inst);
    }
    return pyUpper(r.object.name);
}

std::optional<std::string> Resume::Names::tag(int64_t id) const {
    if (id < 1 || id > int64_t(recs.size())) return std::nullopt;
    return recs[size_t(id - 1)].object.tag;
}

const ObjRec* Resume::Names::rec(int64_t id) const {
    if (id < 1 || id > int64_t(recs.size())) return nullptr;
    const auto& r = recs[size_t(id - 1)].rec;
    // The pointer refers into recs, so it holds only while that list is left unchanged. run fills
    // the list once, before any step uses it.
    return r ? &*r : nullptr;
}

Resume::Resume(GameSession& session, const SaveState& save) : session_(session), save_(save) {}

// The order of the steps matters. Figures and items must exist before processes looks up their
// names and keys, and the last three steps need the slots to be rebuilt. The returned map goes
// from slot number to script process, without the one that keyHook takes out.
std::map<int64_t, ScriptProcessPtr> Resume::run() {
    World& world = *session_.world;
    // If the save has no entry for the current level, the record list is not filled from it, and
    // ids then resolve against whatever names_ already holds.
    if (const auto level = save_.levels.find(world.level); level != save_.levels.end()) {
        names_.recs = level->second.records();
    }
    const auto restored = figures();
    items();
    std::map<int64_t, ScriptProcessPtr> result = processes();
    motionTasks(restored);
    // Runs before aiProcesses because it erases the hook's process from result, so that a finished
    // process is not attached to a figure as its AI.
    keyHook(restored, result);
    aiProcesses(restored, result);
    ScriptVM& vm = *session_.vm;
    // The counter is raised if needed but not lowered: with a saved 40 and a current 55 it stays
    // 55. New handles therefore start at or above the saved next serial.
    vm.nextHandle = std::max(vm.nextHandle, save_.misc.nextSerial);
    world.applyCameraLinks(world.currentCamera());
    return result;
}

// --- Figures and items ---

std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>> Resume::figures() {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>> out;
    for (size_t i = 0; i < names_.recs.size(); ++i) {
        const LevelIff::Record& r = names_.recs[i];
        if (!r.rec || (r.object.tag != "FIGR" && r.object.tag != "PLAY")) continue;
        const ObjRec& record = *r.rec;
        // The id comes from the position in the full record list, so skipped records do not shift
        // the ids of those after them.
        const int64_t id = int64_t(i) + 1;
        const std::string name = names_.name(id).value_or(std::string());
        const std::string type = pyUpper(record.name());
        const std::shared_ptr<WorldAssets> assets = world.resources->asset(type);
        if (!assets) {
            world.warn("resume: no figure type " + record.name());
            continue;
        }
        const int64_t speed = world.resources->figureProp(name, type, "MY_SPEED", 512);
        const int64_t elasticity = world.resources->figureProp(name, type, "ELASTICITY", 200);
        const auto p = record.pos();
        const Vec3 pos{double(p[0]), double(p[1]), double(p[2])};
        auto figure = std::make_shared<Figure>(name, type, assets, pos, record.heading(), speed, elasticity,
                                               std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        // A starting motion for each figure; motionTasks replaces it later when the save holds a
        // usable motion slot.
        figure->setMotion("STAND", true, false, false, false);
        if (r.object.tag == "FIGR") {
            std::vector<std::string> cams;
            for (const std::string& cam : record.viewCams()) cams.push_back(pyUpper(cam));
            figure->viewCams = std::move(cams);
        } else {
            figure->viewCams = std::nullopt;
        }
        const std::string aiName = record.aiName();
        figure->aiType = aiName.empty() ? std::nullopt : std::optional<std::string>(aiName);
        figure->hold = record.aiOff();
        world.applyFigureRecord(
            *figure, record, name, [this](int64_t at) { return names_.name(at); },
            [this](int64_t at) { return names_.tag(at); });
        world.motion.updateArea(*figure, figure->pos, std::nullopt);
        const Bytes inTrig = record.inTrig();
        // The saved trigger flags are taken over only if there is one byte per trigger of the
        // loaded world. Otherwise the figure keeps the state it has after updateArea.
        if (inTrig.size() == world.data.triggers.size()) figure->inTrig = inTrig;
        world.figures.set(name, figure);
        if (r.object.tag == "PLAY") world.setPlayerName(name);

        std::string key = name;
        // A figure named PLAYER stores its script locals under the world's player name. This comes
        // after setPlayerName above, so a PLAY record has already set that name.
        if (pyUpper(name) == "PLAYER" && world.playerName()) key = *world.playerName();
        vm.objects[key] = vm.godGuarded(key, recordOf(record.locals()));
        out.emplace_back(figure, &record);
    }
    return out;
}

// Matches saved item records to the items the world already has, creates those held by anything
// other than a FIGR, and finally puts the world's items into the order of the save.
void Resume::items() {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    std::map<std::string, std::vector<std::string>> byName;
    for (const std::string& key : world.items.keys()) {
        // One name can belong to several items, so each name has a queue of keys. Matching takes
        // keys from the front: two records of the same name get the first and the second key.
        if (const auto* item = world.items.find(key)) byName[pyUpper((*item)->name)].push_back(key);
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < names_.recs.size(); ++i) {
        const LevelIff::Record& r = names_.recs[i];
        if (!r.rec || r.object.tag != "ITEM") continue;
        const ObjRec& record = *r.rec;
        const int64_t id = int64_t(i) + 1;
        const std::string name = names_.name(id).value_or(std::string());
        // A record too short to hold the holder field counts as having no holder.
        const int64_t holder = record.buf.size() <= 23 ? 0 : record.holder();
        // Items without a holder, or held by a FIGR, are looked for among those already in the
        // world, and a record with no match left is passed over. All other holders, the player
        // included, lead to a new item below.
        if (holder == 0 || names_.tag(holder) == std::optional<std::string>("FIGR")) {
            auto found = byName.find(name);
            if (found != byName.end() && !found->second.empty()) {
                kept.push_back(found->second.front());
                found->second.erase(found->second.begin());
            }
            continue;
        }
        auto item = std::make_shared<Item>(name, pyUpper(record.name()), names_.name(holder));
        const std::string hand = pyUpper(record.hand());
        item->slot = hand.empty() ? std::string("INVENTORY") : hand;
        const std::shared_ptr<Item> added = world.addItem(item);
        const std::string key = added->key;
        // The key comes from the item addItem returned, not from the record's name. process and
        // missile use this map to get from a record id to that key.
        names_.itemKeys[id] = key;
        vm.objects[key] = vm.godGuarded(key, recordOf(record.locals()));
        kept.push_back(key);
    }
    // Matched and new items come first, in record order, and the rest keep their present order.
    // With A, B, C in the world and C, A matched, the result is C, A, B.
    OrderedMap<std::shared_ptr<Item>> ordered;
    for (const std::string& key : kept) {
        if (const auto* item = world.items.find(key)) ordered.set(key, *item);
    }
    for (const std::string& key : world.items.keys()) {
        if (ordered.contains(key)) continue;
        if (const auto* item = world.items.find(key)) ordered.set(key, *item);
    }
    world.items = std::move(ordered);
}

bool Resume::cycles(const Figure& figure, const std::string& motion) const {
    const Motion* m = figure.assets ? figure.assets->assets.motion(motion) : nullptr;
    // An explicit loop setting on the motion takes precedence; the frames and flag bit 0 decide
    // only when there is none.
    return m && (m->loops ? *m->loops : World::isCycle(m->frames, (m->flags & 1) != 0));
}

// Puts figures back into the motion that their motion slot names. A figure whose slot is missing,
// of another class, or names a motion its assets lack keeps the motion it has.
void Resume::motionTasks(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored) {
    static const std::array<std::string, 4> gestures{"TAUNT1", "TAUNT2", "TAUNT3", "TAUNT4"};
    for (const auto& entry : restored) {
        const std::shared_ptr<Figure>& figure = entry.first;
        const ObjRec* record = entry.second;
        const int64_t number = orZero([&] { return record->motionTask(); });
        const Slot* slot = save_.script.slot(number);
        if (!slot || slot->a.size() < 2 || classOf(*slot) != motionClass) continue;
        // The name may be cut short by a short record; what is there is read.
        const Bytes raw = slice(slot->a, 50, 75);
        // The name ends at its first NUL. Without one, find returns the end and all the bytes read
        // are used.
        const auto nul = std::find(raw.begin(), raw.end(), uint8_t(0));
        const std::string name = pyUpper(utf8Lossy(ByteView(raw.data(), size_t(nul - raw.begin()))));
        if (!figure->assets || !figure->assets->assets.motion(name)) continue;
        bool loop = cycles(*figure, name);
        for (const std::string& gesture : gestures) {
            // Motions whose names end in one of the four taunts play once, even when their frames
            // would count as a cycle.
            if (endsWith(name, gesture)) loop = false;
        }
        if (figure->setMotion(name, loop, false, false, false)) {
            figure->taskName = name;
            figure->unwaited = true;
        }
    }
}

// --- Script processes ---

std::map<int64_t, ScriptProcessPtr> Resume::processes() {
    ScriptVM& vm = *session_.vm;
    std::vector<Entry> entries;
    for (const Slot& slot : save_.script.slots) {
        const int64_t cls = classOf(slot);
        if (slot.a.size() >= 2 && cls == waitClass) {
            bool free = false;
            try {
                // A timed wait with an owner is not made into a task here. It stays out of the
                // tasks map, and that absence is how waitState recognises it as the process's own
                // delay.
                free = slot.task().owner == 0;
            } catch (const FormatError&) {
                free = false;
            }
            if (free) {
                const int64_t serial = slot.serial();
                int64_t ticks = slot.a.size() >= 66 ? int64_t(u16(slot.a, 64)) : 0;
                // A wait with no ticks left, or a record too short to hold them, still gets one
                // tick.
                if (ticks == 0) ticks = 1;
                entries.push_back(Entry{slot.index, vm.adoptTimed(serial, ticks), std::nullopt});
                continue;
            }
        }
        if (const auto known = slotClasses().find(cls);
            known != slotClasses().end() && known->second.kind == SlotKind::proc) {
            // A malformed process record throws FormatError, which neither this function nor run
            // catches, so it ends the whole resume.
            const Proc proc = Proc::parse(slot.a, slot.b);
            if (ScriptProcessPtr made = process(slot, proc)) entries.push_back(Entry{slot.index, made, proc});
            continue;
        }
        if (slot.a.size() >= 8 && u16(slot.a, 6) == rampType) {
            // If no call site is found for the ramp, the slot goes on to the missile check instead
            // of being dropped here.
            if (ScriptProcessPtr made = ramp(slot)) {
                entries.push_back(Entry{slot.index, made, std::nullopt});
                continue;
            }
        }
        if (slot.a.size() >= 2 && cls == missileClass) {
            if (ScriptProcessPtr made = missile(slot)) entries.push_back(Entry{slot.index, made, std::nullopt});
        }
    }
    std::map<int64_t, ScriptProcessPtr> tasks;
    std::map<int64_t, ScriptProcessPtr> result;
    for (const Entry& entry : entries) {
        tasks[entry.slot] = entry.process;
        // tasks holds whatever can be waited on, while result holds just the script processes, the
        // entries that carry a proc.
        if (entry.proc) result[entry.slot] = entry.process;
    }
    for (const Entry& entry : entries) {
        if (entry.proc) waitState(*entry.process, *entry.proc, tasks);
    }
    return result;
}

ScriptFilePtr Resume::file(const std::string& name) {
    ScriptVM& vm = *session_.vm;
    const std::string base = pyUpper(std::filesystem::path(name).stem().string());
    // Files the VM already has are compared by upper-case stem first, so one script is not loaded
    // twice. INTRO.SCR becomes INTRO and, if not loaded, is asked for as INTRO.scr.
    for (const ScriptFilePtr& f : vm.files) {
        if (pyUpper(std::filesystem::path(f->name).stem().string()) == base) return f;
    }
    if (auto script = session_.world->resources->library().script(base + ".scr")) return vm.load(script);
    return nullptr;
}

// Turns a decoded record into a running process by finding its script block, translating its byte
// offset into an instruction index and restoring context, locals and cameras. Returns null with a
// warning when the block cannot be found. Its waits are left to waitState.
ScriptProcessPtr Resume::process(const Slot& slot, const Proc& proc) {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    const std::string script = proc.script();
    const ScriptFilePtr f = file(script);
    ScriptBlockPtr block;
    if (f) {
        // The record counts blocks from 1 and defs from 0, so block 3 is looked up under key 2.
        if (const auto def = f->defs.find(proc.block - 1); def != f->defs.end() && def->second) {
            block = def->second->shared();
        }
    }
    if (!block) {
        world.warn("resume: slot " + std::to_string(slot.index) + ": block #" + std::to_string(proc.block) + " of " +
                   script + " not found");
        return nullptr;
    }
    const int64_t index = vm.locate(block, proc.pc);
    const int64_t count = int64_t(names_.recs.size());
    // An out-of-range curObj falls back to objA.
    const int64_t current = proc.curObj >= 1 && proc.curObj <= count ? proc.curObj : proc.objA;
    ScriptContext context;
    const std::optional<std::string> tag = names_.tag(current);
    if (tag == "FIGR" || tag == "PLAY") {
        context.curFig = names_.name(current);
    } else if (tag == "ITEM") {
        const auto made = names_.itemKeys.find(current);
        // Items made by items() are known by their world key; for others the name in the record
        // has to do.
        context.curItem = made != names_.itemKeys.end() ? std::optional<std::string>(made->second) : names_.name(current);
    }
    context.owner = "level";
    ScriptProcessPtr p = vm.adopt(block, index, slot.serial(), context);
    // At most ten locals are copied, however many the record holds, and a shorter list leaves the
    // remaining ones as adopt set them.
    for (size_t i = 0; i < std::min<size_t>(proc.locals.size(), 10); ++i) p->locals[i] = ScriptValue(proc.locals[i]);
    std::vector<std::string> cameras;
    for (const int64_t id : proc.objs) {
        if (const auto name = names_.name(id)) cameras.push_back(pyUpper(*name));
    }
    p->cameras = std::move(cameras);
    p->suspended = slot.a.size() >= 16 && (u16(slot.a, 14) & 1) != 0;
    // With differing offsets, the statement at pc0 gives the time base: if it has timestamp 30 and
    // the VM is at tick 1000, the origin becomes 970. With equal offsets the origin stays as adopt
    // left it.
    if (proc.pc0 != proc.pc) {
        const ScriptCodePtr code = vm.code(block);
        const int64_t at = vm.locate(block, proc.pc0);
        if (at >= 0 && at < int64_t(code->ins().size())) {
            const Ins& ins = code->ins()[size_t(at)];
            if (ins.stmt && ins.stmt->ts) p->origin = vm.tick - *ins.stmt->ts;
        }
    }
    return p;
}

// Goes through the slots in the process's l1 and turns each into a wake tick or a link to another
// task. It needs the finished tasks map, since a slot's absence there has a meaning of its own.
void Resume::waitState(ScriptProcess& process, const Proc& proc, const std::map<int64_t, ScriptProcessPtr>& tasks) {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    const std::string blockName = process.block ? process.block->name : std::string();
    for (const int64_t f : proc.l1) {
        if (f == listEnd) continue;
        const Slot* slot = save_.script.slot(f);
        // The process's own timed wait: with 20 ticks left at tick 500 it wakes at 520. Free timed
        // waits are in tasks and are linked as separate processes further down.
        if (slot && slot->a.size() >= 2 && classOf(*slot) == waitClass && tasks.count(f) == 0) {
            process.wake = vm.tick + int64_t(u16(slot->a, 64));
            continue;
        }
        const auto held = tasks.find(f);
        if (held == tasks.end()) {
            world.warn("resume: " + blockName + ": blocked on unknown task slot " + std::to_string(f));
            continue;
        }
        const ScriptProcessPtr& called = held->second;
        // The link is kept on both sides: the waiting process names the task, and the task lists
        // it among its waiters.
        process.waitOn = called;
        called->waiters.push_back(process.shared_from_this());
        // The search for a CALL is made only when both offsets agree; otherwise the wait link
        // alone is enough.
        if (proc.pc != proc.pc0) continue;
        const std::string child = called->block ? called->block->name : std::string();
        std::optional<int64_t> id;
        const ScriptCodePtr code = vm.code(process.block);
        if (process.pc >= 0 && process.pc < int64_t(code->ins().size())) {
            const Ins& ins = code->ins()[size_t(process.pc)];
            if (ins.stmt) {
                for (const ScriptExpr& arg : ins.stmt->args) {
                    for (const ScriptExpr& call : callsOf(arg)) {
                        // The first matching call wins. The break leaves just the innermost loop,
                        // and the outer loops then run out without changing id.
                        if (id) break;
                        if (call.text() != "CALL" || call.args().empty()) continue;
                        const ScriptExpr& first = call.args().front();
                        if (first.kind() == ScriptExpr::Kind::name && pyUpper(first.text()) == pyUpper(child)) {
                            id = call.id();
                        }
                    }
                }
            }
        }
        if (id) {
            // The called process is filed under the id of its CALL expression, which ties it to
            // that one call when a statement contains several.
            process.pending[*id] = called;
        } else {
            char hex[24];
            std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(proc.pc));
            world.warn("resume: " + blockName + ": CALL of " + child + " not found at pc 0x" + hex);
        }
    }
}

// The slot holds the numbers of the ramp but not its variable. That is recovered from the scripts
// by looking for a MODIFYVAREVERYNTH call with the same numbers.
ScriptProcessPtr Resume::ramp(const Slot& slot) {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    const int64_t value = s32(slot.a, 69);
    const int64_t step = s16(slot.a, 73);
    const int64_t end = s16(slot.a, 75);
    const int64_t start = s16(slot.a, 77);
    const int64_t period = u16(slot.a, 79);
    const int64_t left = u16(slot.a, 81);
    std::optional<ScriptExpr> target;
    const auto isNum = [](const ScriptExpr& e, int64_t n) { return e.kind() == ScriptExpr::Kind::num && e.number() == n; };
    // Searches the files the VM holds at this moment, including those loaded for process slots
    // earlier in the snapshot.
    for (const ScriptFilePtr& f : vm.files) {
        for (const auto& block : f->blocks()) {
            for (const ScriptStmtPtr& statement : ScriptFile::walk(block->body)) {
                for (const ScriptExpr& arg : statement->args) {
                    for (const ScriptExpr& call : callsOf(arg)) {
                        const auto& a = call.args();
                        if (call.text() != "MODIFYVAREVERYNTH" || a.size() <= 4) continue;
                        if (a[0].kind() != ScriptExpr::Kind::variable) continue;
                        // Arguments 1 to 4 must be plain numbers in the order step, start, end,
                        // period. A slot with step 2, start 0, end 100 and period 5 matches a call
                        // ending in 2, 0, 100, 5. If several calls match, the last one found gives
                        // the variable.
                        if (isNum(a[1], step) && isNum(a[2], start) && isNum(a[3], end) && isNum(a[4], period)) {
                            target = a[0];
                        }
                    }
                }
            }
        }
    }
    if (!target) {
        world.warn("resume: MODIFYVAREVERYNTH task " + std::to_string(slot.serial()) + ": no call site with args [\"" +
                   std::to_string(step) + "\", \"" + std::to_string(start) + "\", \"" + std::to_string(end) +
                   "\", \"" + std::to_string(period) + "\"]");
        return nullptr;
    }
    ScriptProcessPtr made = vm.adoptRamp(slot.serial(), *target, value, left, step, end, period);
    // The machine's ramp keeps its value to itself; a restored ramp tracks the same
    // value beside it (every round after the first steps once, as the ramp itself
    // does), so that its numbers are kept for the next save like those of a ramp a
    // script started.
    auto current = std::make_shared<int64_t>(value);
    // The old generator is copied into the closure before made->gen is replaced; otherwise the new
    // one would call itself. The value sits behind a shared pointer because the reader in
    // made->ramp must see each step taken here.
    made->gen = [inner = made->gen, current, step]() -> std::optional<int64_t> {
        *current = ScriptArithmetic::add(*current, step);
        return inner();
    };
    made->ramp = ScriptProcess::Ramp{[current] { return *current; }, step, end, start, period};
    return made;
}

ScriptProcessPtr Resume::missile(const Slot& slot) {
    World& world = *session_.world;
    ScriptVM& vm = *session_.vm;
    const int64_t w = u16(slot.a, 24);
    const int64_t x = u16(slot.a, 34);
    // Part b starts with two lists of 16-bit numbers whose lengths are in part a, as in a process
    // record, followed by one more such field. With one entry in each list, the owner id is at 6
    // and the item id at 8.
    const int64_t ownerId = u16(slot.b, 2 * (w + x) + 2);
    const int64_t id = u16(slot.b, 2 * (w + x) + 4);
    const auto made = names_.itemKeys.find(id);
    const std::string wanted =
        pyUpper(made != names_.itemKeys.end() ? made->second : names_.name(id).value_or(std::string()));
    std::optional<std::string> key;
    const ObjRec* record = names_.rec(id);
    if (id != 0 && names_.tag(id) == std::optional<std::string>("ITEM") && record) {
        for (const std::string& k : world.items.keys()) {
            const auto* item = world.items.find(k);
            // Items that already are missiles are passed over, so an item an earlier slot has put
            // in flight is not replaced by a second one.
            if (item && pyUpper(k) == wanted && !std::dynamic_pointer_cast<Missile>(*item)) {
                key = k;
                break;
            }
        }
    }
    if (!key) {
        world.warn("resume: missile task " + std::to_string(slot.serial()) + ": item #" + std::to_string(id) +
                   " not found");
        return nullptr;
    }
    auto flying = std::make_shared<Missile>(*key, pyUpper(record->name()));
    // The type's properties are applied first, so that the position, rotation, velocity and other
    // values from the save are written after them and stand.
    world.combat.missileTypeProps(*flying);
    const auto p = record->pos();
    flying->pos = Vec3{double(p[0]), double(p[1]), double(p[2])};
    const auto m = record->matrix();
    flying->setRows(MissileRows{Int3L{m[0][0], m[0][1], m[0][2]}, Int3L{m[1][0], m[1][1], m[1][2]},
                                Int3L{m[2][0], m[2][1], m[2][2]}});
    const auto v = record->velocity();
    for (size_t i = 0; i < 3; ++i) flying->vel[i] = v[i];
    flying->noCollide = (record->flags() & 2) != 0;
    flying->dist = s32(slot.a, 72);
    // Three signed 16-bit values at 76, 78 and 80.
    for (size_t i = 0; i < 3; ++i) flying->spin[i] = s16(slot.a, 76 + 2 * int64_t(i));
    // The owner is linked only if its id and the 32-bit value at 68 are both nonzero and the
    // figure was restored.
    if (ownerId != 0 && u32(slot.a, 68) != 0) {
        if (const auto ownerName = names_.name(ownerId)) {
            if (const auto* fig = world.figures.find(*ownerName)) flying->ownerFig = *fig;
        }
    }
    // Takes the place of the plain item under the same key, so lookups by that key now find the
    // missile.
    world.items.set(*key, flying);
    ScriptProcessPtr native = vm.adoptNative("MISSILE", slot.serial());
    // Missile and native process share the saved serial, which is how one is matched to the other.
    flying->handle = slot.serial();
    return native;
}

// --- Links to the figures ---

void Resume::keyHook(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored,
                     std::map<int64_t, ScriptProcessPtr>& result) {
    World& world = *session_.world;
    for (const auto& entry : restored) {
        const ObjRec* record = entry.second;
        if (record->tag != "PLAY") continue;
        const int64_t hook = orZero([&] { return record->hookTask(); });
        if (hook == 0) continue;
        const auto found = result.find(hook);
        if (found == result.end()) continue;
        // A copy of the pointer keeps the process alive, since erasing the entry drops the map's
        // reference and the block name is still needed.
        const ScriptProcessPtr process = found->second;
        result.erase(found);
        world.setKeyboardCaptured(true);
        world.picture.show.keyHook = pyUpper(process->block ? process->block->name : std::string());
        world.picture.show.keyHookOwner = "level";
        // The process itself does not go on running: the picture keeps the name of its block as
        // the key hook, and the process is finished.
        session_.vm->finish(*process);
    }
}

void Resume::aiProcesses(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored,
                         const std::map<int64_t, ScriptProcessPtr>& result) {
    for (const auto& entry : restored) {
        const std::shared_ptr<Figure>& figure = entry.first;
        const ObjRec* record = entry.second;
        // A record without an AI slot gives 0, and a slot that is not in result leaves the figure
        // without a process.
        const int64_t slot = orZero([&] { return record->aiTask(); });
        const auto found = result.find(slot);
        if (found == result.end()) continue;
        figure->aiProc = found->second;
        const std::string name = found->second->block ? found->second->block->name : std::string();
        // The block name without its suffix replaces the type figures() took from the record:
        // GUARD_AI gives GUARD. The suffix is tested in upper case, but the name keeps its own
        // spelling.
        if (endsWith(pyUpper(name), "_AI")) figure->aiType = name.substr(0, name.size() - 3);
    }
}

}  // namespace quorvane
