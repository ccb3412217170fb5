// Writes sound sample archives for tests: a Flex archive whose entries are samples (a
// 32-byte header and signed 8-bit PCM) followed by the name table of 9-byte records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

struct SampleArchiveWriter {
    struct Sample {
        Bytes pcm;
        uint16_t rate = 11025;
        uint32_t loopStart = 0;
        uint32_t loopLength = 0;
        std::optional<uint32_t> count;  // the stored sample count; the PCM size by default
        bool empty = false;             // an empty table slot instead of an entry
        std::optional<Bytes> raw;       // the entry's bytes as given, header and all
    };

    std::vector<Sample> samples;
    std::vector<std::string> names;  // one 9-byte record each, zero-padded (9 characters fill it)
    std::optional<Bytes> nameTable;  // replaces the records built from `names`

    SampleArchiveWriter& add(Bytes pcm, uint16_t rate = 11025, uint32_t loopStart = 0, uint32_t loopLength = 0);
    SampleArchiveWriter& addEmpty();
    SampleArchiveWriter& addRaw(Bytes entry);

    Bytes build() const;
};

// One sample entry: count, rate, loop start and loop length in the header, then the PCM.
Bytes sampleEntry(uint32_t count, uint16_t rate, uint32_t loopStart, uint32_t loopLength, const Bytes& pcm);
// Name records of 9 bytes, each name cut or zero-padded to 9 bytes (Latin-1).
Bytes sampleNameTable(const std::vector<std::string>& names);

}  // namespace quorvane::test
