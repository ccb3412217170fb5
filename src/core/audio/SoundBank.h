// SoundBank: the sound-effect and speech samples of one language with the names by
// which scripts call them. Read from the sample archive SOUND/<L>SAMPLES.FLX and the
// name lists SCRIPT/SOUNDS.DEF and SCRIPT/SOUNDS2.DEF; once built it never changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

// One sample: where its signed 8-bit mono PCM lies in the bank's bytes, and how it plays.
struct SoundSample {
    int64_t index = 0;
    std::string name;       // from the archive's name table; empty when it has no record
    int64_t rate = 0;       // samples per second
    int64_t loopStart = 0;  // in samples
    int64_t loopEnd = 0;    // exclusive; 0 = no loop
    int64_t length = 0;     // PCM samples; negative for an entry shorter than its header
    int64_t pcmOffset = 0;  // into SoundBank::data

    bool operator==(const SoundSample&) const = default;
};

struct SoundBank {
    std::vector<SoundSample> samples;  // samples[i].index == i
    Bytes data;                        // the whole archive; every sample's PCM is a stretch of it
    // Sound name (lower case, at most 24 characters) to a valid index into `samples`.
    // Looked up only: its order is unspecified and must never reach output.
    std::unordered_map<std::string, int64_t> ids;
    // The names the lists number beyond the archive's samples, with their numbers; kept
    // apart from `ids` so that a name without a sample can be told from an unknown one.
    std::unordered_map<std::string, int64_t> beyond;
    // What is wrong with the files that still gave a bank, each naming its file: an
    // archive that lists no samples ("SOUND/ESAMPLES.FLX: lists no samples") or lost its
    // end (the Flex reader's "cut short: ..."), a name list that is not text
    // ("SCRIPT/SOUNDS.DEF: line 1 is not text (byte 0)").
    std::vector<std::string> problems;

    // Builds the bank of a language letter ("E", "G" or "F"). Throws FormatError
    // "<path> not found in <folder>" when the archive or a name list is missing, the
    // Flex or byte reader's FormatError after the archive's path ("SOUND/ESAMPLES.FLX:
    // read of 4 bytes at ...") when the archive's table or a sample header lies outside
    // the file, and std::system_error when a file cannot be read.
    SoundBank(const GameFolder& game, std::string_view language);

    // The sample's PCM, clipped to `data`; empty for a non-positive length.
    // Throws std::out_of_range for an index that is not a sample's.
    std::vector<int8_t> pcm(int64_t index) const;
    // Play time in seconds: length / max(rate - pitch, 1).
    double duration(int64_t index, int64_t pitch) const;

    // Why a script's sound name has no sample, naming the file that should have given
    // it: "its sample <n> is not in SOUND/ESAMPLES.FLX" (numbered by a list), or "not in
    // SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF".
    std::string whyMissing(std::string_view name) const;

    // The key of a sound name: lower case, cut to its first 24 characters.
    static std::string key(std::string_view name);

private:
    const SoundSample& sample(int64_t index) const;
    // The archive's samples, from its table and the sample headers; keeps the archive.
    void readSamples(Bytes archive, const std::string& path);

    std::string archive_;  // the archive's path
};

}  // namespace quorvane
