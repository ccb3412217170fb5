// Skeleton file reader.
#include "core/formats/Skeleton.h"

namespace quorvane {

Skeleton::Skeleton(ByteView data) {
    const int64_t tag = find(data, "LIMB");
    const int64_t size = u32be(data, tag + 4);
    for (int64_t i = 0; i < size / 39; ++i) {
        // Field by field in file order, so that a record cut short names the field it
        // stops at.
        const int64_t p = tag + 8 + 39 * i;
        Limb limb;
        check(data, p, 9);
        limb.name = cString(data, p, p + 9);
        limb.parent = s16(data, p + 9);
        for (int k = 0; k < 3; ++k) limb.rest[size_t(k)] = s16(data, p + 11 + 2 * k);
        for (int k = 0; k < 3; ++k) limb.angle[size_t(k)] = s16(data, p + 17 + 2 * k);
        limb.length = s32(data, p + 23);
        for (int k = 0; k < 3; ++k) limb.offset[size_t(k)] = s32(data, p + 27 + 4 * k);
        limbs.push_back(std::move(limb));
    }
}

}  // namespace quorvane
