// A script machine on a scripted engine, for tests: scripts are written as readable
// text, turned into tokenised bytes by the ScriptWriter (checked round trip), decoded
// and loaded into a ScriptVM whose engine is a RecordingEngine subclass that a test
// can program: answer calls, set a process's wait predicate, goto label, ended and
// yieldNow flags, report itself paused, lose its scene, name enemies.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/RecordingEngine.h"
#include "core/script/ScriptVM.h"
#include "support/ScriptWriter.h"

namespace quorvane::test {

class ScriptedEngine : public RecordingEngine {
public:
    using RecordingEngine::RecordingEngine;

    // Runs after the call is logged; an answer it gives replaces the table's.
    std::function<std::optional<ScriptValue>(const Entry& entry, ScriptProcess& process)> onCall;
    bool scene = true;
    bool world = false;
    std::map<std::string, std::string> enemies;
    int walks = 0;  // endOfWalk calls

    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     ScriptProcess& process) override;
    bool sceneAlive() const override { return scene; }
    bool isWorld() const override { return world; }
    std::optional<std::string> enemy(const std::optional<std::string>& of) const override;
    void endOfWalk() override { ++walks; }
};

struct ScriptRig {
    explicit ScriptRig(ScriptWriter writer = {});

    ScriptWriter writer;
    std::shared_ptr<ScriptDefs> defs;
    std::shared_ptr<ScriptedEngine> engine;
    std::shared_ptr<ScriptVM> vm;

    // Encodes the source exactly, decodes it and loads it into the machine.
    ScriptFilePtr load(std::string_view source, std::string_view name = "TEST.scr");
    // The engine's log, one line per call: "<tick> <block> <NAME> <arg reprs, blank-separated>"
    // (functions marked "<NAME>()").
    std::vector<std::string> calls() const;
    // The log lines of one statement or function name only.
    std::vector<std::string> calls(std::string_view name) const;
    // Runs ticks until the machine's tick is `tick`.
    void runTo(int64_t tick);
    int64_t global(const std::string& name) const;
};

// One log entry as a line, as ScriptRig::calls writes it.
std::string line(const RecordingEngine::Entry& entry);

}  // namespace quorvane::test
