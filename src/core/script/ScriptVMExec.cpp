// The script machine: one compiled instruction, the statements the machine runs itself,
// jumps, and every write to a global, a local or an object's script slot.
#include "core/script/PyText.h"
#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"

namespace quorvane {

namespace A = ScriptArithmetic;

namespace {

// The bound is the size of ScriptRecord, and `assign` uses this one test for object records and
// process locals alike. It has to come before the cast to size_t, since a negative index would
// otherwise turn into a huge one.
bool inSlots(int64_t index) { return index >= 0 && index < int64_t(std::tuple_size_v<ScriptRecord>); }

// The warning of a statement built without the arguments it needs; kept out of line,
// the statements themselves being the hot path.
[[gnu::noinline, gnu::cold]] bool missingArgument(ScriptVM& vm, const ScriptProcess& process,
                                                  const ScriptStmt& statement, const Ins& ins) {
    vm.warn(process.block->name + ":" + std::to_string(ins.line) + ": " + statement.op + ": missing argument");
    // False passes straight through `needs`, so the statement that asked gives up without a test
    // of its own.
    return false;
}

}  // namespace

// Runs one instruction and leaves `pc` where the process goes on: control instructions set it
// here, a statement returning next or yield moves it by one, a jump replaces it, and an end leaves
// it alone. Evaluating can throw Blocked, which skips all of that, so `pc` still points at the
// same instruction unless the statement moved it itself, as suspendWhile does.
ScriptVM::Step ScriptVM::step(ScriptProcess& process, const Ins& ins) {
    switch (ins.op) {
        case Ins::Op::end:
            return Step::end();
        case Ins::Op::jmp:
            process.pc = ins.target;
            return Step::next();
        case Ins::Op::jz:
            // A missing condition counts as false and takes the jump.
            process.pc = ins.expr && evalTruth(process, *ins.expr) ? process.pc + 1 : ins.target;
            return Step::next();
        case Ins::Op::switch_: {
            // The value is worked out before the table is looked at, so calls in the expression
            // run even when there is no table.
            const ScriptValue value = ins.expr ? eval(process, *ins.expr) : ScriptValue();
            if (!ins.sw) {
                process.pc += 1;
                return Step::next();
            }
            // Case values are expressions, evaluated anew on each visit and in table order. The
            // first equal one wins, so a later duplicate is not reached and its value is not
            // evaluated.
            for (const auto& [caseValue, at] : ins.sw->cases) {
                if (eval(process, caseValue) == value) {
                    process.pc = at;
                    return Step::next();
                }
            }
            // Without a default the whole switch is skipped.
            process.pc = ins.sw->defaultTarget.value_or(ins.sw->end);
            return Step::next();
        }
        case Ins::Op::break_: {
            // A BREAK without its switch index simply leaves the switch.
            if (ins.expr && ins.sw) {
                const ScriptValue index = eval(process, *ins.expr);
                // An index that is not an int counts as a mismatch too. A mismatch earns a warning
                // and nothing more: the jump below is taken either way.
                if (!(index.isInt() && index.asInt() == ins.sw->idx)) {
                    warn(process.block->name + ":" + std::to_string(ins.line) + ": BREAK " + pyStr(index) +
                         " != innermost switch index " + std::to_string(ins.sw->idx));
                }
            }
            process.pc = ins.target;
            return Step::next();
        }
        case Ins::Op::stmt:
            break;
    }
    if (!ins.stmt) {
        process.pc += 1;
        return Step::next();
    }
    Step result = stmt(process, *ins.stmt, ins);
    switch (result.kind) {
        // A yielding statement is passed as well, so that the process resumes behind it; otherwise
        // a wait would start again each time it ran out.
        case Step::Kind::next:
        case Step::Kind::yield:
            process.pc += 1;
            return result;
        case Step::Kind::end:
            return result;
        case Step::Kind::jump:
            break;
    }
    // `jumpTo` fills jumpCode_ when the target lies in other code. Code and `pc` must change
    // together, since a position has meaning only in the code it was counted in.
    if (jumpCode_) process.code = std::move(jumpCode_);
    process.pc = result.pc;
    // The block follows the code: warnings take their name from it, and PROCESS reads its kind.
    if (process.code->block() != process.block) process.block = process.code->block();
    // A jump made while a wait predicate is set gives up the rest of this tick and goes on from
    // the new position in the next one.
    if (process.waitPred) {
        process.wake = A::later(tick, 1);
        return Step::yield();
    }
    return Step::next();
}

// Carries out one statement and tells `step` how to move on; apart from suspendWhile, no statement
// here touches `pc`. Statements owned by the engine are handled first, the machine's own in the
// switch after them. A statement that cannot do its work mostly returns next, so the script
// carries on with the following one.
ScriptVM::Step ScriptVM::stmt(ScriptProcess& process, const ScriptStmt& statement, const Ins& ins) {
    using Own = Ins::Own;
    const std::vector<ScriptExpr>& args = statement.args;
    // A statement built without the arguments it needs warns and does nothing.
    const auto needs = [&](size_t count) {
        return args.size() >= count || missingArgument(*this, process, statement, ins);
    };
    // A value that is not an int gives null, which the callers below treat as no process and pass
    // over without a warning.
    const auto handleOf = [&](const ScriptExpr& expr) -> ScriptProcessPtr {
        const ScriptValue value = eval(process, expr);
        return value.isInt() ? procs.find(value.asInt()) : nullptr;
    };
    // Turns a target into a Step. A target that `jump` cannot resolve becomes next, so the script
    // falls through to the following statement.
    const auto jumpTo = [&](const ScriptExpr& target) {
        // A label of the block itself was found when the block was compiled.
        if (ins.labelAt && process.code->holds(ins)) return Step::jump(*ins.labelAt);
        auto [code, pc] = jump(process, target, ins);
        if (!code) return Step::next();
        if (code != process.code) jumpCode_ = std::move(code);
        return Step::jump(pc);
    };

    // All arguments are evaluated, left to right, before the engine sees the first. The engine
    // answers by setting fields on the process, which are then tested in a fixed order: ended,
    // yieldNow, gotoLabel, waitPred. An earlier one hides those after it.
    if (ins.own == Own::engine) {
        std::vector<ScriptValue> values;
        values.reserve(args.size());
        for (const ScriptExpr& arg : args) values.push_back(eval(process, arg));
        engine->call(CallKind::stmt, statement.op, values, process);
        if (process.ended) return Step::end();
        if (process.yieldNow) {
            // Cleared at once, so that one request gives one yield.
            process.yieldNow = false;
            return Step::yield();
        }
        if (process.gotoLabel) {
            const std::string label = std::move(*process.gotoLabel);
            process.gotoLabel.reset();
            // The label is looked up as it stands, without the upper-casing JUMPON does, and in
            // the process's present code alone. An unknown label is dropped silently and the wait
            // test below still applies.
            const auto at = process.code->labels().find(label);
            if (at != process.code->labels().end()) return Step::jump(at->second);
        }
        if (process.waitPred) {
            // `step` moves past the statement; a save needs to know where it was.
            if (process.waitKind == ScriptProcess::WaitKind::statement) process.waitAt = process.pc;
            process.wake = A::later(tick, 1);
            return Step::yield();
        }
        return Step::next();
    }

    switch (ins.own) {
        // Cannot be reached, the engine's statements having returned above; it completes the
        // switch.
        case Own::engine:
            break;
        case Own::assign: {
            if (!needs(2)) return Step::next();
            // A plain assignment keeps the value's type, text and lists included. The compound
            // forms below work on ints and store an int.
            if (ins.assign == Ins::Assign::set) {
                assign(process, args[0], eval(process, args[1]));
                return Step::next();
            }
            // The right side is evaluated before the target is read, so a call in it that changes
            // the target is taken into account. With the target at 5 and an add of 3, n is 3, c is
            // 5 and 8 is stored.
            const int64_t n = evalInt(process, args[1]);
            const int64_t c = evalInt(process, args[0]);
            int64_t result = 0;
            switch (ins.assign) {
                case Ins::Assign::add: result = A::add(c, n); break;
                case Ins::Assign::sub: result = A::sub(c, n); break;
                case Ins::Assign::mul: result = A::mul(c, n); break;
                // A set has already returned above, so this pair of labels serves div alone.
                case Ins::Assign::set:
                case Ins::Assign::div: result = A::div(c, n); break;
            }
            assign(process, args[0], ScriptValue(result));
            return Step::next();
        }
        case Own::expr:
            // The value is dropped; the expression is evaluated for the calls in it.
            if (needs(1)) eval(process, args[0]);
            return Step::next();
        case Own::wait: {
            if (!needs(1)) return Step::next();
            int64_t n = evalInt(process, args[0]);
            if (ins.seconds) n = A::mul(n, ticksPerSecond);
            // Every wait lasts at least one tick: 0, 1 and negative counts all wake the process in
            // the next tick, while 5 wakes it five ticks on.
            process.wake = A::later(tick, n < 2 ? 1 : n);
            return Step::yield();
        }
        case Own::suspend:
            process.wake = A::later(tick, 1);
            return Step::yield();
        case Own::suspendWhile: {
            if (!needs(1)) return Step::next();
            const ScriptProcessPtr other = handleOf(args[0]);
            // Nothing to wait for when the handle names no process or a finished one.
            if (!other || other->done) return Step::next();
            process.waitOn = other;
            other->waiters.push_back(process.shared_from_this());
            // The throw skips the advance in `step`, so it is made here; otherwise the process
            // would meet this statement again on waking. A blocked CALL does the opposite and
            // stays on its statement, because it still has to fetch a result.
            process.pc += 1;
            throw Blocked{};
        }
        case Own::ret:
            // A CALL waiting for this process reads `retval` as its own value.
            process.retval = args.empty() ? ScriptValue() : eval(process, args[0]);
            return Step::end();
        case Own::jump:
            return needs(1) ? jumpTo(args[0]) : Step::next();
        // With one argument this is a plain jump. With a count, the passes are kept per process
        // under the instruction's address. For a count of 3 the first visit stores 1 and jumps,
        // the second stores 2 and jumps, and the third finds 2 + 1 not below 3 and falls through,
        // so a body standing before the LOOP runs three times. The count is evaluated again at
        // each visit.
        case Own::loop: {
            if (!needs(1)) return Step::next();
            if (args.size() == 1) return jumpTo(args[0]);
            const int64_t count = evalInt(process, args[1]);
            const auto found = process.loops.find(&ins);
            const int64_t passes = found == process.loops.end() ? 0 : found->second;
            if (passes + 1 < count) {
                process.loops[&ins] = passes + 1;
                return jumpTo(args[0]);
            }
            // Forgetting the finished count lets the loop start from zero when the script comes
            // back to it.
            if (found != process.loops.end()) process.loops.erase(found);
            return Step::next();
        }
        case Own::localVar:
            // A declaration without an initial value leaves the slot as it was.
            if (statement.initial && needs(1)) assign(process, args[0], eval(process, *statement.initial));
            return Step::next();
        case Own::killProcess:
            if (needs(1)) {
                if (const ScriptProcessPtr other = handleOf(args[0])) finish(*other);
            }
            return Step::next();
        case Own::suspendProcess:
        case Own::resumeProcess:
            if (needs(1)) {
                if (const ScriptProcessPtr other = handleOf(args[0])) other->suspended = ins.own == Own::suspendProcess;
            }
            return Step::next();
        case Own::jumpOn: {
            std::vector<ScriptValue> values;
            values.reserve(args.size());
            for (const ScriptExpr& arg : args) values.push_back(eval(process, arg));
            // The engine is told first, whatever the arguments are; the checks that follow decide
            // only what the machine itself records.
            engine->call(CallKind::stmt, "JUMPON", values, process);
            std::vector<std::string> texts;
            // Values that are not text are left out before variable and label are picked, so in
            // "A", 3, "B" the label is "B".
            for (const ScriptValue& value : values) {
                if (value.isStr()) texts.push_back(value.asStr());
            }
            const std::string variable = texts.empty() ? std::string() : texts[0];
            const std::string label = texts.size() < 2 ? std::string() : texts[1];
            // The old entry goes before the checks, so a JUMPON that fails any of them leaves none
            // in force.
            process.jumpOn.reset();
            if (label.empty()) {
                warn("JUMPON: needs a label (error 0x29)");
                return Step::next();
            }
            if (variable.empty()) {
                warn("JUMPON: needs a variable (error 6)");
                return Step::next();
            }
            // Globals are kept under lower-case names, here with an underscore in front: "Gold" is
            // looked up as "_gold".
            const std::string key = "_" + pyLower(variable);
            if (globals.count(key) == 0) {
                warn("JUMPON " + variable + ": unknown variable (error 0x17)");
                return Step::next();
            }
            const auto at = process.code->labels().find(pyUpper(label));
            if (at == process.code->labels().end()) {
                warn("JUMPON " + variable + " " + label + ": unknown label (error 0x11)");
                return Step::next();
            }
            // The code is stored beside the position, since the process may be in other code by
            // the time the entry is used.
            process.jumpOn = ScriptProcess::JumpOn{key, process.code, at->second};
            return Step::next();
        }
        case Own::resetRealTime:
            process.origin.reset();
            return Step::next();
        // Works on unsigned bits so that bit 63 can be shifted and masked like the others. With a
        // value of 5 and bit 2, set gives 5, clear gives 1 and toggle gives 1.
        case Own::setFlag:
        case Own::clearFlag:
        case Own::toggleFlag: {
            if (!needs(2)) return Step::next();
            const uint64_t v = uint64_t(evalInt(process, args[0]));
            const ScriptValue bit = eval(process, args[1]);
            uint64_t mask = 1;
            // A bit that is not an int means bit 0. An int outside 0 to 63 gives an empty mask: no
            // bit changes, though the value is still written back as an int.
            if (bit.isInt()) mask = bit.asInt() >= 0 && bit.asInt() <= 63 ? uint64_t(1) << bit.asInt() : 0;
            const uint64_t result = ins.own == Own::setFlag     ? (v | mask)
                                    : ins.own == Own::clearFlag ? (v & ~mask)
                                                                : (v ^ mask);
            assign(process, args[0], ScriptValue(int64_t(result)));
            return Step::next();
        }
    }
    return Step::next();
}

// Finds the code and position a target stands for; null code means unresolved. A name is sought
// among the current code's labels, then as the current block's name, as another block's name, and
// last as a label in the file's blocks. Leaving the current block by name draws a warning, but the
// jump is made.
std::pair<ScriptCodePtr, int64_t> ScriptVM::jump(ScriptProcess& process, const ScriptExpr& target, const Ins& ins) {
    const auto where = [&] { return process.block->name + ":" + std::to_string(ins.line); };
    const ScriptCodePtr current = process.code;
    ScriptFile* const file = current->block()->file();
    if (target.kind() == ScriptExpr::Kind::name) {
        // The target of a compiled JUMP or LOOP was upper-cased when it was compiled.
        const bool compiled = (ins.own == Ins::Own::jump || ins.own == Ins::Own::loop) && ins.stmt &&
                              !ins.stmt->args.empty() && &target == &ins.stmt->args.front();
        const std::string label = compiled ? ins.label : pyUpper(target.text());
        if (compiled && current->holds(ins)) {
            // Its own block's labels and name were looked up when it was compiled.
            if (ins.labelAt) return {current, *ins.labelAt};
        } else {
            if (const auto at = current->labels().find(label); at != current->labels().end()) {
                return {current, at->second};
            }
            if (pyUpper(current->block()->name) == label) return {current, 0};
        }
        if (const auto other = blocks.find(label); other != blocks.end()) {
            warn(where() + ": JUMP " + label + " targets another block");
            return {code(other->second), 0};
        }
        if (file != nullptr) {
            // Blocks are tried in file order, so the first one holding the label wins when several
            // do.
            for (const auto& block : file->blocks()) {
                const ScriptCodePtr candidate = code(block->shared());
                if (const auto at = candidate->labels().find(label); at != candidate->labels().end()) {
                    warn(where() + ": JUMP " + label + " targets a label in block " + block->name);
                    return {candidate, at->second};
                }
            }
        }
        warn(where() + ": JUMP " + pyRepr(ScriptValue(target.text())) + " unresolved; ignored");
        return {nullptr, 0};
    }
    if (target.kind() == ScriptExpr::Kind::defid) {
        const int64_t n = target.number();
        if (file != nullptr) {
            if (const auto found = file->defs.find(n); found != file->defs.end() && found->second != nullptr) {
                const ScriptCodePtr destination = code(found->second->shared());
                const auto at = destination->defidx().find(n);
                // A number whose block is known but which has no position in its code leads to the
                // block's start.
                return {destination, at == destination->defidx().end() ? 0 : at->second};
            }
        }
        warn(where() + ": JUMP #" + std::to_string(n) + " unresolved; ignored");
        return {nullptr, 0};
    }
    // Other kinds of target are not evaluated, so a jump cannot go through the value of a
    // variable.
    warn(where() + ": JUMP " + pyRepr(secondItem(target)) + " unresolved; ignored");
    return {nullptr, 0};
}

// Stores a value where the target's kind says. A slot number out of range leaves the switch and
// ends in the warning, like a target that cannot be written at all.
void ScriptVM::assign(ScriptProcess& process, const ScriptExpr& target, const ScriptValue& value) {
    switch (target.kind()) {
        case ScriptExpr::Kind::variable:
        case ScriptExpr::Kind::name:
            setGlobal(target.text(), value);
            return;
        case ScriptExpr::Kind::mlocal:
            if (inSlots(target.number())) {
                const std::string key = objectName(process, target.text());
                // The change is made on a copy because `godGuarded` compares it with the record
                // still stored; writing in place would lose the old value first.
                ScriptRecord record = objectRecord(key);
                record[size_t(target.number())] = value;
                objects[key] = godGuarded(key, std::move(record));
                return;
            }
            break;
        case ScriptExpr::Kind::local:
            if (inSlots(target.number())) {
                process.locals[size_t(target.number())] = value;
                return;
            }
            break;
        default:
            break;
    }
    warn(process.block->name + ": cannot assign to " + pyRepr(target));
}

// The key is lower-cased here, so callers may pass any case. `changes` receives an entry for each
// real change, with old and new value. Writing an equal value adds none, and neither does creating
// a global with a blank value, though the global then exists.
void ScriptVM::setGlobal(std::string_view name, const ScriptValue& value) {
    const std::string key = pyLower(name);
    auto [at, added] = globals.try_emplace(key, value);
    if (added) {
        if (!(value == ScriptValue())) changes.push_back(Change{tick, key, ScriptValue(), value});
        return;
    }
    if (at->second == value) return;
    // Recorded before the overwrite, while the old value is still there to copy.
    changes.push_back(Change{tick, key, at->second, value});
    at->second = value;
}

// Gives a copy, and a blank record for an unknown key without adding that key to `objects`.
ScriptRecord ScriptVM::objectRecord(const std::string& key) const {
    const auto found = objects.find(key);
    return found == objects.end() ? ScriptRecord{} : found->second;
}

// Keeps slot 0 of the object named by godKey from falling. With 10 stored, a write of 7 leaves 10
// and a write of 12 goes through. The other slots pass unchanged, and so does slot 0 when either
// value is not an int.
ScriptRecord ScriptVM::godGuarded(const std::string& key, ScriptRecord record) const {
    if (!godKey || *godKey != key) return record;
    const auto stored = objects.find(key);
    if (stored == objects.end()) return record;
    const ScriptValue& old = stored->second[0];
    if (old.isInt() && record[0].isInt() && record[0].asInt() < old.asInt()) record[0] = old;
    return record;
}

// An unknown object starts as a blank record and a slot that holds no int counts as 0, so adding 5
// to either gives 5. An index out of range is ignored without the warning `assign` gives.
void ScriptVM::addToObject(const std::string& key, int64_t index, int64_t delta) {
    if (!inSlots(index)) return;
    ScriptRecord record = objectRecord(key);
    record[size_t(index)] = ScriptValue(A::add(record[size_t(index)].intOrZero(), delta));
    objects[key] = godGuarded(key, std::move(record));
}

void ScriptVM::removeObject(const std::string& key) { objects.erase(key); }

void ScriptVM::renameObject(const std::string& key, const std::string& to) {
    if (key == to) return;
    const auto found = objects.find(key);
    if (found == objects.end()) {
        // Renaming an object that does not exist removes the one at the new name, so the new name
        // ends up as absent as the old one was.
        objects.erase(to);
        return;
    }
    // Taken out before the erase destroys it. It then replaces any record at the new name
    // outright, without passing through `godGuarded`.
    ScriptRecord record = std::move(found->second);
    objects.erase(found);
    objects[to] = std::move(record);
}

// The keys are copies, so a caller can add or remove objects while going through them.
std::vector<std::string> ScriptVM::objectKeys() const {
    std::vector<std::string> keys;
    keys.reserve(objects.size());
    for (const auto& [key, record] : objects) keys.push_back(key);
    return keys;
}

}  // namespace quorvane
