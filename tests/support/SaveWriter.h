// Writes the DOS save files for tests, laid out by hand and independently of the
// engine's writers: save Flex archives (header checksum included), .IM1 files,
// MISC.DAT, saved .DEF files, LISTS.FLX, SCRIPT.DAT of the right geometry, level files
// of a save and whole save folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct SaveFlexPlan {
    std::string comment;
    uint32_t esz = 8;
    std::vector<Bytes> data;  // one per entry
    std::vector<Bytes> tails; // one per entry (missing ones empty), cut or zero-filled to esz - 8
    std::vector<int> order;   // data order; empty: ascending entries with data

    Bytes build() const;
};

// The header checksum written into bytes 100 and 101 of `file` (after an edit).
void fixSaveFlexChecksum(Bytes& file);

// An .IM1 file: the members in the given order (the engine sorts them), each with
// flag 0 and its own size unless overridden.
struct Im1Member {
    std::string name;
    Bytes data;
    uint8_t flag = 0;
    int64_t originalSize = -1;  // -1: the data's size
};
Bytes im1File(const std::vector<Im1Member>& members, const Bytes& thumbnail = {});

struct MiscPlan {
    std::string saveName = "SLOT ONE";
    std::string level = "HALL.IFF";
    std::string camera = "CAM1";
    uint8_t flag50bd = 1;
    uint8_t autoCamera = 1;
    uint16_t zero1 = 0;
    uint16_t zero2 = 0;
    uint32_t nextSerial = 500;
    uint16_t objA = 3;
    uint16_t objB = 4;
    // Serial k is 1000 + k unless given.
    std::vector<uint32_t> serials;
    // Bytes written after each text's NUL (garbage the DOS game leaves behind).
    bool junkAfterTexts = true;

    Bytes build() const;
};

Bytes defFile(const std::string& kind, const std::vector<std::pair<std::string, int64_t>>& items,
              const std::string& head = "");

// LISTS.FLX: each list's name and its items, written as key "," stamp " ".
Bytes listsFile(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, int64_t>>>>& lists);

// SCRIPT.DAT: 210 entries of 8-byte records; entries 0 to 9 and a couple of slots hold
// data. `entries` and `esz` change the geometry for failure tests.
Bytes scriptDatFile(int entries = 210, uint32_t esz = 8);

// A level file of a save: a VERS chunk, then ITEM/CAMR chunks named from `objects`.
struct SaveLevelChunk {
    std::string id;
    Bytes data;
};
Bytes saveLevelFile(const std::vector<SaveLevelChunk>& chunks, const std::string& formType = "LEVL");
std::vector<SaveLevelChunk> sampleLevelChunks();

// A whole save folder: the five fixed files and level files, with the given names
// (so tests choose their case). Returns the file name to bytes it wrote.
std::map<std::string, Bytes> writeSaveFolder(const std::filesystem::path& folder,
                                             const std::map<std::string, std::string>& renames = {});

}  // namespace quorvane::test
