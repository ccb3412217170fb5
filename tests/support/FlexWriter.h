// Writes Flex archives for tests: a 128-byte header, a table of 8-byte, 21-byte or
// other-sized records, and the entries' data after the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "support/ByteWriter.h"

namespace quorvane::test {

struct FlexWriter {
    struct Entry {
        Bytes data;
        std::string name;              // written when the record size is 9 or more
        int32_t depth = 0;             // written when the record size is 21
        bool empty = false;            // an empty slot: offset 0, size 0
    };

    uint32_t recordSize = 8;  // 8 writes table kind 0; any other size writes kind 6
    std::vector<Entry> entries;

    FlexWriter& add(Bytes data, std::string name = {}, int32_t depth = 0);
    FlexWriter& addEmpty();
    Bytes build() const;
};

}  // namespace quorvane::test
