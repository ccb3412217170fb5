// AdLibBank: the AdLib instrument definitions (timbres) of MUSIC/MUSIC.FLX entry 259,
// keeping only the timbres that the AdLib songs (entries 128-176) and the AdLib
// transition pieces (entry 260) name in their TIMB chunks.
//
// The library is a list of 6-byte records (patch, bank, 32-bit offset) ended by a
// record 0xFF 0xFF or by fewer than 6 bytes left; each offset points at a timbre that
// starts with its own length (length bytes included, at least 14). The reader checks
// every offset and length against the entry and fails with a FormatError naming the
// bad number; a TIMB chunk is read only as far as both its chunk and its file reach.
// Built by the host's audio scheduler when the AdLib device is chosen; used on the
// main thread only; never changes once built.
#pragma once

#include <cstdint>
#include <map>

#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

struct AdLibBank {
    // Timbre bytes (length bytes included) by bank x 256 + patch.
    std::map<int, Bytes> timbres;

    AdLibBank() = default;
    // Reads "MUSIC/MUSIC.FLX". Throws FormatError "MUSIC/MUSIC.FLX not found in
    // <folder>", std::system_error when the file cannot be read, and what the archive
    // reader below throws, after "MUSIC/MUSIC.FLX: ".
    explicit AdLibBank(const GameFolder& game);
    // Reads the archive bytes. Throws FormatError: the Flex or IFF reader's, "MUSIC.FLX
    // is missing its AdLib timbres" (fewer than 262 entries), "bad AdLib timbre offset
    // <offset>", "bad AdLib timbre length <length>".
    explicit AdLibBank(Bytes archive);

    int64_t count() const { return int64_t(timbres.size()); }
    // The timbre with this key, or null.
    const Bytes* timbre(int key) const;

    bool operator==(const AdLibBank&) const = default;
};

}  // namespace quorvane
