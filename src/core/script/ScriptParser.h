// ScriptParser: one decoded script to its ScriptFile: routine ("{ NAME") and timeline
// ("[ NAME") blocks with their statement trees, data tables ("<NAME = 1 2>"), the
// definition numbers that blocks, labels and case lines claim, and one failure for
// each statement that does not parse. A failure never stops the file: it is recorded
// with the line where the statement began, and parsing goes on after the lines the
// statement consumed.
//
// Statements: labels (": NAME"), braced groups, IF with inline or braced branches and
// ELSE lines (an ELSE binds to the innermost IF that ends just before it), SWITCH with
// CASE and DEFAULT, JUMP #n, LOCALVAR, assignments ("~1 += 2", "_x ++"), function
// calls standing alone, and every statement of the token table with its arguments. A
// statement may carry a time stamp "S:F" of S * 30 + F ticks ("1:15" is 45), as the
// entries of a timeline do; a stamp alone on its line stamps the next statement (the
// stamp nearest it wins), and fails with "time stamp without statement" at the end of
// the script; a stamp past 64 bits fails with "time stamp out of range".
//
// Statements may nest at most `maxNesting` deep (braces, IF branches, CASE lines); a
// deeper one fails with "statements nested too deeply", so that parsing cannot exhaust
// the stack. An ELSE IF chain is read in a loop and counts as one level, however long
// (walking, compiling and freeing the tree follow such chains without recursion).
//
// A block ends at its closing bracket or at the next block's header; a file that ends
// inside a block (a script cut short) fails with "the file ends inside block <NAME>" at
// its last line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/ExprParser.h"
#include "core/script/ScriptDefs.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptTokeniser.h"

namespace quorvane {

class ScriptParser {
public:
    static constexpr int maxNesting = 128;

    // Never throws for anything in the text: every problem becomes a failure of the file.
    static ScriptFilePtr parse(std::shared_ptr<const DecodedScript> script, ScriptDefs& defs);
    static ScriptFilePtr parse(const DecodedScript& script, ScriptDefs& defs);

private:
    ScriptParser(std::shared_ptr<const DecodedScript> script, ScriptDefs& defs);

    void parse();
    bool header(const Line& line) const;
    void parseBlock(const Line& line);
    std::vector<ScriptStmtPtr> stmts(bool top);
    std::vector<ScriptStmtPtr> body();
    ScriptStmtPtr stmt();
    // The statement forms work on the tokens of a line in place: a statement nested in
    // another (an inline branch, the rest of a CASE line) is a tail of its tokens.
    ScriptStmtPtr stmtToks(std::span<Tok> toks, const Line& line, std::optional<int64_t> ts);
    ScriptStmtPtr statementForm(std::span<Tok> toks, const Line& line);
    ScriptStmtPtr ifStmt(std::span<Tok> toks, const Line& line);
    // One IF with its condition and THEN branch, without its ELSE.
    ScriptStmtPtr ifHead(std::span<Tok> toks, const Line& line);
    ScriptStmtPtr switchStmt(std::span<Tok> toks, const Line& line);
    ScriptStmtPtr caseStmt(std::span<Tok> toks, const Line& line, const std::string& keyword);
    ScriptStmtPtr namedStmt(std::span<Tok> toks, const Line& line, const std::string& name);
    ScriptStmtPtr assignment(std::span<Tok> toks, const Line& line);
    void claim(const Line& line, ScriptStmt* stmt);
    void table(const Line& line);

    ScriptStmtPtr make(std::string op, std::vector<ScriptExpr> args, const Line& line, std::span<const Tok> toks) const;
    const Line* next() const { return i_ < lines_.size() ? &lines_[i_] : nullptr; }

    ScriptDefs& defs_;               // shared with every expression parser
    ScriptFilePtr file_;             // the file being built
    std::vector<Line> lines_;        // the script's logical lines
    int64_t defCount_ = 0;           // definition markers of the whole text
    size_t i_ = 0;                   // the next line to read
    ScriptBlock* block_ = nullptr;   // the block being filled
    int64_t nswitch_ = 0;            // SWITCH statements so far
    int64_t claimed_ = 0;            // definition numbers attached so far
    int nesting_ = 0;                // statements being read inside one another
    bool closed_ = false;            // the block being filled met its end before the file's
};

// Whether a logical line continues an IF: "ELSE" in any letter case, alone or
// followed by a byte that is not an identifier byte.
bool isElse(const Line& line);

// The tokens after an ELSE, or the tokens of a statement, with a raw statement byte
// left in the text (a letter such as "I", "!" or a control character) read as the
// statement it stands for, when at least two tokens are given.
void fixElse(std::span<Tok> toks);

// "unexpected <token> <context>": the parser's current token as a repr, a number in
// decimal, or '' at the end; no blank when the context is empty.
std::string unexpected(const ExprParser& parser, std::string_view context);

// No tokens left, or only one ")".
bool leftover(const ExprParser& parser);

}  // namespace quorvane
