// Byte building and whole-file writing of the save writers.
#include "core/save/SaveBytes.h"

#include <algorithm>
#include <string_view>

#include "core/formats/AtomicFile.h"

namespace quorvane {

Bytes le(int64_t value, int count) {
    // A zero or negative count gives an empty buffer, and putLE's loop then writes nothing.
    Bytes out(size_t(std::max(count, 0)));
    putLE(out, 0, value, count);
    return out;
}

Bytes be32(int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes padded(ByteView bytes, size_t length) {
    // Without the min, a short input would be read past its end; resize adds the missing zeros.
    Bytes out(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
    out.resize(length, 0);
    return out;
}

void putLE(Bytes& out, size_t offset, int64_t value, int count) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < count; ++i) {
        // Shifting a 64-bit value by 64 or more is undefined, so bytes past the eighth repeat the
        // sign: -2 in ten bytes is FE, then nine FF.
        out[offset + size_t(i)] = uint8_t(i < 8 ? v >> (8 * i) : (value < 0 ? 0xFF : 0));
    }
}

void writeFileWhole(const std::filesystem::path& file, ByteView bytes) {
    // The explicit length keeps zero bytes from ending the text early.
    writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvane
