// Waiting for the script machine: the engine interface's default answers, the recording
// engine, and the stand-in machine.
#include "core/world/pending/ScriptMachine.h"

#include <algorithm>
#include <limits>

#include "core/script/PyText.h"
#include "core/text/Text.h"

namespace quorvane {

std::optional<CallKind> callKind(std::string_view raw) {
    if (raw == "stmt") return CallKind::stmt;
    if (raw == "func") return CallKind::function;
    return std::nullopt;
}

ScriptEngine::~ScriptEngine() = default;
void ScriptEngine::attach(const std::shared_ptr<ScriptVM>&) {}
bool ScriptEngine::paused() const { return false; }
std::string ScriptEngine::objectKey(const std::string& name) const { return name; }
std::optional<std::string> ScriptEngine::enemy(const std::optional<std::string>&) const { return std::nullopt; }
bool ScriptEngine::sceneAlive() const { return true; }
bool ScriptEngine::isWorld() const { return false; }

ScriptValue RecordingEngine::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                                  ScriptProcess& process) {
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    log.push_back(Entry{machine ? machine->tick : 0, process.block ? process.block->name : std::string(), kind, name,
                        args});
    const auto it = returns.find(name);
    return it == returns.end() ? ScriptValue() : it->second;
}

void RecordingEngine::attach(const std::shared_ptr<ScriptVM>& machine) { vm = machine; }
bool RecordingEngine::paused() const { return paused_; }
void RecordingEngine::setPaused(bool value) { paused_ = value; }
std::string RecordingEngine::objectKey(const std::string& name) const { return name; }
std::optional<std::string> RecordingEngine::enemy(const std::optional<std::string>&) const { return std::nullopt; }
bool RecordingEngine::sceneAlive() const { return true; }
ScriptReferent RecordingEngine::processReferent(ScriptProcess&) { return {}; }
void RecordingEngine::endOfWalk() {}

std::shared_ptr<ScriptVM> ScriptVM::make(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs) {
    if (!engine) engine = std::make_shared<RecordingEngine>();
    if (!defs) defs = std::make_shared<ScriptDefs>();
    auto vm = std::make_shared<ScriptVM>(Private{}, std::move(engine), std::move(defs));
    vm->engine->attach(vm);
    return vm;
}

ScriptVM::ScriptVM(Private, std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs)
    : defs(std::move(defs)), engine(std::move(engine)) {
    for (const auto& [name, value] : this->defs->vars) globals.emplace(name, ScriptValue(value));
}

ScriptProcessPtr ScriptVM::spawn(std::string_view name, const std::vector<ScriptValue>& args,
                                 const std::optional<ScriptContext>& ctx, bool run,
                                 const std::optional<std::string>& owner) {
    (void)run;
    const auto found = blocks.find(pyUpper(name));
    if (found == blocks.end()) {
        warn("unknown block " + pyRepr(name));
        return nullptr;
    }
    auto process = std::make_shared<ScriptProcess>(weak_from_this(), nextHandle, found->second, tick);
    ++nextHandle;
    if (ctx) {
        process->curFig = ctx->curFig;
        process->curItem = ctx->curItem;
        process->owner = ctx->owner;
    }
    if (auto* recording = dynamic_cast<RecordingEngine*>(engine.get())) {
        process->referent = recording->processReferent(*process);
    }
    if (owner && !owner->empty()) process->owner = *owner;
    for (size_t i = 0; i < args.size() && i < process->locals.size(); ++i) {
        if (args[i].isInt()) process->locals[i] = args[i];
    }
    procs_[process->handle] = process;
    return process;
}

void ScriptVM::tickOnce() {
    if (engine->paused()) return;
    walking = true;
    for (const auto& [handle, end] : std::map<int64_t, int64_t>(timedEnds_)) {
        if (tick < end) continue;
        if (const ScriptProcessPtr p = process(handle)) finish(*p);
        timedEnds_.erase(handle);
    }
    if (auto* recording = dynamic_cast<RecordingEngine*>(engine.get())) recording->endOfWalk();
    walking = false;
    ++tick;
}

void ScriptVM::runTicks(int64_t n) {
    for (int64_t i = 0; i < n; ++i) tickOnce();
}

void ScriptVM::finish(ScriptProcess& process) {
    if (process.done) return;
    process.done = true;
    const auto found = procs_.find(process.handle);
    if (found != procs_.end() && found->second.get() == &process) procs_.erase(found);
}

ScriptProcessPtr ScriptVM::process(int64_t handle) const {
    const auto found = procs_.find(handle);
    return found == procs_.end() ? nullptr : found->second;
}

std::vector<ScriptProcessPtr> ScriptVM::processes() const {
    std::vector<ScriptProcessPtr> live;
    for (const auto& [handle, p] : procs_) live.push_back(p);
    return live;
}

void ScriptVM::warn(std::string_view text) {
    if (!warned.emplace(text).second) return;
    warnings.push_back("tick " + std::to_string(tick) + ": " + std::string(text));
}

void ScriptVM::setGlobal(std::string_view name, const ScriptValue& value) { globals[pyLower(name)] = value; }

ScriptRecord ScriptVM::objectRecord(const std::string& key) const {
    const auto found = objects.find(key);
    return found == objects.end() ? ScriptRecord{} : found->second;
}

ScriptRecord ScriptVM::godGuarded(const std::string& key, ScriptRecord record) const {
    if (!godKey || *godKey != key) return record;
    const auto stored = objects.find(key);
    if (stored == objects.end()) return record;
    const ScriptValue& old = stored->second[0];
    if (old.isInt() && record[0].isInt() && record[0].asInt() < old.asInt()) record[0] = old;
    return record;
}

void ScriptVM::removeObject(const std::string& key) { objects.erase(key); }

int64_t ScriptVM::timedHandle(int64_t ticks, const std::string& owner) {
    auto process = std::make_shared<ScriptProcess>(weak_from_this(), nextHandle, nullptr, tick);
    ++nextHandle;
    process->owner = owner;
    process->native = "TIMED";
    procs_[process->handle] = process;
    const int64_t span = std::max<int64_t>(ticks, 0);
    timedEnds_[process->handle] = span > std::numeric_limits<int64_t>::max() - tick ? std::numeric_limits<int64_t>::max() : tick + span;
    return process->handle;
}

}  // namespace quorvane
