// Waiting for the script machine: the engine interface through which the machine
// reaches the world (ScriptEngine), the recording base engine the world derives from
// (RecordingEngine), and a stand-in for the machine itself (ScriptVM, ScriptProcess)
// with the names, fields and operations the world uses, so that the world's side can be
// written and tested now. The stand-in keeps processes, globals, object records and
// loaded blocks and walks its tick, but runs no script: a spawned process is entered in
// the process table and left there. When the machine is built, this header gives way to
// its own and World keeps the names used here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ScriptDefs.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptValue.h"

namespace quorvane {

class ScriptVM;
class ScriptProcess;
using ScriptProcessPtr = std::shared_ptr<ScriptProcess>;

// The kind of an engine call, with its raw text.
enum class CallKind { stmt, function };

// "stmt" or "func".
constexpr std::string_view rawValue(CallKind kind) { return kind == CallKind::stmt ? "stmt" : "func"; }
// The kind whose raw text is exactly `raw`; none for any other text.
std::optional<CallKind> callKind(std::string_view raw);

// Ten script values: a process's locals, or an object's ten script slots.
using ScriptRecord = std::array<ScriptValue, 10>;

// The world object (a figure or an item) a process is bound to, held without keeping it
// alive and compared by identity; empty when unbound.
using ScriptReferent = std::weak_ptr<void>;

// What a new process starts with.
struct ScriptContext {
    std::optional<std::string> curFig;
    std::optional<std::string> curItem;
    std::string owner = "level";
};

// What the script machine asks of the game.
class ScriptEngine {
public:
    virtual ~ScriptEngine();
    virtual ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                             ScriptProcess& process) = 0;
    // Called once, as the last step of making the machine.
    virtual void attach(const std::shared_ptr<ScriptVM>& vm);
    // While true the machine runs nothing and its tick stands still.
    virtual bool paused() const;
    // The key under which the machine keeps an object's ten script slots.
    virtual std::string objectKey(const std::string& name) const;
    virtual std::optional<std::string> enemy(const std::optional<std::string>& of) const;
    // Read for every due process that belongs to a scene; false ends the process.
    virtual bool sceneAlive() const;
    virtual bool isWorld() const;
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

    // Logs the call and answers returns[name], else int 0.
    ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                     ScriptProcess& process) override;
    // Remembers the machine without keeping it alive.
    void attach(const std::shared_ptr<ScriptVM>& machine) override;
    bool paused() const override;
    virtual void setPaused(bool value);
    std::string objectKey(const std::string& name) const override;
    std::optional<std::string> enemy(const std::optional<std::string>& of) const override;
    bool sceneAlive() const override;

    // Asked once for every process the machine spawns; kept in the process's `referent`.
    virtual ScriptReferent processReferent(ScriptProcess& process);
    // Called once per machine tick, after every due process has run.
    virtual void endOfWalk();

private:
    bool paused_ = false;
};

// One process of the machine.
class ScriptProcess : public std::enable_shared_from_this<ScriptProcess> {
public:
    using Predicate = std::function<bool()>;

    ScriptProcess(std::weak_ptr<ScriptVM> vm, int64_t handle, ScriptBlockPtr block, int64_t wake)
        : vm(std::move(vm)), handle(handle), block(std::move(block)), wake(wake) {}
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    std::weak_ptr<ScriptVM> vm;
    const int64_t handle;
    ScriptBlockPtr block;  // null for a native pseudo-process
    ScriptRecord locals;
    std::optional<std::string> curFig;
    std::optional<std::string> curItem;
    int64_t figIndex = 0;
    std::string owner = "level";
    Predicate waitPred;
    bool ended = false;
    bool yieldNow = false;
    ScriptReferent referent;
    bool scene = false;
    std::vector<std::string> cameras;
    int64_t wake = 0;
    bool suspended = false;
    bool done = false;
    std::string native;  // the name of a native pseudo-process ("TIMED"), else empty
};

// The stand-in machine.
class ScriptVM : public std::enable_shared_from_this<ScriptVM> {
    struct Private {};

public:
    // A machine on the engine and the session's definitions; its globals start as the
    // definitions' variables. Calls engine.attach with the new machine as its last step.
    static std::shared_ptr<ScriptVM> make(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs);
    ScriptVM(Private, std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs);
    ScriptVM(const ScriptVM&) = delete;
    ScriptVM& operator=(const ScriptVM&) = delete;

    const std::shared_ptr<ScriptDefs> defs;
    const std::shared_ptr<ScriptEngine> engine;
    std::map<std::string, ScriptValue> globals;    // by lower-case name
    std::map<std::string, ScriptRecord> objects;   // by object key
    std::map<std::string, ScriptBlockPtr> blocks;  // by upper-case name
    int64_t nextHandle = 1;
    int64_t tick = 0;
    bool walking = false;
    std::vector<std::string> warnings;
    std::set<std::string> warned;
    std::optional<std::string> godKey;

    // Enters a process of the named block (upper-cased) in the table, with the context
    // and owner given; runs nothing. An unknown block warns "unknown block <repr>" and
    // gives null.
    ScriptProcessPtr spawn(std::string_view name, const std::vector<ScriptValue>& args = {},
                           const std::optional<ScriptContext>& ctx = std::nullopt, bool run = true,
                           const std::optional<std::string>& owner = std::nullopt);
    // One tick: the walk runs no script; timed pseudo-processes end when their time is
    // up; the engine's end-of-walk hook runs; the tick advances. Nothing while paused.
    void tickOnce();
    void runTicks(int64_t n);
    // Ends a process: done and out of the table. A second finish does nothing.
    void finish(ScriptProcess& process);
    // The live process with that handle, or null.
    ScriptProcessPtr process(int64_t handle) const;
    // The live processes in creation order.
    std::vector<ScriptProcessPtr> processes() const;
    void warn(std::string_view text);
    // Sets a global (by its lower-cased name).
    void setGlobal(std::string_view name, const ScriptValue& value);
    // The object's record, or ten int 0 values (not stored) when it has none.
    ScriptRecord objectRecord(const std::string& key) const;
    // The record, except that the god-mode object's slot 0 may not go below the stored one.
    ScriptRecord godGuarded(const std::string& key, ScriptRecord record) const;
    void removeObject(const std::string& key);
    // A "TIMED" pseudo-process that lives `ticks` ticks; its handle.
    int64_t timedHandle(int64_t ticks, const std::string& owner);

private:
    std::map<int64_t, ScriptProcessPtr> procs_;  // handles grow, so this is creation order
    std::map<int64_t, int64_t> timedEnds_;       // handle -> tick at which it ends
};

}  // namespace quorvane
