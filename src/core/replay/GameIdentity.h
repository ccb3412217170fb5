// GameIdentity: which game a folder holds, so that saves, autosaves and recordings stay
// with the game they were made in. The id is a digest of what a saved game depends on:
// the compiled scripts (SCRIPT) and the starting levels (INITGAME), file names and
// bytes. Two copies of one release share an id wherever they lie, a game folder moved
// or renamed keeps its id, and a demo, another release or a changed game gets its own.
// The name is the folder's own name, only for people to read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/formats/GameFolder.h"

namespace quorvane {

struct GameIdentity {
    std::string id;    // 16 lower-case hexadecimal digits
    std::string name;  // the game folder's own name

    // Reads the folder's SCRIPT and INITGAME files (not their subfolders); a file that
    // cannot be read counts by its name alone. Never throws.
    static GameIdentity of(const GameFolder& folder);

    // “<name>” (<id>), as messages name a game.
    std::string shown() const;
    // A folder name a person can tell the game by: the name made safe as one file name
    // component (at most 48 bytes), a blank and the id; the id alone without a name.
    std::string folderName() const;
    // The folder in `root` that keeps this game's files: an existing folder whose name
    // is the id or ends in a blank and the id (the game's folder may have been renamed
    // since it was made), else `root` / folderName(). Creates nothing.
    std::filesystem::path folderIn(const std::filesystem::path& root) const;

    // Whether a text is an id: 16 lower-case hexadecimal digits.
    static bool isId(const std::string& text);

    bool operator==(const GameIdentity& other) const { return id == other.id; }
};

// "this save was made in the game “A” (…), not in the open game “B” (…)" as a
// FormatError, when `saved` names another game than `open`; a save that names no game
// (the DOS game's, or an older one of this engine's) passes.
void refuseOtherGame(const std::optional<GameIdentity>& saved, const GameIdentity& open, const std::string& what);

}  // namespace quorvane
