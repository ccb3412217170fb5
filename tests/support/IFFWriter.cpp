/*
 * Builds chunks from the inside out: children are finished byte strings that container joins and
 * wraps.
 */
#include "support/IFFWriter.h"

#include "core/text/Text.h"

namespace quorvane::test::IFFWriter {

namespace {

// Shorter ids are filled with spaces and longer ones cut to four bytes.
void putId(Bytes& out, std::string_view id) {
    Bytes raw = latin1Bytes(id);
    raw.resize(4, ' ');
    out.insert(out.end(), raw.begin(), raw.end());
}

void putBE32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

Bytes chunk(std::string_view id, ByteView data) {
    Bytes out;
    putId(out, id);
    putBE32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not counted in the size: three data bytes give size 3 but a 12-byte chunk.
    if (data.size() % 2) out.push_back(0);
    return out;
}

Bytes container(std::string_view id, std::string_view type, const std::vector<Bytes>& children) {
    const Bytes body = concat(children);
    Bytes out;
    putId(out, id);
    // The size includes the four-byte type as well as the children.
    putBE32(out, uint32_t(body.size() + 4));
    putId(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace quorvane::test::IFFWriter
