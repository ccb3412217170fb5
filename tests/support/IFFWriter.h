// Writes IFF chunk trees for tests: data chunks and containers, sizes big-endian and
// odd-sized data padded with one byte.
#pragma once

#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

namespace IFFWriter {

// A data chunk: id (four characters, Latin-1 bytes), size, data, pad byte when odd.
Bytes chunk(std::string_view id, ByteView data);
// A container ("FORM", "LIST", "CAT "): id, size, type, then the children's bytes.
Bytes container(std::string_view id, std::string_view type, const std::vector<Bytes>& children);
inline Bytes form(std::string_view type, const std::vector<Bytes>& children) {
    return container("FORM", type, children);
}
Bytes concat(const std::vector<Bytes>& parts);

}  // namespace IFFWriter
}  // namespace quorvane::test
