// The script machine: how script code enters and leaves it (loading a level's scripts,
// compiled code, unloading, ending the leaving level's processes), the native
// pseudo-processes that a generator drives instead of instructions (timers, world
// activities scripts wait for, ramps), and adoption of processes from a saved game.
#include <algorithm>
#include <set>

#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptLibrary.h"
#include "core/script/ScriptParser.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"

namespace quorvane {

namespace A = ScriptArithmetic;

namespace {

// About 385 days: a native activity that the engine ends itself.
constexpr int64_t nativeSleep = 1'000'000'000;

// First answer: the ticks (at least 1); then the end.
ScriptProcess::Generator sleepOnce(int64_t ticks) {
    // The flag is held by pointer so that every copy of the returned generator shares it: a copy
    // made after the first answer ends at once and does not sleep a second time.
    auto first = std::make_shared<bool>(true);
    return [first, ticks]() -> std::optional<int64_t> {
        if (!*first) return std::nullopt;
        *first = false;
        // Zero or negative ticks become 1, so the process always waits at least one tick before
        // the second call ends it.
        return std::max<int64_t>(ticks, 1);
    };
}

}  // namespace

// Parses the script and enters its blocks in the table by name. The file is kept in files whether
// or not its block names were free, and endUnloaded later reads that list to tell which scripts
// are loaded.
ScriptFilePtr ScriptVM::load(std::shared_ptr<const DecodedScript> script) {
    ScriptFilePtr file = ScriptParser::parse(std::move(script), *defs);
    files.push_back(file);
    for (const auto& block : file->blocks()) {
        // Keys are upper-cased and lose any "(" at their end, so a block named "open((" is entered
        // as "OPEN". A lookup must use the same form.
        std::string key = pyUpper(block->name);
        while (!key.empty() && key.back() == '(') key.pop_back();
        // The first block loaded under a name keeps it; a later one is only recorded as a
        // duplicate with its file and line. The order in which scripts are loaded therefore
        // decides which block a name means.
        if (blocks.count(key) != 0) {
            duplicates.push_back(Duplicate{key, file->name, block->line});
        } else {
            blocks.emplace(std::move(key), block->shared());
        }
    }
    return file;
}

// Loads the level's scripts in the order the library lists them. A missing script costs a warning
// and is left out, so the result can be shorter than the list of names.
std::vector<ScriptFilePtr> ScriptVM::loadLevel(std::string_view level, const ScriptLibrary& library) {
    std::vector<ScriptFilePtr> loaded;
    std::vector<std::string> problems;
    const std::vector<std::string> names = library.levelScripts(level, &problems);
    for (const std::string& problem : problems) warn(problem);
    for (const std::string& name : names) {
        // The library's map is searched with the lower-cased name, while blocks are keyed in upper
        // case.
        const auto found = library.byName().find(pyLower(name));
        if (found == library.byName().end()) {
            warn(name + ": not found in <scripts>");
            continue;
        }
        loaded.push_back(load(found->second));
    }
    return loaded;
}

// Forgets blocks, files, compiled code and duplicates together. The code cache is keyed by a
// block's bare address, so its entries must not stay behind when the blocks go. Processes are not
// touched here.
void ScriptVM::unloadScripts() {
    blocks.clear();
    files.clear();
    codes.clear();
    duplicates.clear();
}

// Compiles a block on first request and hands out the same code afterwards, so an instruction
// index found by locate fits the process that adopt makes for that block.
ScriptCodePtr ScriptVM::code(const ScriptBlockPtr& block) {
    auto [at, added] = codes.try_emplace(block.get());
    if (added) at->second = std::make_shared<const ScriptCode>(block);
    return at->second;
}

int64_t ScriptVM::killLevelOwned(ScriptProcess* caller, std::optional<int64_t> keep) {
    std::vector<ScriptProcessPtr> chain;
    // The processes in the caller's call chain are spared, so the script that asks for this can go
    // on; with a null caller there is no chain to spare.
    if (caller != nullptr) chain = callChain(*caller);
    int64_t ended = 0;
    for (const ScriptProcessPtr& p : procs.values()) {
        if (std::find(chain.begin(), chain.end(), p) != chain.end()) continue;
        if (keep && p->handle == *keep) continue;
        if (p->done) continue;
        // Ended like any finished process: a survivor that waited for it (a global
        // process that CALLed into the level) is released, not left waiting for ever.
        finish(*p);
        ++ended;
    }
    return ended;
}

// Ends those level processes of the caller's chain whose script is no longer loaded. Scripts are
// matched by upper-cased file name and not by object, so a process whose file was loaded again
// under the same name goes on, although its block belongs to the earlier parse.
void ScriptVM::endUnloaded(ScriptProcess& caller) {
    std::set<std::string> loaded;
    for (const ScriptFilePtr& file : files) loaded.insert(pyUpper(file->name));
    for (const ScriptProcessPtr& p : callChain(caller)) {
        if (p->owner != "level") continue;
        const ScriptFile* file = p->block ? p->block->file() : nullptr;
        // A process without a block, or whose block has no file, has no script to miss and is left
        // alone.
        if (file == nullptr || loaded.count(pyUpper(file->name)) != 0) continue;
        if (p.get() == &caller) {
            // The caller itself is only flagged here, while the others in the chain are finished
            // on the spot.
            caller.ended = true;
        } else {
            finish(*p);  // releasing its waiters, as killLevelOwned does
        }
    }
}

// Builds a process around an empty stand-by block, driven by the generator. It neither enters the
// process in procs nor advances nextHandle nor runs it: those steps are left to the callers, which
// differ in them.
ScriptProcessPtr ScriptVM::newNative(const std::string& name, int64_t handle, const std::string& owner,
                                     ScriptProcess::Generator generator) {
    auto block = std::make_shared<ScriptBlock>(name, "native", 0, std::nullopt);
    // The code is made before the process because the next statement moves the block away.
    auto native = std::make_shared<const ScriptCode>(block);
    auto process = std::make_shared<ScriptProcess>(weak_from_this(), handle, std::move(block), std::move(native), tick);
    process->owner = owner;
    process->gen = std::move(generator);
    return process;
}

int64_t ScriptVM::timedHandle(int64_t ticks, const std::string& owner) {
    return nativeGenerator("TIMED", owner, sleepOnce(ticks));
}

int64_t ScriptVM::nativeHandle(const std::string& name, const std::string& owner) {
    return nativeGenerator(name, owner, sleepOnce(nativeSleep));
}

// Common path of timedHandle and nativeHandle: takes a fresh handle, enters the process and runs
// it at once, so that its generator is started before the handle is returned.
int64_t ScriptVM::nativeGenerator(const std::string& name, const std::string& owner,
                                  ScriptProcess::Generator generator) {
    const int64_t handle = nextHandle;
    // The counter moves on before the process runs, so anything started during that run gets a
    // different handle.
    nextHandle = A::later(nextHandle, 1);
    const ScriptProcessPtr process = newNative(name, handle, owner, std::move(generator));
    procs.add(process);
    run(*process);
    return handle;
}

// Puts a saved script process back at instruction index under its old handle. It is entered but
// not run here; without a context the figure, item and owner keep the values a new process has.
ScriptProcessPtr ScriptVM::adopt(const ScriptBlockPtr& block, int64_t index, int64_t handle,
                                 const std::optional<ScriptContext>& ctx) {
    auto process = std::make_shared<ScriptProcess>(weak_from_this(), handle, block, code(block), tick);
    process->pc = index;
    if (ctx) {
        process->curFig = ctx->curFig;
        process->curItem = ctx->curItem;
        process->owner = ctx->owner;
    }
    procs.add(process);
    // Handles given out later must lie beyond the adopted one: adopting 7 while nextHandle is 5
    // moves it to 8, and adopting 3 leaves it at 5.
    nextHandle = std::max(nextHandle, A::later(handle, 1));
    return process;
}

// Turns a source offset into an instruction index: the first instruction of the first statement
// listed for that offset which has code in this block.
int64_t ScriptVM::locate(const ScriptBlockPtr& block, int64_t offset) {
    const ScriptCodePtr blockCode = code(block);
    const std::vector<Ins>& ins = blockCode->ins();
    std::map<const ScriptStmt*, int64_t> first;
    for (size_t i = 0; i < ins.size(); ++i) {
        // emplace keeps the earliest index, so a statement compiled to instructions 4, 5 and 6
        // maps to 4.
        if (ins[i].stmt) first.emplace(ins[i].stmt.get(), int64_t(i));
    }
    if (const ScriptFile* file = block->file()) {
        for (const auto& [statement, owner] : file->statements(offset)) {
            // The search stops at the first statement owned by another block, since its
            // instructions are not in this block's code.
            if (owner != block.get()) break;
            if (const auto found = first.find(statement.get()); found != first.end()) return found->second;
        }
    }
    // With no match, the position is the block's last instruction, or -1 if there are no
    // instructions.
    return int64_t(ins.size()) - 1;
}

// Brings back a saved timer under its old handle with the ticks still to wait, owned by the level,
// and runs it at once.
ScriptProcessPtr ScriptVM::adoptTimed(int64_t handle, int64_t ticks) {
    const ScriptProcessPtr process = newNative("TIMED", handle, "level", sleepOnce(ticks));
    procs.add(process);
    run(*process);
    return process;
}

ScriptProcessPtr ScriptVM::adoptNative(const std::string& name, int64_t handle) {
    const ScriptProcessPtr process = newNative(name, handle, "level", sleepOnce(nativeSleep));
    procs.add(process);
    run(*process);
    return process;
}

// Unlike the other native adoptions, this one is placed by handle order, moves nextHandle past the
// handle and leaves the first run to later.
ScriptProcessPtr ScriptVM::adoptGenerator(const std::string& name, int64_t handle, const std::string& owner,
                                          ScriptProcess::Generator generator) {
    const ScriptProcessPtr process = newNative(name, handle, owner, std::move(generator));
    procs.addInHandleOrder(process);
    nextHandle = std::max(nextHandle, A::later(handle, 1));
    return process;
}

ScriptProcessPtr ScriptVM::adoptRamp(int64_t handle, const ScriptExpr& target, int64_t value, int64_t left,
                                     int64_t step, int64_t end, int64_t period) {
    // The generator needs a pointer to its own process, so the process is made without one and
    // receives it below, before run.
    const ScriptProcessPtr process = newNative("MODIFYVAREVERYNTH", handle, "level", nullptr);
    struct State {
        int64_t value = 0;
        int64_t sleep = 0;
        bool first = true;
    };
    auto state = std::make_shared<State>(State{value, left, true});
    // The ramp writes in its own context; it holds itself weakly.
    std::weak_ptr<ScriptProcess> self = process;
    process->gen = [this, state, self, target, step, end, period]() -> std::optional<int64_t> {
        // The first call writes nothing: the saved value is already in place and only the rest of
        // the interrupted wait is due. Each later call adds the step, writes the result and waits
        // a full period.
        if (state->first) {
            state->first = false;
        } else {
            state->sleep = period;
            state->value = A::add(state->value, step);
            if (const ScriptProcessPtr ramp = self.lock()) assign(*ramp, target, ScriptValue(state->value));
        }
        // The test follows the write, so the final value is stored before the ramp ends. From
        // value 10 with left 3, step 5, end 20 and period 4, it waits 3, writes 15, waits 4,
        // writes 20 and ends.
        if (A::rampReached(state->value, end, step)) return std::nullopt;
        return std::max<int64_t>(state->sleep, 1);
    };
    procs.add(process);
    run(*process);
    return process;
}

}  // namespace quorvane
