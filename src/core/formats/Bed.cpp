// BED body text reader.
#include "core/formats/Bed.h"

#include "core/text/LetterOrNumber.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Turns BED text into the entries map in one forward pass. The text constructor widens the text to
// code points, cuts it at line breaks and hands each non-empty stretch to readLine, which stores
// one setting or returns with the map untouched. The byte constructor widens Latin-1 first and
// then takes the same path.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Unicode's White_Space property.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// A letter or number (Unicode general categories L and N) or "_".
bool isKeyCharacter(char32_t c) { return c == '_' || isLetterOrNumber(c); }

// Only one word is read as the value, so "ab = x+y ; z" stores x and y under AB. "a b = x" is
// skipped, because what follows the key a is not "=".
void readLine(std::u32string_view line, std::map<std::string, std::vector<std::string>>& entries) {
    size_t p = 0;
    const auto skipSpace = [&] {
        while (p < line.size() && isWhiteSpace(line[p])) ++p;
    };
    skipSpace();
    const size_t keyStart = p;
    while (p < line.size() && isKeyCharacter(line[p])) ++p;
    if (p == keyStart) return;
    const std::u32string_view key = line.substr(keyStart, p - keyStart);
    skipSpace();
    if (p >= line.size() || line[p] != U'=') return;
    ++p;
    skipSpace();
    const size_t valueStart = p;
    while (p < line.size() && !isWhiteSpace(line[p]) && line[p] != U';') ++p;
    if (p == valueStart) return;
    const std::u32string_view value = line.substr(valueStart, p - valueStart);

    std::vector<std::string> values;
    size_t start = 0;
    // Empty pieces are dropped: "x++y+" gives x and y. The round with start equal to the size
    // finds nothing and ends the loop.
    while (start <= value.size()) {
        size_t plus = value.find(U'+', start);
        if (plus == std::u32string_view::npos) plus = value.size();
        if (plus > start) values.push_back(fromCodePoints(value.substr(start, plus - start)));
        start = plus + 1;
    }
    // Assignment replaces an earlier list for the key, even with an empty one.
    entries[pyUpper(fromCodePoints(key))] = std::move(values);
}

}  // namespace

Bed::Bed(std::string_view text) {
    const std::u32string all = codePoints(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = start;
        while (end < all.size() && !isLineBreak(all[end])) ++end;
        if (end > start) readLine(std::u32string_view(all).substr(start, end - start), entries);
        // Steps over one break character; in a CR LF pair the empty stretch between the two is
        // skipped above.
        start = end + 1;
    }
}

Bed::Bed(ByteView data) : Bed(std::string_view(latin1String(data))) {}

}  // namespace quorvane
