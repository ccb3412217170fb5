// Level files of a save: an accepted file writes back to a file that reads the same,
// and its object records are only ever read through their checked views. The one
// file that cannot come back is a damaged one whose last chunk was cut to an odd
// length: it is written with the shorter size and no pad byte, as it was read.
#include <optional>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/LevelIff.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<LevelIff> level;
    fuzz::expectOnly<FormatError>([&] { level = LevelIff::parse(ByteView(data, size)); });
    if (!level) return 0;
    fuzz::expectOnly<FormatError>([&] { (void)level->records(); });
    (void)level->objects();
    const bool cutOdd = !level->chunks.empty() && level->chunks.back().data.size() % 2 == 1 &&
                        level->chunks.back().pad.empty() && !level->shortPad;
    if (cutOdd) return 0;
    fuzz::expectNoFailure([&] {
        fuzz::check(LevelIff::parse(level->encode()) == *level, "an encoded level reads back the same");
    });
    return 0;
}
