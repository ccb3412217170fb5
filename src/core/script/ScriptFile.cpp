// Script files: block ownership, statement walks and statement byte offsets.
#include "core/script/ScriptFile.h"

#include <algorithm>

namespace quorvane {

ScriptBlockPtr ScriptBlock::shared() {
    if (file_ != nullptr) return ScriptBlockPtr(file_->shared_from_this(), this);
    return shared_from_this();
}

ScriptFilePtr ScriptFile::make(std::string name, std::shared_ptr<const DecodedScript> source) {
    return std::make_shared<ScriptFile>(Private{}, std::move(name), std::move(source));
}

ScriptBlock& ScriptFile::addBlock(std::string name, std::string kind, int64_t line, std::optional<int64_t> defid) {
    auto block = std::make_unique<ScriptBlock>(std::move(name), std::move(kind), line, defid);
    block->file_ = this;
    blocks_.push_back(std::move(block));
    return *blocks_.back();
}

std::vector<ScriptStmtPtr> ScriptFile::walk(const std::vector<ScriptStmtPtr>& statements) {
    // Depth-first with an explicit stack, so that deep nesting cannot exhaust the call stack.
    std::vector<ScriptStmtPtr> out;
    std::vector<std::pair<const std::vector<ScriptStmtPtr>*, size_t>> stack{{&statements, 0}};
    while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list->size()) {
            stack.pop_back();
            continue;
        }
        const ScriptStmtPtr& stmt = (*list)[next++];
        out.push_back(stmt);
        // The `els` list is walked after the whole `then` list: push it first.
        if (stmt->els) stack.emplace_back(&*stmt->els, 0);
        if (stmt->then) stack.emplace_back(&*stmt->then, 0);
    }
    return out;
}

const std::vector<ScriptPosition>& ScriptFile::positions() const {
    if (cached_) return *cached_;
    if (!source) {
        static const std::vector<ScriptPosition> none;
        return none;
    }
    std::vector<ScriptPosition> found;
    for (const auto& block : blocks_) {
        for (const ScriptStmtPtr& stmt : walk(block->body)) {
            if (!stmt->col || stmt->line < 1 || size_t(stmt->line - 1) >= source->columns.size()) continue;
            const size_t index = size_t(stmt->line - 1);
            const std::vector<ScriptColumn>& map = source->columns[index];
            if (map.empty()) continue;
            const int64_t col = *stmt->col;
            auto pair = std::find_if(map.begin(), map.end(), [&](const ScriptColumn& c) { return c.decoded == col; });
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
            found.push_back({lineStart + at.raw + (col - at.decoded), stmt, block.get()});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const ScriptPosition& a, const ScriptPosition& b) { return a.offset < b.offset; });
    cached_ = std::move(found);
    return *cached_;
}

std::vector<std::pair<ScriptStmtPtr, ScriptBlock*>> ScriptFile::statements(int64_t from) const {
    const std::vector<ScriptPosition>& all = positions();
    const auto first =
        std::find_if(all.begin(), all.end(), [&](const ScriptPosition& position) { return position.offset >= from; });
    std::vector<std::pair<ScriptStmtPtr, ScriptBlock*>> out;
    for (auto it = first; it != all.end(); ++it) out.emplace_back(it->stmt, it->block);
    return out;
}

}  // namespace quorvane
