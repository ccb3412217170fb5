// Reading DEFINES.DEF and VARS.DEF.
#include "core/script/ScriptDefs.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/script/PyText.h"
#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

using ScriptTokens::isIdentifier;
using ScriptTokens::isWhitespace;

// Turns the two definition files into lookup tables keyed by lower-case name. Each reader cuts its
// bytes into lines, takes a name with nameAt and then walks the position `p` through the rest of
// the line, giving up on the line at the first mismatch. Constants must be loaded before
// variables, since a variable's value may be a constant's name. The lines are views into the
// caller's bytes, so those must outlive them.
std::vector<ByteView> linesOf(ByteView bytes) {
    std::vector<ByteView> lines;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        lines.push_back(bytes.subspan(start, end - start));
        if (end == bytes.size()) return lines;
        start = end + 1;
    }
}

// The lower-case name at the line's start (after whitespace), moving `p` past it.
std::optional<std::string> nameAt(ByteView line, size_t& p) {
    while (p < line.size() && isWhitespace(line[p])) ++p;
    // An underscore alone is no name: at least one identifier byte has to follow.
    if (p + 1 >= line.size() || line[p] != '_' || !isIdentifier(line[p + 1])) return std::nullopt;
    const size_t start = p;
    while (p < line.size() && isIdentifier(line[p])) ++p;
    return pyLower(latin1String(line.subspan(start, p - start)));
}

void skipWhitespace(ByteView line, size_t& p) {
    while (p < line.size() && isWhitespace(line[p])) ++p;
}

}  // namespace

ScriptDefs::ScriptDefs(const GameFolder& game) {
    readConsts(game.read("SCRIPT/DEFINES.DEF"));
    readVars(game.read("SCRIPT/VARS.DEF"));
}

void ScriptDefs::readConsts(ByteView definesDef) {
    for (const ByteView line : linesOf(definesDef)) {
        size_t p = 0;
        const auto name = nameAt(line, p);
        if (!name || p >= line.size() || !isWhitespace(line[p])) continue;
        skipWhitespace(line, p);
        const size_t start = p;
        if (p < line.size() && line[p] == '-') ++p;
        const size_t digits = p;
        while (p < line.size() && ScriptTokens::isDigit(line[p])) ++p;
        if (p == digits) continue;
        const auto value = pyInt(latin1String(line.subspan(start, p - start)));
        if (value) {
            consts[*name] = *value;
        } else {
            // A number outside 64 bits also drops an earlier definition of the same name, so the
            // last line of the right form decides.
            consts.erase(*name);
        }
    }
}

void ScriptDefs::readVars(ByteView varsDef) {
    for (const ByteView line : linesOf(varsDef)) {
        size_t p = 0;
        const auto name = nameAt(line, p);
        if (!name) continue;
        skipWhitespace(line, p);
        if (p >= line.size() || line[p] != '=') continue;
        ++p;
        skipWhitespace(line, p);
        // Nothing after "=" skips the line, whereas a token that is neither a number nor a known
        // constant, such as 12abc, stores 0.
        if (p >= line.size()) continue;
        const size_t start = p;
        while (p < line.size() && !isWhitespace(line[p])) ++p;
        const std::string token = latin1String(line.subspan(start, p - start));
        int64_t value = 0;
        if (const auto number = pyInt(token)) {
            value = *number;
        } else if (const auto found = consts.find(pyLower(token)); found != consts.end()) {
            value = found->second;
        }
        vars[*name] = value;
    }
}

}  // namespace quorvane
