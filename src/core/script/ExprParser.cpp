// The expression parser: operator grammar, argument spacing and identifier resolution.
#include "core/script/ExprParser.h"
#include "core/script/NestingLevel.h"

#include "core/script/PyText.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptSyntax.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

bool isWord(const Tok* tok, std::string_view upper) {
    return tok != nullptr && tok->kind == Tok::Kind::ident && pyUpper(tok->s) == upper;
}

// The number of a local's digits; 0 when empty or not a number.
int64_t localNumber(std::string_view digits) { return pyInt(digits).value_or(0); }

}  // namespace

ExprParser::ExprParser(std::span<const Tok> tokens, ScriptDefs& defs, bool calls)
    : t(tokens), defs(defs), calls(calls) {}

ExprParser::ExprParser(std::vector<Tok>&& tokens, ScriptDefs& defs, bool calls)
    : kept(std::move(tokens)), t(kept), defs(defs), calls(calls) {}

const Tok* ExprParser::current() const {
    if (p >= t.size() || t[p].kind == Tok::Kind::end) return nullptr;
    return &t[p];
}

bool ExprParser::atOp(std::string_view op) const {
    const Tok* tok = current();
    return tok != nullptr && tok->kind == Tok::Kind::op && tok->s == op;
}

ScriptExpr ExprParser::bounded(ScriptExpr expr) const {
    if (expr.depth() > maxDepth) throw ScriptParseError("expression nested too deeply");
    return expr;
}

ScriptExpr ExprParser::full() {
    ScriptExpr left = andExpr();
    while (isWord(current(), "OR") || atOp("||")) {
        ++p;
        ScriptExpr right = andExpr();
        left = bounded(ScriptExpr::binary("OR", std::move(left), std::move(right)));
    }
    return left;
}

ScriptExpr ExprParser::andExpr() {
    ScriptExpr left = cmp();
    while (isWord(current(), "AND") || atOp("&&")) {
        ++p;
        ScriptExpr right = cmp();
        left = bounded(ScriptExpr::binary("AND", std::move(left), std::move(right)));
    }
    return left;
}

ScriptExpr ExprParser::cmp() {
    ScriptExpr left = add();
    while (true) {
        const Tok* tok = current();
        if (tok != nullptr && tok->kind == Tok::Kind::op && ScriptSyntax::comparisons().contains(tok->s)) {
            std::string op = tok->s;
            if (op == "=") op = "==";
            if (op == "=<") op = "<=";
            if (op == "=>") op = ">=";
            ++p;
            ScriptExpr right = add();
            left = bounded(ScriptExpr::binary(std::move(op), std::move(left), std::move(right)));
        } else if (isWord(tok, "IN") || isWord(tok, "NOTIN")) {
            const bool negated = isWord(tok, "NOTIN");
            ++p;
            ScriptExpr operand = add();
            if (operand.kind() != ScriptExpr::Kind::list) {
                std::vector<ScriptExpr> items{std::move(operand)};
                while (atOp(",")) {
                    ++p;
                    items.push_back(add());
                }
                operand = bounded(ScriptExpr::list(std::move(items)));
            }
            left = bounded(ScriptExpr::within(negated, std::move(left), std::move(operand)));
        } else {
            return left;
        }
    }
}

ScriptExpr ExprParser::add() {
    ScriptExpr left = multiplicative();
    while ((atOp("+") || atOp("-")) && binaryOK()) {
        std::string op = t[p++].s;
        ScriptExpr right = multiplicative();
        left = bounded(ScriptExpr::binary(std::move(op), std::move(left), std::move(right)));
    }
    return left;
}

ScriptExpr ExprParser::multiplicative() {
    ScriptExpr left = unary();
    while (atOp("*") || atOp("/") || atOp("%")) {
        std::string op = t[p++].s;
        ScriptExpr right = unary();
        left = bounded(ScriptExpr::binary(std::move(op), std::move(left), std::move(right)));
    }
    return left;
}

ScriptExpr ExprParser::unary() {
    // Every way an expression nests (signs, parentheses, call arguments) passes here.
    const NestingLevel level(nesting_);
    if (nesting_ > maxNesting) throw ScriptParseError("expression nested too deeply");
    if (atOp("-") || atOp("+")) {
        const bool minus = t[p++].s == "-";
        ScriptExpr operand = unary();
        if (!minus) return operand;
        if (operand.kind() == ScriptExpr::Kind::num) return ScriptExpr::num(int64_t(0 - uint64_t(operand.number())));
        return bounded(ScriptExpr::unary("-", std::move(operand)));
    }
    return atom();
}

ScriptExpr ExprParser::atom() {
    const Tok* tok = current();
    if (tok == nullptr) throw ScriptParseError("unexpected end of expression");
    ++p;
    switch (tok->kind) {
        case Tok::Kind::num:
            return ScriptExpr::num(tok->n);
        case Tok::Kind::str:
            return ScriptExpr::str(tok->s);
        case Tok::Kind::ident:
            return ident(tok->s);
        case Tok::Kind::op:
        case Tok::Kind::end:
            break;
    }
    if (tok->s == "(") {
        --p;
        std::vector<ScriptExpr> items = groupItems();
        if (items.size() == 1) return std::move(items[0]);
        return bounded(ScriptExpr::list(std::move(items)));
    }
    throw ScriptParseError("unexpected " + pyRepr(tok->s));
}

std::vector<ScriptExpr> ExprParser::groupItems() {
    ++p;  // the "("
    std::vector<ScriptExpr> items;
    {
        const NestingLevel group(sym);
        while (current() != nullptr && !atOp(")")) {
            if (atOp(",")) {
                ++p;
                continue;
            }
            items.push_back(full());
        }
    }
    if (atOp(")")) ++p;
    return items;
}

std::vector<ScriptExpr> ExprParser::argSeq() {
    std::vector<ScriptExpr> args;
    const NestingLevel group(sym);
    while (startable()) {
        args.push_back(add());
        if (atOp(",") && p + 1 < t.size()) ++p;
    }
    return args;
}

bool ExprParser::startable() const {
    const Tok* tok = current();
    if (tok == nullptr) return false;
    switch (tok->kind) {
        case Tok::Kind::num:
        case Tok::Kind::str:
            return true;
        case Tok::Kind::ident:
            return !ScriptSyntax::reserved().contains(pyUpper(tok->s));
        case Tok::Kind::op:
        case Tok::Kind::end:
            break;
    }
    if (tok->s == "(") return true;
    if (tok->s == "+" || tok->s == "-") {
        if (!tok->sp || p + 1 >= t.size()) return false;
        const Tok& next = t[p + 1];
        return !next.sp && (next.kind == Tok::Kind::num || next.kind == Tok::Kind::ident ||
                            (next.kind == Tok::Kind::op && next.s == "("));
    }
    return false;
}

bool ExprParser::binaryOK() const {
    if (sym == 0) return true;
    if (p + 1 < t.size()) return t[p].sp == t[p + 1].sp;
    return !t[p].sp;
}

ScriptExpr ExprParser::ident(const std::string& s) {
    if (const size_t dot = s.find(".~"); dot != std::string::npos) {
        return ScriptExpr::mlocal(pyUpper(s.substr(0, dot)), localNumber(std::string_view(s).substr(dot + 2)));
    }
    if (s.starts_with("~")) return ScriptExpr::local(localNumber(std::string_view(s).substr(1)));
    const std::string upper = pyUpper(s);
    if (calls && ScriptSyntax::functions().contains(upper)) {
        const int64_t id = ++defs.nextCallID;
        std::vector<ScriptExpr> args = atOp("(") ? groupItems() : argSeq();
        return bounded(ScriptExpr::call(upper, std::move(args), id));
    }
    if (s.starts_with("_")) {
        const std::string lower = pyLower(s);
        if (const auto constant = defs.consts.find(lower); constant != defs.consts.end()) {
            return ScriptExpr::constant(constant->second);
        }
        if (defs.vars.contains(lower)) return ScriptExpr::variable(lower);
    }
    return ScriptExpr::name(s);
}

}  // namespace quorvane
