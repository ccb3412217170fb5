// Skeleton files of a figure type.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/Skeleton.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { const Skeleton read{ByteView(data, size)}; });
    return 0;
}
