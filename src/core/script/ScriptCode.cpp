// The block compiler.
#include "core/script/ScriptCode.h"

#include <string_view>
#include <unordered_map>

#include "core/text/Text.h"

namespace quorvane {

namespace {

// The statements the machine runs itself, by name; every other one goes to the engine.
Ins::Own ownStatement(const std::string& op) {
    using Own = Ins::Own;
    // The keys view string literals, which live as long as the program, so the static table can
    // hold them as views. The lookup is case-sensitive.
    static const std::unordered_map<std::string_view, Own> table{
        {"ASSIGN", Own::assign},
        {"EXPR", Own::expr},
        {"WAIT", Own::wait},
        {"SUSPEND", Own::suspend},
        {"SUSPENDWHILE", Own::suspendWhile},
        {"RETURN", Own::ret},
        {"JUMP", Own::jump},
        {"LOOP", Own::loop},
        {"LOCALVAR", Own::localVar},
        {"KILLPROCESS", Own::killProcess},
        {"SUSPENDPROCESS", Own::suspendProcess},
        {"RESUMEPROCESS", Own::resumeProcess},
        {"JUMPON", Own::jumpOn},
        {"RESETREALTIME", Own::resetRealTime},
        {"SETFLAG", Own::setFlag},
        {"CLEARFLAG", Own::clearFlag},
        {"TOGGLEFLAG", Own::toggleFlag},
    };
    const auto found = table.find(op);
    return found == table.end() ? Own::engine : found->second;
}

Ins::Assign assignOf(std::string_view op) {
    if (op == "=") return Ins::Assign::set;
    if (op == "+=" || op == "++") return Ins::Assign::add;
    if (op == "-=" || op == "--") return Ins::Assign::sub;
    if (op == "*=") return Ins::Assign::mul;
    return Ins::Assign::div;
}

}  // namespace

// Compiles in two passes. The first lays out instructions and records labels; the second resolves
// the statement instructions, which has to wait because a JUMP may name a label further down. The
// closing `end` is emitted after the body, so a label or branch at the very end still has an
// instruction to point at.
ScriptCode::ScriptCode(ScriptBlockPtr block) : block_(std::move(block)) {
    compile(block_->body);
    emit(Ins::Op::end, nullptr);
    switches_.clear();
    elseStart_.clear();
    for (Ins& ins : ins_) {
        if (ins.op == Ins::Op::stmt && ins.stmt) resolve(ins);
    }
}

void ScriptCode::resolve(Ins& ins) const {
    const ScriptStmt& s = *ins.stmt;
    ins.own = ownStatement(s.op);
    switch (ins.own) {
        case Ins::Own::assign:
            ins.assign = assignOf(s.aop);
            break;
        case Ins::Own::wait:
            if (s.args.size() >= 2 && s.args[1].kind() == ScriptExpr::Kind::name) {
                const std::string unit = pyUpper(s.args[1].text());
                ins.seconds = unit == "SECOND" || unit == "SECONDS";
            }
            break;
        case Ins::Own::jump:
        case Ins::Own::loop:
            if (!s.args.empty() && s.args[0].kind() == ScriptExpr::Kind::name) {
                ins.label = pyUpper(s.args[0].text());
                // A label of the block wins over the block's own name. When neither matches,
                // labelAt stays empty and only the upper-case name is left to go by.
                if (const auto at = labels_.find(ins.label); at != labels_.end()) {
                    ins.labelAt = at->second;
                } else if (pyUpper(block_->name) == ins.label) {
                    ins.labelAt = 0;
                }
            }
            break;
        default:
            break;
    }
}

// Returns the new instruction's index, not a reference, because later emits can reallocate ins_;
// callers patch targets through the index.
int64_t ScriptCode::emit(Ins::Op op, const ScriptStmtPtr& stmt) {
    Ins ins;
    ins.op = op;
    if (stmt != nullptr) {
        ins.stmt = stmt;
        ins.ts = stmt->ts;
        ins.line = stmt->line;
    }
    ins_.push_back(std::move(ins));
    return pc() - 1;
}

// Appends the code for a list, calling itself for nested groups. LABEL, CASE and DEFAULT emit
// nothing: they record `at`, the index the next instruction will get, so execution runs straight
// through them.
void ScriptCode::compile(const std::vector<ScriptStmtPtr>& list) {
    static const std::vector<ScriptStmtPtr> none;
    for (const ScriptStmtPtr& s : list) {
        const int64_t at = pc();
        const std::vector<ScriptStmtPtr>& then = s->then ? *s->then : none;
        const ScriptExpr* first = s->args.empty() ? nullptr : &s->args.front();
        const auto firstArg = [&]() { return first ? std::optional<ScriptExpr>(*first) : std::nullopt; };
        if (s->op == "LABEL") {
            const std::string key = first != nullptr && first->kind() == ScriptExpr::Kind::name ? pyUpper(first->text()) : "";
            // emplace keeps the first of two equal labels, whereas a repeated definition number
            // takes the last place. A LABEL without a name is filed under the empty key.
            labels_.emplace(key, at);
            if (s->defid) defidx_[*s->defid] = at;
        } else if (s->op == "BLOCK") {
            compile(then);
        } else if (s->op == "IF") {
            compileIf(s);
        } else if (s->op == "SWITCH") {
            // The context is on the stack while the body compiles, so that CASE, DEFAULT and BREAK
            // attach to the innermost SWITCH, even from inside an IF or a group.
            auto ctx = std::make_shared<SwitchCtx>();
            ctx->idx = s->idx.value_or(0);
            const int64_t sw = emit(Ins::Op::switch_, s);
            ins_[size_t(sw)].expr = firstArg();
            ins_[size_t(sw)].sw = ctx;
            switches_.push_back(ctx);
            compile(then);
            switches_.pop_back();
            // The end is known only now, so the breaks collected in the body are patched here.
            // Without a DEFAULT, an unmatched selector goes to this same place.
            ctx->end = pc();
            if (!ctx->defaultTarget) ctx->defaultTarget = ctx->end;
            for (const int64_t b : ctx->breaks) ins_[size_t(b)].target = ctx->end;
        } else if (s->op == "CASE" || s->op == "DEFAULT") {
            if (switches_.empty()) continue;
            SwitchCtx& ctx = *switches_.back();
            if (s->op == "DEFAULT") {
                ctx.defaultTarget = at;
            } else if (first != nullptr) {
                // A CASE always has its value when parsed; one built without it matches nothing.
                ctx.cases.emplace_back(*first, at);
            }
            if (s->defid) defidx_[*s->defid] = at;
        } else if (s->op == "BREAK") {
            // A BREAK outside any SWITCH has nowhere to go and yields no instruction.
            if (switches_.empty()) continue;
            const int64_t b = emit(Ins::Op::break_, s);
            ins_[size_t(b)].expr = firstArg();
            ins_[size_t(b)].sw = switches_.back();
            switches_.back()->breaks.push_back(b);
        } else {
            emit(Ins::Op::stmt, s);
        }
    }
}

void ScriptCode::compileIf(const ScriptStmtPtr& head) {
    // An ELSE IF chain is compiled link by link in this loop, not by recursion along it,
    // however long it is: an ELSE that holds only an IF is the next link. Every link's
    // jump over its ELSE lands after the whole chain.
    static const std::vector<ScriptStmtPtr> none;
    // Indexes of the jumps out of finished branches, patched after the loop. For IF a X ELSE Y
    // with one instruction each, the code is 0 jz to 3, 1 X, 2 jmp to 4, 3 Y.
    std::vector<int64_t> jumps;
    const ScriptStmtPtr* link = &head;
    while (link != nullptr) {
        const ScriptStmtPtr& s = *link;
        link = nullptr;
        const std::vector<ScriptStmtPtr>& then = s->then ? *s->then : none;
        const int64_t jz = emit(Ins::Op::jz, s);
        if (!s->args.empty()) ins_[size_t(jz)].expr = s->args.front();
        compile(then);
        if (s->els) {
            jumps.push_back(emit(Ins::Op::jmp, nullptr));
            ins_[size_t(jz)].target = pc();
            // An enclosing unbraced IF looks this up once its own body is compiled.
            elseStart_[s.get()] = pc();
            if (s->els->size() == 1 && s->els->front()->op == "IF") {
                link = &s->els->front();
            } else {
                compile(*s->els);
            }
        } else if (const auto inner = then.size() == 1 && then[0]->op == "IF" && !s->braced
                                          ? elseStart_.find(then[0].get())
                                          : elseStart_.end();
                   inner != elseStart_.end()) {
            // An ELSE written after nested unbraced IFs belongs to the innermost, and
            // runs whenever any of their conditions fails.
            ins_[size_t(jz)].target = inner->second;
            // Recorded for this IF too, so a third unbraced IF around it finds the same ELSE. For
            // IF a IF b X ELSE Y, the code is 0 jz, 1 jz, 2 X, 3 jmp to 5, 4 Y, and both jz lead
            // to 4.
            elseStart_[s.get()] = inner->second;
        } else {
            ins_[size_t(jz)].target = pc();
        }
    }
    for (const int64_t jump : jumps) ins_[size_t(jump)].target = pc();
}

}  // namespace quorvane
