// RecordingEngine: the engine base class. On its own it is a complete stand-alone
// engine that logs every call it receives and answers from a table of canned values, so
// the script machine runs without a world; the world derives from it and overrides its
// answers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptEngine.h"
#include "core/script/ScriptProcess.h"

namespace quorvane {

class RecordingEngine : public ScriptEngine {
public:
    // One received call.
    struct Entry {
        int64_t tick = 0;    // the machine's tick at the call; 0 without a machine
        std::string block;   // the calling process's block name
        CallKind kind = CallKind::stmt;
        std::string name;
        std::vector<ScriptValue> args;

        bool operator==(const Entry&) const = default;
    };

    explicit RecordingEngine(std::map<std::string, ScriptValue> returns = {});

    std::vector<Entry> log;                      // every call, in order
    std::map<std::string, ScriptValue> returns;  // canned answers by name, whatever the kind
    std::weak_ptr<ScriptVM> vm;                  // the machine served, set by attach

    // Logs the call; answers returns[name], else int 0.
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     ScriptProcess& process) override;
    // Remembers the machine without keeping it alive (the machine owns its engine).
    void attach(const std::shared_ptr<ScriptVM>& machine) override;
    bool paused() const override;
    virtual void setPaused(bool value);
    std::string objectKey(const std::string& name) const override;
    std::optional<std::string> enemy(const std::optional<std::string>& of) const override;
    bool sceneAlive() const override;

    // Asked once for every process that `ScriptVM::spawn` makes; the answer is kept in
    // the process's `referent` for the engine's own use. None here.
    virtual ScriptReferent processReferent(ScriptProcess& process);
    // Called once per machine tick, after every due process has run and before the
    // tick advances. Nothing here.
    virtual void endOfWalk();

private:
    bool paused_ = false;
};

}  // namespace quorvane
