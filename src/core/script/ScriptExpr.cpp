// Building, comparing and writing script expressions.
#include "core/script/ScriptExpr.h"

#include <algorithm>
#include <cstdint>

#include "core/script/PyText.h"

namespace quorvane {

namespace {

// Builds, frees, compares and writes expression nodes. The factories fill a node and hand it to
// one constructor, which derives depth and length from the finished children, so expressions grow
// from the leaves up. Binary and within nodes form chains through their first item: comparing and
// writing follow that item in a loop and recurse only into the others, while freeing keeps its own
// list of pending nodes. A binary operator is resolved from its text once, and unlisted text
// becomes the remainder.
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

// Derives depth and length from the children; a leaf keeps 1 for both. For "1 + 2 + 3" the inner
// sum has depth 2 and length 2. The outer one gets depth max(2 + 0, 1 + 1) = 2 and length 3. "1 +
// (2 + 3)" has the same length but depth 3, since a right operand counts a step.
ScriptExpr::ScriptExpr(Node node) {
    for (size_t i = 0; i < node.items.size(); ++i) {
        const int step = i == 0 && chains(node.kind) ? 0 : 1;
        node.depth = std::max(node.depth, node.items[i].depth() + step);
        // Saturates: only the machine's choice between recursion and a loop reads it.
        node.length = std::max(node.length, node.items[i].length() + (node.items[i].length() < INT32_MAX ? 1 : 0));
    }
    // Made mutable so that the destructor may take the items of a node it alone holds.
    node_ = std::make_shared<Node>(std::move(node));
}

ScriptExpr::~ScriptExpr() {
    // Nothing to take apart when the handle was moved from, when the node has other holders, or
    // when it is a leaf; the member's own destructor then suffices.
    if (!node_ || node_.use_count() != 1 || node_->items.empty()) return;
    std::vector<std::shared_ptr<const Node>> pending;
    pending.push_back(std::move(node_));
    while (!pending.empty()) {
        std::shared_ptr<const Node> node = std::move(pending.back());
        pending.pop_back();
        // A node with other holders just loses this reference, and its last holder takes it apart.
        // A child that appears twice in one parent is pending twice: the first visit sees a count
        // of 2 and skips it, the second sees 1 and frees it.
        if (node.use_count() != 1) continue;
        // The node was made non-const (see the constructor) and nobody else sees it.
        auto& items = const_cast<std::vector<ScriptExpr>&>(node->items);
        // Moving the pointers out leaves empty handles behind. When the node dies at the end of
        // this pass, their destructors return at the null check, so freeing does not recurse.
        for (ScriptExpr& item : items) {
            if (item.node_) pending.push_back(std::move(item.node_));
        }
    }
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
    // Read from node.text because op has already been moved from. The braces above leave the
    // operator at its default, so it must be set before the constructor takes the node.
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
    // Down the left operands of a chain in a loop; the other items by recursion.
    const ScriptExpr* x = &a;
    const ScriptExpr* y = &b;
    while (true) {
        // Copies share their node, so equal pointers settle a whole subtree without walking it.
        if (x->node_ == y->node_) return true;
        // Fields a kind does not use keep their defaults, so all of them can be compared whatever
        // the kind. Depth, length and operator are left out because they follow from the kind, the
        // text and the items.
        if (x->kind() != y->kind() || x->number() != y->number() || x->text() != y->text() ||
            x->negated() != y->negated() || x->items().size() != y->items().size()) {
            return false;
        }
        // For a chain, item 0 is left to the next turn of the loop and only the right operand is
        // compared by recursion. Other kinds have no such item, so all their items are compared
        // here and the loop ends.
        const size_t first = ScriptExpr::chains(x->kind()) && !x->items().empty() ? 1 : 0;
        for (size_t i = first; i < x->items().size(); ++i) {
            if (!(x->items()[i] == y->items()[i])) return false;
        }
        if (first == 0) return true;
        x = &x->items()[0];
        y = &y->items()[0];
    }
}

namespace {

// Puts ", " between items only, so an empty list gives empty text and a call without arguments is
// written with "[]".
std::string joined(const std::vector<ScriptExpr>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += pyRepr(items[i]);
    }
    return out;
}

// Every case but the chains (binary, within).
std::string leafRepr(const ScriptExpr& expr) {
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
        case ScriptExpr::Kind::call:
            return "('call', " + pyRepr(expr.text()) + ", [" + joined(expr.args()) + "])";
        case ScriptExpr::Kind::list:
            return "('list', [" + joined(expr.items()) + "])";
        // Binary and within are listed only to complete the switch, since pyRepr descends through
        // them before it calls this. A defid leaves the switch for the return below.
        case ScriptExpr::Kind::binary:
        case ScriptExpr::Kind::within:
        case ScriptExpr::Kind::defid:
            break;
    }
    return "('defid', " + n + ")";
}

}  // namespace

std::string pyRepr(const ScriptExpr& expr) {
    // A chain is written as the heads of its links from the outside in, the innermost
    // left operand, then the tails of the links from the inside out: a loop, not a
    // recursion, however long the chain.
    std::vector<const ScriptExpr*> links;
    const ScriptExpr* inner = &expr;
    // Collects the links from the outside in and stops at the first node that is no chain. For "1
    // + 2 + 3" the output is the head "('bin', '+', " twice, then "('num', 1)", then ", ('num',
    // 2))" and ", ('num', 3))".
    while (ScriptExpr::chains(inner->kind())) {
        links.push_back(inner);
        inner = &inner->left();
    }
    std::string out;
    for (const ScriptExpr* link : links) {
        out += link->kind() == ScriptExpr::Kind::binary ? "('bin', " + pyRepr(link->text()) + ", "
                                                        : std::string("('in', ") + (link->negated() ? "True" : "False") + ", ";
    }
    out += leafRepr(*inner);
    // Reversed, so that the innermost link closes first. Each tail adds the bracket its head
    // opened, and only the right operands recurse.
    for (auto it = links.rbegin(); it != links.rend(); ++it) out += ", " + pyRepr((*it)->right()) + ")";
    return out;
}

}  // namespace quorvane
