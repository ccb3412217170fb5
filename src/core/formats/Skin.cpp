// Skin file reader.
#include "core/formats/Skin.h"

namespace quorvane {

Skin::Skin(ByteView data) {
    const int64_t tag = find(data, "LINK");
    const int64_t size = u32be(data, tag + 4);
    // An odd size loses its last byte: 7 gives three links, from tag + 8.
    for (int64_t i = 0; i < size / 2; ++i) links.push_back(u16(data, tag + 8 + 2 * i));
}

}  // namespace quorvane
