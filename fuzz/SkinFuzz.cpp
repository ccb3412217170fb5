// Skin files of a figure type.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/Skin.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { const Skin read{ByteView(data, size)}; });
    return 0;
}
