// Writes the game's script files for tests: readable script source in, tokenised SCP
// bytes out (the inverse of the engine's detokeniser), plus the symbol lists
// (VARS.DEF, DEFINES.DEF, SOUNDS.DEF, SOUNDS2.DEF) and level lists (<LEVEL>.LVL).
// Every test that needs a script writes it as text through this writer.
//
// How source becomes bytes. The source is UTF-8 text whose characters are Latin-1;
// each becomes one byte. Lines are cut at line feeds and encoded one by one:
//   - indentation (blanks and tabs) and a timeline label ("1:30 ") stay text;
//   - a statement name at the start of a line (after those) or after "THEN " and any
//     blanks, followed by a blank or the line's end, becomes its statement byte;
//   - after a BREAK statement and its blanks, a number 0 to 8191 written without
//     leading zeros becomes two high bytes;
//   - outside strings ("...", closed at the latest by the line's end) and comments
//     ("//" to the line's end), each run of identifier bytes is looked up, whole and
//     with its case, in this order: an object local "CURITEM.~3" (objects CURITEM,
//     CURFIG, PLAYER, ENEMY; one digit) becomes "." and four high bytes; a function
//     name becomes "@" h1 h2; a variable "^", a named constant "$", a sound "`"; the
//     name of one of the file's definitions becomes "#" h1 h2 (see `references`).
//     The first entry of a list wins when a name occurs twice. A run that directly
//     follows "{", "[" or ":" (after blanks and tabs) names a definition and stays text;
//   - "~" and a digit becomes "~" h1 h2;
//   - everything else, high bytes included, is copied unchanged.
// Definition numbers are those the detokeniser finds in the written bytes; `encode`
// throws std::logic_error in the rare case that a "#" token itself would change them.
//
// What does not come back. decode(encode(source)) == source whenever the source is in
// the detokeniser's own form. It differs where the format cannot hold the source:
// several blanks after a statement or a name token, or several blanks and tabs after a
// timeline label, decode as one blank; trailing blanks are dropped; a line whose first
// character is a statement's byte followed by a blank ("X = 1": X is BREAK's byte) or
// raw token bytes read as statements and tokens. `encodeExact` checks the round trip
// and throws std::invalid_argument naming the first line that differs; `encode` writes
// such sources faithfully, which is how tests build unusual files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/script/ScriptDefs.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptSymbols.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test {

// The two high bytes that carry a token's number v (0 to 8191): 128 + v / 64 and
// 128 + v % 64, with bit 6 of the second byte set when `bit6` is (the reader ignores it).
std::array<uint8_t, 2> tokenBytes(int v, bool bit6 = false);

class ScriptWriter {
public:
    struct Symbol {
        std::string name;
        std::string value;
    };

    std::vector<Symbol> variables;     // VARS.DEF: "<name> = <value>"
    std::vector<Symbol> defines;       // DEFINES.DEF: "<name> <value>"
    std::vector<std::string> sounds;   // SOUNDS.DEF: one name a line
    std::vector<std::string> sounds2;  // SOUNDS2.DEF, numbered on from SOUNDS.DEF

    bool crlf = false;       // end lines with CR LF instead of LF
    bool bit6 = false;       // set the ignored bit 6 in the second byte of every number
    bool references = true;  // write names of the file's definitions as "#" tokens

    ScriptWriter& variable(std::string name, std::string value = "0");
    ScriptWriter& define(std::string name, int64_t value);
    ScriptWriter& sound(std::string name);
    ScriptWriter& sound2(std::string name);

    // The symbols the engine reads from the lists this writer writes.
    ScriptSymbols symbols() const;
    // The constants and variables the engine reads from them (ScriptDefs' own readers).
    ScriptDefs defs() const;

    Bytes encode(std::string_view source) const;
    // encode, checked: decoding the bytes must give the source back.
    Bytes encodeExact(std::string_view source) const;
    // The engine's decoding of encodeExact(source).
    DecodedScript decoded(std::string_view source, std::string_view name = "TEST.scr") const;

    Bytes varsDef() const;
    Bytes definesDef() const;
    Bytes soundsDef() const;
    Bytes sounds2Def() const;

    // Writes the four symbol lists into SCRIPT/ of the game folder.
    void writeLists(GameFolderBuilder& game) const;
    // Writes SCRIPT/<file> (e.g. "START.SCP") as encodeExact(source).
    void writeScript(GameFolderBuilder& game, std::string_view file, std::string_view source) const;
};

// A level's script list: the lines as given, each ended by a line feed.
Bytes levelList(const std::vector<std::string>& lines);

}  // namespace quorvane::test
