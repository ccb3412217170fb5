// ScriptDefs: the script symbols that carry values, shared by one session's parsers and
// script machine: the named constants of SCRIPT/DEFINES.DEF, the global variables of
// SCRIPT/VARS.DEF with their starting values, and the counter of function-call ids.
//
// Both files are Latin-1 lines cut at line feeds. A name is an underscore and the
// identifier bytes after it, stored in lower case.
//   DEFINES.DEF: name, whitespace, optional "-", digits; the rest is ignored.
//   VARS.DEF:    name, "=", a value token up to the next whitespace (blanks allowed
//                around "="); the token is a number, else a constant's name, else 0.
// Lines of any other form are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

class ScriptDefs {
public:
    std::map<std::string, int64_t> consts;  // by lower-case name
    std::map<std::string, int64_t> vars;    // by lower-case name, their starting values
    int64_t nextCallID = 0;                 // the last call id handed out

    ScriptDefs() = default;
    // Reads DEFINES.DEF, then VARS.DEF. A missing file throws FormatError
    // "SCRIPT/<file> not found in <folder>"; a read failure is passed on.
    explicit ScriptDefs(const GameFolder& game);

    // The two readers on a file's bytes; `readVars` looks value names up in `consts`.
    void readConsts(ByteView definesDef);
    void readVars(ByteView varsDef);
};

}  // namespace quorvane
