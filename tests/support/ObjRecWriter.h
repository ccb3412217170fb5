// Writes object records of the level files' FIGR, PLAY and ITEM layout for tests: the
// 191-byte head, and for figures the tail with its four section markers, the
// in-trigger list, the AI name, the view cameras, the avoidance slots and, for PLAY,
// the player's eight bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct ObjRecPlan {
    std::string tag = "FIGR";  // FIGR and PLAY get a figure tail; ITEM is the head alone
    std::string name;          // type name, bytes 0 to 8
    std::array<int32_t, 3> pos{};
    uint8_t flags = 0;
    uint16_t holder = 0;
    std::string hand;
    std::string inst;  // instance name, bytes 33 to 57
    std::array<int32_t, 3> velocity{};
    std::array<int32_t, 10> locals{};
    std::array<int32_t, 9> matrix{256, 0, 0, 0, 256, 0, 0, 0, 256};

    uint16_t enemy = 0;
    uint16_t motionTask = 0;
    uint16_t aiTask = 0;
    bool teeter = false;
    std::string motion;
    Bytes inTrig;
    std::string aiName;
    int32_t zCap = 0;
    std::vector<std::string> viewCams;
    int16_t aiOff = 0;
    std::vector<std::pair<uint16_t, uint16_t>> avoid;  // at most 8 are written; the count as given
    int32_t foot = 0;
    uint16_t hookTask = 0;
    uint32_t playerClock = 0;
    uint16_t playerTarget = 0;

    Bytes build() const;
};

// The figure record of a guard ("GUARD" of type "DUMMY") with its last `cut` bytes cut
// off: a record that no longer fits the figure layout.
Bytes cutGuardRecord(size_t cut = 2);

}  // namespace quorvane::test
