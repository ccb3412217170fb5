// Collision file reader.
#include "core/formats/ColVolume.h"

namespace quorvane {

// Walks the data in 6-byte steps, keeping records whose half size is not zero, so 20 bytes give at
// most three volumes.
std::vector<ColVolume> ColVolume::load(ByteView data) {
    std::vector<ColVolume> volumes;
    for (int64_t p = 0; p + 6 <= int64_t(data.size()); p += 6) {
        const int32_t half = s32(data, p + 2);
        if (half != 0) volumes.push_back({u8(data, p), u8(data, p + 1), half});
    }
    return volumes;
}

}  // namespace quorvane
