// World: the script machine's processes as the DOS task kernel holds them. The machine
// runs compiled instructions; the DOS game keeps a task as a byte offset into the
// tokenised script, its block's definition number, integer locals and tick counts. So
// each process is placed at the statement it will run next (or just past the last one
// it ran), its waits become tick counts relative to the machine's tick, and the two
// pseudo-processes the DOS kernel knows (a plain timed wait and a variable ramp) are
// kept; then one task per missile still flying, and the key hook while one is set.
#include <algorithm>

#include "core/combat/Missile.h"
#include "core/save/SaveWrite.h"
#include "core/script/ScriptCode.h"
#include "core/text/Text.h"
#include "core/world/World.h"

namespace quorvane {

namespace {

constexpr int64_t maxLocals = 10;

// "<FILE>.SCP": the script file's name without its extension, upper-cased.
std::string scriptName(const ScriptFile& file) {
    std::string name = file.name;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return pyUpper(name) + ".SCP";
}

// The file of a block the DOS game can name: it has its tokenised source, and its
// definition number leads back to this very block.
const ScriptFile* dosFile(const ScriptBlock& block) {
    const ScriptFile* file = block.file();
    if (!file || !file->source || !block.defid) return nullptr;
    const auto found = file->defs.find(*block.defid);
    if (found == file->defs.end() || found->second != &block) return nullptr;
    return file;
}

std::optional<SaveWrite::TaskState> builtInTask(const ScriptProcess& p, int64_t tick) {
    SaveWrite::TaskState task(p.handle);
    if (p.block->name == "TIMED" && !p.waitOn) {
        task.timed = std::max<int64_t>(p.wake - tick, 1);
        return task;
    }
    if (p.block->name == "MODIFYVAREVERYNTH" && p.gen && p.ramp) {
        const ScriptProcess::Ramp& ramp = *p.ramp;
        task.ramp = SaveWrite::TaskState::Ramp{ramp.value ? ramp.value() : 0, ramp.step, ramp.end, ramp.start,
                                               ramp.period, std::max<int64_t>(p.wake - tick, 0)};
        return task;
    }
    return std::nullopt;
}

std::optional<SaveWrite::TaskState> scriptTask(const ScriptProcess& p, int64_t tick) {
    const ScriptFile* file = dosFile(*p.block);
    if (!file || !p.code) return std::nullopt;
    std::map<const ScriptStmt*, int64_t> offsets;
    for (const ScriptPosition& position : file->positions()) offsets.emplace(position.stmt.get(), position.offset);

    const std::vector<Ins>& ins = p.code->ins();
    const auto count = int64_t(ins.size());
    // A process waiting in a statement that holds it (a walk, a motion, a pause) is kept
    // at that statement, so that a loaded game issues it again and waits as before:
    // the DOS task kernel has no record of the engine's wait. A wait that ends at a
    // tick becomes a timed wait at the next statement.
    using WaitKind = ScriptProcess::WaitKind;
    const bool reissue = p.waitPred && p.waitKind == WaitKind::statement && p.waitAt >= 0 && p.waitAt < p.pc;
    const bool waitsInPlace = p.waitPred && !reissue && p.waitKind == WaitKind::yield;
    const int64_t at = std::clamp<int64_t>(reissue ? p.waitAt : p.pc, 0, count);
    std::optional<int64_t> next;
    std::optional<int64_t> previous;
    for (int64_t i = at; i < count && !next; ++i) {
        if (const auto found = offsets.find(ins[size_t(i)].stmt.get()); ins[size_t(i)].stmt && found != offsets.end()) {
            next = found->second;
        }
    }
    for (int64_t i = at - 1; i >= 0 && !previous; --i) {
        if (const auto found = offsets.find(ins[size_t(i)].stmt.get()); ins[size_t(i)].stmt && found != offsets.end()) {
            previous = found->second;
        }
    }
    if (!next && !previous) return std::nullopt;

    SaveWrite::TaskState task(p.handle);
    task.pc = next ? *next : *previous + 1;
    task.pc0 = p.pending.empty() && !waitsInPlace && previous ? *previous : task.pc;
    task.script = scriptName(*file);
    task.block = *p.block->defid + 1;
    for (const ScriptValue& value : p.locals) task.locals.push_back(value.intOrZero());
    for (const std::optional<std::string>& current : {p.curItem, p.curFig}) {
        if (current && !current->empty()) {
            task.cur = pyUpper(*current);
            break;
        }
    }
    for (const std::string& camera : p.cameras) task.cameras.push_back(pyUpper(camera));
    for (const auto& [id, child] : p.pending) {
        if (child) task.calls.push_back(child->handle);
    }
    task.blockers = task.calls;
    if (p.waitOn) task.blockers.push_back(p.waitOn->handle);
    std::vector<int64_t> unique;
    for (int64_t handle : task.blockers) {
        if (std::find(unique.begin(), unique.end(), handle) == unique.end()) unique.push_back(handle);
    }
    task.blockers = unique;
    if (!p.waitOn && p.pending.empty()) {
        const int64_t wake = p.waitPred && p.waitKind == WaitKind::until ? std::max(p.wake, p.waitUntil) : p.wake;
        task.wait = reissue ? 0 : std::max<int64_t>(wake - tick, 0);
    }
    task.nlocals = SavePart::declaredLocals(*p.block, task.locals);
    task.figIndex = p.figIndex;
    task.suspended = p.suspended;
    return task;
}

}  // namespace

int64_t SavePart::declaredLocals(const ScriptBlock& block, const std::vector<int64_t>& locals) {
    int64_t declared = 0;
    for (const ScriptStmtPtr& statement : ScriptFile::walk(block.body)) {
        if (statement->op == "LOCALVAR") ++declared;
    }
    int64_t used = 0;
    for (size_t i = 0; i < locals.size(); ++i) {
        if (locals[i] != 0) used = int64_t(i) + 1;
    }
    return std::min(std::max(declared, used), maxLocals);
}

std::vector<SaveWrite::TaskState> SavePart::processStates() const {
    std::vector<SaveWrite::TaskState> out;
    const std::shared_ptr<ScriptVM> machine = world.vm.lock();
    if (!machine) return out;

    for (const ScriptProcessPtr& process : machine->processes()) {
        const ScriptProcess& p = *process;
        if (p.done || !p.block) continue;
        const std::optional<SaveWrite::TaskState> task =
            p.block->file() ? scriptTask(p, machine->tick) : builtInTask(p, machine->tick);
        if (task) out.push_back(*task);
    }

    for (const auto& [key, missile] : savedMissiles()) {
        SaveWrite::TaskState task(missile->handle);
        SaveWrite::TaskState::Missile saved;
        saved.item = pyUpper(key);
        if (missile->ownerFig) {
            for (const std::string& figureKey : world.figures.keys()) {
                if (*world.figures.find(figureKey) == missile->ownerFig) {
                    saved.owner = pyUpper(figureKey);
                    break;
                }
            }
        }
        saved.range = missile->dist;
        saved.spin.assign(missile->spin.begin(), missile->spin.end());
        task.missile = saved;
        out.push_back(task);
    }

    if (world.keyboardCaptured() && world.picture.show.keyHook) {
        const auto found = machine->blocks.find(pyUpper(*world.picture.show.keyHook));
        const ScriptFile* file = found == machine->blocks.end() ? nullptr : dosFile(*found->second);
        if (file) {
            const ScriptBlock* hook = found->second.get();
            std::optional<int64_t> first;
            for (const ScriptPosition& position : file->positions()) {
                if (position.block == hook) first = std::min(first.value_or(position.offset), position.offset);
            }
            if (first) {
                int64_t largest = machine->nextHandle;
                for (const SaveWrite::TaskState& task : out) largest = std::max(largest, task.handle);
                SaveWrite::TaskState task(largest + 1);
                task.script = scriptName(*file);
                task.block = *hook->defid + 1;
                task.pc = task.pc0 = *first;
                task.locals = {0, 0, 0};
                task.hook = true;
                task.nlocals = declaredLocals(*hook, {});
                out.push_back(task);
            }
        }
    }
    return out;
}

}  // namespace quorvane
