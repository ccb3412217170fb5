// The parsers' keyword sets, built from the token tables on first use.
#include "core/script/ScriptSyntax.h"

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane::ScriptSyntax {

const std::set<std::string>& statements() {
    // Initialising a function-local static is thread-safe in C++, and the set lives until the
    // program exits, so callers may keep the reference.
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (const StatementToken& token : ScriptTokens::statements) out.emplace(token.name);
        return out;
    }();
    return names;
}

const std::set<std::string>& functions() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        for (const FunctionToken& token : ScriptTokens::functions) out.emplace(token.name);
        return out;
    }();
    return names;
}

const std::map<std::string, std::string>& tokenByte() {
    static const std::map<std::string, std::string> map = [] {
        std::map<std::string, std::string> out;
        for (const StatementToken& token : ScriptTokens::statements) {
            std::string character;
            // A byte from 0x80 up takes two bytes in UTF-8, so 0xCA becomes the key C3 8A, while
            // 0x41 stays the single byte "A". Look-ups therefore need UTF-8 text, not the raw
            // byte.
            appendUtf8(character, char32_t(token.byte));
            out.emplace(std::move(character), std::string(token.name));
        }
        return out;
    }();
    return map;
}

const std::set<std::string>& reserved() {
    // Look-up is by exact case, so "else" is not found here. "NOTIN" also covers "!IN", which the
    // tokeniser turns into that word.
    static const std::set<std::string> words{"AND", "OR", "THEN", "IN", "NOTIN", "ELSE"};
    return words;
}

const std::set<std::string>& comparisons() {
    // Each two-character entry here and in assignOps must also stand in the tokeniser's operator
    // list, or it would arrive as two tokens and match nothing.
    static const std::set<std::string> operators{"=", "==", "!=", "<", ">", "<=", ">=", "=<", "=>"};
    return operators;
}

const std::set<std::string>& assignOps() {
    static const std::set<std::string> operators{"=", "+=", "-=", "*=", "/=", "++", "--"};
    return operators;
}

const std::set<std::string>& namesOnly() {
    static const std::set<std::string> names{"MOTION"};
    return names;
}

}  // namespace quorvane::ScriptSyntax
