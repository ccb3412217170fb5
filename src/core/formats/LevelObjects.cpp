// Level file reader: object chunks to LevelObject values.
#include "core/formats/LevelObjects.h"

#include "core/formats/IFF.h"

namespace quorvane::LevelObjects {

namespace {

// Reads three 32-bit values in a row, 12 bytes from `at`.
std::array<int32_t, 3> point(ByteView raw, int64_t at) {
    return {s32(raw, at), s32(raw, at + 4), s32(raw, at + 8)};
}

}  // namespace

std::vector<LevelObject> load(ByteView data) {
    // Only the first top-level chunk is used; its direct children become the objects, in file
    // order, and chunks after it are ignored.
    const std::vector<IFFNode> top = IFF::parse(data, 0, int64_t(data.size()));
    if (top.empty() || !top.front().isContainer()) throw FormatError("not an IFF FORM");
    std::vector<LevelObject> objects;
    for (const IFFNode& child : top.front().children) {
        if (child.id == "VERS") continue;
        LevelObject object;
        object.tag = child.id;
        const ByteView raw = child.data(data);
        // The bytes are copied, so an object stays usable after the caller's buffer is gone.
        object.raw.assign(raw.begin(), raw.end());
        object.name = cString(raw, 0, 9);
        object.pos = point(raw, 9);
        if (child.id == "CAMR") {
            object.flag = u8(raw, 33);
            std::vector<int32_t> rotation;
            // The camera fields follow each other without gaps: nine values from 34 end at 70, vec
            // ends at 82, four more values end at 98, and two 16-bit values end at 102.
            for (int i = 0; i < 9; ++i) rotation.push_back(s32(raw, 34 + 4 * i));
            object.rotation = std::move(rotation);
            object.vec = point(raw, 70);
            std::vector<int32_t> extra;
            for (int i = 0; i < 4; ++i) extra.push_back(s32(raw, 82 + 4 * i));
            extra.push_back(s16(raw, 98));
            extra.push_back(s16(raw, 100));
            object.extra = std::move(extra);
        } else if (raw.size() >= 45) {
            object.pos2 = point(raw, 33);
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

}  // namespace quorvane::LevelObjects
