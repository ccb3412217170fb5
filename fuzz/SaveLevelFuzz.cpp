// Level files of a save: an accepted file writes back to a file that reads the same,
// and its object records are only ever read through their checked views.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/LevelIff.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const LevelIff level = LevelIff::parse(ByteView(data, size));
        fuzz::check(LevelIff::parse(level.encode()) == level, "an encoded level reads back the same");
        (void)level.objects();
        (void)level.records();
    });
    return 0;
}
