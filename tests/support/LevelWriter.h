// Writes level files for tests: object records of the kinds the engine reads
// (CAMR, PHYS, IMAG, WAYP, FIGR, VERS and any other), gathered in an IFF FORM, and an
// INITGAME folder of such files inside a synthetic game folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"
#include "support/GameFolderBuilder.h"

namespace quorvane::test {

using LevelPoint = std::array<int32_t, 3>;

namespace LevelRecords {

// A record of `size` bytes (at least 21): the name (9 bytes, zero-padded, cut at 9)
// and the point; the rest zero.
Bytes base(std::string_view name, LevelPoint pos, size_t size = 21);

// A camera record of 102 bytes (or `size`, at least 102): flag at 33, rotation from
// 34 (row by row, 256 = 1.0), vec from 70, four 32-bit extras from 82, two 16-bit
// extras at 98 and 100.
struct Camera {
    std::string name;
    LevelPoint pos{};
    int flag = 0;
    std::array<int32_t, 9> rotation{256, 0, 0, 0, 256, 0, 0, 0, 256};
    LevelPoint vec{};
    std::array<int32_t, 6> extra{};
    size_t size = 102;
    Bytes build() const;
};

// A physics box: pos and pos2 its corners, the state in the last byte.
Bytes phys(std::string_view name, LevelPoint pos, LevelPoint pos2, uint8_t state);
// A trigger box: flags at 21 (bit 0 fire once), corners, the camera it selects at 45.
Bytes imag(std::string_view name, LevelPoint pos, LevelPoint pos2, uint8_t flags, std::string_view camera);
// A named way point.
Bytes wayp(std::string_view name, LevelPoint pos);

// A placed figure: type as the name, flags at 21, its own name at 33 to 41 (the name
// field runs to 57), ten record values at 106 and the tail the world reads: a 25-byte
// AI name, 4 unread bytes, the count of view cameras, their 9-byte names, and the
// 79-byte end block that starts with the AI-off value. With `tail` off the record
// ends after the record values (146 bytes); `size` cuts or pads the whole record.
struct Figure {
    std::string type;
    std::string instance;
    LevelPoint pos{};
    uint8_t flags = 0;
    std::array<int32_t, 10> values{};
    std::vector<std::string> viewCameras;
    std::string aiName;
    int16_t aiOff = 0;
    bool tail = true;
    std::optional<size_t> size;
    Bytes build() const;
};

}  // namespace LevelRecords

// A level file: an IFF FORM holding one chunk per record.
struct LevelWriter {
    std::vector<std::pair<std::string, Bytes>> records;  // (tag, data)

    LevelWriter& add(std::string tag, Bytes data);
    LevelWriter& camera(const LevelRecords::Camera& camera) { return add("CAMR", camera.build()); }
    LevelWriter& figure(const LevelRecords::Figure& figure) { return add("FIGR", figure.build()); }
    LevelWriter& version() { return add("VERS", Bytes{1, 0, 0, 0}); }
    Bytes build() const;
};

// Level files in the INITGAME folder of a synthetic game folder.
class InitgameBuilder {
public:
    explicit InitgameBuilder(GameFolderBuilder& folder);
    // INITGAME/<fileName>, spelled as given.
    InitgameBuilder& level(std::string_view fileName, const LevelWriter& level);
    InitgameBuilder& file(std::string_view fileName, ByteView bytes);

private:
    GameFolderBuilder& folder_;
};

}  // namespace quorvane::test
