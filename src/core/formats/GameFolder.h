// GameFolder: the user's copy of the game, read where it lies and never written.
// Every game file is found through it, each path component matched without regard to
// letter case, since copies of the DOS game come with any case on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct GameFolder {
    // The folder exactly as given: not standardised, links not resolved.
    std::filesystem::path url;

    GameFolder() = default;
    explicit GameFolder(std::filesystem::path folder) : url(std::move(folder)) {}

    // The folder named by QUORVANE_DATA when it is set and not empty.
    static std::optional<GameFolder> fromEnvironment();

    // True when "QUORVANE.EXE" resolves and "ROOMS" resolves to a folder.
    bool isValid() const;
    // Why the folder is not a game folder, for a message ("QUORVANE.EXE and ROOMS not
    // found in it", "ROOMS is a file, not a folder"); the empty text when it is one.
    std::string problem() const;

    // The existing entry for a "/"-separated relative path, spelled as on disk, or none.
    // Empty components are dropped; "." and ".." never match. No cache: every call
    // lists each directory on the way afresh.
    std::optional<std::filesystem::path> resolve(std::string_view path) const;

    // The whole file. Throws FormatError "<path> not found in <folder>" when the path does
    // not resolve, and std::system_error when the file system refuses the read.
    Bytes read(std::string_view path) const;

    // Names in a directory, sorted by code point, optionally only those whose extension
    // equals `ext` without regard to case. A missing directory gives the empty list.
    std::vector<std::string> list(std::string_view dir, std::optional<std::string_view> ext = std::nullopt) const;

    // INITGAME inside the folder (the starting level files), or none.
    std::optional<std::filesystem::path> initgame() const;
    // GAMEDAT beside the folder (the starting save set), or none.
    std::optional<std::filesystem::path> gamedat() const;

    // The folder's absolute path without a trailing "/", as messages name it.
    std::string displayPath() const;
};

// Directory entry names in the order the file system returns them, "." and ".."
// excluded and hidden entries included; none when the directory cannot be listed.
std::optional<std::vector<std::string>> listDirectory(const std::filesystem::path& dir);

// A folder's own name, also for a path written with a trailing separator; the path
// itself when it has no name ("/").
std::string folderName(const std::filesystem::path& path);

// The whole file, or std::system_error naming the path.
Bytes readWholeFile(const std::filesystem::path& file);

}  // namespace quorvane
