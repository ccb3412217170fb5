// ScriptCode: one block compiled to a flat list of instructions, so that a process is
// a block and an instruction index that can stop at any statement and resume there.
// IF and ELSE become conditional and plain jumps, SWITCH a table of cases with BREAK
// jumps to its end, nested groups are laid out in place, and labels and definition
// numbers become instruction indexes; every other statement is one `stmt`
// instruction carrying the statement. The last instruction is always `end`.
//
// What a statement's text decides once and for all is decided here, not each time the
// statement runs: whether the machine runs it itself and which of its statements it is,
// the operator of an assignment, WAIT's unit, and the place a JUMP or LOOP to a label
// of the same block leads to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/script/ScriptExpr.h"
#include "core/script/ScriptFile.h"

namespace quorvane {

// One compiled SWITCH, shared by its `switch` instruction and its `break`s.
struct SwitchCtx {
    int64_t idx = 0;                                   // the SWITCH's number in its file
    std::vector<std::pair<ScriptExpr, int64_t>> cases;  // value and first instruction, in order
    std::vector<int64_t> breaks;                       // its `break` instructions
    std::optional<int64_t> defaultTarget;              // DEFAULT, else `end`; set once compiled
    int64_t end = 0;                                   // just after the body
};

struct Ins {
    // `switch` and `break` are spelt with an underscore, the words being taken in C++.
    enum class Op { end, jz, jmp, switch_, break_, stmt };
    // The statements the machine runs itself; `engine` for every other one, which goes
    // to the engine. RETURN is spelt `ret`, the word being taken in C++.
    enum class Own {
        engine,
        assign,
        expr,
        wait,
        suspend,
        suspendWhile,
        ret,
        jump,
        loop,
        localVar,
        killProcess,
        suspendProcess,
        resumeProcess,
        jumpOn,
        resetRealTime,
        setFlag,
        clearFlag,
        toggleFlag,
    };
    // An ASSIGN's operator: "=" sets; "+=" and "++" add, "-=" and "--" subtract, "*="
    // multiplies, and any other divides.
    enum class Assign { set, add, sub, mul, div };

    Op op = Op::end;
    std::optional<ScriptExpr> expr;    // jz: the condition; switch: the selector; break: its argument
    int64_t target = 0;                // jz, jmp, break: where to continue
    std::shared_ptr<SwitchCtx> sw;     // switch and break
    ScriptStmtPtr stmt;                // the statement it stands for
    std::optional<int64_t> ts;         // the statement's time stamp
    int64_t line = 0;                  // the statement's line; 0 without one

    // Decided when compiled, for a `stmt` instruction.
    Own own = Own::engine;
    Assign assign = Assign::set;       // ASSIGN
    bool seconds = false;              // WAIT: its unit is SECOND or SECONDS
    // JUMP and LOOP to a name: the name in upper case, and where it leads within this
    // code (a label of the block, else the block's own name, its start) when it does.
    std::string label;
    std::optional<int64_t> labelAt;
};

class ScriptCode {
public:
    // Compiles the block's body; never fails. The code holds the block, and through it
    // the block's file.
    explicit ScriptCode(ScriptBlockPtr block);

    const ScriptBlockPtr& block() const { return block_; }
    const std::vector<Ins>& ins() const { return ins_; }
    // Upper-case label name to the index of the label's place; the first of two wins.
    const std::map<std::string, int64_t>& labels() const { return labels_; }
    // Definition number of a label, CASE or DEFAULT to its instruction index.
    const std::map<int64_t, int64_t>& defidx() const { return defidx_; }
    // Whether the instruction is one of this code's own.
    bool holds(const Ins& ins) const {
        return !ins_.empty() && std::less_equal<const Ins*>()(ins_.data(), &ins) &&
               std::less<const Ins*>()(&ins, ins_.data() + ins_.size());
    }

private:
    void compile(const std::vector<ScriptStmtPtr>& list);
    // An IF and the ELSE IF links that follow it.
    void compileIf(const ScriptStmtPtr& head);
    int64_t pc() const { return int64_t(ins_.size()); }
    int64_t emit(Ins::Op op, const ScriptStmtPtr& stmt);
    // Fills in what a statement instruction's text decides, once every label is known.
    void resolve(Ins& ins) const;

    ScriptBlockPtr block_;
    std::vector<Ins> ins_;
    std::map<std::string, int64_t> labels_;
    std::map<int64_t, int64_t> defidx_;
    // Used while compiling only.
    std::vector<std::shared_ptr<SwitchCtx>> switches_;
    std::map<const ScriptStmt*, int64_t> elseStart_;
};

}  // namespace quorvane
