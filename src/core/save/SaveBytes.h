// Byte building and whole-file writing shared by the save-file writers: integers cut to
// a fixed number of bytes, buffers fitted to a length, and files replaced in one step
// (a temporary file beside the target renamed over it).
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/formats/Bytes.h"

namespace quorvane {

// `value` as `count` bytes, least significant first; negative values as two's
// complement; bits above the count are dropped without failure.
Bytes le(int64_t value, int count);
// The low 32 bits of `value`, most significant byte first.
Bytes be32(int64_t value);
// `bytes` filled up with zero bytes to `length`, or cut to it.
Bytes padded(ByteView bytes, size_t length);
// Writes `value` as `count` little-endian bytes over `out` at `offset` (the range must fit).
void putLE(Bytes& out, size_t offset, int64_t value, int count);

// Writes `bytes` as the whole of `file`: a temporary file beside it, then a rename over
// it, so the old file stays whole until the new one is complete. Throws
// std::system_error naming the file; the temporary file is removed then.
void writeFileWhole(const std::filesystem::path& file, ByteView bytes);

}  // namespace quorvane
