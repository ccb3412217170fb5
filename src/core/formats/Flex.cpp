// Flex archive table reader.
#include "core/formats/Flex.h"

namespace quorvane {

Flex::Flex(Bytes archive) : data(std::move(archive)) {
    const ByteView d = data;
    const int64_t count = u32(d, 84);
    const uint32_t kind = u32(d, 88);
    const int64_t recordSize = kind == 6 ? int64_t(u32(d, 96)) : 8;
    // Records shorter than their own offset and size fields would overlap; with such a
    // size no count is ever stopped by the end of the file, so refuse the table.
    if (count > 0 && recordSize < 8) {
        throw FormatError("Flex table record size " + std::to_string(recordSize) + " is below 8 bytes");
    }
    // Every record lies inside the buffer or the loop stops with a FormatError, so the
    // entries never outnumber size / 8 however large the count claims to be.
    for (int64_t i = 0; i < count; ++i) {
        const int64_t r = 128 + i * recordSize;
        FlexEntry entry;
        entry.index = i;
        if (recordSize == 21) {
            const int32_t depth = s32(d, r + 17);
            entry.depth = depth == 0 ? 99999 : depth;
        }
        entry.offset = u32(d, r);
        entry.size = u32(d, r + 4);
        if (recordSize >= 9) entry.name = cString(d, r + 8, r + recordSize);
        entries.push_back(std::move(entry));
    }
}

ByteView Flex::view(const FlexEntry& entry) const {
    return sliceView(data, entry.offset, int64_t(entry.offset) + entry.size);
}

std::string Flex::cutShort() const {
    for (const FlexEntry& entry : entries) {
        const int64_t end = int64_t(entry.offset) + entry.size;
        if (entry.size != 0 && end > int64_t(data.size())) {
            return "cut short: entry " + std::to_string(entry.index) + " ends at byte " + std::to_string(end) +
                   ", past the end (" + std::to_string(data.size()) + " bytes)";
        }
    }
    return {};
}

Bytes Flex::bytes(const FlexEntry& entry) const {
    const ByteView v = view(entry);
    return Bytes(v.begin(), v.end());
}

}  // namespace quorvane
