// Flex archives: the DOS game's container of images, sound banks, music and texts.
// A 128-byte header, a table of entries (offset, size, optionally name and depth),
// and the entries' data. The reader trusts the table: entries that point outside the
// archive are kept, and bytes() returns what lies inside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct FlexEntry {
    int64_t index = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string name;                // empty when the table carries no names
    std::optional<int32_t> depth;    // 21-byte records only; a stored 0 reads as 99999

    bool operator==(const FlexEntry&) const = default;
};

struct Flex {
    Bytes data;
    std::vector<FlexEntry> entries;

    // Reads the entry table; throws FormatError when a header field or table record
    // lies outside the buffer, or when the table's record size is below 8 bytes.
    explicit Flex(Bytes archive);

    // The entry's bytes, clamped to the archive; never fails.
    Bytes bytes(const FlexEntry& entry) const;
    // The same bytes as a view into `data`.
    ByteView view(const FlexEntry& entry) const;
    // "cut short: entry <i> ends at byte <end>, past the end (<size> bytes)" for the first
    // entry that reaches beyond the archive (the file lost its end), or empty when every
    // entry lies inside it. Readers that keep such entries say so with the file's path.
    std::string cutShort() const;
};

}  // namespace quorvane
