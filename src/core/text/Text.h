// Text helpers every part of the engine uses: Latin-1 bytes to and from UTF-8 text,
// code-point iteration, and upper- and lower-casing of the Latin-1 repertoire exactly
// as Python's str.upper() and str.lower() do it (ß becomes SS, ÿ becomes U+0178,
// µ becomes U+039C), with the case-insensitive comparison built on them.
//
// Text is UTF-8 in std::string. A byte that does not belong to a valid UTF-8 sequence
// (file names on disk can hold such bytes) is read as the code point U+DC00 + byte,
// the way Python's "surrogateescape" does, and is written back as the same byte, so
// such names survive a round trip and never compare equal to a different name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One character per byte: byte v becomes U+00vv (a zero byte stays a character).
std::string latin1String(std::span<const uint8_t> bytes);

// Text back to file bytes: U+0000 to U+00FF become that byte, an escaped invalid byte
// becomes itself, and any other character becomes "?" (it has no Latin-1 form).
std::vector<uint8_t> latin1Bytes(std::string_view text);

// Decodes one code point at `pos` and advances `pos` past it.
char32_t nextCodePoint(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, char32_t c);
std::u32string codePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view cps);
// Number of code points (Python's len()).
size_t codePointLength(std::string_view text);

// Python's str.upper() / str.lower() for the Latin-1 repertoire and for the
// characters those produce (U+0178, U+039C, U+03BC); other characters are unchanged.
std::string pyUpper(std::string_view text);
std::string pyLower(std::string_view text);
// Python's upper() of one character; may be two characters long (ß gives SS).
std::u32string upperCodePoint(char32_t c);
char32_t lowerCodePoint(char32_t c);

// Compare without regard to case: both sides upper-cased, then compared by code point.
bool caseInsensitiveEqual(std::string_view a, std::string_view b);
int caseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace quorvane
