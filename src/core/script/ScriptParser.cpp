// The statement parser: blocks, statement lists, statement forms and tables.
#include "core/script/ScriptParser.h"
#include "core/script/NestingLevel.h"

#include <algorithm>

#include "core/script/PyText.h"
#include "core/script/ScriptSyntax.h"
#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

using ScriptTokens::isDigit;
using ScriptTokens::isIdentifier;
using ScriptTokens::isWhitespace;

// Turns the logical lines of a decoded script into a ScriptFile of blocks, nested statements and
// tables. A single cursor, i_, runs over lines_: the outer loop hands a header to the block
// reader, whose statement list tokenises a line and picks a form by its first token, and nested
// bodies pull their lines through the same cursor. A malformed statement throws ScriptParseError,
// which the nearest enclosing statement list records as a failure before going on. While a block
// is being read, block_ points to it, and definition markers and tables are attached through it.
bool isText(const Line& line, std::string_view text) {
    return std::equal(line.text.begin(), line.text.end(), text.begin(), text.end());
}

bool isOp(const Tok& tok, std::string_view op) { return tok.kind == Tok::Kind::op && tok.s == op; }

template <typename T>
std::span<T> tail(std::span<T> toks, size_t from) {
    // A start past the end gives an empty span, where subspan alone would be undefined.
    return from >= toks.size() ? std::span<T>() : toks.subspan(from);
}

// The index of the first non-whitespace byte after the bracket at the front.
size_t afterBracket(ByteView text) {
    size_t j = 1;
    while (j < text.size() && isWhitespace(text[j])) ++j;
    return j;
}

// A time stamp "S:F" at the front of a statement line, followed by whitespace or the end.
struct Stamp {
    size_t length = 0;  // 0 when the line has none
    std::optional<int64_t> ticks;  // none when S * 30 + F does not fit 64 bits
};

// Accepts digits, a colon and digits: "12:15" gives length 5 and 12 * 30 + 15 = 375 ticks. "12:",
// ":15" and "12:15X" give length 0 and are read as ordinary statement text. A well-formed stamp
// whose ticks overflow keeps its length but has no ticks, so stmt() can tell it from a line
// without a stamp.
Stamp stampOf(ByteView text) {
    size_t k = 0;
    while (k < text.size() && isDigit(text[k])) ++k;
    const size_t colon = k;
    if (colon == 0 || colon >= text.size() || text[colon] != ':') return {};
    ++k;
    while (k < text.size() && isDigit(text[k])) ++k;
    if (k == colon + 1 || (k < text.size() && !isWhitespace(text[k]))) return {};
    const std::optional<int64_t> s = pyInt(latin1String(text.first(colon)));
    const std::optional<int64_t> f = pyInt(latin1String(text.subspan(colon + 1, k - colon - 1)));
    Stamp stamp{k, std::nullopt};
    int64_t ticks = 0;
    if (s && f && !__builtin_mul_overflow(*s, int64_t(30), &ticks) && !__builtin_add_overflow(ticks, *f, &ticks)) {
        stamp.ticks = ticks;
    }
    return stamp;
}

}  // namespace

bool isElse(const Line& line) {
    const Bytes& t = line.text;
    if (t.size() < 4) return false;
    for (size_t k = 0; k < 4; ++k) {
        // Clearing bit 0x20 folds ASCII letters to upper case, so "else" matches too.
        if ((t[k] & ~0x20) != uint8_t("ELSE"[k])) return false;
    }
    return t.size() == 4 || !isIdentifier(t[4]);
}

// Rewrites the first token in place to the identifier that tokenByte() gives for its text.
// Candidates are identifiers, "!" and operators of one control character; a token standing alone,
// or one the table does not hold, stays as it is.
void fixElse(std::span<Tok> toks) {
    if (toks.size() < 2) return;
    Tok& first = toks[0];
    if (first.kind == Tok::Kind::op) {
        const bool control = first.s.size() == 1 && uint8_t(first.s[0]) < 32;
        if (!control && first.s != "!") return;
    } else if (first.kind != Tok::Kind::ident) {
        return;
    }
    const auto& names = ScriptSyntax::tokenByte();
    if (const auto found = names.find(first.s); found != names.end()) {
        first.kind = Tok::Kind::ident;
        first.s = found->second;
    }
}

std::string unexpected(const ExprParser& parser, std::string_view context) {
    const Tok* tok = parser.current();
    std::string message = "unexpected ";
    if (tok == nullptr) {
        message += "''";
    } else if (tok->kind == Tok::Kind::num) {
        message += std::to_string(tok->n);
    } else {
        message += pyRepr(tok->s);
    }
    if (!context.empty()) {
        message += ' ';
        message += context;
    }
    return message;
}

// Returns true when the tokens are used up or just one ")" remains, so callers throw on false.
// Comparing p with the size first keeps the unsigned subtraction from wrapping.
bool leftover(const ExprParser& parser) {
    const size_t left = parser.p < parser.t.size() ? parser.t.size() - parser.p : 0;
    return left == 0 || (left == 1 && isOp(parser.t[parser.p], ")"));
}

ScriptParser::ScriptParser(std::shared_ptr<const DecodedScript> script, ScriptDefs& defs)
    : defs_(defs), file_(ScriptFile::make(script->name, script)) {
    LogicalLines logical = logicalLines(script->text);
    lines_ = std::move(logical.lines);
    defCount_ = logical.defs;
}

ScriptFilePtr ScriptParser::parse(std::shared_ptr<const DecodedScript> script, ScriptDefs& defs) {
    ScriptParser parser(std::move(script), defs);
    parser.parse();
    parser.file_->defCount = parser.defCount_;
    parser.file_->defClaimed = parser.claimed_;
    return parser.file_;
}

ScriptFilePtr ScriptParser::parse(const DecodedScript& script, ScriptDefs& defs) {
    return parse(std::make_shared<const DecodedScript>(script), defs);
}

void ScriptParser::parse() {
    while (i_ < lines_.size()) {
        const Line& line = lines_[i_];
        if (header(line)) {
            parseBlock(line);
        } else if (line.text[0] == '<') {
            ++i_;
            table(line);
        } else {
            file_->failures.push_back({line.no, latin1String(line.text), "outside_block"});
            ++i_;
        }
    }
}

// A header needs text after its bracket within a single line: "{ MAIN" is one, while "{" alone, "{
// {" and a logical line with an embedded newline are not.
bool ScriptParser::header(const Line& line) const {
    const Bytes& t = line.text;
    if (t.size() < 2 || (t[0] != '{' && t[0] != '[')) return false;
    const size_t j = afterBracket(t);
    if (j >= t.size()) return false;
    if (std::find(t.begin() + 1, t.end(), uint8_t('\n')) != t.end()) return false;
    return !(t.size() - j == 1 && (t[j] == '{' || t[j] == '['));
}

void ScriptParser::parseBlock(const Line& line) {
    const Bytes& t = line.text;
    const size_t from = afterBracket(t);
    size_t to = from;
    while (to < t.size() && !isWhitespace(t[to])) ++to;
    const std::string kind = t[0] == '[' ? "timeline" : "routine";
    // The pointer stays good while more blocks are added, because the file holds its blocks
    // through unique_ptr.
    block_ = &file_->addBlock(latin1String(ByteView(t).subspan(from, to - from)), kind, line.no, line.defid);
    if (line.defid) {
        ++claimed_;
        file_->defs[*line.defid] = block_;
    }
    ++i_;
    // stmts(true) sets this to true at a closing bracket or at the next header; running out of
    // lines leaves it false.
    closed_ = false;
    block_->body = stmts(true);
    // A block may end at the next header without its bracket, but not at the end of the
    // file: a script cut short ends inside its last block, and the blocks after the cut
    // are lost. Told at the file's last line.
    if (!closed_) {
        const Line& last = lines_.back();
        file_->failures.push_back({last.no, latin1String(last.text), "the file ends inside block " + block_->name});
    }
    block_ = nullptr;
}

// Reads statements up to a closing bracket, which it consumes, or to the end of the lines. Either
// "}" or "]" closes a list, whichever bracket opened it. With `top` set the list is a block's own
// body, which can also end at the next header.
std::vector<ScriptStmtPtr> ScriptParser::stmts(bool top) {
    std::vector<ScriptStmtPtr> out;
    while (i_ < lines_.size()) {
        const Line& line = lines_[i_];
        if (isText(line, "}") || isText(line, "]")) {
            ++i_;
            if (top) closed_ = true;
            break;
        }
        const Bytes& t = line.text;
        if (top && t.size() > 1 && (t[0] == '{' || t[0] == '[')) {
            // The next block's header; "{ {" is a statement.
            const size_t j = afterBracket(t);
            if (j < t.size() && t[j] != '{' && t[j] != '[') {
                // The header is left unread, so that parse() finds it at i_ and opens the next
                // block.
                closed_ = true;
                break;
            }
        }
        if (t[0] == '<') {
            ++i_;
            table(line);
            continue;
        }
        const size_t start = i_;
        try {
            out.push_back(stmt());
        } catch (const ScriptParseError& e) {
            // A bad statement in a nested braced body is caught by that body's own list, so the
            // enclosing IF or SWITCH survives; a failure in an unbraced branch reaches the list
            // around the whole IF.
            file_->failures.push_back({line.no, latin1String(line.text), e.message});
            // Lines the failed statement already took are not read again, and i_ moves on by at
            // least one line.
            i_ = std::max(i_, start + 1);
        }
    }
    return out;
}

// Reads a branch that starts on the next line: a lone "{" opens a list, other text is one
// statement. A closing bracket makes the branch fail but is left unread, so that it still ends the
// list around it.
std::vector<ScriptStmtPtr> ScriptParser::body() {
    const Line* line = next();
    if (line != nullptr && isText(*line, "{")) {
        ++i_;
        return stmts(false);
    }
    if (line != nullptr && !isText(*line, "}") && !isText(*line, "]")) return {stmt()};
    throw ScriptParseError("missing body");
}

ScriptStmtPtr ScriptParser::stmt() {
    // A run of stamp-only lines is read in a loop: the stamp nearest the statement wins.
    std::optional<int64_t> stamp;
    while (true) {
        if (i_ >= lines_.size()) throw ScriptParseError("time stamp without statement");
        const Line& line = lines_[i_++];
        const Stamp found = stampOf(line.text);
        if (found.length == 0) {
            std::vector<Tok> toks = tokenise(line.text);
            return stmtToks(toks, line, stamp);
        }
        if (!found.ticks) throw ScriptParseError("time stamp out of range");
        stamp = found.ticks;
        size_t rest = found.length;
        while (rest < line.text.size() && isWhitespace(line.text[rest])) ++rest;
        if (rest < line.text.size()) {
            // The offset lets token positions count from the start of the line, not from the text
            // after the stamp. For "1:00 FOO" it is 5.
            std::vector<Tok> toks = tokenise(ByteView(line.text).subspan(rest), int64_t(rest));
            return stmtToks(toks, line, stamp);
        }
    }
}

ScriptStmtPtr ScriptParser::make(std::string op, std::vector<ScriptExpr> args, const Line& line,
                                 std::span<const Tok> toks) const {
    auto s = std::make_shared<ScriptStmt>(std::move(op), std::move(args), line.no);
    // The column is that of the statement's own first token, so a statement written after THEN
    // gets a later offset than its IF. ScriptFile::positions() leaves out statements without a
    // column.
    s->col = line.col0 + (toks.empty() ? 0 : toks[0].pos);
    return s;
}

void ScriptParser::claim(const Line& line, ScriptStmt* stmt) {
    if (!line.defid) return;
    stmt->defid = line.defid;
    ++claimed_;
    // The number maps to the block around the label; the label itself carries it in defid. A
    // number met again replaces its earlier entry.
    file_->defs[*line.defid] = block_;
}

ScriptStmtPtr ScriptParser::stmtToks(std::span<Tok> toks, const Line& line, std::optional<int64_t> ts) {
    // Every way statements nest (braces, branches, ELSE IF chains, CASE lines) passes here.
    const NestingLevel level(nesting_);
    if (nesting_ > maxNesting) throw ScriptParseError("statements nested too deeply");
    ScriptStmtPtr s = statementForm(toks, line);
    // The stamp goes on whatever statementForm() returns: for a stamped CASE line with a statement
    // behind it, that is the surrounding BLOCK and not the CASE.
    if (ts) s->ts = ts;
    return s;
}

// The order of the tests decides the meaning: labels and lone braces are settled before fixElse()
// may rewrite the first token, control keywords come before the general statement table, and a
// name found in both tables is read as a statement, not as a function call.
ScriptStmtPtr ScriptParser::statementForm(std::span<Tok> toks, const Line& line) {
    if (toks.empty()) throw ScriptParseError("empty statement");
    if (isOp(toks[0], ":")) {
        if (toks.size() != 2 || toks[1].kind != Tok::Kind::ident) throw ScriptParseError("bad label");
        ScriptStmtPtr s = make("LABEL", {ScriptExpr::name(toks[1].s)}, line, toks);
        claim(line, s.get());
        return s;
    }
    if (toks.size() == 1 && isOp(toks[0], "{")) {
        ScriptStmtPtr s = make("BLOCK", {}, line, toks);
        s->then = stmts(false);
        return s;
    }
    if (toks[0].kind != Tok::Kind::op && toks[0].kind != Tok::Kind::ident) throw ScriptParseError("unrecognised statement");
    fixElse(toks);
    if (toks[0].kind != Tok::Kind::ident) throw ScriptParseError("unrecognised statement");

    const std::string word = pyUpper(toks[0].s);
    if (word == "IF") return ifStmt(toks, line);
    if (word == "ELSE") throw ScriptParseError("ELSE without IF");
    if (word == "SWITCH") return switchStmt(toks, line);
    if (word == "CASE" || word == "DEFAULT") return caseStmt(toks, line, word);
    if (ScriptSyntax::statements().contains(word)) return namedStmt(toks, line, word);
    if (ScriptSyntax::functions().contains(word)) {
        ExprParser e(toks, defs_, true);
        ScriptExpr call = e.atom();
        if (!leftover(e)) throw ScriptParseError(unexpected(e, "after call"));
        return make("EXPR", {std::move(call)}, line, toks);
    }
    const std::string& s = toks[0].s;
    if (s.starts_with("~") || s.find(".~") != std::string::npos || s.starts_with("_")) return assignment(toks, line);
    throw ScriptParseError("unrecognised statement");
}

// An IF nested in an unbraced branch runs its own loop before the outer IF does, so an ELSE goes
// to the innermost one, as in "IF a THEN IF b THEN x".
ScriptStmtPtr ScriptParser::ifStmt(std::span<Tok> toks, const Line& line) {
    // An ELSE IF chain is one level of nesting however long it is: each ELSE line that
    // holds an IF makes the next link here, in a loop, and the chain's last ELSE ends it.
    ScriptStmtPtr first = ifHead(toks, line);
    // `link` is the IF that the next ELSE belongs to, `first` the one returned. For IF a, ELSE IF
    // b, ELSE c, the second IF becomes the sole entry of the first one's `els`, and c goes into
    // the `els` of the second.
    ScriptStmt* link = first.get();
    while (next() != nullptr && isElse(*next())) {
        const Line& elseLine = lines_[i_++];
        std::vector<Tok> elseToks = tokenise(elseLine.text);
        const std::span<Tok> rest = tail(std::span<Tok>(elseToks), 1);
        fixElse(rest);
        if (rest.empty()) {
            link->els = body();
            break;
        }
        fixElse(rest);  // as reading it as a statement of its own would
        if (rest[0].kind != Tok::Kind::ident || pyUpper(rest[0].s) != "IF") {
            link->els = std::vector<ScriptStmtPtr>{stmtToks(rest, elseLine, std::nullopt)};
            break;
        }
        ScriptStmtPtr inner = ifHead(rest, elseLine);
        link->els = std::vector<ScriptStmtPtr>{inner};
        link = inner.get();
    }
    return first;
}

ScriptStmtPtr ScriptParser::ifHead(std::span<Tok> toks, const Line& line) {
    // Without a THEN this runs to the end, so the condition takes the rest of the line and the
    // branch is looked for below.
    size_t thenAt = 1;
    while (thenAt < toks.size() && !(toks[thenAt].kind == Tok::Kind::ident && pyUpper(toks[thenAt].s) == "THEN")) ++thenAt;
    ExprParser cond(toks.subspan(1, thenAt - 1), defs_, true);
    ScriptExpr condition = cond.full();
    for (size_t k = cond.p; k < cond.t.size(); ++k) {
        if (!isOp(cond.t[k], ")")) throw ScriptParseError(unexpected(cond, "in condition"));
    }
    std::span<Tok> inlinePart = tail(toks, thenAt + 1);
    if (!inlinePart.empty() && isOp(inlinePart.back(), ")")) {
        // Drop trailing ")" while they outnumber the "(".
        auto closing = std::count_if(inlinePart.begin(), inlinePart.end(), [](const Tok& t) { return t.s == ")"; });
        const auto opening = std::count_if(inlinePart.begin(), inlinePart.end(), [](const Tok& t) { return t.s == "("; });
        // The surplus closes a parenthesis opened before THEN. In "IF (a THEN FOO(1))" the part
        // after THEN has two ")" and one "(", so one ")" goes and FOO(1) remains.
        while (!inlinePart.empty() && isOp(inlinePart.back(), ")") && closing > opening) {
            inlinePart = inlinePart.first(inlinePart.size() - 1);
            --closing;
        }
    }

    ScriptStmtPtr s = make("IF", {std::move(condition)}, line, toks);
    if (inlinePart.size() == 1 && isOp(inlinePart[0], "{")) {
        s->then = stmts(false);
        s->braced = true;
    } else if (!inlinePart.empty()) {
        s->then = std::vector<ScriptStmtPtr>{stmtToks(inlinePart, line, std::nullopt)};
    } else if (next() != nullptr && isElse(*next())) {
        // An ELSE directly below means an empty branch; body() would take the ELSE line for the
        // branch and fail.
        s->then = std::vector<ScriptStmtPtr>{};
    } else {
        // Must be looked up before body() consumes the "{".
        s->braced = next() != nullptr && isText(*next(), "{");
        s->then = body();
    }
    return s;
}

ScriptStmtPtr ScriptParser::switchStmt(std::span<Tok> toks, const Line& line) {
    // Taken before anything can throw and before the body is read, so a SWITCH that fails to parse
    // still uses up its number, and an outer SWITCH is numbered before those inside it.
    const int64_t idx = nswitch_++;
    ExprParser e(tail(toks, 1), defs_, true);
    ScriptStmtPtr s = make("SWITCH", {e.full()}, line, toks);
    s->idx = idx;
    if (next() == nullptr || !isText(*next(), "{")) throw ScriptParseError("SWITCH without {");
    ++i_;
    s->then = stmts(false);
    return s;
}

ScriptStmtPtr ScriptParser::caseStmt(std::span<Tok> toks, const Line& line, const std::string& keyword) {
    ExprParser e(tail(toks, 1), defs_, true);
    std::vector<ScriptExpr> args;
    if (keyword == "CASE") args.push_back(e.full());
    ScriptStmtPtr s = make(keyword, std::move(args), line, toks);
    // Without a ":" token on the line, a definition marker stays unclaimed.
    if (std::any_of(toks.begin(), toks.end(), [](const Tok& t) { return isOp(t, ":"); })) claim(line, s.get());
    if (e.atOp(":")) ++e.p;
    if (e.p >= e.t.size()) return s;
    ScriptStmtPtr group = make("BLOCK", {}, line, toks);
    // e.p counts from the token after the keyword, hence the 1. In "CASE 3: FOO 1" the parser
    // stands at 2 behind the colon, so the inner statement starts at token 3, FOO. The BLOCK is
    // needed because the caller takes a single statement.
    group->then = std::vector<ScriptStmtPtr>{s, stmtToks(toks.subspan(1 + e.p), line, std::nullopt)};
    return group;
}

ScriptStmtPtr ScriptParser::namedStmt(std::span<Tok> toks, const Line& line, const std::string& name) {
    if (name == "JUMP" && toks.size() > 1 && isOp(toks[1], "#")) {
        if (toks.size() < 3 || toks[2].kind != Tok::Kind::num) throw ScriptParseError("bad JUMP #id");
        return make(name, {ScriptExpr::defid(toks[2].n)}, line, toks);
    }
    if (name == "LOCALVAR" && toks.size() >= 4 && isOp(toks[2], "=")) {
        if (toks[1].kind == Tok::Kind::num) throw ScriptParseError("bad LOCALVAR");
        // The local is read on its own: a function name there takes no arguments.
        ExprParser local(std::span<const Tok>(), defs_, true);
        ScriptStmtPtr s = make(name, {local.ident(toks[1].s)}, line, toks);
        ExprParser value(tail(toks, 3), defs_, true);
        // The starting value stays out of `args`, which holds just the local.
        s->initial = value.full();
        return s;
    }
    ExprParser e(tail(toks, 1), defs_, !ScriptSyntax::namesOnly().contains(name));
    std::vector<ScriptExpr> args = e.argSeq();
    // Arguments that come as one list are unwrapped into separate ones. The items are copied first
    // because they belong to an element of the vector being replaced.
    if (args.size() == 1 && args[0].kind() == ScriptExpr::Kind::list) args = std::vector<ScriptExpr>(args[0].items());
    if (name == "SETFLAG" && e.atOp("=")) {
        ++e.p;
        args.push_back(e.full());
    }
    if (!leftover(e)) throw ScriptParseError(unexpected(e, "in arguments"));
    return make(name, std::move(args), line, toks);
}

ScriptStmtPtr ScriptParser::assignment(std::span<Tok> toks, const Line& line) {
    ExprParser e(toks, defs_, true);
    ScriptExpr target = e.ident(toks[0].s);
    const auto kind = target.kind();
    const bool assignable = kind == ScriptExpr::Kind::name || kind == ScriptExpr::Kind::variable ||
                            kind == ScriptExpr::Kind::local || kind == ScriptExpr::Kind::mlocal;
    if (toks.size() < 2 || toks[1].kind != Tok::Kind::op || !ScriptSyntax::assignOps().contains(toks[1].s) || !assignable) {
        throw ScriptParseError("unrecognised statement");
    }
    const std::string aop = toks[1].s;
    // For "++" and "--" the value stays 1, and `aop` alone tells them apart.
    ScriptExpr value = ScriptExpr::num(1);
    if (aop != "++" && aop != "--") {
        std::span<const Tok> rest = tail(toks, 2);
        // Declared outside the branch because `rest` may point into it until the value has been
        // parsed.
        std::vector<Tok> nextLine;
        if (rest.empty()) {
            // The value stands on the next line.
            if (i_ >= lines_.size()) throw ScriptParseError("missing value");
            nextLine = tokenise(lines_[i_++].text);
            rest = nextLine;
        }
        ExprParser v(rest, defs_, true);
        value = v.full();
        if (!leftover(v)) throw ScriptParseError(unexpected(v, "after assignment"));
    }
    ScriptStmtPtr s = make("ASSIGN", {std::move(target), std::move(value)}, line, toks);
    s->aop = aop;
    return s;
}

// Splits the text between the angle brackets into an optional name and its values. It throws no
// parse error: a word that is not a number is kept as text. The table goes to the block being
// read, or to the file outside any block.
void ScriptParser::table(const Line& line) {
    ByteView t = pyStrip(line.text);
    while (!t.empty() && t.front() == '<') t = t.subspan(1);
    while (!t.empty() && isWhitespace(t.back())) t = t.first(t.size() - 1);
    while (!t.empty() && t.back() == '>') t = t.first(t.size() - 1);
    t = pyStrip(t);

    ScriptTable result;
    result.line = line.no;
    // Unless an "=" turns up below, the whole text counts as values: "1 2 3" is a nameless table
    // of three numbers.
    ByteView values = t;
    size_t word = 0;
    while (word < t.size() && !isWhitespace(t[word])) ++word;
    if (word > 0) {
        size_t k = word;
        while (k < t.size() && isWhitespace(t[k])) ++k;
        if (k < t.size() && t[k] == '=') {
            result.name = latin1String(t.first(word));
            values = t.subspan(k + 1);
        } else {
            // Handles an "=" inside the first word. For "NAME=1 2" the word ends at 6 and the
            // backward scan stops at eq = 5, giving the name "NAME" and the values "1 2". The last
            // "=" in the word counts.
            size_t eq = word;
            while (eq > 1 && t[eq - 1] != '=') --eq;
            if (eq > 1) {
                result.name = latin1String(t.first(eq - 1));
                values = t.subspan(eq);
            }
        }
    }

    const auto separator = [](uint8_t b) { return isWhitespace(b) || b == '(' || b == ')' || b == ','; };
    size_t k = 0;
    while (true) {
        while (k < values.size() && separator(values[k])) ++k;
        if (k >= values.size()) break;
        // Separators between quotes belong to the text, so "a b" is one value, and a quoted "12"
        // stays text where a bare 12 becomes a number.
        if (values[k] == '"') {
            const auto close = std::find(values.begin() + long(k) + 1, values.end(), uint8_t('"'));
            if (close != values.end()) {
                const size_t end = size_t(close - values.begin());
                result.values.emplace_back(latin1String(values.subspan(k + 1, end - k - 1)));
                k = end + 1;
                continue;
            }
        }
        size_t end = k;
        while (end < values.size() && !separator(values[end])) ++end;
        // The word has at least one byte, since k stands on a byte that is no separator; this
        // makes w[0] valid and keeps the loop advancing.
        const ByteView w = values.subspan(k, end - k);
        const std::string text = latin1String(w);
        if (const std::optional<int64_t> number = pyInt(text)) {
            result.values.emplace_back(*number);
        } else if (w[0] == '"') {
            result.values.emplace_back(w.size() > 1 ? latin1String(w.subspan(1, w.size() - 2)) : std::string());
        } else {
            result.values.emplace_back(text);
        }
        k = end;
    }
    (block_ != nullptr ? block_->tables : file_->tables).push_back(std::move(result));
}

}  // namespace quorvane
