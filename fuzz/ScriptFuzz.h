// The symbols and definitions the script targets read with: a few names of each list,
// so that name tokens, constants and variables resolve as in a game.
#pragma once

#include "core/script/ScriptDefs.h"
#include "core/script/ScriptSymbols.h"

namespace quorvane::fuzz {

inline Bytes asBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline ScriptSymbols scriptSymbols() {
    ScriptSymbols symbols;
    symbols.variables = {asBytes("_score"), asBytes("_lives")};
    symbols.defines = {asBytes("_MAX"), asBytes("_ON")};
    symbols.sounds = {asBytes("STEP"), asBytes("DOOR")};
    return symbols;
}

inline ScriptDefs scriptDefs() {
    ScriptDefs defs;
    defs.readConsts(asBytes("_MAX 9\n_ON 1\n"));
    defs.readVars(asBytes("_score = 0\n_lives = _MAX\n"));
    return defs;
}

}  // namespace quorvane::fuzz
