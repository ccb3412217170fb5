// Collision volume files of a figure type.
#include "FuzzTarget.h"
#include "core/formats/ColVolume.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { (void)ColVolume::load(ByteView(data, size)); });
    return 0;
}
