// ExprParser: script tokens to expression trees. Precedence, lowest first, every
// binary level left-associative:
//   OR (or "||")  <  AND (or "&&")  <  comparisons, IN, NOTIN  <  "+" "-"  <  "*" "/" "%"
//   <  unary signs  <  operands.
// "=" in an expression is an equality test. Identifiers resolve to locals ("~3"),
// object locals ("CURFIG.~2"), function calls (each with a fresh call id from the
// shared definitions), constants, global variables or plain names.
//
// Arguments of a statement are separated by blanks or commas: inside a group or an
// argument list a "+" or "-" is binary only when it is spaced like the token after it,
// so "X - 1" and "X-1" are one argument and "X -1" two.
//
// Nesting is bounded: parentheses, signs and calls may nest at most `maxNesting`
// deep and a tree may nest at most `maxDepth` deep (ScriptExpr::depth); past that the
// expression fails with "expression nested too deeply" instead of exhausting the stack.
// A flat chain of one precedence level ("1 + 1 + ...", "A OR B OR ...") is built in a
// loop and is no nesting, however long: writing, comparing, freeing and evaluating it
// walk it in a loop too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/script/ScriptDefs.h"
#include "core/script/ScriptExpr.h"
#include "core/script/ScriptTokeniser.h"

namespace quorvane {

class ExprParser {
public:
    static constexpr int maxNesting = 128;
    static constexpr int maxDepth = 256;

    // `calls` false reads function names as plain names (the arguments of MOTION). The
    // parser reads the tokens in place: they must outlive it, unless it is given them
    // to keep.
    ExprParser(std::span<const Tok> tokens, ScriptDefs& defs, bool calls = true);
    ExprParser(std::vector<Tok>&& tokens, ScriptDefs& defs, bool calls = true);
    ExprParser(const ExprParser&) = delete;
    ExprParser& operator=(const ExprParser&) = delete;

    const std::vector<Tok> kept;  // the tokens when given to keep
    const std::span<const Tok> t;
    ScriptDefs& defs;
    const bool calls;
    size_t p = 0;  // the current token
    int sym = 0;   // inside a group or an argument list when above 0

    // One whole expression from `p`; `p` is left after it. Throws ScriptParseError.
    ScriptExpr full();
    // The grammar levels below `full` (`and` is spelt `andExpr`, the word being taken
    // in C++).
    ScriptExpr andExpr();
    ScriptExpr cmp();
    ScriptExpr add();
    ScriptExpr unary();
    ScriptExpr atom();

    // Arguments separated by blanks or commas, as long as one can start.
    std::vector<ScriptExpr> argSeq();
    // With `p` on a "(": the items up to the matching ")" (which may be missing).
    std::vector<ScriptExpr> groupItems();
    // The expression of an identifier's text (already consumed).
    ScriptExpr ident(const std::string& s);

    // Whether the current token can begin an argument.
    bool startable() const;
    // Whether a "+" or "-" at `p` is a binary operator here.
    bool binaryOK() const;

    // The current token, or null at the end (or on a token of kind `end`).
    const Tok* current() const;
    bool atOp(std::string_view op) const;

private:
    ScriptExpr multiplicative();
    ScriptExpr bounded(ScriptExpr expr) const;

    int nesting_ = 0;
};

}  // namespace quorvane
