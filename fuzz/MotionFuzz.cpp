// Motion files of a figure type: heads and plain or run-length poses.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/Motion.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { (void)Motion::load(ByteView(data, size)); });
    return 0;
}
