// Python's text and number behaviour where the game's scripts were defined by it:
// str.splitlines() on Latin-1 text, repr() of a string, a strict int(), and the
// truth, str() and repr() of a script value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/script/ScriptValue.h"
#include "core/text/Text.h"

namespace quorvane {

// The lines of Latin-1 bytes without their breaks, as str.splitlines() gives them:
// every line-break byte (10 to 13, 28 to 30, 133) ends a line, CR LF counts as one
// break, and a last line is kept only when it is not empty.
std::vector<Bytes> pySplitLines(ByteView bytes);

// repr() of a text (UTF-8) whose characters lie in Latin-1: quoted with apostrophes,
// or with double quotes when the text holds an apostrophe and no double quote;
// \t \n \r \\, the chosen quote escaped, and \xhh for the other characters below 32,
// 127 to 160 and 173. Characters past U+00FF are written unchanged.
std::string pyRepr(std::string_view text);

// int() of a text, restricted to an optional "-" and one or more ASCII digits, nothing
// else; none for any other text or for a number outside signed 64 bits.
std::optional<int64_t> pyInt(std::string_view text);

// An int is true when not 0, a string when not empty, a list when it has an element.
bool truth(const ScriptValue& value);
// str(): an int in decimal, a string unchanged, a list as its repr.
std::string pyStr(const ScriptValue& value);
// A script value as an upper-case word (names of objects, boxes, sounds...).
inline std::string word(const ScriptValue& value) { return pyUpper(pyStr(value)); }
// repr(): an int in decimal, a string as pyRepr of its text, a list as "[" and the
// elements' reprs joined by ", " and "]".
std::string pyRepr(const ScriptValue& value);

}  // namespace quorvane
