// The script machine: construction, spawning, running a process, the tick walk,
// finishing, call chains and warnings.
#include "core/script/ScriptVM.h"

#include <algorithm>

#include "core/script/PyText.h"
#include "core/script/RecordingEngine.h"
#include "core/script/ScriptArithmetic.h"
#include "core/text/Text.h"

namespace quorvane {

using ScriptArithmetic::later;

// The private tag keeps construction inside this function, so a machine made here is owned by a
// shared_ptr. That is why attach comes after make_shared and not in the constructor, where a weak
// or shared pointer to the machine could not be had yet.
std::shared_ptr<ScriptVM> ScriptVM::make(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs) {
    if (!engine) engine = std::make_shared<RecordingEngine>();
    if (!defs) defs = std::make_shared<ScriptDefs>();
    auto vm = std::make_shared<ScriptVM>(Private{}, std::move(engine), std::move(defs));
    vm->engine->attach(vm);
    return vm;
}

ScriptVM::ScriptVM(Private, std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs)
    : defs(std::move(defs)), engine(std::move(engine)) {
    // The parameter of the same name has been moved from by now, so the member must be named
    // through this.
    for (const auto& [name, value] : this->defs->vars) globals.emplace(name, ScriptValue(value));
    recording_ = dynamic_cast<RecordingEngine*>(this->engine.get());
}

ScriptVM::~ScriptVM() {
    // Processes that wait for each other hold each other (a waiter and the process it
    // waits for, a caller and its CALL child). Break every such link among the processes
    // reachable from the table, so that they can all be freed.
    std::vector<ScriptProcessPtr> work = procs.values();
    // The raw pointers stay unique because each process entered here is then held by `reached`, so
    // no address can be reused during the search.
    std::set<const ScriptProcess*> seen;
    std::vector<ScriptProcessPtr> reached;
    while (!work.empty()) {
        ScriptProcessPtr p = std::move(work.back());
        work.pop_back();
        if (!p || !seen.insert(p.get()).second) continue;
        if (p->waitOn) work.push_back(p->waitOn);
        for (const auto& waiter : p->waiters) work.push_back(waiter);
        for (const auto& [id, child] : p->pending) work.push_back(child);
        reached.push_back(std::move(p));
    }
    // Links are cut only after the search has ended, since the search travels along them.
    // `reached` keeps each process alive until all are unlinked.
    for (const auto& p : reached) {
        p->waitOn.reset();
        p->waiters.clear();
        p->pending.clear();
        p->gen = nullptr;
        p->clearWait();
        p->ramp.reset();
        p->jumpOn.reset();
    }
}

// --- Spawning ---

ScriptProcessPtr ScriptVM::spawn(const ScriptValue& name, const std::vector<ScriptValue>& args,
                                 const std::optional<ScriptContext>& ctx, bool run,
                                 const std::optional<std::string>& owner) {
    const auto found = blocks.find(pyUpper(pyStr(name)));
    if (found == blocks.end()) {
        warn("unknown block " + pyRepr(name));
        return nullptr;
    }
    const ScriptBlockPtr block = found->second;
    // The process gets its handle before the counter moves on, and the counter moves before the
    // run, so a process spawned by this one's first statements takes the next handle.
    auto process = std::make_shared<ScriptProcess>(weak_from_this(), nextHandle, block, code(block), tick);
    if (ctx) {
        process->curFig = ctx->curFig;
        process->curItem = ctx->curItem;
        process->owner = ctx->owner;
    }
    nextHandle = later(nextHandle, 1);
    if (recording_ != nullptr) process->referent = recording_->processReferent(*process);
    // An explicit owner replaces the one from the context; an empty string counts as no owner.
    if (owner && !owner->empty()) process->owner = *owner;
    // Arguments keep their positions: (5, "x", 7) sets locals 0 and 2 and leaves local 1 as it
    // was. Arguments beyond the last local are ignored.
    for (size_t i = 0; i < args.size() && i < process->locals.size(); ++i) {
        if (args[i].isInt()) process->locals[i] = args[i];
    }
    // The process must be in the table before it runs, because it may finish during that run and
    // finish takes it out again. The caller can therefore receive a process that is already done.
    procs.add(process);
    if (run) this->run(*process);
    return process;
}

ScriptProcessPtr ScriptVM::spawn(std::string_view name, const std::vector<ScriptValue>& args,
                                 const std::optional<ScriptContext>& ctx, bool run,
                                 const std::optional<std::string>& owner) {
    return spawn(ScriptValue(std::string(name)), args, ctx, run, owner);
}

// Block and label are both checked before spawning, so a failure uses up no handle and leaves no
// process behind. Spawning with run off gives the chance to set pc before the first instruction
// executes.
ScriptProcessPtr ScriptVM::spawnAt(std::string_view name, std::string_view label, const std::vector<ScriptValue>& args,
                                   const std::optional<ScriptContext>& ctx, const std::optional<std::string>& owner) {
    const auto found = blocks.find(pyUpper(name));
    if (found == blocks.end()) return nullptr;
    const ScriptCodePtr blockCode = code(found->second);
    const auto at = blockCode->labels().find(pyUpper(label));
    if (at == blockCode->labels().end()) return nullptr;
    ScriptProcessPtr process = spawn(name, args, ctx, false, owner);
    if (!process) return nullptr;
    process->pc = at->second;
    run(*process);
    return process;
}

// The name is checked first so that a missing block gives no warning, unlike spawn. The handle may
// belong to a process that has already ended.
std::optional<int64_t> ScriptVM::fire(std::string_view name, const std::optional<std::string>& owner) {
    if (blocks.count(pyUpper(name)) == 0) return std::nullopt;
    const ScriptProcessPtr process = spawn(name, {}, std::nullopt, true, owner);
    if (!process) return std::nullopt;
    return process->handle;
}

// --- Running ---

void ScriptVM::run(ScriptProcess& process) {
    // finish can drop the table's reference, perhaps the last one, while this function still uses
    // the process.
    const ScriptProcessPtr keep = process.shared_from_this();
    if (process.done) return;
    // A generator process has one call per run: the number it gives is the ticks to sleep (3 at
    // tick 10 means wake at 13), and no number ends it.
    if (process.gen) {
        const std::optional<int64_t> sleep = process.gen();
        if (!sleep) {
            finish(process);
        } else {
            process.wake = later(tick, *sleep);
        }
        return;
    }
    // A CALL runs its child inside the caller's statement, so a script that calls
    // itself would nest runs without end. Past the limit the process is left due: the
    // caller blocks on it and it runs in a later walk instead.
    if (runDepth_ >= maxRunDepth) {
        warn(process.block->name + ": calls nested too deeply, running the callee in a later tick");
        return;
    }
    ++runDepth_;
    // Restores the depth on every way out, exceptions included.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{runDepth_};

    // Starts at -100,000 and is raised before each instruction, so 99,999 execute and the next
    // pass yields. pc is left on the instruction not yet executed, where the next run resumes.
    int64_t counter = -(statementBudget + 1);
    // The code is held for the whole instruction: a jump may replace the process's. It
    // is taken anew only when the process's code has changed.
    ScriptCodePtr code = process.code;
    for (;;) {
        // Checked before every instruction, so a global set by one statement can trigger the jump
        // before the next one executes.
        if (process.jumpOn) watchFires(process);
        if (++counter >= 0) {
            warn(process.block->name + ": statement budget exhausted (runaway loop?), forcing a yield");
            process.wake = later(tick, 1);
            return;
        }
        if (code != process.code) code = process.code;
        if (process.pc < 0 || size_t(process.pc) >= code->ins().size()) {
            // Only an adopted process can stand outside its code; it has nothing left to run.
            finish(process);
            return;
        }
        const Ins& ins = code->ins()[size_t(process.pc)];
        if (ins.ts) {
            // Times count from the origin, not from the previous timed instruction: with origin
            // 100, times 30 and 60 fall due at ticks 130 and 160.
            if (!process.origin) process.origin = tick;
            const int64_t due = later(*process.origin, *ins.ts);
            if (tick < due) {
                process.wake = due;
                return;
            }
        }
        Step result;
        try {
            result = step(process, ins);
        } catch (const Blocked&) {
            // Nothing is rescheduled here; finish of the awaited process releases this one.
            return;
        }
        if (result.kind == Step::Kind::end) {
            finish(process);
            return;
        }
        // The loop never writes pc itself, so it relies on step having left the process where it
        // should go on. The done test covers a statement that ended its own process.
        if (result.kind == Step::Kind::yield || process.done) return;
    }
}

bool ScriptVM::watchFires(ScriptProcess& process) {
    // A global that does not exist counts as false, and find avoids creating it. The watch stays
    // armed until it fires, then is used up.
    const auto found = globals.find(process.jumpOn->key);
    if (found == globals.end() || !truth(found->second)) return false;
    const ScriptProcess::JumpOn watch = std::move(*process.jumpOn);
    process.jumpOn.reset();
    // waitOn and the other process's waiters list mirror each other, so both sides are undone.
    if (process.waitOn) {
        auto& waiters = process.waitOn->waiters;
        waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                     [&](const ScriptProcessPtr& w) { return w.get() == &process; }),
                      waiters.end());
        process.waitOn.reset();
    }
    process.clearWait();
    process.code = watch.code;
    process.pc = watch.pc;
    // The block follows the code, so later warnings name the block now running.
    process.block = watch.code->block();
    process.wake = tick;
    return true;
}

void ScriptVM::tickOnce() {
    if (engine->paused()) return;
    walking = true;
    struct Walk {
        bool& walking;
        ~Walk() { walking = false; }
    } walk{walking};
    for (const ScriptProcessPtr& p : procs.values()) {
        // A process earlier in the walk may have finished or suspended this one. A hold equal to
        // the current tick marks one released during this walk; it lapses by itself once the tick
        // moves on.
        if (p->done || p->suspended || (p->hold && *p->hold == tick)) continue;
        if (p->scene && !engine->sceneAlive()) {
            finish(*p);
            continue;
        }
        // Tested ahead of the waits below, so a firing watch pulls a process out of a block, a
        // sleep or a predicate.
        if (p->jumpOn && watchFires(*p)) {
            run(*p);
            continue;
        }
        if (p->waitOn || tick < p->wake) continue;
        // The predicate is asked only once the wake tick is reached, then once per walk until it
        // holds.
        if (p->waitPred) {
            if (!p->waitPred()) continue;
            p->clearWait();
        }
        run(*p);
    }
    // Called while `walking` is still set and the tick has not yet advanced.
    if (recording_ != nullptr) recording_->endOfWalk();
    walking = false;
    tick = later(tick, 1);
}

void ScriptVM::runTicks(int64_t n) {
    for (int64_t i = 0; i < n; ++i) tickOnce();
}

void ScriptVM::finish(ScriptProcess& process) {
    if (process.done) return;
    const ScriptProcessPtr keep = process.shared_from_this();
    process.done = true;
    // The table may hold another process under a reused handle; leave that one alone.
    if (procs.find(process.handle).get() == &process) procs.remove(process.handle);
    // A process that waited for itself would otherwise keep itself alive for ever.
    if (process.waitOn.get() == &process) process.waitOn.reset();
    // Taken out first, so the finished process no longer holds its waiters.
    const std::vector<ScriptProcessPtr> waiters = std::move(process.waiters);
    process.waiters.clear();
    for (const ScriptProcessPtr& waiter : waiters) {
        // A waiter may have ended or turned to another process since it was listed.
        if (waiter->waitOn.get() != &process || waiter->done) continue;
        waiter->waitOn.reset();
        // Released during a walk, it runs in the next tick, never in this one.
        if (walking) waiter->hold = tick;
    }
}

// Parents are found by searching the live processes for one whose pending calls hold the last
// link, as a child keeps no pointer to its caller here. The chain stops when no caller is found or
// when one is already in it, so a cycle cannot loop for ever.
std::vector<ScriptProcessPtr> ScriptVM::callChain(ScriptProcess& process) const {
    std::vector<ScriptProcessPtr> chain{process.shared_from_this()};
    const std::vector<ScriptProcessPtr> live = procs.values();
    for (;;) {
        const ScriptProcess* last = chain.back().get();
        ScriptProcessPtr caller;
        for (const ScriptProcessPtr& p : live) {
            const bool calls = std::any_of(p->pending.begin(), p->pending.end(),
                                           [&](const auto& entry) { return entry.second.get() == last; });
            if (calls) {
                caller = p;
                break;
            }
        }
        if (!caller || std::find(chain.begin(), chain.end(), caller) != chain.end()) return chain;
        chain.push_back(std::move(caller));
    }
}

void ScriptVM::warn(std::string_view text) {
    // Duplicates are judged without the tick prefix: the same text at ticks 5 and 9 is kept only
    // for tick 5. Text that varies from call to call defeats this and makes both collections grow.
    if (!warned.emplace(text).second) return;
    warnings.push_back("tick " + std::to_string(tick) + ": " + std::string(text));
}

int64_t ScriptVM::instructionCount(const ScriptBlockPtr& block) { return int64_t(code(block)->ins().size()); }

}  // namespace quorvane
