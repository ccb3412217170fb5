// The parsed form of one script: statements (ScriptStmt), blocks (ScriptBlock), data
// tables (ScriptTable) and the file (ScriptFile), which also maps every statement back
// to its byte offset in the tokenised file through the detokeniser's column maps.
//
// Ownership: a file owns its blocks, a block its statements. A block reaches its file
// through a plain back-pointer, and whoever must keep a block alive holds
// `block.shared()`, a pointer that shares ownership of the whole file; so a running
// block always reaches its file, and file and blocks form no reference cycle. A block
// made on its own (with std::make_shared, for a process that runs no script) has no file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptExpr.h"
#include "core/script/ScriptValue.h"

namespace quorvane {

class ScriptStmt;
class ScriptBlock;
class ScriptFile;
using ScriptStmtPtr = std::shared_ptr<ScriptStmt>;
using ScriptBlockPtr = std::shared_ptr<ScriptBlock>;
using ScriptFilePtr = std::shared_ptr<ScriptFile>;

// One statement.
class ScriptStmt {
public:
    ScriptStmt(std::string op, std::vector<ScriptExpr> args, int64_t line)
        : op(std::move(op)), args(std::move(args)), line(line) {}
    ScriptStmt(const ScriptStmt&) = default;
    ScriptStmt& operator=(const ScriptStmt&) = delete;
    // Frees the statements nested in this one with a list of its own, not by recursion,
    // so that a long ELSE IF chain cannot exhaust the stack.
    ~ScriptStmt();

    // The statement's name in upper case, or one of the parser's kinds LABEL, BLOCK,
    // ASSIGN and EXPR.
    const std::string op;
    std::vector<ScriptExpr> args;
    const int64_t line;                 // 1-based decoded line where it begins
    std::optional<int64_t> ts;          // time stamp in ticks, in a timeline block
    std::string aop;                    // the operator of an ASSIGN
    std::optional<std::vector<ScriptStmtPtr>> then;  // IF branch, SWITCH body, BLOCK
    std::optional<std::vector<ScriptStmtPtr>> els;   // IF's ELSE branch
    bool braced = false;                // an IF branch written as a braced block below
    std::optional<int64_t> defid;       // definition number of a LABEL
    std::optional<int64_t> idx;         // number of a SWITCH within its file
    std::optional<int64_t> col;         // byte column within decoded line `line`
    std::optional<ScriptExpr> initial;  // starting value of a LOCALVAR
};

// One data table: "<NAME = 1 2 "text">".
struct ScriptTable {
    std::optional<std::string> name;
    std::vector<ScriptValue> values;
    int64_t line = 0;

    bool operator==(const ScriptTable&) const = default;
};

// One block of a script: a routine ("{") or a timeline ("[").
class ScriptBlock : public std::enable_shared_from_this<ScriptBlock> {
public:
    // A block without a file; a file's blocks are made by ScriptFile::addBlock.
    ScriptBlock(std::string name, std::string kind, int64_t line, std::optional<int64_t> defid)
        : name(std::move(name)), kind(std::move(kind)), line(line), defid(defid) {}

    const std::string name;
    const std::string kind;  // "routine" or "timeline"
    const int64_t line;      // 1-based line of the header
    const std::optional<int64_t> defid;
    std::vector<ScriptStmtPtr> body;
    std::vector<ScriptTable> tables;

    // The file the block belongs to, or null.
    ScriptFile* file() const { return file_; }
    // An owning pointer to this block: it keeps the block's whole file alive. A block
    // without a file must itself be owned by a std::shared_ptr.
    ScriptBlockPtr shared();

private:
    friend class ScriptFile;
    ScriptFile* file_ = nullptr;
};

// The failure of one statement, thrown by the parsers and kept in the file's failures.
struct ScriptParseError : std::runtime_error {
    explicit ScriptParseError(const std::string& message) : std::runtime_error(message), message(message) {}
    std::string message;
};

struct ScriptFailure {
    int64_t line = 0;     // where the failed statement began
    std::string text;     // that logical line's text
    std::string message;  // the parse error's message

    bool operator==(const ScriptFailure&) const = default;
};

// A statement's byte offset in the tokenised file, with its block.
struct ScriptPosition {
    int64_t offset = 0;
    ScriptStmtPtr stmt;
    ScriptBlock* block = nullptr;
};

// One parsed script. Always owned by a std::shared_ptr (made by `make`).
class ScriptFile : public std::enable_shared_from_this<ScriptFile> {
    struct Private {};

public:
    static ScriptFilePtr make(std::string name, std::shared_ptr<const DecodedScript> source = nullptr);
    ScriptFile(Private, std::string name, std::shared_ptr<const DecodedScript> source)
        : name(std::move(name)), source(std::move(source)) {}
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    const std::string name;  // the decoded script's name
    std::vector<ScriptTable> tables;           // tables outside any block
    std::map<int64_t, ScriptBlock*> defs;      // blocks by definition number
    std::vector<ScriptFailure> failures;
    int64_t defCount = 0;    // definition markers of the text
    int64_t defClaimed = 0;  // markers the parser attached to a block or label
    std::shared_ptr<const DecodedScript> source;

    // The file's blocks in file order.
    const std::vector<std::unique_ptr<ScriptBlock>>& blocks() const { return blocks_; }

    // What went wrong in reading the script, for the user, in line order: each token the
    // decoder could not name ("<name>:<line>: undecoded token <hex> (<kind>)", for a
    // name token with the list it is missing from: "(^, a name not in SCRIPT/VARS.DEF)") and each
    // statement that failed to parse ("<name>:<line>: <message>"); "<name>: no blocks"
    // for a file that defines nothing. At most `shown` lines, then "<name>: <n> more
    // failures". Empty for a sound file.
    std::vector<std::string> failureReport(size_t shown = 5) const;
    // Appends a new block that belongs to this file and returns it.
    ScriptBlock& addBlock(std::string name, std::string kind, int64_t line, std::optional<int64_t> defid);

    // Every statement of the list and of the `then` and `els` lists nested in it, each
    // before the statements nested in it.
    static std::vector<ScriptStmtPtr> walk(const std::vector<ScriptStmtPtr>& statements);

    // Every statement with a column, placed at its byte offset in the tokenised file,
    // sorted by offset (equal offsets in block and walk order). Computed once and kept;
    // empty, and not kept, when the file has no decoded source.
    const std::vector<ScriptPosition>& positions() const;
    // The statements of the first position at or after `from` and of every later
    // position, in order; empty when no position qualifies.
    std::vector<std::pair<ScriptStmtPtr, ScriptBlock*>> statements(int64_t from) const;

    // The kept positions, once computed.
    const std::optional<std::vector<ScriptPosition>>& cached() const { return cached_; }

private:
    std::vector<std::unique_ptr<ScriptBlock>> blocks_;
    mutable std::optional<std::vector<ScriptPosition>> cached_;
};

}  // namespace quorvane
