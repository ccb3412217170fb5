// Reading the symbol lists of the SCRIPT folder.
#include "core/script/ScriptSymbols.h"

#include <string>

#include "core/script/PyText.h"
#include "core/script/ScriptTokens.h"

namespace quorvane {

// Both tables are filled with emplace, which keeps the first name should a byte or id occur twice.
ScriptSymbols::ScriptSymbols() {
    for (const StatementToken& token : ScriptTokens::statements) {
        statements.emplace(token.byte, Bytes(token.name.begin(), token.name.end()));
    }
    for (const FunctionToken& token : ScriptTokens::functions) {
        functions.emplace(token.id, Bytes(token.name.begin(), token.name.end()));
    }
}

// Delegating to the default constructor fills the fixed tables before the first list is read.
ScriptSymbols::ScriptSymbols(const GameFolder& game) : ScriptSymbols() {
    // GameFolder::read fails with "SCRIPT/<file> not found in <folder>" itself.
    const auto list = [&](const char* file) { return names(game.read(std::string("SCRIPT/") + file)); };
    variables = list("VARS.DEF");
    defines = list("DEFINES.DEF");
    sounds = list("SOUNDS.DEF");
    std::vector<Bytes> more = list("SOUNDS2.DEF");
    // Appending makes the second list's numbers follow the first: after 3 names from SOUNDS.DEF,
    // the first name of SOUNDS2.DEF has number 3.
    sounds.insert(sounds.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<Bytes> ScriptSymbols::names(ByteView list) {
    std::vector<Bytes> out;
    for (const Bytes& line : pySplitLines(list)) {
        size_t i = 0;
        while (i < line.size() && ScriptTokens::isWhitespace(line[i])) ++i;
        // A skipped line adds no empty entry, since the index in the result is the name's number:
        // the lines "alpha 5", "", "_b 7" give alpha 0 and _b 1.
        if (i == line.size() || !(ScriptTokens::isAsciiLetter(line[i]) || line[i] == '_')) continue;
        size_t end = i + 1;
        while (end < line.size() && ScriptTokens::isIdentifier(line[end])) ++end;
        out.emplace_back(line.begin() + long(i), line.begin() + long(end));
    }
    return out;
}

}  // namespace quorvane
