// Proc: decoding and encoding a script process record, and the scan of a tokenised
// script for its block and label headers.
#include "core/save/Proc.h"

#include "core/formats/FormatError.h"
#include "core/formats/GameFolder.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Reads part b front to back, failing with the byte reader's message at its end.
struct Cursor {
    ByteView data;
    // Counts bytes already consumed. parse compares it with the size of part b at the end, so each
    // read has to move it by exactly its own width.
    int64_t at = 0;

    int64_t u16v() {
        const int64_t v = u16(data, at);
        at += 2;
        return v;
    }
    int64_t u32v() {
        const int64_t v = u32(data, at);
        at += 4;
        return v;
    }
    Bytes take(int64_t count) {
        Bytes out = slice(data, at, at + count);
        // Moves by the size of what slice returned rather than by count, so the position stays in
        // step with the data if fewer bytes come back.
        at += int64_t(out.size());
        return out;
    }
};

void append(Bytes& out, int64_t value, int width) {
    const Bytes bytes = le(value, width);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

bool isDigitByte(uint8_t c) { return c >= '0' && c <= '9'; }
bool isBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Length of a string literal at `at` (a quote, anything but quotes, a quote), or 0 when
// the literal is not closed.
size_t literalAt(ByteView text, size_t at) {
    // There is no escape character: the next quote closes the literal, even on a later line. For
    // "ab" with its quotes, the closing quote is at offset 3, so the length is 4.
    if (text[at] != '"') return 0;
    for (size_t end = at + 1; end < text.size(); ++end) {
        if (text[end] == '"') return end + 1 - at;
    }
    return 0;
}

// Length of a comment at `at` ("//" to the end of the line, the newline excluded), or 0.
size_t commentAt(ByteView text, size_t at) {
    if (text[at] != '/' || at + 1 >= text.size() || text[at + 1] != '/') return 0;
    size_t end = at + 2;
    while (end < text.size() && text[end] != '\n') ++end;
    return end - at;
}

}  // namespace

bool isWordByte(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    // Bytes 0x80 to 0xA9 hold no word characters. From 0xAA on, letters and signs are mixed and
    // need the table below.
    if (c < 0xAA) return false;
    // Latin-1 letters and numerals: ª ² ³ µ ¹ º ¼ ½ ¾ and À to ÿ without × and ÷.
    switch (c) {
        case 0xAA: case 0xB2: case 0xB3: case 0xB5: case 0xB9: case 0xBA: case 0xBC: case 0xBD: case 0xBE:
            return true;
        default:
            return c >= 0xC0 && c != 0xD7 && c != 0xF7;
    }
}

// One pass over the bytes. The counter takes in named and anonymous headers alike, so "[INTRO] [ ]
// :END" gives INTRO, #1 and END: the second header is anonymous and has one name before it.
std::vector<ScriptHeader> scriptHeaders(ByteView text) {
    std::vector<ScriptHeader> headers;
    size_t names = 0;
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t c = text[at];
        // The two lengths can be added because a literal starts with a quote and a comment with a
        // slash, so at most one is nonzero. An unclosed quote gives 0 and is passed over like an
        // ordinary byte.
        if (const size_t skip = literalAt(text, at) + commentAt(text, at)) {
            at += skip;
            continue;
        }
        // A colon touching a digit on either side is no label, which keeps 12:30 out of the list.
        // With a blank between, as in ": 1", it does count, and the label is named 1.
        const bool label = c == ':' && !(at > 0 && isDigitByte(text[at - 1])) &&
                           !(at + 1 < text.size() && isDigitByte(text[at + 1]));
        if (c != '[' && c != '{' && !label) {
            ++at;
            continue;
        }
        size_t end = at + 1;
        while (end < text.size() && isBlank(text[end])) ++end;
        const size_t nameStart = end;
        while (end < text.size() && isWordByte(text[end])) ++end;
        // Steps over the brace alone, so that whatever follows it is still scanned for headers.
        if (c == '{' && end == nameStart) {  // a brace header needs a name
            ++at;
            continue;
        }
        std::string name = latin1String(text.subspan(nameStart, end - nameStart));
        if (name.empty()) name = "#" + std::to_string(names);
        headers.push_back({at, char(c), std::move(name)});
        ++names;
        at = end;
    }
    return headers;
}

// Nothing is put in place of what is removed, so the bytes on either side become neighbours: a"x"b
// turns into ab. The newline ending a comment is kept.
Bytes withoutLiteralsAndComments(ByteView text) {
    Bytes out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (const size_t skip = literalAt(text, at) + commentAt(text, at)) {
            at += skip;
            continue;
        }
        out.push_back(text[at++]);
    }
    return out;
}

std::vector<std::string> scriptBlocks(const std::string& file, const GameFolder& game) {
    const auto path = game.resolve("SCRIPT/" + file);
    if (!path) return {};
    Bytes bytes;
    try {
        bytes = readWholeFile(*path);
    } catch (const std::exception&) {
        return {};  // an unreadable script names no blocks
    }
    std::vector<std::string> names;
    for (auto& header : scriptHeaders(bytes)) names.push_back(std::move(header.name));
    return names;
}

// The reads follow the layout of part b, so their order must match encode. With one entry in each
// slot list, ten locals and no cameras, the record takes 4 + 12 + 13 + 4 + 8 + 40 + 2 = 83 bytes.
Proc Proc::parse(ByteView a, ByteView b) {
    const int64_t c1 = u16(a, 24);
    const int64_t c2 = u16(a, 34);
    Cursor in{b};
    Proc proc;
    for (int64_t i = 0; i < c1; ++i) proc.l1.push_back(in.u16v());
    for (int64_t i = 0; i < c2; ++i) proc.l2.push_back(in.u16v());
    proc.owner = in.u16v();
    proc.objA = in.u16v();
    proc.objB = in.u16v();
    proc.curObj = in.u16v();
    proc.waitSlot = in.u16v();
    proc.block = in.u16v();
    proc.scriptRaw = in.take(13);
    proc.label2 = in.u16v();
    proc.fileIdx = in.u16v();
    proc.pc = in.u32v();
    proc.pc0 = in.u32v();
    const int64_t nLocals = u8(a, 112);
    for (int64_t i = 0; i < nLocals; ++i) proc.locals.push_back(in.u32v());
    const int64_t nObjs = in.u16v();
    for (int64_t i = 0; i < nObjs; ++i) proc.objs.push_back(in.u16v());
    if (in.at != int64_t(b.size())) {
        throw FormatError("process record has " + std::to_string(int64_t(b.size()) - in.at) + " undecoded bytes");
    }
    return proc;
}

// The lengths of l1, l2 and locals are not written here. Whoever stores the result must keep the
// counts in part a at 24, 34 and 112 equal to them, or parse will split the bytes differently.
// scriptRaw goes out at its own length and is read back as 13 bytes.
Bytes Proc::encode() const {
    Bytes out;
    for (int64_t v : l1) append(out, v, 2);
    for (int64_t v : l2) append(out, v, 2);
    for (int64_t v : {owner, objA, objB, curObj, waitSlot, block}) append(out, v, 2);
    out.insert(out.end(), scriptRaw.begin(), scriptRaw.end());
    append(out, label2, 2);
    append(out, fileIdx, 2);
    append(out, pc, 4);
    append(out, pc0, 4);
    for (int64_t v : locals) append(out, v, 4);
    append(out, int64_t(objs.size()), 2);
    for (int64_t v : objs) append(out, v, 2);
    return out;
}

std::string Proc::script() const { return cString(scriptRaw, 0, int64_t(scriptRaw.size())); }

std::optional<std::string> Proc::blockName(const GameFolder& game) const {
    const auto names = scriptBlocks(script(), game);
    // Block numbers index the combined list of blocks and labels. The check also covers a script
    // that could not be read, whose list is empty.
    if (block < 1 || block > int64_t(names.size())) return std::nullopt;
    return names[size_t(block - 1)];
}

}  // namespace quorvane
