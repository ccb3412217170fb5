// The block compiler.
#include "core/script/ScriptCode.h"

#include "core/text/Text.h"

namespace quorvane {

ScriptCode::ScriptCode(ScriptBlockPtr block) : block_(std::move(block)) {
    compile(block_->body);
    emit(Ins::Op::end, nullptr);
    switches_.clear();
    elseStart_.clear();
}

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

void ScriptCode::compile(const std::vector<ScriptStmtPtr>& list) {
    static const std::vector<ScriptStmtPtr> none;
    for (const ScriptStmtPtr& s : list) {
        const int64_t at = pc();
        const std::vector<ScriptStmtPtr>& then = s->then ? *s->then : none;
        const ScriptExpr* first = s->args.empty() ? nullptr : &s->args.front();
        const auto firstArg = [&]() { return first ? std::optional<ScriptExpr>(*first) : std::nullopt; };
        if (s->op == "LABEL") {
            const std::string key = first != nullptr && first->kind() == ScriptExpr::Kind::name ? pyUpper(first->text()) : "";
            labels_.emplace(key, at);
            if (s->defid) defidx_[*s->defid] = at;
        } else if (s->op == "BLOCK") {
            compile(then);
        } else if (s->op == "IF") {
            const int64_t jz = emit(Ins::Op::jz, s);
            ins_[size_t(jz)].expr = firstArg();
            compile(then);
            if (s->els) {
                const int64_t jmp = emit(Ins::Op::jmp, nullptr);
                ins_[size_t(jz)].target = pc();
                elseStart_[s.get()] = pc();
                compile(*s->els);
                ins_[size_t(jmp)].target = pc();
            } else if (const auto inner = then.size() == 1 && then[0]->op == "IF" && !s->braced
                                              ? elseStart_.find(then[0].get())
                                              : elseStart_.end();
                       inner != elseStart_.end()) {
                // An ELSE written after nested unbraced IFs belongs to the innermost, and
                // runs whenever any of their conditions fails.
                ins_[size_t(jz)].target = inner->second;
                elseStart_[s.get()] = inner->second;
            } else {
                ins_[size_t(jz)].target = pc();
            }
        } else if (s->op == "SWITCH") {
            auto ctx = std::make_shared<SwitchCtx>();
            ctx->idx = s->idx.value_or(0);
            const int64_t sw = emit(Ins::Op::switch_, s);
            ins_[size_t(sw)].expr = firstArg();
            ins_[size_t(sw)].sw = ctx;
            switches_.push_back(ctx);
            compile(then);
            switches_.pop_back();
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

}  // namespace quorvane
