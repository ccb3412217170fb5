// Level files of a save: an accepted file writes back to a file that reads the same,
// and its object records are only ever read through their checked views. One whose
// last chunk was cut to an odd length is written whole (padded) and reads back; one
// shorter than 12 bytes cannot come back (its form type is written as the bytes it has).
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
    if (level->formType.size() < 4) return 0;
    const bool cutOdd = !level->chunks.empty() && level->chunks.back().data.size() % 2 == 1 &&
                        level->chunks.back().pad.empty() && !level->shortPad;
    fuzz::expectNoFailure([&] {
        const Bytes written = level->encode();
        const LevelIff again = LevelIff::parse(written);
        if (cutOdd) {
            // The cut chunk comes back whole, padded, and stays so when written again.
            fuzz::check(again.encode() == written, "a level written from a cut file is written the same again");
        } else {
            fuzz::check(again == *level, "an encoded level reads back the same");
        }
    });
    return 0;
}
