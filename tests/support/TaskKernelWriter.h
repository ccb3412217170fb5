// Writes task kernel snapshots (SCRIPT.DAT) for tests, laid out by hand: the ten
// leading entries, a size table that agrees with the slots unless told otherwise, and
// the two parts of each slot. Also lays out task and script process records and the
// starting save set (GAMEDAT) beside a game folder that the SCRIPT.DAT writer takes
// its clean records from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct KernelSlot {
    int index = 0;
    Bytes a;
    Bytes b;
};

struct ScriptDatPlan {
    Bytes ident = Bytes{'D', 'e', 'f', 'i', 'n', 'e', 's', '=', '1', 'F', ' ', 'I', 'd', '=', 'Q', 'V', 0};
    Bytes kernel = Bytes(70, 0);
    Bytes active = Bytes{1, 0, 2, 0};
    Bytes bitmap = Bytes(16, 0);
    Bytes idFlags = Bytes{5, 6, 7};
    std::vector<int> classCounts;             // 32 values; missing ones 0
    std::vector<std::pair<int, int>> namePtrs;  // by slot; missing ones (0, 0)
    std::vector<KernelSlot> slots;
    std::map<int, int> sizeOverride;  // slot -> the size the table claims
    std::map<int, Bytes> extra;       // entry -> data, written over the rest (entries 8, 9 or free slots' b)
    int entries = 210;

    Bytes build() const;
};

// Part a of a task of the given class: `size` bytes, class id at 0, slot at 2, group at
// 4, type at 6, class number in byte 8, serial at 56, and `fill` in every other byte
// from 9 on (so tests see which bytes the writer touched).
Bytes taskRecord(int classId, size_t size, int slot, int group, int type, int classNumber, uint32_t serial,
                 uint8_t fill = 0xEE);

// A clean script process record of the class, as the starting save set holds it: no
// lists, depth 1 at byte 65, no locals and zero bytes 117 to 126; part b of 39 bytes.
KernelSlot cleanProcess(int index, int classId, size_t size, int classNumber);

// Writes a synthetic game: the folder `game` (with the scripts given, name -> bytes, in
// its SCRIPT folder) and GAMEDAT beside it, whose SCRIPT.DAT holds six system slots and
// clean records of the five task classes (template slots 6 to 10). Returns the plan of
// that SCRIPT.DAT.
ScriptDatPlan writeTaskGame(const std::filesystem::path& game, const std::map<std::string, Bytes>& scripts = {});

}  // namespace quorvane::test
