// Collision volumes: the hit volumes of a figure type, from its optional .COL file:
// 6-byte records (limb, mode, signed 32-bit half size) with no header.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct ColVolume {
    int limb = 0;
    int mode = 0;
    int32_t half = 0;  // never 0: records with a zero half are skipped

    // The file's volumes in file order; a tail shorter than a record is ignored.
    static std::vector<ColVolume> load(ByteView data);

    bool operator==(const ColVolume&) const = default;
};

}  // namespace quorvane
