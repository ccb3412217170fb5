// Waiting for the script machine: the out-of-line parts of the placeholders.
#include "core/world/pending/ScriptMachine.h"

namespace quorvane {

// Matches the exact lower-case words; anything else, "STMT" or an empty text included, gives none.
std::optional<CallKind> callKind(std::string_view raw) {
    if (raw == "stmt") return CallKind::stmt;
    if (raw == "func") return CallKind::function;
    return std::nullopt;
}

ScriptEngine::~ScriptEngine() = default;

// Runs nothing: the answer comes from `returns` by name alone, whatever the kind or arguments.
ScriptValue RecordingEngine::call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                                  ScriptProcess& process) {
    (void)process;
    // Logged before the lookup, so a call without a prepared answer is recorded too.
    log.push_back(Entry{0, std::string(), kind, name, args});
    const auto it = returns.find(name);
    // An unlisted name yields a default ScriptValue, not a failure.
    return it == returns.end() ? ScriptValue() : it->second;
}

void setGodKey(ScriptVM& vm, const std::optional<std::string>& key) {
    (void)vm;
    (void)key;
}

}  // namespace quorvane
