// Level object records: a level file is an IFF tree whose top container holds one
// chunk per object of the level (cameras, physics boxes, trigger boxes, waypoints,
// placed figures and the rest). load() turns it into a flat list with the fields the
// engine reads directly already decoded and each chunk's bytes kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct LevelObject {
    std::string tag;                        // the chunk's four-letter id, as read
    std::string name;                       // bytes 0 to 8 up to the first zero, Latin-1
    std::array<int32_t, 3> pos{};           // bytes 9 to 20: the object's point
    Bytes raw;                              // the chunk's whole data
    std::optional<std::array<int32_t, 3>> pos2;  // not "CAMR": bytes 33 to 44 when 45 bytes or more
    // "CAMR" only:
    std::optional<uint8_t> flag;                 // byte 33
    std::optional<std::vector<int32_t>> rotation;  // nine values from 34, 256 = 1.0
    std::optional<std::array<int32_t, 3>> vec;   // bytes 70 to 81
    std::optional<std::vector<int32_t>> extra;   // four 32-bit values from 82, 16-bit at 98 and 100

    bool operator==(const LevelObject&) const = default;
};

namespace LevelObjects {

// Every object chunk of the first top-level container, in file order, "VERS" chunks
// left out. Throws FormatError "not an IFF FORM", the chunk tree's failures, or the
// bounds message (offset and size within the record) for a record too short for a
// field of its kind: every record needs 21 bytes, a "CAMR" record 102.
std::vector<LevelObject> load(ByteView data);

}  // namespace LevelObjects
}  // namespace quorvane
