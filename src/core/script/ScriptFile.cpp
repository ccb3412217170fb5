// Script files: block ownership, statement walks and statement byte offsets.
#include "core/script/ScriptFile.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quorvane {

// Owns the blocks of a script, walks their nested statements and places them at byte offsets of
// the tokenised file. positions walks each block, converts line and column to an offset through
// the decoder's column maps, then sorts and caches the list; statements returns the tail of that
// list. addBlock does not drop the cache, so blocks and bodies should be complete before positions
// is asked. failureReport merges the decoder's unresolved tokens with the recorded failures.
// Freeing and walking use explicit stacks, so deep nesting costs no call stack.
ScriptStmt::~ScriptStmt() {
    std::vector<ScriptStmtPtr> pending;
    const auto adopt = [&pending](std::optional<std::vector<ScriptStmtPtr>>& list) {
        if (!list) return;
        for (ScriptStmtPtr& stmt : *list) pending.push_back(std::move(stmt));
        list.reset();
    };
    adopt(then);
    adopt(els);
    while (!pending.empty()) {
        ScriptStmtPtr stmt = std::move(pending.back());
        pending.pop_back();
        // Only a statement nobody else holds is freed here; take its children first, so
        // that freeing it recurses no further.
        if (stmt.use_count() == 1) {
            // A statement with other holders keeps its children; whoever releases it last runs
            // this same loop.
            adopt(stmt->then);
            adopt(stmt->els);
        }
    }
}

// A block in a file is owned by the file's unique pointer, so it has no shared count of its own.
// The pointer returned here shares the file's count and keeps the whole file alive. A block
// without a file must itself already be held by a shared pointer.
ScriptBlockPtr ScriptBlock::shared() {
    if (file_ != nullptr) return ScriptBlockPtr(file_->shared_from_this(), this);
    return shared_from_this();
}

// The file has to be made through make_shared, because ScriptBlock::shared calls shared_from_this
// on it.
ScriptFilePtr ScriptFile::make(std::string name, std::shared_ptr<const DecodedScript> source) {
    return std::make_shared<ScriptFile>(Private{}, std::move(name), std::move(source));
}

// The returned reference survives later calls: each block is allocated separately, so growth of
// the list moves only the pointers.
ScriptBlock& ScriptFile::addBlock(std::string name, std::string kind, int64_t line, std::optional<int64_t> defid) {
    auto block = std::make_unique<ScriptBlock>(std::move(name), std::move(kind), line, defid);
    block->file_ = this;
    blocks_.push_back(std::move(block));
    return *blocks_.back();
}

std::vector<ScriptStmtPtr> ScriptFile::walk(const std::vector<ScriptStmtPtr>& statements) {
    // Depth-first with an explicit stack, so that deep nesting cannot exhaust the call stack.
    std::vector<ScriptStmtPtr> out;
    // Each entry is a list and the index of its next statement. The entries point into the
    // statements' own lists, which must not change during the walk.
    std::vector<std::pair<const std::vector<ScriptStmtPtr>*, size_t>> stack{{&statements, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before anything is pushed, since a push may move the stack and
        // invalidate `list` and `next`. `stmt` refers into the statement list and stays valid.
        const ScriptStmtPtr& stmt = (*list)[next++];
        out.push_back(stmt);
        // The `els` list is walked after the whole `then` list: push it first.
        if (stmt->els) stack.emplace_back(&*stmt->els, 0);
        // Last pushed is walked first: for A with then [B] and els [C], followed by D, the result
        // is A, B, C, D.
        if (stmt->then) stack.emplace_back(&*stmt->then, 0);
    }
    return out;
}

namespace {

// Where the names of a token kind are listed, so that a list cut short or damaged is
// named beside the tokens it leaves undecoded.
std::string listedIn(const std::string& kind) {
    if (kind == "^") return ", a name not in SCRIPT/VARS.DEF";
    if (kind == "$") return ", a name not in SCRIPT/DEFINES.DEF";
    if (kind == "`") return ", a name not in SCRIPT/SOUNDS.DEF and SCRIPT/SOUNDS2.DEF";
    return {};
}

}  // namespace

std::vector<std::string> ScriptFile::failureReport(size_t shown) const {
    std::vector<std::pair<int64_t, std::string>> found;  // line, text
    if (source) {
        // The decoder's entries read "<kind> <name>:<line> <hex>".
        for (const std::string& entry : source->unresolved) {
            // Searched from both ends, so the name may hold blanks or colons. In "@ FIGURES.scr:3
            // 40c1a2" the blanks are at 1 and 15 and the colon at 13, which gives kind "@", line
            // "3" and bytes "40c1a2". An entry of another shape is skipped and not counted.
            const size_t space = entry.find(' ');
            const size_t last = entry.rfind(' ');
            const size_t colon = entry.rfind(':', last);
            if (space == std::string::npos || last <= space || colon == std::string::npos || colon < space) continue;
            const std::string kind = entry.substr(0, space);
            const std::string line = entry.substr(colon + 1, last - colon - 1);
            found.emplace_back(std::strtoll(line.c_str(), nullptr, 10),
                               name + ":" + line + ": undecoded token " + entry.substr(last + 1) + " (" + kind +
                                   listedIn(kind) + ")");
        }
    }
    for (const ScriptFailure& failure : failures) {
        found.emplace_back(failure.line, name + ":" + std::to_string(failure.line) + ": " + failure.message);
    }
    // Stable, so on the same line decoder entries stay ahead of the recorded failures.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> report;
    if (found.empty() && blocks_.empty()) report.push_back(name + ": no blocks");
    // With five failures and `shown` at 3, this gives three lines and then "2 more failures".
    for (size_t i = 0; i < found.size() && i < shown; ++i) report.push_back(found[i].second);
    if (found.size() > shown) report.push_back(name + ": " + std::to_string(found.size() - shown) + " more failures");
    return report;
}

const std::vector<ScriptPosition>& ScriptFile::positions() const {
    if (cached_) return *cached_;
    // Nothing is cached here; the static empty list gives the returned reference something lasting
    // to refer to.
    if (!source) {
        static const std::vector<ScriptPosition> none;
        return none;
    }
    std::vector<ScriptPosition> found;
    for (const auto& block : blocks_) {
        for (const ScriptStmtPtr& stmt : walk(block->body)) {
            // Lines count from 1. A statement without a column, or on a line the decoder has no
            // map for, gets no position.
            if (!stmt->col || stmt->line < 1 || size_t(stmt->line - 1) >= source->columns.size()) continue;
            const size_t index = size_t(stmt->line - 1);
            const std::vector<ScriptColumn>& map = source->columns[index];
            if (map.empty()) continue;
            const int64_t col = *stmt->col;
            auto pair = std::find_if(map.begin(), map.end(), [&](const ScriptColumn& c) { return c.decoded == col; });
            // Used when no pair lies at or before the column: raw and decoded are then equal, and
            // the offset is the line start plus the column.
            ScriptColumn at{col, col};
            if (pair != map.end()) {
                at = *pair;
            } else {
                // The nearest mapped position before the column: greatest by raw, then decoded.
                const ScriptColumn* best = nullptr;
                for (const ScriptColumn& c : map) {
                    if (c.decoded > col) continue;
                    if (best == nullptr || c.raw > best->raw || (c.raw == best->raw && c.decoded > best->decoded)) best = &c;
                }
                if (best != nullptr) at = *best;
            }
            const int64_t lineStart = index < source->lineStarts.size() ? source->lineStarts[index] : 0;
            // The distance past the mapped pair is carried over byte for byte. With line start
            // 100, pair raw 5 and decoded 9, and column 12, the offset is 100 + 5 + 3 = 108.
            found.push_back({lineStart + at.raw + (col - at.decoded), stmt, block.get()});
        }
    }
    // statements relies on ascending offsets. Being stable, the sort keeps statements with equal
    // offsets in walk order, an outer one before those nested in it.
    std::stable_sort(found.begin(), found.end(),
                     [](const ScriptPosition& a, const ScriptPosition& b) { return a.offset < b.offset; });
    cached_ = std::move(found);
    return *cached_;
}

std::vector<std::pair<ScriptStmtPtr, ScriptBlock*>> ScriptFile::statements(int64_t from) const {
    const std::vector<ScriptPosition>& all = positions();
    // As the list ascends, everything from the first match on qualifies. An offset past the last
    // statement gives an empty result.
    const auto first =
        std::find_if(all.begin(), all.end(), [&](const ScriptPosition& position) { return position.offset >= from; });
    std::vector<std::pair<ScriptStmtPtr, ScriptBlock*>> out;
    for (auto it = first; it != all.end(); ++it) out.emplace_back(it->stmt, it->block);
    return out;
}

}  // namespace quorvane
