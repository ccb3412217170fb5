// Level files read for looking: cameras and placed figures.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/Level.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { const Level level("FUZZ", ByteView(data, size)); });
    return 0;
}
