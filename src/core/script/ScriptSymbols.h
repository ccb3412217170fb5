// ScriptSymbols: the names behind the numbers of a tokenised script. The statement and
// function tables are fixed; the variables, named constants and sounds are read from
// the symbol lists of the game's SCRIPT folder, where a name's number is its 0-based
// place among the lines that yield a name.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

struct ScriptSymbols {
    std::vector<Bytes> variables;  // VARS.DEF, in file order
    std::vector<Bytes> defines;    // DEFINES.DEF, in file order
    std::vector<Bytes> sounds;     // SOUNDS.DEF, then SOUNDS2.DEF numbered on from it
    std::map<int64_t, Bytes> functions;   // function id to name
    std::map<int64_t, Bytes> statements;  // statement byte to name

    // Empty name lists with the fixed statement and function tables.
    ScriptSymbols();
    // Reads SCRIPT/VARS.DEF, DEFINES.DEF, SOUNDS.DEF and SOUNDS2.DEF in that order. A
    // missing list throws FormatError "SCRIPT/<file> not found in <folder>"; a read
    // failure is passed on unchanged.
    explicit ScriptSymbols(const GameFolder& game);

    // The names of one symbol list: each line (pySplitLines) that starts, after
    // whitespace, with an ASCII letter or the underscore gives that byte and the
    // identifier bytes after it; other lines give nothing and take no number.
    static std::vector<Bytes> names(ByteView list);

    bool operator==(const ScriptSymbols&) const = default;
};

}  // namespace quorvane
