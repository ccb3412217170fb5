// Saved .DEF files (VARS.DEF and SOUNDS.DEF of a save): a block of named integers in a
// fixed text form with DOS line ends, after a head of any bytes that is kept as read:
//
//   head "{ " kind CR LF  ( TAB name " = " [-]digits CR LF )*  "}" CR LF
//
// Also the looser reader of the game's own SCRIPT/VARS.DEF, the source of the script
// variables' default values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct GameFolder;

struct DefItem {
    std::string name;
    int64_t value = 0;

    bool operator==(const DefItem&) const = default;
};

struct DefFile {
    Bytes head;
    std::string kind;
    std::vector<DefItem> items;  // in file order

    bool operator==(const DefFile&) const = default;

    // Reads from the first "{ " after which the rest of the file parses; throws
    // FormatError "not a saved .DEF file" when there is none.
    static DefFile parse(ByteView bytes);
    Bytes encode() const;
    // Name to value; a later item of the same name wins.
    std::map<std::string, int64_t> values() const;
};

// The defaults of the game's SCRIPT/VARS.DEF, in file order, names upper-cased, repeats
// kept. Lines that do not fit are passed over or give 0. Throws FormatError
// "SCRIPT/VARS.DEF not found in <game folder>" and std::system_error on a read failure.
std::vector<DefItem> defaultVars(const GameFolder& game);

}  // namespace quorvane
