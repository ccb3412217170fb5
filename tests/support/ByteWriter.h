// Little helpers for test writers that lay out binary files: integers appended to or
// written into a byte buffer (growing it when needed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/formats/Bytes.h"

namespace quorvane::test {

inline void appendLE16(Bytes& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

inline void appendLE32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void appendBE32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline void putLE16(Bytes& out, size_t at, int value) {
    if (out.size() < at + 2) out.resize(at + 2);
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}

inline void putLE32(Bytes& out, size_t at, uint32_t value) {
    if (out.size() < at + 4) out.resize(at + 4);
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace quorvane::test
