// ScriptVM: the script machine of one game session. It holds the loaded script blocks,
// the global variables, the ten script slots of every object and the table of running
// processes, and advances the processes cooperatively, one tick at a time (30 a
// second). The machine draws on no randomness and no clock: the same scripts and the
// same engine answers give the same ticks on every run. It reaches the world only
// through its ScriptEngine.
//
// The class is spread over files by concern:
//   ScriptVM.cpp       construction, spawning, running, the tick walk, finishing, warnings
//   ScriptVMExec.cpp   one instruction, the machine's own statements, jumps, variable writes
//   ScriptVMExpr.cpp   expressions and the machine's own functions (CALL, PROCESS, ...)
//   ScriptVMLevel.cpp  loading level scripts, ending the leaving level's processes,
//                      native pseudo-processes and adoption from a saved game
//
// Script arithmetic is on 64-bit integers that wrap around; division and remainder by 0
// give 0. Script problems never throw: they become warnings, each distinct text kept
// once as "tick <n>: <text>".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/script/ObjectRecords.h"
#include "core/script/ScriptCode.h"
#include "core/script/ScriptDefs.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptEngine.h"
#include "core/script/ScriptExpr.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptProcess.h"
#include "core/script/ScriptValue.h"

namespace quorvane {

class RecordingEngine;
class ScriptLibrary;

class ScriptVM : public std::enable_shared_from_this<ScriptVM> {
    struct Private {};

public:
    static constexpr int64_t ticksPerSecond = 30;
    // The instructions one run of a process may execute before it is made to yield.
    static constexpr int64_t statementBudget = 99'999;
    // How deeply runs may nest (a CALL runs its child at once, and so may an engine
    // call). A process that would run deeper is left due and runs in a later walk.
    static constexpr int maxRunDepth = 100;

    // One change of a global variable.
    struct Change {
        int64_t tick = 0;
        std::string name;
        ScriptValue old;
        ScriptValue value;

        bool operator==(const Change&) const = default;
    };
    // A block whose name was already loaded: its key, its file and its line.
    struct Duplicate {
        std::string name;
        std::string file;
        int64_t line = 0;

        bool operator==(const Duplicate&) const = default;
    };
    // The result of executing one instruction.
    // What one instruction leaves the process to do. Plain and small, so that it is
    // returned in registers on the hot path; a jump into another block's code leaves
    // that code in `jumpCode_`.
    struct Step {
        enum class Kind { next, yield, end, jump };
        Kind kind = Kind::next;
        int64_t pc = 0;  // jump: the instruction to go on at

        static Step next() { return {Kind::next, 0}; }
        static Step yield() { return {Kind::yield, 0}; }
        static Step end() { return {Kind::end, 0}; }
        static Step jump(int64_t pc) { return {Kind::jump, pc}; }
    };
    // Thrown when a process must wait for another one (SUSPENDWHILE, CALL). Not a
    // failure: the run ends, and the process is due again when the other one finishes.
    struct Blocked {};

    // A machine on the engine (a fresh RecordingEngine when none is given) and the
    // session's definitions; its globals start as the definitions' variables. Calls
    // engine.attach with the new machine as its last step.
    static std::shared_ptr<ScriptVM> make(std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs);
    ScriptVM(Private, std::shared_ptr<ScriptEngine> engine, std::shared_ptr<ScriptDefs> defs);
    ScriptVM(const ScriptVM&) = delete;
    ScriptVM& operator=(const ScriptVM&) = delete;
    ~ScriptVM();

    // State. The engine may write `globals`, `objects` (better through the object record
    // operations below) and `godKey`; a saved-game restore also writes `nextHandle`.
    const std::shared_ptr<ScriptDefs> defs;
    const std::shared_ptr<ScriptEngine> engine;
    std::map<std::string, ScriptValue> globals;   // by lower-case name
    ObjectRecords objects;                        // by object key
    std::map<std::string, ScriptBlockPtr> blocks; // by upper-case name
    std::vector<ScriptFilePtr> files;             // in load order
    std::map<const ScriptBlock*, ScriptCodePtr> codes;  // each code holds its block alive
    ProcessTable procs;
    int64_t nextHandle = 1;
    int64_t tick = 0;
    bool walking = false;
    std::vector<Change> changes;
    std::vector<std::string> warnings;
    std::vector<Duplicate> duplicates;
    std::set<std::string> warned;
    // The object whose slot 0 scripts may not lower (the player in god mode).
    std::optional<std::string> godKey;

    // --- Processes and the tick (ScriptVM.cpp) ---

    // Starts the named block: the name as text (an int in decimal, a list as its repr),
    // upper-cased. The first ten int arguments fill the locals of the same index. An
    // unknown block warns "unknown block <repr of name>" and gives null.
    ScriptProcessPtr spawn(const ScriptValue& name, const std::vector<ScriptValue>& args = {},
                           const std::optional<ScriptContext>& ctx = std::nullopt, bool run = true,
                           const std::optional<std::string>& owner = std::nullopt);
    ScriptProcessPtr spawn(std::string_view name, const std::vector<ScriptValue>& args = {},
                           const std::optional<ScriptContext>& ctx = std::nullopt, bool run = true,
                           const std::optional<std::string>& owner = std::nullopt);
    // Starts the block at one of its labels and runs it at once; null, without a
    // warning, when the block or the label is missing.
    ScriptProcessPtr spawnAt(std::string_view name, std::string_view label, const std::vector<ScriptValue>& args = {},
                             const std::optional<ScriptContext>& ctx = std::nullopt,
                             const std::optional<std::string>& owner = std::nullopt);
    // Spawns the block with no arguments and runs it at once; its handle, or none.
    std::optional<int64_t> fire(std::string_view name, const std::optional<std::string>& owner = std::nullopt);
    // Runs the process until it waits, yields, blocks or ends.
    void run(ScriptProcess& process);
    // One tick: every due process runs, in creation order; nothing while paused.
    void tickOnce();
    void runTicks(int64_t n);
    // Ends a process: done, out of the table, its waiters released (held to the next
    // tick when the walk is in progress). A second finish does nothing.
    void finish(ScriptProcess& process);
    void stop(ScriptProcess& process) { finish(process); }
    // The live process with that handle, or null.
    ScriptProcessPtr process(int64_t handle) const { return procs.find(handle); }
    // The live processes in creation order.
    std::vector<ScriptProcessPtr> processes() const { return procs.values(); }
    // The process, then its CALL parent, then that one's parent, and so on.
    std::vector<ScriptProcessPtr> callChain(ScriptProcess& process) const;
    void warn(std::string_view text);
    int64_t instructionCount(const ScriptBlockPtr& block);

    // --- Instructions, statements and variable writes (ScriptVMExec.cpp) ---

    // May throw Blocked.
    Step step(ScriptProcess& process, const Ins& ins);
    // May throw Blocked.
    Step stmt(ScriptProcess& process, const ScriptStmt& statement, const Ins& ins);
    // Where a JUMP target leads: a code and an instruction, or a null code (warned).
    std::pair<ScriptCodePtr, int64_t> jump(ScriptProcess& process, const ScriptExpr& target, const Ins& ins);
    // Stores a value in a global, an object slot or a local.
    void assign(ScriptProcess& process, const ScriptExpr& target, const ScriptValue& value);
    // Sets a global as an assignment to a variable of that name does.
    void setGlobal(std::string_view name, const ScriptValue& value);
    // The object's record, or ten int 0 values (not stored) when it has none.
    ScriptRecord objectRecord(const std::string& key) const;
    // The record, except that the god-mode object's slot 0 may not go below the stored one.
    ScriptRecord godGuarded(const std::string& key, ScriptRecord record) const;
    // Adds delta to slot `index` (0 to 9; any other index changes nothing).
    void addToObject(const std::string& key, int64_t index, int64_t delta);
    void removeObject(const std::string& key);
    // Moves the record to the new key; without one, any record under the new key goes.
    void renameObject(const std::string& key, const std::string& to);
    std::vector<std::string> objectKeys() const;

    // --- Expressions and functions (ScriptVMExpr.cpp) ---

    // May throw Blocked (a CALL that must wait).
    ScriptValue eval(ScriptProcess& process, const ScriptExpr& expr);
    // eval(...).intOrZero() and truth(eval(...)), without building the values that
    // arithmetic and comparisons only pass through. May throw Blocked.
    int64_t evalInt(ScriptProcess& process, const ScriptExpr& expr);
    bool evalTruth(ScriptProcess& process, const ScriptExpr& expr);
    // Expressions longer than this are chains ("1 + 1 + ...", "A OR B OR ..."), walked
    // along their left operands in a loop so that no chain can exhaust the stack;
    // shorter ones are evaluated by recursion, which is quicker.
    static constexpr int chainLength = 16;
    // A function call; the machine's own functions are answered here, every other one
    // by the engine. May throw Blocked.
    ScriptValue call(ScriptProcess& process, const std::string& name, const std::vector<ScriptExpr>& args, int64_t id);
    // MODIFYVAREVERYNTH target, step, start, end, period: a ramp process; its handle.
    ScriptValue modifyVar(ScriptProcess& process, const std::vector<ScriptExpr>& args);
    // The object key of an object word (CURFIG and CURITEM stand for the process's own).
    std::string objectName(const ScriptProcess& process, const std::string& word) const;
    // The leading payload of an expression as a value, for messages.
    static ScriptValue secondItem(const ScriptExpr& expr);
    // eval of a binary, IN or NOTIN expression, its chain of left operands in a loop.
    ScriptValue evalChain(ScriptProcess& process, const ScriptExpr& expr);

    // --- Level scripts, pseudo-processes and adoption (ScriptVMLevel.cpp) ---

    // Parses the script with the machine's definitions and registers its blocks (a name
    // already registered keeps its first block and the newcomer goes to `duplicates`).
    ScriptFilePtr load(std::shared_ptr<const DecodedScript> script);
    // Loads every script the level's list names; a missing one is warned and skipped.
    // An unreadable list throws what ScriptLibrary::levelScripts throws.
    std::vector<ScriptFilePtr> loadLevel(std::string_view level, const ScriptLibrary& library);
    // Forgets every loaded block, file and code; running processes go on.
    void unloadScripts();
    // The block's compiled code, made on first use and shared.
    ScriptCodePtr code(const ScriptBlockPtr& block);
    // Ends every live process except the caller's call chain and the one with handle
    // `keep`; the number ended.
    int64_t killLevelOwned(ScriptProcess* caller, std::optional<int64_t> keep);
    // Ends the "level" processes of the caller's call chain whose scripts are no longer
    // loaded; the caller itself only ends after its current statement.
    void endUnloaded(ScriptProcess& caller);
    // Native pseudo-processes, run at once; each gives its handle.
    int64_t timedHandle(int64_t ticks, const std::string& owner);
    int64_t nativeHandle(const std::string& name, const std::string& owner);
    int64_t nativeGenerator(const std::string& name, const std::string& owner, ScriptProcess::Generator generator);
    // A saved script process at an instruction; added to the table, not run.
    ScriptProcessPtr adopt(const ScriptBlockPtr& block, int64_t index, int64_t handle,
                           const std::optional<ScriptContext>& ctx = std::nullopt);
    // The instruction of the block's code for a byte offset in its tokenised file.
    int64_t locate(const ScriptBlockPtr& block, int64_t offset);
    ScriptProcessPtr adoptTimed(int64_t handle, int64_t ticks);
    ScriptProcessPtr adoptNative(const std::string& name, int64_t handle);
    // A saved native pseudo-process under its handle, driven by the generator, placed
    // among the live processes in handle order; not run (it is due at once).
    ScriptProcessPtr adoptGenerator(const std::string& name, int64_t handle, const std::string& owner,
                                    ScriptProcess::Generator generator);
    ScriptProcessPtr adoptRamp(int64_t handle, const ScriptExpr& target, int64_t value, int64_t left, int64_t step,
                               int64_t end, int64_t period);

private:
    RecordingEngine* recording_ = nullptr;  // the engine, when it is a RecordingEngine
    int runDepth_ = 0;
    // The code a Step::jump goes on in when it is not the process's own; null otherwise.
    ScriptCodePtr jumpCode_;

    // Whether the process's armed JUMPON watch fires now; one that fires has moved it to its label.
    bool watchFires(ScriptProcess& process);
    // A process of a fresh native block, driven by the generator; not yet in the table.
    ScriptProcessPtr newNative(const std::string& name, int64_t handle, const std::string& owner,
                               ScriptProcess::Generator generator);
};

}  // namespace quorvane
