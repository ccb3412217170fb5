/*
 * Collects entries and writes them as one archive, in slot order. Each record gets its offset just
 * before its data is appended, so the table must have its full size first.
 */
#include "support/FlexWriter.h"

#include <algorithm>

#include "core/text/Text.h"

namespace quorvane::test {

FlexWriter& FlexWriter::add(Bytes data, std::string name, int32_t depth) {
    entries.push_back({std::move(data), std::move(name), depth, false});
    return *this;
}

// Holds a slot number without data; an entry added with zero bytes still gets a real offset.
FlexWriter& FlexWriter::addEmpty() {
    entries.push_back({{}, {}, 0, true});
    return *this;
}

Bytes FlexWriter::build() const {
    Bytes out(128, 0);
    const char title[] = "Quorvane test archive";
    std::copy(title, title + sizeof title - 1, out.begin());
    putLE32(out, 84, uint32_t(entries.size()));
    putLE32(out, 88, recordSize == 8 ? 0 : 6);
    putLE32(out, 96, recordSize);
    // Three 21-byte records end at 128 + 63 = 191, where the first data goes.
    const size_t tableEnd = 128 + entries.size() * recordSize;
    out.resize(tableEnd, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        const size_t r = 128 + i * recordSize;
        if (!entry.empty) {
            putLE32(out, r, uint32_t(out.size()));
            putLE32(out, r + 4, uint32_t(entry.data.size()));
            out.insert(out.end(), entry.data.begin(), entry.data.end());
        }
        if (recordSize >= 9) {
            const Bytes name = latin1Bytes(entry.name);
            std::copy_n(name.begin(), std::min(name.size(), size_t(recordSize - 8)), out.begin() + long(r + 8));
        }
        // The depth must come after the name: it takes the last four of the name's 13 bytes,
        // leaving nine.
        if (recordSize == 21) putLE32(out, r + 17, uint32_t(entry.depth));
    }
    return out;
}

}  // namespace quorvane::test
