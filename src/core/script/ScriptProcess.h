// ScriptProcess: one running block of the script machine (a routine or a timeline), or
// a native pseudo-process that a generator drives; ScriptContext, what a new process
// starts with; ProcessTable, the live processes by handle in creation order.
//
// Ownership: the machine's table owns the live processes. A process owns the process it
// waits for (`waitOn`), its waiters and its CALL children strongly, so a process that
// leaves the table lives on while another one still refers to it. The machine breaks
// these links when it ends a process and when it is destroyed, and a process frees a
// long chain of the processes it held without recursion. A process is always owned by
// a std::shared_ptr.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/script/ScriptFile.h"
#include "core/script/ScriptValue.h"

namespace quorvane {

class ScriptVM;
class ScriptCode;
struct Ins;
class ScriptProcess;
using ScriptProcessPtr = std::shared_ptr<ScriptProcess>;
using ScriptCodePtr = std::shared_ptr<const ScriptCode>;

// Ten script values: a process's locals ~0 to ~9, or an object's ten script slots.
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

class ScriptProcess : public std::enable_shared_from_this<ScriptProcess> {
public:
    // An armed JUMPON watch: when the global `key` becomes true, the process leaves any
    // wait and continues at instruction `pc` of `code`.
    struct JumpOn {
        std::string key;
        ScriptCodePtr code;
        int64_t pc = 0;
    };
    // What a MODIFYVAREVERYNTH ramp keeps for saving: a reader of its current value and
    // its own numbers.
    struct Ramp {
        std::function<int64_t()> value;
        int64_t step = 0;
        int64_t end = 0;
        int64_t start = 0;
        int64_t period = 0;
    };
    using Predicate = std::function<bool()>;
    // A native pseudo-process's generator: ticks to sleep, or none to end.
    using Generator = std::function<std::optional<int64_t>()>;

    ScriptProcess(std::weak_ptr<ScriptVM> vm, int64_t handle, ScriptBlockPtr block, ScriptCodePtr code, int64_t wake);
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;
    ~ScriptProcess();

    std::weak_ptr<ScriptVM> vm;  // its machine, not owned
    const int64_t handle;        // unique within a session; scripts and the engine use it
    ScriptBlockPtr block;        // changes when a jump enters another block
    ScriptCodePtr code;
    int64_t pc = 0;              // the next instruction
    ScriptRecord locals;         // ~0 to ~9, int 0 at first
    std::optional<std::string> curFig;   // CURFIG
    std::optional<std::string> curItem;  // CURITEM
    int64_t figIndex = 0;        // kept for the engine and saves; the machine leaves it alone
    std::string owner = "level"; // "level" processes belong to the running level

    // What a wait on `waitPred` stands for, so that a save can keep it: the statement
    // itself is to be issued again (a walk, a motion, a pause), or the wait ends at a
    // tick, or it only gives up the rest of the turn.
    enum class WaitKind : uint8_t { yield, statement, until };

    // Set by the engine during a call.
    Predicate waitPred;          // a condition to wait for; empty for none
    // What a `statement` wait watches, named by the engine so that a save can rebuild
    // the condition: a kind ("go", "motion", "confront", "hand", "caption"), the figure
    // and a reader of a number the kind gives meaning to.
    struct WaitSubject {
        std::string kind;
        std::string figure;
        std::function<int64_t()> number;
    };
    WaitKind waitKind = WaitKind::yield;  // set with `waitPred`
    int64_t waitUntil = 0;       // the tick an `until` wait ends at
    int64_t waitAt = -1;         // the statement's instruction index of a `statement` wait
    std::optional<WaitSubject> waitSubject;
    std::optional<std::string> gotoLabel;  // a label to continue at (`goto` being taken in C++)
    bool ended = false;          // end after the current statement
    bool yieldNow = false;       // yield after the current statement
    ScriptReferent referent;     // the engine's processReferent answer at spawn
    bool scene = false;          // belongs to a running scene
    std::vector<std::string> cameras;  // kept for the engine; the machine leaves it alone

    int64_t wake = 0;            // the first tick at which it may run again
    bool suspended = false;      // SUSPENDPROCESS / RESUMEPROCESS
    bool done = false;           // it has ended
    ScriptValue retval;          // RETURN's value
    ScriptProcessPtr waitOn;     // the process it waits for (SUSPENDWHILE, CALL)
    std::vector<ScriptProcessPtr> waiters;     // processes waiting for it, in the order they began
    std::map<int64_t, ScriptProcessPtr> pending;  // CALL children by call id
    std::map<const Ins*, int64_t> loops;       // LOOP pass counters by instruction
    std::optional<int64_t> origin;             // start tick of its timed instructions
    Generator gen;               // a native pseudo-process's generator; empty otherwise
    std::optional<Ramp> ramp;    // a MODIFYVAREVERYNTH ramp, for saving
    std::optional<JumpOn> jumpOn;
    std::optional<int64_t> hold; // a tick in which it must not run

    bool isWaiting() const { return waitOn != nullptr; }
    // Leaves the wait on `waitPred` and forgets what it stood for.
    void clearWait() {
        waitPred = nullptr;
        waitKind = WaitKind::yield;
        waitUntil = 0;
        waitAt = -1;
        waitSubject.reset();
    }
};

// The live processes by handle, kept in the order their handles were first added.
class ProcessTable {
public:
    // Stores the process under its handle. A handle already present keeps its place and
    // its process is replaced.
    void add(ScriptProcessPtr process);
    // Stores a process under a handle not yet present just before the first process (in
    // the table's order) with a larger handle, at the end when there is none: where it
    // stood among them in the game that made them, which gave out handles in order.
    void addInHandleOrder(ScriptProcessPtr process);
    // Removes the handle; nothing when it is not present.
    void remove(int64_t handle);
    // The process under the handle, or null.
    ScriptProcessPtr find(int64_t handle) const;
    bool contains(int64_t handle) const { return map_.count(handle) != 0; }
    // The processes in creation order.
    std::vector<ScriptProcessPtr> values() const;
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

private:
    struct Entry {
        ScriptProcessPtr process;
        uint64_t rank = 0;  // its place in `order_`
    };
    std::map<int64_t, Entry> map_;
    std::map<uint64_t, ScriptProcessPtr> order_;  // rank to the process, the same as in `map_`
    uint64_t nextRank_ = 0;
};

}  // namespace quorvane
