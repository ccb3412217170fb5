// Byte-buffer readers shared by every format reader.
#include "core/formats/Bytes.h"

#include <algorithm>

#include "core/text/Text.h"

namespace quorvane {

// Reads integers, ranges and text from a byte span, with two ways of treating a bad position. The
// integer readers go through check first, so a field outside the buffer throws before a byte is
// touched. The slicing functions clamp instead and may give a shorter or empty range; slice and
// cString both build on sliceView.
void check(ByteView data, int64_t offset, int64_t count) {
    const auto size = static_cast<int64_t>(data.size());
    // Written so that no sum can overflow: offset and count come from file fields.
    if (offset < 0 || offset > size || count > size - offset) {
        throw FormatError("read of " + std::to_string(count) + " bytes at " + std::to_string(offset) +
                          " outside " + std::to_string(size) + "-byte buffer");
    }
}

uint32_t u32(ByteView data, int64_t offset) {
    check(data, offset, 4);
    const uint8_t* p = data.data() + offset;
    // Each byte is widened before its shift, since a byte promoted to int and shifted by 24 could
    // reach the sign bit. Bytes 01 02 00 00 give 513.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t u32be(ByteView data, int64_t offset) {
    check(data, offset, 4);
    const uint8_t* p = data.data() + offset;
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

uint16_t u16(ByteView data, int64_t offset) {
    check(data, offset, 2);
    return uint16_t(data[size_t(offset)] | data[size_t(offset) + 1] << 8);
}

uint16_t u16be(ByteView data, int64_t offset) {
    check(data, offset, 2);
    return uint16_t(data[size_t(offset)] << 8 | data[size_t(offset) + 1]);
}

// The same 16 bits read as two's complement: FF FF is 65535 from u16 and -1 here.
int16_t s16(ByteView data, int64_t offset) { return static_cast<int16_t>(u16(data, offset)); }

int32_t s32(ByteView data, int64_t offset) { return static_cast<int32_t>(u32(data, offset)); }

uint8_t u8(ByteView data, int64_t offset) {
    check(data, offset, 1);
    return data[size_t(offset)];
}

ByteView sliceView(ByteView data, int64_t from, int64_t to) {
    const auto size = static_cast<int64_t>(data.size());
    const int64_t lo = std::clamp<int64_t>(from, 0, size);
    // The lower bound is lo, so a reversed range comes out empty and the length below cannot go
    // negative: from 8, to 3 in 10 bytes gives 8 to 8.
    const int64_t hi = std::clamp<int64_t>(to, lo, size);
    return data.subspan(size_t(lo), size_t(hi - lo));
}

Bytes slice(ByteView data, int64_t from, int64_t to) {
    const ByteView view = sliceView(data, from, to);
    return Bytes(view.begin(), view.end());
}

std::string cString(ByteView data, int64_t from, int64_t to) {
    const ByteView view = sliceView(data, from, to);
    // Without a zero byte this is the view's end, and the whole range becomes the text.
    const auto end = std::find(view.begin(), view.end(), uint8_t{0});
    return latin1String(view.first(size_t(end - view.begin())));
}

int64_t find(ByteView data, std::string_view text) {
    const auto needle = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // std::search would report an empty needle as found at 0; this test sends it to the throw
    // instead.
    if (!needle.empty() && data.size() >= needle.size()) {
        const auto it = std::search(data.begin(), data.end(), needle.begin(), needle.end());
        if (it != data.end()) return it - data.begin();
    }
    throw FormatError("tag " + std::string(text) + " not found");
}

}  // namespace quorvane
