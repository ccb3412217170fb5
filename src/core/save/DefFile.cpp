// DefFile: saved .DEF files and the game's default variables.
#include "core/save/DefFile.h"

#include <optional>

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

bool isWordByte(uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

// Blank, TAB, LF, VT, FF, CR.
bool isBlank(uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// One attempt at the body that follows a "{ " at `at`; none when it does not fit.
std::optional<DefFile> parseBody(ByteView bytes, size_t at) {
    const size_t end = bytes.size();
    // Tests the bounds before either byte is read, so it may be asked at or past the end and then
    // answers false.
    auto crlf = [&](size_t p) { return p + 1 < end && bytes[p] == '\r' && bytes[p + 1] == '\n'; };
    DefFile def;
    size_t p = at;
    while (p < end && isWordByte(bytes[p])) ++p;
    // The kind needs at least one word byte, and its line must end right after it.
    if (p == at || !crlf(p)) return std::nullopt;
    def.kind = latin1String(bytes.subspan(at, p - at));
    p += 2;
    while (p < end && bytes[p] == '\t') {
        const size_t nameAt = ++p;
        // The name runs to the next blank of any sort, so it may hold bytes that isWordByte
        // refuses, even "=" itself: "a=b = 3" names the item a=b.
        while (p < end && bytes[p] != ' ' && bytes[p] != '\t' && bytes[p] != '\n' && bytes[p] != '\v' &&
               bytes[p] != '\f' && bytes[p] != '\r') {
            ++p;
        }
        if (p == nameAt) return std::nullopt;
        const std::string name = latin1String(bytes.subspan(nameAt, p - nameAt));
        // The length is checked first, so the three reads stay inside the bytes. Exactly one space
        // is accepted on each side of the sign.
        if (p + 3 > end || bytes[p] != ' ' || bytes[p + 1] != '=' || bytes[p + 2] != ' ') return std::nullopt;
        p += 3;
        const size_t numberAt = p;
        if (p < end && bytes[p] == '-') ++p;
        const size_t digitsAt = p;
        while (p < end && bytes[p] >= '0' && bytes[p] <= '9') ++p;
        // Digits are counted from after the minus, so a lone "-" is refused.
        if (p == digitsAt || !crlf(p)) return std::nullopt;
        const auto value =
            parseDecimal(std::string_view(reinterpret_cast<const char*>(bytes.data() + numberAt), p - numberAt));
        if (!value) return std::nullopt;
        def.items.push_back({name, *value});
        p += 2;
    }
    // Exactly three bytes must remain, the closing brace and its CR LF. Anything after them fails
    // the attempt, which is how parse tells the real block from a "{ " that merely occurs in the
    // head.
    if (end - p != 3 || bytes[p] != '}' || !crlf(p + 1)) return std::nullopt;
    return def;
}

}  // namespace

DefFile DefFile::parse(ByteView bytes) {
    // Writing the bound as p + 1 < size, not p < size - 1, keeps empty input from wrapping round.
    // A failed attempt moves on by one byte, so a "{ " inside the head does no harm.
    for (size_t p = 0; p + 1 < bytes.size(); ++p) {
        if (bytes[p] != '{' || bytes[p + 1] != ' ') continue;
        if (auto def = parseBody(bytes, p + 2)) {
            // The head stops just before the brace: for a brace at offset 10 it is bytes 0 to 9,
            // and the body was read from 12.
            def->head.assign(bytes.begin(), bytes.begin() + int64_t(p));
            return std::move(*def);
        }
    }
    throw FormatError("not a saved .DEF file");
}

// Writes the form parse reads, with the head put back byte for byte. Numbers are printed afresh,
// so a value read from "007" goes out as 7.
Bytes DefFile::encode() const {
    Bytes out = head;
    out.push_back('{');
    out.push_back(' ');
    out.insert(out.end(), kind.begin(), kind.end());
    std::string body = "\r\n";
    for (const auto& item : items) body += "\t" + item.name + " = " + std::to_string(item.value) + "\r\n";
    body += "}\r\n";
    // Undoes the latin1String that parse applied to the names. The kind was inserted as is above,
    // because parse admits only ASCII word bytes there.
    const Bytes bodyBytes = latin1Bytes(body);
    out.insert(out.end(), bodyBytes.begin(), bodyBytes.end());
    return out;
}

std::map<std::string, int64_t> DefFile::values() const {
    std::map<std::string, int64_t> out;
    for (const auto& item : items) out[item.name] = item.value;
    return out;
}

namespace {

// Line ends of the defaults file: LF, VT, FF, CR, the bytes 1C to 1E and 85.
bool isLineEnd(uint8_t b) { return (b >= '\n' && b <= '\r') || (b >= 0x1C && b <= 0x1E) || b == 0x85; }

// One line of the defaults file: a name beginning with "_", optionally "= value".
std::optional<DefItem> defaultLine(ByteView line) {
    size_t p = 0;
    auto skipBlanks = [&] {
        while (p < line.size() && isBlank(line[p])) ++p;
    };
    skipBlanks();
    if (p >= line.size() || line[p] != '_') return std::nullopt;
    const size_t nameAt = p;
    while (p < line.size() && isWordByte(line[p])) ++p;
    DefItem item;
    item.name = pyUpper(latin1String(line.subspan(nameAt, p - nameAt)));
    skipBlanks();
    // Without "=" the name still counts as a variable and keeps the value 0.
    if (p < line.size() && line[p] == '=') {
        ++p;
        skipBlanks();
        const size_t numberAt = p;
        if (p < line.size() && line[p] == '-') ++p;
        const size_t digitsAt = p;
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') ++p;
        // Whatever follows the digits is ignored, so "_a = 12 x" gives _A the value 12, while "_a
        // = x" leaves it 0.
        if (p > digitsAt) {
            const auto value =
                parseDecimal(std::string_view(reinterpret_cast<const char*>(line.data() + numberAt), p - numberAt));
            item.value = value.value_or(0);
        }
    }
    return item;
}

}  // namespace

std::vector<DefItem> defaultVars(const GameFolder& game) {
    const Bytes bytes = game.read("SCRIPT/VARS.DEF");
    const ByteView view = bytes;
    std::vector<DefItem> out;
    size_t start = 0;
    // Runs one step past the last byte so that a final line without a line end is read too. An
    // empty file gives one empty line, which yields no item.
    for (size_t p = 0; p <= view.size(); ++p) {
        if (p < view.size() && !isLineEnd(view[p])) continue;
        if (auto item = defaultLine(view.subspan(start, p - start))) out.push_back(std::move(*item));
        // A CR directly followed by LF ends one line.
        if (p + 1 < view.size() && view[p] == '\r' && view[p + 1] == '\n') ++p;
        // In "_a" CR LF "_b" the CR is at 2, the skip moves p to 3, and the next line starts at 4.
        start = p + 1;
    }
    return out;
}

}  // namespace quorvane
