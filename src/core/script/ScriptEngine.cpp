// The engine interface's default answers and the stand-alone recording engine.
#include "core/script/ScriptEngine.h"

#include "core/script/RecordingEngine.h"
#include "core/script/ScriptVM.h"

namespace quorvane {

// Gives the answers an engine has when it overrides nothing, and an engine that touches no game:
// its call appends an entry to a log and takes the answer from a table. The tick in an entry is
// read through the machine handle stored by attach, so attach has to come first for real ticks to
// be logged. Text is turned into a call kind by exact comparison.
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

RecordingEngine::RecordingEngine(std::map<std::string, ScriptValue> returns) : returns(std::move(returns)) {}

ScriptValue RecordingEngine::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                                  ScriptProcess& process) {
    // The handle is weak: before attach, or once the machine is gone, lock gives null and the
    // entry gets tick 0.
    const std::shared_ptr<ScriptVM> machine = vm.lock();
    log.push_back(Entry{machine ? machine->tick : 0, process.block ? process.block->name : std::string(), kind, name,
                        args});
    // Looked up by name alone, so a statement and a function of one name share an answer. A name
    // not in the table gives a default value, though its call is already logged.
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

}  // namespace quorvane
