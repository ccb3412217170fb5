// The DOS game's install options file INSTALL.OPT: lines of key=value text in the game
// folder, read for the starting settings and for the scripts' option queries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

// The text of the folder's INSTALL.OPT (found without regard to case), decoded as UTF-8;
// none when the file is missing or cannot be read.
std::optional<std::string> readInstallOpt(const GameFolder& game);

// What is wrong with the folder's INSTALL.OPT, each line naming the file and what the
// settings then take instead: bytes that are not text, no setting the game reads, a
// setting missing or whose value does not read. Empty for a sound file and for none (a
// missing file is the data check's to report); a file that cannot be read is one line.
std::vector<std::string> installOptProblems(const GameFolder& game);
// The same for the file's bytes.
std::vector<std::string> installOptProblems(ByteView file);

// UTF-8 bytes to text, each ill-formed part replaced by U+FFFD the standard way (one
// replacement per maximal ill-formed subpart, as Python's "replace" handler does).
std::string decodeUTF8Replacing(ByteView bytes);

}  // namespace quorvane
