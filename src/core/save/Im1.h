// Im1: the .IM1 save file, one SaveFlex archive per saved game. Entry 0 is a thumbnail
// picture (or empty); every later entry is one file of the save (MISC.DAT, SCRIPT.DAT,
// LISTS.FLX, VARS.DEF, SOUNDS.DEF and the level files) with its stored size, original
// size, a codec flag and its name in the index record's tail. Members are always
// stored as they are; the DOS game's compressed form is recognised and refused.
//
// Unpacking into a folder checks the whole archive and every member name first, so a
// damaged archive or a name that is not a plain file name writes nothing, and a member
// can never land outside the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/save/SaveFlex.h"

namespace quorvane {

struct Im1Entry {
    std::string name;  // Latin-1, up to the first NUL of the name field
    int64_t flag = 0;  // 0: stored as is
    int64_t originalSize = 0;
    Bytes data;        // the stored bytes

    bool operator==(const Im1Entry&) const = default;
};

// Members by name; std::map keeps them in byte order of their UTF-8 names, the order
// in which the writer stores them.
using SaveFiles = std::map<std::string, Bytes>;

namespace Im1 {

// The DOS game's 62-byte save signature, the header comment of a save with a thumbnail.
extern const std::string comment;
// The maker's 28-byte notice, the header comment without a thumbnail (and of LISTS.FLX).
extern const std::string notice;

struct Entries {
    std::vector<Im1Entry> members;  // entries 1 to n in index order
    Bytes thumbnail;                // entry 0's data
    SaveFlex flex;
};

struct Unpacked {
    SaveFiles files;                 // a later member of the same name wins
    std::vector<std::string> names;  // in index order, repeats kept
    Bytes thumbnail;
};

// The .IM1 bytes of the members and an optional thumbnail (an empty one counts as none).
Bytes pack(const SaveFiles& files, const std::optional<Bytes>& thumbnail);
// Every item of the folder that is not itself a folder becomes a member under its file
// name (hidden files too). Throws std::system_error when the folder cannot be listed or
// a file cannot be read.
Bytes pack(const std::filesystem::path& directory, const std::optional<Bytes>& thumbnail);

// Throws the SaveFlex failures, "empty .IM1", and the bounds message for a member
// whose index tail is shorter than 5 bytes.
Entries entries(ByteView bytes);

// Throws as entries(), and "compressed .IM1 member (codec 11c8:0837 not implemented)"
// or "<name>: stored size <n> != original size <m>"; members with an empty name are
// passed over.
Unpacked unpack(ByteView bytes);

// Unpacks and writes each member whole as a file of its name in `directory`, made
// with its parents when missing. Throws as unpack() and FormatError "member <name> is
// not a plain file name" for a name holding "/" or "\" or being "." or "..", "<name>
// appears twice in the save" for a repeated name and "<name> and <name> name one file
// of the save" for two that differ only in letter case, all before the folder is
// touched; then std::system_error for the first file that cannot be written (members
// written before it stay).
Unpacked unpack(ByteView bytes, const std::filesystem::path& to);

}  // namespace Im1

}  // namespace quorvane
