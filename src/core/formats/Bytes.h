// Readers on byte buffers shared by every format: bounds checks with one fixed message,
// little- and big-endian integers, clamped slices, zero-terminated Latin-1 text and a
// tag search. Buffers are read through std::span and never changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/FormatError.h"

namespace quorvane {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Passes when 0 <= offset and offset + count <= size; otherwise throws FormatError
// "read of <count> bytes at <offset> outside <size>-byte buffer".
void check(ByteView data, int64_t offset, int64_t count);

// Unsigned 32-bit little-endian / big-endian at offset, after check(offset, 4).
uint32_t u32(ByteView data, int64_t offset);
uint32_t u32be(ByteView data, int64_t offset);

// 16-bit and signed reads: the same check with a count of 2 (or 4), then the bytes
// joined in place, low byte first unless the name says big-endian.
uint16_t u16(ByteView data, int64_t offset);
uint16_t u16be(ByteView data, int64_t offset);
int16_t s16(ByteView data, int64_t offset);
int32_t s32(ByteView data, int64_t offset);
uint8_t u8(ByteView data, int64_t offset);

// The bytes from `from` up to `to`, both clamped into the buffer (to never below from).
// Never fails; may be empty.
Bytes slice(ByteView data, int64_t from, int64_t to);
// The same range as a view into the buffer, without copying.
ByteView sliceView(ByteView data, int64_t from, int64_t to);

// Latin-1 text of slice(from, to) up to its first zero byte. Never fails.
std::string cString(ByteView data, int64_t from, int64_t to);

// Offset of the first occurrence of the UTF-8 bytes of `text`; throws FormatError
// "tag <text> not found". `text` must not be empty.
int64_t find(ByteView data, std::string_view text);

}  // namespace quorvane
