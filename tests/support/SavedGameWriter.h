// Writes a saved game of the synthetic game for tests: the files of a save folder (or
// one .IM1 file) standing in its level "TITLE", with the level's own cameras, box,
// picture trigger and way point, the object records a test adds after them, the task
// kernel slots a test lays out, saved globals and log lists. Also lays out the kernel
// records the loader reads: script processes, wait tasks, ramps, missile tasks and
// motion tasks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/save/Proc.h"
#include "support/SaveWriter.h"
#include "support/TaskKernelWriter.h"

namespace quorvane::test {

struct SavedGamePlan {
    // Object ids of the level's own records: two cameras, a box, a picture trigger
    // and a way point; the test's objects follow from `firstObject` on.
    static constexpr int64_t firstObject = 6;

    MiscPlan misc = defaultMisc();
    std::string levelFile = "TITLE.IFF";
    std::vector<std::pair<std::string, Bytes>> objects;  // (tag, record)
    std::vector<KernelSlot> slots;
    std::vector<std::pair<std::string, int64_t>> vars;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int64_t>>>> lists;

    static MiscPlan defaultMisc();
    // File name to bytes.
    std::map<std::string, Bytes> files() const;
    void write(const std::filesystem::path& folder) const;
    Bytes im1() const;
};

// A script process record (class 0x3031) in slot `index`: the counts in part a, bit 0
// of the flags at 14 for a suspended process, and part b as the record encodes.
KernelSlot processSlot(int index, uint32_t serial, const Proc& proc, bool suspended = false);
// A wait task (class 0x6677) of `ticks`, part b holding its lists and owner.
KernelSlot waitSlot(int index, uint32_t serial, uint16_t ticks, uint16_t owner);
// A MODIFYVAREVERYNTH ramp task (type 0x10E).
KernelSlot rampSlot(int index, uint32_t serial, int32_t value, int16_t step, int16_t end, int16_t start,
                    uint16_t period, uint16_t left);
// A missile task (class 0x47A9) of the owner figure and the missile item, by object id.
KernelSlot missileSlot(int index, uint32_t serial, uint16_t ownerId, uint16_t itemId, bool ownerSet, int32_t range,
                       std::array<int16_t, 3> spin);
// A motion task (class 0x46F5) playing `motion`.
KernelSlot motionSlot(int index, uint32_t serial, const std::string& motion);
// The record's script file name field: the name, NUL-padded to 13 bytes.
Bytes scriptName(const std::string& name);

}  // namespace quorvane::test
