// Resume: bringing a session built from a save back to the state the save describes —
// the figures and items of the current level from its object records, then the task
// kernel snapshot's script processes, timed waits, variable ramps and missiles as
// processes of the new script machine, the figures' motion tasks, the player's key hook
// and the figures' AI processes.
//
// The steps run once, in a fixed order, on a session whose world has read the level's
// objects from the save's level file and whose script machine holds the level's
// scripts and the saved globals. Problems with single figures, items or processes only
// warn ("resume: ...") and skip the thing; a script process record that does not decode,
// or a ramp, missile or wait task too short for a value it must read, fails the load.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/save/LevelIff.h"
#include "core/save/Proc.h"
#include "core/save/SaveState.h"
#include "core/script/ScriptExpr.h"
#include "core/script/ScriptProcess.h"

namespace quorvane {

class GameSession;
class Figure;

// The CALL expressions of an expression: a call itself before those of its arguments,
// then operands, tested values and list elements in order.
std::vector<ScriptExpr> callsOf(const ScriptExpr& expr);

class Resume final {
public:
    Resume(GameSession& session, const SaveState& save);
    Resume(const Resume&) = delete;
    Resume& operator=(const Resume&) = delete;

    // Every step in order; the restored script processes by the kernel slot they were
    // saved in. Throws FormatError as the header says.
    std::map<int64_t, ScriptProcessPtr> run();

    // The current level's objects with their records, by 1-based object id.
    struct Names {
        std::vector<LevelIff::Record> recs;
        std::map<int64_t, std::string> itemKeys;  // object id -> key of an item made here
        // The record's instance name when it has one, else the object's name; upper-cased.
        std::optional<std::string> name(int64_t id) const;
        std::optional<std::string> tag(int64_t id) const;
        const ObjRec* rec(int64_t id) const;
    };

private:
    struct Entry {
        int64_t slot = 0;
        ScriptProcessPtr process;
        std::optional<Proc> proc;
    };

    std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>> figures();
    void items();
    std::map<int64_t, ScriptProcessPtr> processes();
    ScriptProcessPtr process(const Slot& slot, const Proc& proc);
    void waitState(ScriptProcess& process, const Proc& proc, const std::map<int64_t, ScriptProcessPtr>& tasks);
    ScriptProcessPtr ramp(const Slot& slot);
    ScriptProcessPtr missile(const Slot& slot);
    ScriptFilePtr file(const std::string& name);
    void motionTasks(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored);
    void keyHook(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored,
                 std::map<int64_t, ScriptProcessPtr>& result);
    void aiProcesses(const std::vector<std::pair<std::shared_ptr<Figure>, const ObjRec*>>& restored,
                     const std::map<int64_t, ScriptProcessPtr>& result);
    bool cycles(const Figure& figure, const std::string& motion) const;

    GameSession& session_;
    const SaveState& save_;
    Names names_;
};

}  // namespace quorvane
