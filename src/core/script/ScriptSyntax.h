// Keyword sets the script parsers consult: the statement and function names, the
// statement named by each raw token character, the reserved words, the comparison and
// assignment operators, and the statements whose arguments hold names only.
// Each set is built once, on first use, and never changes.
#pragma once

#include <map>
#include <set>
#include <string>

namespace quorvane::ScriptSyntax {

// The 145 statement names and the 80 function names.
const std::set<std::string>& statements();
const std::set<std::string>& functions();
// A statement's token byte left raw in text, as the one character whose code point is
// the byte (U+000E to U+00CA, UTF-8), to the statement's name; 145 entries.
const std::map<std::string, std::string>& tokenByte();
// "AND", "OR", "THEN", "IN", "NOTIN", "ELSE".
const std::set<std::string>& reserved();
// "=", "==", "!=", "<", ">", "<=", ">=", "=<", "=>".
const std::set<std::string>& comparisons();
// "=", "+=", "-=", "*=", "/=", "++", "--".
const std::set<std::string>& assignOps();
// Statements whose arguments are read as names, never as function calls: "MOTION".
const std::set<std::string>& namesOnly();

}  // namespace quorvane::ScriptSyntax
