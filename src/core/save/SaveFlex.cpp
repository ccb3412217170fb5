// SaveFlex: reading and writing the save archive.
#include "core/save/SaveFlex.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "core/formats/FormatError.h"
#include "core/save/SaveBytes.h"

namespace quorvane {

namespace {

// Header offsets shared by both directions: parse reads the count, record size and checksum here,
// and encode writes them back at the same places. minRecord is the offset and size pair, 4 bytes
// each, that starts each index record; what follows it is the entry's tail.
constexpr int64_t countAt = 84;
constexpr int64_t eszAt = 96;
constexpr int64_t checksumAt = 100;
constexpr int64_t minRecord = 8;

}  // namespace

// Only the low half of each 4-byte group enters the sum: a count of 70000 (0x11170) adds 0x1170.
// At most 31 words of 65535 are added, so the 32-bit sum cannot overflow before it is masked.
int SaveFlex::checksum(ByteView header) {
    uint32_t sum = 0;
    for (int64_t at = 0; at < int64_t(headerSize); at += 4) {
        // Leaving out its own field lets parse check a header with the stored value still in
        // place.
        if (at == checksumAt) continue;
        sum += u16(header, at);
    }
    return int(sum & 0xFFFF);
}

SaveFlex SaveFlex::parse(ByteView bytes) {
    const auto length = int64_t(bytes.size());
    // As far as the file has them; a file cut inside the magic fails at the count.
    const ByteView stamp = sliceView(bytes, 80, 84);
    if (!std::equal(stamp.begin(), stamp.end(), magic.begin())) {
        throw FormatError("not a Flex archive (magic)");
    }
    const int64_t count = u32(bytes, countAt);
    const int64_t esz = u32(bytes, eszAt);
    const int64_t stored = u16(bytes, checksumAt);
    if (checksum(sliceView(bytes, 0, int64_t(headerSize))) != stored) {
        throw FormatError("Flex header checksum mismatch");
    }
    // Refused before any record is read: overlapping records, and an index that could
    // never fit (a crafted count would otherwise be walked record by record).
    if (esz < minRecord) throw FormatError("Flex index record size " + std::to_string(esz) + " is below 8");
    // Dividing avoids count * esz, which can exceed int64_t when both are near 2^32. A 200-byte
    // file with 8-byte records has room for (200 - 128) / 8 = 9 of them.
    if (count > (length - int64_t(headerSize)) / esz) {
        throw FormatError("Flex index of " + std::to_string(count) + " records of " + std::to_string(esz) +
                          " bytes does not fit in " + std::to_string(length) + "-byte file");
    }

    SaveFlex flex;
    flex.esz = esz;
    flex.hdr = slice(bytes, 0, int64_t(headerSize));
    flex.entries.reserve(size_t(count));
    std::vector<std::tuple<int64_t, int64_t, int64_t>> noted;  // offset, size, index
    for (int64_t i = 0; i < count; ++i) {
        const int64_t record = int64_t(headerSize) + i * esz;
        const int64_t offset = u32(bytes, record);
        const int64_t size = u32(bytes, record + 4);
        SaveFlexEntry entry;
        // The offset of an empty entry is neither checked nor kept, so encode cannot reproduce it.
        if (size > 0) {
            entry.data = slice(bytes, offset, offset + size);
            noted.emplace_back(offset, size, i);
        }
        entry.tail = slice(bytes, record + minRecord, record + esz);
        flex.entries.push_back(std::move(entry));
    }
    // Sorting by offset turns the gap and overlap check into one pass. With 3 records of 8 bytes,
    // data must start at 128 + 24 = 152, and a 10-byte entry there puts the next at 162. Two
    // entries sharing an offset fail, since each size here is above zero.
    std::sort(noted.begin(), noted.end());
    int64_t expected = int64_t(headerSize) + count * esz;
    for (const auto& [offset, size, index] : noted) {
        if (offset != expected) {
            throw FormatError("entry " + std::to_string(index) + ": data not contiguous (" + std::to_string(offset) +
                              " != " + std::to_string(expected) + ")");
        }
        expected += size;
    }
    // Also fails when the sizes add up to more than the file holds.
    if (expected != length) throw FormatError("trailing bytes after the last Flex entry");

    std::vector<int64_t> order;
    for (const auto& item : noted) order.push_back(std::get<2>(item));
    // Data lying as entries 0, 1, 3 leaves `order` unset, while 2, 0, 1 is kept, so an archive in
    // the usual order compares equal to one from make.
    if (!std::is_sorted(order.begin(), order.end())) flex.order = std::move(order);
    return flex;
}

// Count, record size and checksum stay zero in `hdr` until encode fills them into its copy; `esz`
// is not checked before then either.
SaveFlex SaveFlex::make(ByteView comment, int64_t esz, std::vector<SaveFlexEntry> entries) {
    SaveFlex flex;
    flex.hdr.assign(headerSize, 0);
    // The limit of 80 keeps a long comment out of the magic.
    std::copy_n(comment.begin(), std::min<size_t>(comment.size(), 80), flex.hdr.begin());
    std::copy(magic.begin(), magic.end(), flex.hdr.begin() + 80);
    putLE(flex.hdr, 88, 6, 2);
    flex.esz = esz;
    flex.entries = std::move(entries);
    return flex;
}

Bytes SaveFlex::encode() const {
    if (esz < minRecord) throw FormatError("Flex index record size " + std::to_string(esz) + " is below 8");
    if (hdr.size() != headerSize) throw FormatError("Flex header of " + std::to_string(hdr.size()) + " bytes is not 128");
    const auto count = int64_t(entries.size());
    std::vector<int64_t> dataOrder;
    // An empty `order` counts as none.
    if (order && !order->empty()) {
        for (int64_t index : *order) {
            if (index < 0 || index >= count) {
                throw FormatError("Flex data order names entry " + std::to_string(index) + " of " +
                                  std::to_string(count));
            }
        }
        dataOrder = *order;
    } else {
        for (int64_t i = 0; i < count; ++i) {
            if (!entries[size_t(i)].data.empty()) dataOrder.push_back(i);
        }
    }

    // Kept by entry index, because the index is written in entry order while the data may lie in
    // another.
    std::vector<int64_t> offsets(size_t(count), 0);
    Bytes dataArea;
    int64_t position = int64_t(headerSize) + count * esz;
    for (int64_t index : dataOrder) {
        const Bytes& data = entries[size_t(index)].data;
        offsets[size_t(index)] = position;
        dataArea.insert(dataArea.end(), data.begin(), data.end());
        position += int64_t(data.size());
    }

    Bytes out = hdr;
    putLE(out, countAt, count, 4);
    putLE(out, eszAt, esz, 4);
    // Must come after the count and record size, which the sum covers.
    putLE(out, checksumAt, checksum(out), 2);
    out.reserve(size_t(position));
    for (int64_t i = 0; i < count; ++i) {
        const SaveFlexEntry& entry = entries[size_t(i)];
        const Bytes offset = le(offsets[size_t(i)], 4);
        const Bytes size = le(int64_t(entry.data.size()), 4);
        // The tail fills the record up to `esz`, as parse finds record i at 128 + i * esz.
        const Bytes tail = padded(entry.tail, size_t(esz - minRecord));
        out.insert(out.end(), offset.begin(), offset.end());
        out.insert(out.end(), size.begin(), size.end());
        out.insert(out.end(), tail.begin(), tail.end());
    }
    out.insert(out.end(), dataArea.begin(), dataArea.end());
    return out;
}

}  // namespace quorvane
