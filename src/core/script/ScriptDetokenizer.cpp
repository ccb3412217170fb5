// Detokenising one script: the definition scan over the whole file, then each line.
#include "core/script/ScriptDetokenizer.h"

#include <algorithm>

#include "core/script/ScriptTokens.h"

namespace quorvane {

namespace {

using ScriptTokens::isAsciiIdentifier;
using ScriptTokens::isDigit;
using ScriptTokens::isHigh;
using ScriptTokens::tokenValue;

// Expands tokenised script bytes into readable text, one line at a time. ScriptDetokenizer::decode
// first scans the whole file with definitions(), because a "#" token is an index into that list
// and may point at a later line. It then builds a LineDecoder for each line, which walks a read
// position through the source and appends pieces to its output, noting pairs of source and output
// offsets on the way. Prefixed codes with no matching symbol are copied through and reported as
// unresolved. run() has to come before text() and columns(), which move the results out.
constexpr std::string_view objectNames[] = {"CURITEM", "CURFIG", "PLAYER", "ENEMY"};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Decodes one line of the file. Output is kept as one buffer; the start offsets of the
// last two pieces are enough to test the "BREAK", blank rule.
class LineDecoder {
public:
    // Keeps references and views to the caller's data, so the decoder must not outlive them.
    // Trailing CRs are cut by lowering n_ while line_ keeps its full length, so bounds have to be
    // tested against n_.
    LineDecoder(const ScriptDetokenizer& detokenizer, const std::vector<Bytes>& definitions, ByteView line,
                std::string_view scriptName, int64_t lineNumber, std::vector<std::string>& unresolved)
        : symbols_(detokenizer.symbols),
          definitions_(definitions),
          line_(line),
          n_(line.size()),
          scriptName_(scriptName),
          lineNumber_(lineNumber),
          unresolved_(unresolved) {
        while (n_ > 0 && line_[n_ - 1] == '\r') --n_;
    }

    // Indentation and an optional timeline label come first, because a statement code is looked
    // for right after them. The loop ends because each token() call consumes at least one byte.
    // Trailing blanks are cut last, so a recorded output offset can lie past the end of the text.
    void run() {
        // Indentation.
        while (p_ < n_ && (line_[p_] == ' ' || line_[p_] == '\t')) ++p_;
        emit(line_.subspan(0, p_));
        timelineLabel();
        mark();
        statement(true);
        while (p_ < n_) {
            mark();
            token();
        }
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    }

    Bytes text() { return std::move(out_); }
    std::vector<ScriptColumn> columns() { return std::move(columns_); }

private:
    void emit(ByteView piece) {
        secondLastPiece_ = lastPiece_;
        lastPiece_ = out_.size();
        out_.insert(out_.end(), piece.begin(), piece.end());
        ++pieces_;
    }
    void emit(std::string_view piece) { emit(ByteView(reinterpret_cast<const uint8_t*>(piece.data()), piece.size())); }
    void emitByte(uint8_t b) { emit(ByteView(&b, 1)); }

    void mark() { columns_.push_back({int64_t(p_), int64_t(out_.size())}); }

    void skipBlanks() {
        while (p_ < n_ && line_[p_] == ' ') ++p_;
    }
    // After a name: one blank stands for all the blanks that follow it.
    void collapseBlanks() {
        if (p_ < n_ && line_[p_] == ' ') {
            emit(" ");
            skipBlanks();
        }
    }

    bool lastPiecesAreBreakAndBlank() const {
        if (pieces_ < 2) return false;
        const auto piece = [&](size_t from, size_t to) {
            return std::string_view(reinterpret_cast<const char*>(out_.data()) + from, to - from);
        };
        return piece(lastPiece_, out_.size()) == " " && piece(secondLastPiece_, lastPiece_) == "BREAK";
    }

    // Accepts digits, a colon, digits and then a blank or tab, as in "12:5 ". It tests with a copy
    // of the position, so a failed match consumes nothing.
    void timelineLabel() {
        size_t q = p_;
        const auto digits = [&] {
            const size_t from = q;
            while (q < n_ && isDigit(line_[q])) ++q;
            return q > from;
        };
        if (!digits() || q >= n_ || line_[q] != ':') return;
        ++q;
        if (!digits() || q >= n_ || (line_[q] != ' ' && line_[q] != '\t')) return;
        emit(line_.subspan(p_, q - p_));
        p_ = q;
        while (p_ < n_ && (line_[p_] == ' ' || line_[p_] == '\t')) ++p_;
        emit(" ");
    }

    // A statement code counts only when a blank or the line's end follows it. An unknown one does
    // not move p_, so token() handles the byte afterwards; `record` says whether a high byte is
    // also reported.
    void statement(bool record) {
        if (p_ >= n_) return;
        const uint8_t b = line_[p_];
        const auto found = symbols_.statements.find(b);
        if (found != symbols_.statements.end() && (p_ + 1 == n_ || line_[p_ + 1] == ' ')) {
            emit(found->second);
            ++p_;
            collapseBlanks();
        } else if (record && isHigh(b)) {
            unresolvedEntry("stmt");
        }
    }

    void unresolvedEntry(std::string_view kind) {
        static constexpr char hex[] = "0123456789abcdef";
        std::string entry(kind);
        entry += ' ';
        entry += scriptName_;
        entry += ':';
        entry += std::to_string(lineNumber_);
        entry += ' ';
        for (size_t i = p_; i < std::min(p_ + 3, n_); ++i) {
            entry.push_back(hex[line_[i] >> 4]);
            entry.push_back(hex[line_[i] & 15]);
        }
        unresolved_.push_back(std::move(entry));
    }

    bool highAt(size_t i) const { return i < n_ && isHigh(line_[i]); }

    // The name a prefixed token stands for, or null.
    const Bytes* nameToken(uint8_t prefix, int v) {
        const auto entry = [](const std::vector<Bytes>& list, int index) {
            return size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
        };
        switch (prefix) {
            case '@': {
                const auto found = symbols_.functions.find(v);
                return found == symbols_.functions.end() ? nullptr : &found->second;
            }
            case '^':
                return entry(symbols_.variables, v);
            case '$':
                return entry(symbols_.defines, v);
            case '`':
                return entry(symbols_.sounds, v);
            case '~':
                if (v > 9) return nullptr;
                // Kept in a member because a pointer to it is returned; the next such token
                // overwrites it.
                local_ = bytesOf("~" + std::to_string(v));
                return &local_;
            default:
                return nullptr;
        }
    }

    // The order of tests matters: quoted bytes are copied as they are and a comment takes the rest
    // of the line, so codes in either are left alone. The quote state starts afresh with each
    // line's decoder.
    void token() {
        const uint8_t b = line_[p_];
        if (inString_) {
            emitByte(b);
            if (b == '"') inString_ = false;
            ++p_;
            return;
        }
        if (b == '"') {
            emitByte(b);
            inString_ = true;
            ++p_;
            return;
        }
        if (b == '/' && p_ + 1 < n_ && line_[p_ + 1] == '/') {
            emit(line_.subspan(p_, n_ - p_));
            p_ = n_;
            return;
        }
        const bool twoHigh = highAt(p_ + 1) && highAt(p_ + 2);
        if ((b == '@' || b == '^' || b == '$' || b == '`' || b == '~') && twoHigh) {
            if (const Bytes* name = nameToken(b, tokenValue(line_[p_ + 1], line_[p_ + 2]))) {
                emit(*name);
                p_ += 3;
                collapseBlanks();
            } else {
                unresolvedEntry(std::string_view(reinterpret_cast<const char*>(&b), 1));
                emit(line_.subspan(p_, 3));
                p_ += 3;
            }
            return;
        }
        if (b == '#' && twoHigh) {
            const size_t v = size_t(tokenValue(line_[p_ + 1], line_[p_ + 2]));
            if (v < definitions_.size()) {
                emit(definitions_[v]);
            } else {
                unresolvedEntry("#");
                emit(line_.subspan(p_, 3));
            }
            p_ += 3;
            return;
        }
        if (b == '.' && twoHigh && highAt(p_ + 3) && highAt(p_ + 4)) {
            const int object = tokenValue(line_[p_ + 1], line_[p_ + 2]);
            const int local = tokenValue(line_[p_ + 3], line_[p_ + 4]);
            // Objects count from 1 in the code and from 0 in the table: object 3 with local 2
            // gives "PLAYER.~2".
            if (object >= 1 && object <= 4 && local <= 9) {
                emit(std::string(objectNames[object - 1]) + ".~" + std::to_string(local));
                p_ += 5;
                return;
            }
            // No return here: the dot is copied below as a single byte, and the next calls deal
            // with the bytes after it.
            unresolvedEntry(".");
        }
        // Two high bytes are a number only straight after a BREAK emitted as one piece and its
        // blank. The same word copied byte by byte leaves one-byte pieces and does not match.
        if (isHigh(b) && highAt(p_ + 1) && lastPiecesAreBreakAndBlank()) {
            emit(std::to_string(tokenValue(b, line_[p_ + 1])));
            p_ += 2;
            return;
        }
        emitByte(b);
        ++p_;
        // A statement may follow "THEN ", after any number of blanks.
        static constexpr std::string_view then = "THEN ";
        // p_ already stands past the blank, so the five source bytes before it are compared, not
        // the output.
        if (b == ' ' && p_ >= 5 &&
            std::equal(then.begin(), then.end(), line_.begin() + long(p_ - 5),
                       [](char x, uint8_t y) { return uint8_t(x) == y; })) {
            while (p_ < n_ && line_[p_] == ' ') {
                emit(" ");
                ++p_;
            }
            mark();
            statement(false);
        }
    }

    const ScriptSymbols& symbols_;
    const std::vector<Bytes>& definitions_;
    ByteView line_;
    size_t n_;
    std::string_view scriptName_;
    int64_t lineNumber_;
    std::vector<std::string>& unresolved_;

    size_t p_ = 0;
    bool inString_ = false;
    Bytes out_;
    size_t lastPiece_ = 0;
    size_t secondLastPiece_ = 0;
    size_t pieces_ = 0;
    Bytes local_;
    std::vector<ScriptColumn> columns_;
};

}  // namespace

// Lists names in the order their marks appear, since a "#" token refers to a position in the list.
// Strings and comments are passed over, so marks inside them do not shift the numbering.
std::vector<Bytes> ScriptDetokenizer::definitions(ByteView bytes) {
    std::vector<Bytes> names;
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        const uint8_t b = bytes[i];
        if (b == '"') {
            if (i + 1 == size) break;
            size_t j = i + 1;
            while (j < size && bytes[j] != '"') ++j;
            i = j < size ? j + 1 : i + 1;
            continue;
        }
        if (b == '/' && i + 1 < size && bytes[i + 1] == '/') {
            size_t j = i + 2;
            while (j < size && bytes[j] != '\n') ++j;
            if (j == size) break;
            i = j;
            continue;
        }
        // A colon touching a digit on either side, as in 12:5, is not a label.
        const bool label = b == ':' && !(i > 0 && isDigit(bytes[i - 1])) && !(i + 1 < size && isDigit(bytes[i + 1]));
        if (!label && b != '[' && b != '{') {
            ++i;
            continue;
        }
        size_t start = i + 1;
        while (start < size && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
        size_t end = start;
        while (end < size && isAsciiIdentifier(bytes[end])) ++end;
        if (end > start) {
            names.emplace_back(bytes.begin() + long(start), bytes.begin() + long(end));
            i = end;
        } else if (b != '{') {
            // A nameless ":" or "[" still takes a slot, while a nameless "{" takes none: the text
            // [a] { : [b gives a, #1 and b.
            names.push_back(bytesOf("#" + std::to_string(names.size())));
            i = start;
        } else {
            ++i;
        }
    }
    return names;
}

DecodedScript ScriptDetokenizer::decode(ByteView bytes, std::string_view name) const {
    DecodedScript script;
    script.name = std::string(name);
    const std::vector<Bytes> defs = definitions(bytes);
    size_t start = 0;
    int64_t lineNumber = 1;
    for (;;) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n') ++end;
        LineDecoder line(*this, defs, bytes.subspan(start, end - start), name, lineNumber, script.unresolved);
        line.run();
        // The break goes before every line but the first, so a final LF in the source yields an
        // empty last line here too.
        if (lineNumber > 1) script.text.push_back('\n');
        const Bytes text = line.text();
        script.text.insert(script.text.end(), text.begin(), text.end());
        script.lineStarts.push_back(int64_t(start));
        script.columns.push_back(line.columns());
        if (end == bytes.size()) break;
        start = end + 1;
        ++lineNumber;
    }
    return script;
}

}  // namespace quorvane
