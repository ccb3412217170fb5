// The detokeniser: turns a tokenised script (an SCP file) back into Latin-1 source
// text, every statement byte and name token replaced by its name, and records for each
// line which byte of the file became which byte of the text, so that a statement
// parsed from the text can be placed at its byte offset in the file again.
//
// A file is lines cut at line feeds (carriage returns at a line's end belong to no
// line). A line is: indentation, an optional timeline label ("1:30 "), an optional
// statement byte followed by a blank or the line's end, then text mixed with tokens:
//   "@" h1 h2   function          "^" h1 h2   variable (VARS.DEF)
//   "$" h1 h2   named constant    "`" h1 h2   sound (SOUNDS.DEF, SOUNDS2.DEF)
//   "~" h1 h2   local 0 to 9      "#" h1 h2   definition of this file
//   "." h1 h2 h3 h4   local l (h3 h4) of object o (h1 h2): CURITEM, CURFIG, PLAYER, ENEMY
//   h1 h2 right after a BREAK statement and its blank: a number
// where h1 h2 are high bytes carrying (h1 AND 127) x 64 + (h2 AND 63). Strings in
// double quotes and "//" comments are copied unchanged; "THEN " may be followed by a
// statement byte as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/script/ScriptSymbols.h"

namespace quorvane {

// A position pair of a line: byte `raw` of the file's line decodes to text starting at
// byte `decoded` of the text's line.
struct ScriptColumn {
    int64_t raw = 0;
    int64_t decoded = 0;

    bool operator==(const ScriptColumn&) const = default;
};

struct DecodedScript {
    std::string name;                               // e.g. "FIGURES.scr"
    Bytes text;                                     // Latin-1, lines joined by line feeds
    std::vector<int64_t> lineStarts;                // per line, its byte offset in the file
    std::vector<std::vector<ScriptColumn>> columns;  // per line, ascending, repeats allowed
    std::vector<std::string> unresolved;            // e.g. "@ FIGURES.scr:3 40c1a2"

    bool operator==(const DecodedScript&) const = default;
};

struct ScriptDetokenizer {
    ScriptSymbols symbols;

    explicit ScriptDetokenizer(ScriptSymbols symbols) : symbols(std::move(symbols)) {}

    // Never fails: a token that names nothing adds an `unresolved` entry and its bytes
    // stay in the text.
    DecodedScript decode(ByteView bytes, std::string_view name) const;

    // The file's definitions in order: every "{" (routine), "[" (timeline) and ":"
    // (label, unless a digit stands directly before or after it) outside strings and
    // comments, named by the run of ASCII identifier bytes after it and its blanks and
    // tabs. A "[" or ":" without a name is named "#" and its number; a "{" without one
    // is no definition. Strings are followed across line ends.
    static std::vector<Bytes> definitions(ByteView bytes);
};

}  // namespace quorvane
