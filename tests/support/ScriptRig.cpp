// The scripted engine and the script machine rig.
#include "support/ScriptRig.h"

#include "core/script/PyText.h"

namespace quorvane::test {

ScriptValue ScriptedEngine::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                                 ScriptProcess& process) {
    // The base call must come first: it logs the call, so `log.back()` below is this call's entry.
    // When `onCall` gives nullopt, the answer found here stands.
    ScriptValue answer = RecordingEngine::call(kind, name, args, process);
    if (onCall) {
        if (std::optional<ScriptValue> given = onCall(log.back(), process)) answer = std::move(*given);
    }
    return answer;
}

std::optional<std::string> ScriptedEngine::enemy(const std::optional<std::string>& of) const {
    // A missing name falls back to one fixed key, so a test can program that case in the same map.
    const auto found = enemies.find(of.value_or(""));
    if (found == enemies.end()) return std::nullopt;
    return found->second;
}

// The definitions are read from the writer once, here. Symbols added to `writer` later are known
// when a script is encoded, but do not reach `defs`.
ScriptRig::ScriptRig(ScriptWriter w)
    : writer(std::move(w)),
      defs(std::make_shared<ScriptDefs>(writer.defs())),
      engine(std::make_shared<ScriptedEngine>()),
      vm(ScriptVM::make(engine, defs)) {}

ScriptFilePtr ScriptRig::load(std::string_view source, std::string_view name) {
    // Text that does not survive the round trip throws here, before the machine sees it.
    return vm->load(std::make_shared<const DecodedScript>(writer.decoded(source, name)));
}

// A function RANDOM called with 5 in block INIT at tick 3 gives "3 INIT RANDOM() 5".
std::string line(const RecordingEngine::Entry& entry) {
    std::string out = std::to_string(entry.tick) + " " + entry.block + " " + entry.name;
    if (entry.kind == CallKind::function) out += "()";
    for (const ScriptValue& arg : entry.args) out += " " + pyRepr(arg);
    return out;
}

std::vector<std::string> ScriptRig::calls() const {
    std::vector<std::string> out;
    for (const auto& entry : engine->log) out.push_back(line(entry));
    return out;
}

std::vector<std::string> ScriptRig::calls(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& entry : engine->log) {
        if (entry.name == name) out.push_back(line(entry));
    }
    return out;
}

// Does nothing when the machine has already reached `tick`.
void ScriptRig::runTo(int64_t tick) {
    while (vm->tick < tick) vm->tickOnce();
}

int64_t ScriptRig::global(const std::string& name) const {
    const auto found = vm->globals.find(name);
    // An unknown name reads as 0, so the result cannot tell a missing variable from one holding 0.
    return found == vm->globals.end() ? 0 : found->second.intOrZero();
}

}  // namespace quorvane::test
