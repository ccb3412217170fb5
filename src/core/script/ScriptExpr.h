// ScriptExpr: one expression of a parsed script. An expression is an immutable node
// held through a shared pointer, so copies are cheap and sub-expressions are shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorvane {

class ScriptExpr {
public:
    // The cases in their fixed order. `const` is spelt `constant` here, the word being
    // taken in C++.
    enum class Kind {
        num,       // a number literal: number()
        str,       // a string literal: text()
        name,      // any other identifier, in its own letter case: text()
        variable,  // a global of VARS.DEF, its name in lower case: text()
        constant,  // a named constant of DEFINES.DEF, replaced by its value: number()
        local,     // the process's local ~n: number()
        mlocal,    // local n of an object ("CURFIG.~3"): text() the object word, number() n
        unary,     // text() the operator, items()[0] the operand
        binary,    // text() the operator, items()[0] and items()[1] the operands
        within,    // IN, or NOTIN when negated(): items()[0] the value, items()[1] the list
        call,      // text() the function name, items() the arguments, number() the call id
        list,      // items()
        defid,     // a definition of the file by number ("#12"): number()
    };

    // The operator of a binary expression, read from its text once when it is built:
    // "OR", "AND", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*" and "/"; any other
    // text (the parser's "%") is the remainder.
    enum class Op { orOp, andOp, eq, ne, lt, gt, le, ge, add, sub, mul, div, rem };

    // The number 0.
    ScriptExpr();
    ScriptExpr(const ScriptExpr&) = default;
    ScriptExpr(ScriptExpr&&) noexcept = default;
    ScriptExpr& operator=(const ScriptExpr&) = default;
    ScriptExpr& operator=(ScriptExpr&&) noexcept = default;
    // Frees a node this handle alone holds without recursion, so that a long operator
    // chain ("1 + 1 + ..." is a tree as deep as it is long) cannot exhaust the stack.
    ~ScriptExpr();

    static ScriptExpr num(int64_t n);
    static ScriptExpr str(std::string text);
    static ScriptExpr name(std::string text);
    static ScriptExpr variable(std::string name);
    static ScriptExpr constant(int64_t value);
    static ScriptExpr local(int64_t n);
    static ScriptExpr mlocal(std::string object, int64_t n);
    static ScriptExpr unary(std::string op, ScriptExpr operand);
    static ScriptExpr binary(std::string op, ScriptExpr left, ScriptExpr right);
    static ScriptExpr within(bool negated, ScriptExpr value, ScriptExpr list);
    static ScriptExpr call(std::string name, std::vector<ScriptExpr> args, int64_t id);
    static ScriptExpr list(std::vector<ScriptExpr> items);
    static ScriptExpr defid(int64_t n);

    Kind kind() const { return node_->kind; }
    int64_t number() const { return node_->number; }
    const std::string& text() const { return node_->text; }
    bool negated() const { return node_->negated; }
    const std::vector<ScriptExpr>& items() const { return node_->items; }
    Op op() const { return node_->op; }  // binary

    // Named views of the same payload.
    const ScriptExpr& operand() const { return items()[0]; }      // unary
    const ScriptExpr& left() const { return items()[0]; }         // binary; within: the value
    const ScriptExpr& right() const { return items()[1]; }        // binary; within: the list
    const std::vector<ScriptExpr>& args() const { return items(); }  // call
    int64_t id() const { return number(); }                      // call

    // How deeply the expression really nests: the nodes on the longest path down to a
    // leaf (a leaf is 1), where the left operand of a binary, IN or NOTIN node does not
    // count a step, since it continues a flat chain ("1 + 2 + 3", "A OR B OR C") rather
    // than nesting. Comparing and writing an expression walk such chains in a loop and
    // recurse only this deep, so the parser refuses expressions past a fixed depth.
    int depth() const { return node_->depth; }
    // The nodes on the longest path down to a leaf, every step counted (a flat chain
    // of n terms is n long; saturating). The machine evaluates a short expression by
    // recursion and walks a long chain in a loop.
    int length() const { return node_->length; }

    // Same case and equal payloads throughout, call ids included.
    friend bool operator==(const ScriptExpr& a, const ScriptExpr& b);

private:
    struct Node {
        Kind kind = Kind::num;
        int64_t number = 0;
        std::string text;
        bool negated = false;
        std::vector<ScriptExpr> items;
        int depth = 1;
        int length = 1;
        Op op = Op::rem;
    };
    explicit ScriptExpr(Node node);
    // Whether items()[0] continues a flat chain (binary and within nodes).
    static bool chains(Kind kind) { return kind == Kind::binary || kind == Kind::within; }
    friend std::string pyRepr(const ScriptExpr& expr);

    std::shared_ptr<const Node> node_;
};

// A tuple-like text of the expression with its case as a quoted word, numbers in
// decimal and texts as Python's repr writes them, e.g.
// ('bin', '+', ('var', '_x'), ('num', 1)). A call's id is not written.
std::string pyRepr(const ScriptExpr& expr);

}  // namespace quorvane
