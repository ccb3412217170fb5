// The tokenised-script writer: source lines to SCP bytes, mirroring the detokeniser.
#include "support/ScriptWriter.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "core/script/ScriptTokens.h"
#include "core/text/Text.h"

namespace quorvane::test {

namespace {

using ScriptTokens::isAsciiIdentifier;
using ScriptTokens::isDigit;
using ScriptTokens::isIdentifier;

// The position fixes the number written: CURITEM is 1 and ENEMY is 4. Reordering the names changes
// the encoded bytes.
constexpr std::string_view objectNames[] = {"CURITEM", "CURFIG", "PLAYER", "ENEMY"};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Name to number, the first occurrence winning.
std::map<Bytes, int> indexOf(const std::vector<Bytes>& names) {
    // A repeated name still uses up its position: A, B, A, C gives C the number 3.
    std::map<Bytes, int> map;
    for (size_t i = 0; i < names.size(); ++i) map.emplace(names[i], int(i));
    return map;
}

// Name lookups for one encoding. `definitions` stays empty during the first pass of `encode`,
// which leaves definition names as text.
struct Tables {
    std::map<Bytes, int> statements;
    std::map<Bytes, int> functions;
    std::map<Bytes, int> variables;
    std::map<Bytes, int> defines;
    std::map<Bytes, int> sounds;
    std::map<Bytes, int> definitions;
};

// Encodes a single line, with `p_` as the read position in the line and `out_` as the result so
// far. A helper that finds no match leaves both untouched, so the next rule can try the same
// bytes. The tables and the line are only referred to and must outlive the encoder.
class LineEncoder {
public:
    LineEncoder(const Tables& tables, bool bit6, ByteView line) : tables_(tables), bit6_(bit6), line_(line) {}

    Bytes run() {
        const size_t n = line_.size();
        while (p_ < n && (line_[p_] == ' ' || line_[p_] == '\t')) copy();
        // The label goes first because it also copies the blanks behind it, which puts `p_` on the
        // word that `statement` tests.
        timelineLabel();
        statement();
        while (p_ < n) {
            const uint8_t b = line_[p_];
            // The flag is cleared on each turn, so only the text right after BREAK and its blanks
            // is tried as a number.
            const bool afterBreak = afterBreak_;
            afterBreak_ = false;
            if (inString_) {
                copy();
                if (b == '"') inString_ = false;
            } else if (b == '"') {
                copy();
                inString_ = true;
            } else if (b == '/' && p_ + 1 < n && line_[p_ + 1] == '/') {
                while (p_ < n) copy();
            } else if (afterBreak && breakNumber()) {
            } else if (b == '~' && p_ + 1 < n && isDigit(line_[p_ + 1])) {
                // Takes exactly one digit: "~3" becomes "~", 128, 131 when bit 6 is off.
                token('~', line_[p_ + 1] - '0');
                p_ += 2;
            } else if (isIdentifier(b)) {
                identifier();
            } else {
                copy();
                // Looks at the bytes already written, since the blank just copied completes "THEN
                // ". Further blanks are copied first because `statement` needs to start on the
                // name itself.
                if (b == ' ' && endsWithThen()) {
                    while (p_ < n && line_[p_] == ' ') copy();
                    statement();
                }
            }
        }
        // Moves the result out, so an encoder is good for one run only.
        return std::move(out_);
    }

private:
    void copy() { out_.push_back(line_[p_++]); }

    void number(int v) {
        const auto bytes = tokenBytes(v, bit6_);
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    void token(uint8_t prefix, int v) {
        out_.push_back(prefix);
        number(v);
    }

    void timelineLabel() {
        // Scans ahead with `q` and copies only once the whole pattern has matched. "1:30 " is a
        // label; "1:30" at the end of the line or "1:30X" is not, and is left for the main loop.
        size_t q = p_;
        const auto digits = [&] {
            const size_t from = q;
            while (q < line_.size() && isDigit(line_[q])) ++q;
            return q > from;
        };
        if (!digits() || q >= line_.size() || line_[q] != ':') return;
        ++q;
        if (!digits() || q >= line_.size() || (line_[q] != ' ' && line_[q] != '\t')) return;
        while (p_ < q) copy();
        while (p_ < line_.size() && (line_[p_] == ' ' || line_[p_] == '\t')) copy();
    }

    // A statement name followed by a blank or the line's end becomes its byte.
    void statement() {
        size_t e = p_;
        while (e < line_.size() && isAsciiIdentifier(line_[e])) ++e;
        // Only a blank or the line's end closes a statement name; before a tab the word is not
        // taken as a statement.
        if (e == p_ || (e < line_.size() && line_[e] != ' ')) return;
        const auto found = tables_.statements.find(Bytes(line_.begin() + long(p_), line_.begin() + long(e)));
        // An unknown word is not an error: the main loop goes on to treat it as an identifier or
        // plain text.
        if (found == tables_.statements.end()) return;
        out_.push_back(uint8_t(found->second));
        p_ = e;
        if (p_ < line_.size()) {
            while (p_ < line_.size() && line_[p_] == ' ') copy();
            afterBreak_ = found->second == 'X';  // BREAK
        }
    }

    bool breakNumber() {
        size_t e = p_;
        while (e < line_.size() && isDigit(line_[e])) ++e;
        // The four-digit limit is checked before the conversion, so `v` cannot overflow. "0"
        // passes, while "07" has a leading zero and stays text.
        if (e == p_ || (line_[p_] == '0' && e - p_ > 1) || e - p_ > 4) return false;
        int v = 0;
        for (size_t i = p_; i < e; ++i) v = v * 10 + (line_[i] - '0');
        // 8191 becomes 255, 191; 8192 no longer fits two bytes and stays text.
        if (v > 8191) return false;
        number(v);
        p_ = e;
        return true;
    }

    bool endsWithThen() const {
        static constexpr std::string_view then = "THEN ";
        // The size test must come first, or the iterator would point before the start of a short
        // output.
        return out_.size() >= then.size() && std::equal(then.begin(), then.end(), out_.end() - long(then.size()),
                                                        [](char x, uint8_t y) { return uint8_t(x) == y; });
    }

    bool namesDefinition() const {
        // Looks back in the source line, not in the output. The name after an opening bracket or
        // colon must stay text, or a definition would lose its own name to a token for a symbol of
        // the same name or for itself.
        size_t i = p_;
        while (i > 0 && (line_[i - 1] == ' ' || line_[i - 1] == '\t')) --i;
        return i > 0 && (line_[i - 1] == '{' || line_[i - 1] == '[' || line_[i - 1] == ':');
    }

    void identifier() {
        const size_t n = line_.size();
        size_t e = p_;
        while (e < n && isIdentifier(line_[e])) ++e;
        const Bytes word(line_.begin() + long(p_), line_.begin() + long(e));
        // Object locals are tried before the name lists. "PLAYER.~2" becomes ".", 128, 131, 128,
        // 130: object 3, then local 2. Without ".~" and a digit, the object's name goes on to the
        // lists like other words.
        for (int object = 1; object <= 4; ++object) {
            if (word == bytesOf(objectNames[object - 1]) && e + 2 < n && line_[e] == '.' && line_[e + 1] == '~' &&
                isDigit(line_[e + 2])) {
                out_.push_back('.');
                number(object);
                number(line_[e + 2] - '0');
                p_ = e + 3;
                return;
            }
        }
        if (!namesDefinition()) {
            // The order decides when a name stands in several lists: a function wins over a
            // variable, and a definition comes last.
            const std::pair<const std::map<Bytes, int>*, uint8_t> lists[] = {
                {&tables_.functions, '@'}, {&tables_.variables, '^'}, {&tables_.defines, '$'},
                {&tables_.sounds, '`'},    {&tables_.definitions, '#'},
            };
            for (const auto& [list, prefix] : lists) {
                const auto found = list->find(word);
                if (found == list->end()) continue;
                // Variable number 70 becomes "^", 129, 134, as 70 is 1 * 64 + 6.
                token(prefix, found->second);
                p_ = e;
                return;
            }
        }
        while (p_ < e) copy();
    }

    const Tables& tables_;
    bool bit6_;
    ByteView line_;
    size_t p_ = 0;
    bool inString_ = false;
    bool afterBreak_ = false;
    Bytes out_;
};

}  // namespace

std::array<uint8_t, 2> tokenBytes(int v, bool bit6) {
    // 8191 is 127 * 64 + 63, the largest number whose first byte still fits in 255.
    if (v < 0 || v > 8191) throw std::invalid_argument("token number " + std::to_string(v) + " outside 0 to 8191");
    // Both bytes are 128 or more, which keeps them apart from ASCII text. 300 gives 132, 172, or
    // 132, 236 with bit 6 set.
    return {uint8_t(128 + v / 64), uint8_t(128 + v % 64 + (bit6 ? 64 : 0))};
}

// Like the other adders, appends to its list and returns the writer for chaining. A symbol's
// position is its token number, so the order of the calls matters.
ScriptWriter& ScriptWriter::variable(std::string name, std::string value) {
    variables.push_back({std::move(name), std::move(value)});
    return *this;
}

ScriptWriter& ScriptWriter::define(std::string name, int64_t value) {
    defines.push_back({std::move(name), std::to_string(value)});
    return *this;
}

ScriptWriter& ScriptWriter::sound(std::string name) {
    sounds.push_back(std::move(name));
    return *this;
}

// These names are numbered after all of `sounds`, so a later call of `sound` moves their numbers
// up by one.
ScriptWriter& ScriptWriter::sound2(std::string name) {
    sounds2.push_back(std::move(name));
    return *this;
}

// Built afresh on each call, so symbols added in between count. With three names in `sounds`, the
// first of `sounds2` gets number 3.
ScriptSymbols ScriptWriter::symbols() const {
    ScriptSymbols symbols;
    for (const Symbol& symbol : variables) symbols.variables.push_back(latin1Bytes(symbol.name));
    for (const Symbol& symbol : defines) symbols.defines.push_back(latin1Bytes(symbol.name));
    for (const std::string& name : sounds) symbols.sounds.push_back(latin1Bytes(name));
    for (const std::string& name : sounds2) symbols.sounds.push_back(latin1Bytes(name));
    return symbols;
}

ScriptDefs ScriptWriter::defs() const {
    ScriptDefs defs;
    // Reads the same text that `writeLists` puts into the game folder, so both ways give the
    // engine equal definitions.
    defs.readConsts(definesDef());
    defs.readVars(varsDef());
    return defs;
}

namespace {

Bytes encodeLines(const Tables& tables, bool bit6, bool crlf, ByteView source) {
    Bytes out;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < source.size() && source[end] != '\n') ++end;
        // A new encoder for each line means that an unclosed string ends with its line.
        const Bytes line = LineEncoder(tables, bit6, source.subspan(start, end - start)).run();
        out.insert(out.end(), line.begin(), line.end());
        // The last piece gets no line end, so the output ends with a line feed only if the source
        // does. A source ending in one leaves an empty last piece, which adds nothing.
        if (end == source.size()) return out;
        if (crlf) out.push_back('\r');
        out.push_back('\n');
        start = end + 1;
    }
}

}  // namespace

Bytes ScriptWriter::encode(std::string_view source) const {
    const ScriptSymbols names = symbols();
    Tables tables;
    for (const StatementToken& token : ScriptTokens::statements) tables.statements.emplace(bytesOf(token.name), token.byte);
    for (const FunctionToken& token : ScriptTokens::functions) tables.functions.emplace(bytesOf(token.name), token.id);
    tables.variables = indexOf(names.variables);
    tables.defines = indexOf(names.defines);
    tables.sounds = indexOf(names.sounds);

    const Bytes text = latin1Bytes(source);
    const Bytes plain = encodeLines(tables, bit6, crlf, text);
    // The definitions table is still empty here, so this result has definition names as plain
    // text.
    if (!references) return plain;
    // Number the definitions as the reader will find them, then write the references.
    const std::vector<Bytes> definitions = ScriptDetokenizer::definitions(plain);
    tables.definitions = indexOf(definitions);
    Bytes bytes = encodeLines(tables, bit6, crlf, text);
    // The numbers were taken from the first pass, so they hold only if the second pass shows the
    // reader the same definitions in the same order.
    if (ScriptDetokenizer::definitions(bytes) != definitions) {
        throw std::logic_error("ScriptWriter: a definition reference changes the script's definitions");
    }
    return bytes;
}

Bytes ScriptWriter::encodeExact(std::string_view source) const {
    Bytes bytes = encode(source);
    // Must use the same symbols as the encoding, or the token numbers would turn back into other
    // names.
    const DecodedScript decoded = ScriptDetokenizer(symbols()).decode(bytes, "TEST.scr");
    const std::string text = latin1String(decoded.text);
    if (text == source) return bytes;
    // Name the first line that differs.
    const auto lines = [](std::string_view all) {
        std::vector<std::string> out;
        size_t from = 0;
        for (;;) {
            const size_t end = all.find('\n', from);
            // Keeps the empty piece after a final line feed, so texts that differ only in that
            // line feed still differ in their lines.
            out.emplace_back(all.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
            if (end == std::string_view::npos) return out;
            from = end + 1;
        }
    };
    const std::vector<std::string> want = lines(source), got = lines(text);
    // Stops at the first differing line or at the end of the shorter text; `at` then gives
    // "(none)" for the side that has run out.
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    const auto at = [&](const std::vector<std::string>& all) { return i < all.size() ? all[i] : std::string("(none)"); };
    throw std::invalid_argument("ScriptWriter: line " + std::to_string(i + 1) + " \"" + at(want) + "\" decodes as \"" +
                                at(got) + "\"");
}

DecodedScript ScriptWriter::decoded(std::string_view source, std::string_view name) const {
    // `encodeExact` has already decoded the bytes once for its check; this second decoding carries
    // the caller's name.
    return ScriptDetokenizer(symbols()).decode(encodeExact(source), name);
}

namespace {

// Ends each line, the last one included, with a line feed; an empty list gives an empty file.
Bytes listText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return latin1Bytes(text);
}

}  // namespace

Bytes ScriptWriter::varsDef() const {
    std::vector<std::string> lines;
    for (const Symbol& symbol : variables) lines.push_back(symbol.name + " = " + symbol.value);
    return listText(lines);
}

Bytes ScriptWriter::definesDef() const {
    std::vector<std::string> lines;
    for (const Symbol& symbol : defines) lines.push_back(symbol.name + " " + symbol.value);
    return listText(lines);
}

Bytes ScriptWriter::soundsDef() const { return listText(sounds); }

Bytes ScriptWriter::sounds2Def() const { return listText(sounds2); }

void ScriptWriter::writeLists(GameFolderBuilder& game) const {
    game.file("SCRIPT/VARS.DEF", varsDef());
    game.file("SCRIPT/DEFINES.DEF", definesDef());
    game.file("SCRIPT/SOUNDS.DEF", soundsDef());
    game.file("SCRIPT/SOUNDS2.DEF", sounds2Def());
}

void ScriptWriter::writeScript(GameFolderBuilder& game, std::string_view file, std::string_view source) const {
    // The source is encoded before the file is added, so one that fails the round trip throws and
    // adds nothing.
    game.file("SCRIPT/" + std::string(file), encodeExact(source));
}

Bytes levelList(const std::vector<std::string>& lines) { return listText(lines); }

}  // namespace quorvane::test
