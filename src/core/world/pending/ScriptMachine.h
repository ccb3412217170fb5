// Waiting for the script machine: the engine interface through which the machine
// reaches the world (ScriptEngine), the recording base engine the world derives from
// (RecordingEngine), and the machine's own types, declared but not defined here.
// RecordingEngine keeps its stored fields and its stand-alone answers; what needs the
// machine itself (the tick and block of a logged call, the protected object key, the
// referent of a new process) waits for it and is marked below. When the machine is built, this header gives way to its
// own and World keeps the names used here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ScriptValue.h"

namespace quorvane {

class ScriptVM;       // the script machine
class ScriptProcess;  // one script process of the machine

// The kind of an engine call, with its raw text.
enum class CallKind { stmt, function };

// "stmt" or "func".
constexpr std::string_view rawValue(CallKind kind) { return kind == CallKind::stmt ? "stmt" : "func"; }
// The kind whose raw text is exactly `raw`; none for any other text.
std::optional<CallKind> callKind(std::string_view raw);

// What the script machine asks of the game.
class ScriptEngine {
public:
    virtual ~ScriptEngine();
    virtual ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                             ScriptProcess& process) = 0;
    virtual void attach(const std::shared_ptr<ScriptVM>& vm) { (void)vm; }
    virtual bool paused() const { return false; }
    virtual std::string objectKey(const std::string& name) const { return name; }
    virtual std::optional<std::string> enemy(const std::optional<std::string>& of) const {
        (void)of;
        return std::nullopt;
    }
    virtual bool sceneAlive() const { return true; }
};

// The base engine: logs every call and answers from a table.
class RecordingEngine : public ScriptEngine {
public:
    struct Entry {
        int64_t tick = 0;
        std::string block;
        CallKind kind = CallKind::stmt;
        std::string name;
        std::vector<ScriptValue> args;

        bool operator==(const Entry&) const = default;
    };

    explicit RecordingEngine(std::map<std::string, ScriptValue> returns = {}) : returns(std::move(returns)) {}

    std::vector<Entry> log;
    std::map<std::string, ScriptValue> returns;
    std::weak_ptr<ScriptVM> vm;

    bool paused() const override { return paused_; }
    virtual void setPaused(bool value) { paused_ = value; }

    void attach(const std::shared_ptr<ScriptVM>& machine) override { vm = machine; }
    // Logs the call and answers returns[name], else int 0. Until the machine exists the
    // entry's tick is 0 and its block empty.
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     ScriptProcess& process) override;
    // Runs once per machine tick after every due process: nothing here.
    virtual void endOfWalk() {}

private:
    bool paused_ = false;
};

// Sets the machine's protected object key (the one object whose first slot a script
// may not lower). Waits for the machine; until then there is never one to set it on.
void setGodKey(ScriptVM& vm, const std::optional<std::string>& key);

}  // namespace quorvane
