// Python-exact line splitting, string repr, integer parsing and value texts.
#include "core/script/PyText.h"

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane {

// Reproduces Python's rules for cutting text into lines, quoting strings, reading integers and
// turning script values into text or truth. The functions keep no state between calls. pyStr and
// pyRepr agree on integers and lists and differ only on strings: pyStr hands the text back as it
// is, while pyRepr passes it to the string overload for quoting. List elements go through pyRepr,
// so strings inside a list come out quoted even from pyStr.
std::vector<Bytes> pySplitLines(ByteView bytes) {
    std::vector<Bytes> lines;
    Bytes current;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[i];
        if (!ScriptTokens::isLineBreak(b)) {
            current.push_back(b);
            continue;
        }
        lines.push_back(std::move(current));
        // A moved-from vector has unspecified content, so it is emptied before the next line is
        // gathered.
        current.clear();
        // Skipping the LF keeps CR LF from adding an empty line: the bytes a CR LF LF b give "a",
        // "" and "b".
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string pyRepr(std::string_view text) {
    const std::u32string characters = codePoints(text);
    const bool apostrophe = characters.find(U'\'') != std::u32string::npos;
    const bool doubleQuote = characters.find(U'"') != std::u32string::npos;
    const char32_t quote = apostrophe && !doubleQuote ? U'"' : U'\'';
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.push_back(char(quote));
    for (const char32_t c : characters) {
        if (c == U'\t') {
            out += "\\t";
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\\') {
            out += "\\\\";
        } else if (c == quote) {
            out += '\\';
            out.push_back(char(c));
        } else if (c < 32 || (c >= 127 && c <= 160) || c == 173) {
            out += "\\x";
            // This branch admits nothing past 173, so two hex digits suffice: 133 gives 8 and 5,
            // written \x85.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            appendUtf8(out, c);
        }
    }
    out.push_back(char(quote));
    return out;
}

std::optional<int64_t> pyInt(std::string_view text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    if (i == text.size()) return std::nullopt;
    // Accumulate toward the negative side, which holds one more value than the positive.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        if (!ScriptTokens::isDigit(b)) return std::nullopt;
        const int digit = b - '0';
        // Division truncates toward zero, so this is the lowest value that can still take the
        // digit. For digit 8 the bound is -922337203685477580 and that prefix passes; for digit 9
        // it is -922337203685477579 and the same prefix is refused before the multiplication can
        // overflow.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so 9223372036854775808 without a sign is refused.
    if (value == INT64_MIN) return std::nullopt;
    return -value;
}

bool truth(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer:
            return value.asInt() != 0;
        case ScriptValue::Kind::str:
            return !value.asStr().empty();
        case ScriptValue::Kind::list:
            break;
    }
    return !value.asList().empty();
}

std::string pyStr(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer:
            return std::to_string(value.asInt());
        case ScriptValue::Kind::str:
            return value.asStr();
        case ScriptValue::Kind::list:
            break;
    }
    return pyRepr(value);
}

std::string pyRepr(const ScriptValue& value) {
    switch (value.kind()) {
        case ScriptValue::Kind::integer:
            return std::to_string(value.asInt());
        case ScriptValue::Kind::str:
            return pyRepr(std::string_view(value.asStr()));
        case ScriptValue::Kind::list:
            break;
    }
    std::string out = "[";
    bool first = true;
    for (const ScriptValue& item : value.asList()) {
        if (!first) out += ", ";
        first = false;
        out += pyRepr(item);
    }
    out += "]";
    return out;
}

}  // namespace quorvane
