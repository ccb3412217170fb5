// Misc: reading and writing MISC.DAT.
#include "core/save/Misc.h"

#include <algorithm>

#include "core/formats/FormatError.h"
#include "core/save/SaveBytes.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Moves a fixed-size record between its bytes and plain fields. The constructor checks the length
// once, which covers the fixed offsets it then reads, and keeps the input in raw; encode starts
// from raw and lays the fields over it. The serial table fills bytes 45 to 444, ending right where
// objA begins.
constexpr size_t serialsAt = 45;

// The pair is offset and width, while cString takes an end: {13, 13} reads bytes 13 to 25.
std::string text(ByteView bytes, std::pair<size_t, size_t> field) {
    return cString(bytes, int64_t(field.first), int64_t(field.first + field.second));
}

}  // namespace

Misc::Misc(ByteView bytes) {
    if (bytes.size() != size) throw FormatError("MISC.DAT must be 449 bytes");
    raw.assign(bytes.begin(), bytes.end());
    saveName = text(bytes, strings[0]);
    level = text(bytes, strings[1]);
    camera = text(bytes, strings[2]);
    flag50bd = u8(bytes, 35);
    autoCamera = u8(bytes, 36);
    zero1 = u16(bytes, 37);
    zero2 = u16(bytes, 39);
    nextSerial = u32(bytes, 41);
    for (int k = 0; k < serialCount; ++k) serials.push_back(u32(bytes, int64_t(serialsAt) + 4 * k));
    objA = u16(bytes, 445);
    objB = u16(bytes, 447);
}

Misc Misc::make(std::string saveName, std::string level, std::string camera) {
    Misc misc;
    misc.saveName = std::move(saveName);
    misc.level = std::move(level);
    misc.camera = std::move(camera);
    misc.serials.assign(serialCount, 0);
    return misc;
}

Bytes Misc::encode() const {
    Bytes out = padded(raw, size);
    const std::string* values[3] = {&saveName, &level, &camera};
    for (int i = 0; i < 3; ++i) {
        const auto [offset, width] = strings[i];
        // An unchanged text keeps its bytes, including whatever lies after its NUL.
        if (text(out, strings[i]) == *values[i]) continue;
        // Padding to width - 1 first cuts the text so that the field's last byte stays zero: 12
        // characters fit a 13-byte field, 8 fit the camera's.
        const Bytes field = padded(padded(latin1Bytes(*values[i]), width - 1), width);
        std::copy(field.begin(), field.end(), out.begin() + int64_t(offset));
    }
    putLE(out, 35, flag50bd, 1);
    putLE(out, 36, autoCamera, 1);
    putLE(out, 37, zero1, 2);
    putLE(out, 39, zero2, 2);
    putLE(out, 41, nextSerial, 4);
    // With fewer than 100 serials the remaining slots keep their bytes from raw; any beyond 100
    // are left out.
    const size_t written = std::min<size_t>(serialCount, serials.size());
    for (size_t k = 0; k < written; ++k) putLE(out, serialsAt + 4 * k, serials[k], 4);
    putLE(out, 445, objA, 2);
    putLE(out, 447, objB, 2);
    return out;
}

}  // namespace quorvane
