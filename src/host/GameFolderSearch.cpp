// GameFolderSearch: breadth first over at most three levels.
#include "host/GameFolderSearch.h"

#include <vector>

namespace quorvane::GameFolderSearch {

namespace fs = std::filesystem;

namespace {

constexpr int levels = 3;  // the chosen folder, its children, its grandchildren

// Subfolders in the order the listing gives them, without hidden ones.
std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> out;
    const std::optional<std::vector<std::string>> names = listDirectory(folder);
    if (!names) return out;
    for (const std::string& name : *names) {
        if (name.empty() || name.front() == '.') continue;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(folder / name, error);
        if (!error && fs::is_directory(status)) out.push_back(folder / name);
    }
    return out;
}

}  // namespace

std::optional<GameFolder> find(const fs::path& in) {
    std::vector<fs::path> level{in};
    for (int depth = 1;; ++depth) {
        for (const fs::path& folder : level) {
            GameFolder candidate(folder);
            if (candidate.isValid()) return candidate;
        }
        if (depth == levels) return std::nullopt;
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            std::vector<fs::path> below = subfolders(folder);
            next.insert(next.end(), below.begin(), below.end());
        }
        if (next.empty()) return std::nullopt;
        level = std::move(next);
    }
}

}  // namespace quorvane::GameFolderSearch
