// The search that turns a folder chosen by the user into a game folder: the folder
// itself, or one up to two levels below it, breadth first, so that the chosen folder
// wins over its children and a child over a grandchild; between game folders on one
// level, the one listed first wins. Hidden entries are skipped, and only entries the
// file system reports as folders (links are not followed) are searched.
#pragma once

#include <filesystem>
#include <optional>

#include "core/formats/GameFolder.h"

namespace quorvane::GameFolderSearch {

// The game folder at or below `in`, or none. Never fails: folders that cannot be
// listed are skipped.
std::optional<GameFolder> find(const std::filesystem::path& in);

}  // namespace quorvane::GameFolderSearch
