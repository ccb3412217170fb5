// ScriptEngine: the one seam through which the script machine reaches the game. Every
// statement or function the machine does not run itself goes to `call`, and the few
// questions it has about the world (paused? is a scene still running? which figure is
// another's enemy? under which key do an object's script slots live?) are asked here.
// The world implements it; RecordingEngine (RecordingEngine.h) is the base class that
// logs every call and answers from a table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ScriptValue.h"

namespace quorvane {

class ScriptVM;
class ScriptProcess;

// The kind of an engine call: a statement, whose answer is dropped, or a function,
// whose answer is the value of the expression.
enum class CallKind { stmt, function };

// "stmt" or "func".
constexpr std::string_view rawValue(CallKind kind) { return kind == CallKind::stmt ? "stmt" : "func"; }
// The kind whose raw text is exactly `raw`; none for any other text ("FUNC" included).
std::optional<CallKind> callKind(std::string_view raw);

class ScriptEngine {
public:
    virtual ~ScriptEngine();

    // A statement or function by its upper-case name, with its evaluated arguments and
    // the calling process. The engine may change the process's public fields (current
    // figure and item, owner, locals, wait predicate, goto label, ended, yieldNow); the
    // machine acts on them as soon as the call returns.
    virtual ScriptValue call(CallKind kind, const std::string& name, const std::vector<ScriptValue>& args,
                             ScriptProcess& process) = 0;
    // Called once, as the last step of making the machine.
    virtual void attach(const std::shared_ptr<ScriptVM>& vm);
    // While true the machine runs nothing and its tick stands still.
    virtual bool paused() const;
    // The key under which the machine keeps an object's ten script slots.
    virtual std::string objectKey(const std::string& name) const;
    // The enemy of a figure, asked when a script makes "ENEMY" its current figure.
    virtual std::optional<std::string> enemy(const std::optional<std::string>& of) const;
    // Read for every due process that belongs to a scene; false ends the process.
    virtual bool sceneAlive() const;
    // Whether this engine is the game world. A few functions behave differently when the
    // world answers them (RUNFLIC is told the variable it writes; SETCURRENTITEM is left
    // to the world); every other engine answers false.
    virtual bool isWorld() const;
};

}  // namespace quorvane
