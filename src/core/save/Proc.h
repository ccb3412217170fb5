// Proc: the record of a DOS script process in a slot of the task kernel snapshot — the
// slot lists and owner common to every task, the current objects, the block and file
// of the script with the two byte offsets of the process in it, its locals and its
// viewing cameras. Three counts live in the slot's part a (the two list lengths and the
// number of locals); everything else is part b, read whole: a record with bytes left
// over is refused rather than half understood.
//
// Also here: the names of a tokenised script's blocks and labels in file order, by which
// a record's block number is named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct GameFolder;

struct Proc {
    std::vector<int64_t> l1;
    std::vector<int64_t> l2;
    int64_t owner = 0;
    int64_t objA = 0;
    int64_t objB = 0;
    int64_t curObj = 0;
    int64_t waitSlot = 0;
    int64_t block = 0;
    Bytes scriptRaw;  // 13 bytes in a whole record: the upper-case file name, NUL-padded
    int64_t label2 = 0;
    int64_t fileIdx = 0;
    int64_t pc = 0;
    int64_t pc0 = 0;
    std::vector<int64_t> locals;
    std::vector<int64_t> objs;

    bool operator==(const Proc&) const = default;

    // Throws FormatError: the byte reader's bounds message for a part a without the
    // counts at 24, 34 or 112 and for a part b that ends before a field; "process record
    // has <n> undecoded bytes" for bytes left over.
    static Proc parse(ByteView a, ByteView b);
    // Part b: every field at its width, values cut to it.
    Bytes encode() const;
    // `scriptRaw` up to its first NUL.
    std::string script() const;
    // The name of block `block` (counted from 1) of the script, or none.
    std::optional<std::string> blockName(const GameFolder& game) const;
};

// Block and label names of "SCRIPT/<file>" in file order: "[" and "{" headers and
// labels, anonymous ones as "#<number of names before>". String literals and comments
// are skipped. A missing or unreadable file gives the empty list.
std::vector<std::string> scriptBlocks(const std::string& file, const GameFolder& game);

// The same scan over bytes in hand: each header's position, its first character ('[',
// '{' or ':') and its name as it would be listed.
struct ScriptHeader {
    size_t position = 0;
    char opener = 0;
    std::string name;
};
std::vector<ScriptHeader> scriptHeaders(ByteView text);
// `text` with every string literal and comment removed.
Bytes withoutLiteralsAndComments(ByteView text);
// Python's \w over one Latin-1 character: letters, digits, other numerals, underscore.
bool isWordByte(uint8_t c);

}  // namespace quorvane
