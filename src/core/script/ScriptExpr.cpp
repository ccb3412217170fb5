// Building, comparing and writing script expressions.
#include "core/script/ScriptExpr.h"

#include <algorithm>

#include "core/script/PyText.h"

namespace quorvane {

namespace {

ScriptExpr::Op binaryOf(const std::string& op) {
    using Op = ScriptExpr::Op;
    if (op.size() == 1) {
        switch (op[0]) {
            case '<': return Op::lt;
            case '>': return Op::gt;
            case '+': return Op::add;
            case '-': return Op::sub;
            case '*': return Op::mul;
            case '/': return Op::div;
            default: return Op::rem;
        }
    }
    if (op.size() == 2 && op[1] == '=') {
        switch (op[0]) {
            case '=': return Op::eq;
            case '!': return Op::ne;
            case '<': return Op::le;
            case '>': return Op::ge;
            default: return Op::rem;
        }
    }
    if (op == "OR") return Op::orOp;
    if (op == "AND") return Op::andOp;
    return Op::rem;
}

}  // namespace

ScriptExpr::ScriptExpr() : ScriptExpr(Node{}) {}

ScriptExpr::ScriptExpr(Node node) {
    for (const ScriptExpr& item : node.items) node.depth = std::max(node.depth, item.depth() + 1);
    node_ = std::make_shared<const Node>(std::move(node));
}

ScriptExpr ScriptExpr::num(int64_t n) { return ScriptExpr(Node{Kind::num, n, {}, false, {}}); }
ScriptExpr ScriptExpr::str(std::string text) { return ScriptExpr(Node{Kind::str, 0, std::move(text), false, {}}); }
ScriptExpr ScriptExpr::name(std::string text) { return ScriptExpr(Node{Kind::name, 0, std::move(text), false, {}}); }
ScriptExpr ScriptExpr::variable(std::string name) {
    return ScriptExpr(Node{Kind::variable, 0, std::move(name), false, {}});
}
ScriptExpr ScriptExpr::constant(int64_t value) { return ScriptExpr(Node{Kind::constant, value, {}, false, {}}); }
ScriptExpr ScriptExpr::local(int64_t n) { return ScriptExpr(Node{Kind::local, n, {}, false, {}}); }
ScriptExpr ScriptExpr::mlocal(std::string object, int64_t n) {
    return ScriptExpr(Node{Kind::mlocal, n, std::move(object), false, {}});
}
ScriptExpr ScriptExpr::unary(std::string op, ScriptExpr operand) {
    return ScriptExpr(Node{Kind::unary, 0, std::move(op), false, {std::move(operand)}});
}
ScriptExpr ScriptExpr::binary(std::string op, ScriptExpr left, ScriptExpr right) {
    Node node{Kind::binary, 0, std::move(op), false, {std::move(left), std::move(right)}};
    node.op = binaryOf(node.text);
    return ScriptExpr(std::move(node));
}
ScriptExpr ScriptExpr::within(bool negated, ScriptExpr value, ScriptExpr list) {
    return ScriptExpr(Node{Kind::within, 0, {}, negated, {std::move(value), std::move(list)}});
}
ScriptExpr ScriptExpr::call(std::string name, std::vector<ScriptExpr> args, int64_t id) {
    return ScriptExpr(Node{Kind::call, id, std::move(name), false, std::move(args)});
}
ScriptExpr ScriptExpr::list(std::vector<ScriptExpr> items) {
    return ScriptExpr(Node{Kind::list, 0, {}, false, std::move(items)});
}
ScriptExpr ScriptExpr::defid(int64_t n) { return ScriptExpr(Node{Kind::defid, n, {}, false, {}}); }

bool operator==(const ScriptExpr& a, const ScriptExpr& b) {
    if (a.node_ == b.node_) return true;
    return a.kind() == b.kind() && a.number() == b.number() && a.text() == b.text() && a.negated() == b.negated() &&
           a.items() == b.items();
}

namespace {

std::string joined(const std::vector<ScriptExpr>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += pyRepr(items[i]);
    }
    return out;
}

}  // namespace

std::string pyRepr(const ScriptExpr& expr) {
    const std::string n = std::to_string(expr.number());
    switch (expr.kind()) {
        case ScriptExpr::Kind::num:
            return "('num', " + n + ")";
        case ScriptExpr::Kind::str:
            return "('str', " + pyRepr(expr.text()) + ")";
        case ScriptExpr::Kind::name:
            return "('name', " + pyRepr(expr.text()) + ")";
        case ScriptExpr::Kind::variable:
            return "('var', " + pyRepr(expr.text()) + ")";
        case ScriptExpr::Kind::constant:
            return "('const', " + n + ")";
        case ScriptExpr::Kind::local:
            return "('local', " + n + ")";
        case ScriptExpr::Kind::mlocal:
            return "('mlocal', " + pyRepr(expr.text()) + ", " + n + ")";
        case ScriptExpr::Kind::unary:
            return "('un', " + pyRepr(expr.text()) + ", " + pyRepr(expr.operand()) + ")";
        case ScriptExpr::Kind::binary:
            return "('bin', " + pyRepr(expr.text()) + ", " + pyRepr(expr.left()) + ", " + pyRepr(expr.right()) + ")";
        case ScriptExpr::Kind::within:
            return std::string("('in', ") + (expr.negated() ? "True" : "False") + ", " + pyRepr(expr.left()) + ", " +
                   pyRepr(expr.right()) + ")";
        case ScriptExpr::Kind::call:
            return "('call', " + pyRepr(expr.text()) + ", [" + joined(expr.args()) + "])";
        case ScriptExpr::Kind::list:
            return "('list', [" + joined(expr.items()) + "])";
        case ScriptExpr::Kind::defid:
            break;
    }
    return "('defid', " + n + ")";
}

}  // namespace quorvane
