// SaveFlex: the archive container of the DOS game's save files (SCRIPT.DAT, LISTS.FLX
// and the .IM1 save file). The same family as the game's Flex archives, but read and
// written in exactly the form the DOS game reads: a 128-byte header kept whole, an
// index of fixed-size records (offset, size, then a tail that belongs to the archive's
// user) and the entries' data back to back with no gaps and nothing after the last
// byte. An archive that is parsed and encoded again comes out byte for byte the same,
// except that empty entries are written with offset 0 (or the current data position
// when `order` lists them).
//
// The reader trusts nothing: the record size must be at least 8 and the whole index
// must fit in the file before a single record is read, so a crafted count cannot make
// it walk billions of records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct SaveFlexEntry {
    Bytes data;  // the entry's data bytes
    Bytes tail;  // the index record's bytes after offset and size

    bool operator==(const SaveFlexEntry&) const = default;
};

struct SaveFlex {
    static constexpr size_t headerSize = 128;
    static constexpr std::array<uint8_t, 4> magic{0x00, 0x1A, 0xA1, 0xA1};

    // The 128 header bytes; encode() writes count, record size and checksum into its
    // copy and every other byte (the magic included) unchanged.
    Bytes hdr;
    std::vector<SaveFlexEntry> entries;
    int64_t esz = 8;  // index record size
    // The order in which the entries' data lie in the data area, as entry indexes;
    // none means ascending index order of the entries that have data.
    std::optional<std::vector<int64_t>> order;

    bool operator==(const SaveFlex&) const = default;

    // Reads an archive. Throws FormatError "not a Flex archive (magic)", the byte
    // reader's bounds message for a short header, "Flex header checksum mismatch",
    // "Flex index record size <esz> is below 8", "Flex index of <count> records of
    // <esz> bytes does not fit in <length>-byte file", "entry <i>: data not contiguous
    // (<offset> != <expected>)" and "trailing bytes after the last Flex entry".
    static SaveFlex parse(ByteView bytes);

    // A new archive: 128 zero bytes with the comment (at most 80 bytes) from offset 0,
    // the magic at 80 and u16 6 at 88; `order` none.
    static SaveFlex make(ByteView comment, int64_t esz, std::vector<SaveFlexEntry> entries);

    // The archive's bytes. Throws FormatError when the archive breaks the data model:
    // `esz` below 8, `hdr` not 128 bytes, or `order` naming a missing entry.
    Bytes encode() const;

    // The sum modulo 65536 of the 16-bit words at header offsets 0, 4, ..., 124 except
    // the one at 100 (the checksum's own place). Throws the bounds message for a header
    // shorter than 126 bytes.
    static int checksum(ByteView header);
};

}  // namespace quorvane
