// Skins: which limb carries each mesh vertex, read from the LINK chunk of a skin file.
#pragma once

#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct Skin {
    std::vector<int> links;  // per vertex, in vertex order: the carrying limb's index

    Skin() = default;
    // Reads the first "LINK" found anywhere in the file: a big-endian size, then
    // size / 2 unsigned 16-bit limb indices. Fails with "tag LINK not found" or the
    // bounds message sized to the whole file.
    explicit Skin(ByteView data);

    bool operator==(const Skin&) const = default;
};

}  // namespace quorvane
