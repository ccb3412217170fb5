// Misc: MISC.DAT, the fixed 449-byte record of a save naming the save, the level and
// the camera, with a next serial, a table of 100 serials and a few small numbers of
// the DOS game. The bytes as read are kept in `raw`, so a text field that was not
// changed goes back with exactly its old bytes, whatever follows its NUL.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct Misc {
    static constexpr size_t size = 449;
    static constexpr int serialCount = 100;
    // The text fields as (offset, width), in field order: saveName, level, camera.
    static constexpr std::pair<size_t, size_t> strings[3] = {{0, 13}, {13, 13}, {26, 9}};

    Bytes raw = Bytes(size, 0);
    std::string saveName;
    std::string level;   // "<LEVEL>.IFF"
    std::string camera;  // empty when none
    int64_t flag50bd = 0;
    int64_t autoCamera = 0;
    int64_t zero1 = 0;
    int64_t zero2 = 0;
    int64_t nextSerial = 0;
    std::vector<int64_t> serials;
    int64_t objA = 0;
    int64_t objB = 0;

    bool operator==(const Misc&) const = default;

    Misc() = default;
    // Throws FormatError "MISC.DAT must be 449 bytes" for any other length.
    explicit Misc(ByteView bytes);
    // 449 zero bytes (100 zero serials) with the three texts set.
    static Misc make(std::string saveName, std::string level, std::string camera);

    // The 449 bytes; numbers are cut to their field's low bytes.
    Bytes encode() const;
};

}  // namespace quorvane
