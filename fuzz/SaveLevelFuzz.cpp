// Level files of a save: an accepted file writes back to a file that reads the same,
// and its object records are only ever read through their checked views. Damaged
// files that cannot come back: one whose last chunk was cut to an odd length (written
// with the shorter size and no pad byte, as it was read) and one shorter than 12 bytes
// (its form type is written as the bytes it has).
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
    if (cutOdd || level->formType.size() < 4) return 0;
    fuzz::expectNoFailure([&] {
        fuzz::check(LevelIff::parse(level->encode()) == *level, "an encoded level reads back the same");
    });
    return 0;
}
