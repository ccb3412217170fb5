// Builds a small synthetic game folder in a temporary directory: the marker files
// that make it a game folder, plus whatever files a test adds, with any letter case.
// Formats' writers (IFF, Flex, ...) produce the bytes that go into it.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/formats/GameFolder.h"
#include "support/TempDir.h"

namespace quorvane::test {

class GameFolderBuilder {
public:
    // With `valid`, writes QUORVANE.EXE and an empty ROOMS folder inside "<tmp>/GAME".
    explicit GameFolderBuilder(bool valid = true);

    // Relative to the game folder, written as spelled (mixed case is kept on disk).
    GameFolderBuilder& file(std::string_view relative, ByteView bytes);
    GameFolderBuilder& file(std::string_view relative, std::string_view text);
    GameFolderBuilder& dir(std::string_view relative);
    // The starting save set beside the game folder.
    GameFolderBuilder& gamedatFile(std::string_view relative, std::string_view text);

    GameFolder folder() const { return GameFolder(root()); }
    std::filesystem::path root() const { return temp_.path() / "GAME"; }
    const TempDir& temp() const { return temp_; }

private:
    TempDir temp_;
};

}  // namespace quorvane::test
