// Motion event lists: the head chunks of a motion file, clamped to their chunk, and
// their decoding.
#include "FuzzTarget.h"
#include "core/combat/MotionEvents.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        for (const MotionEventList& list : MotionEvents::read(ByteView(data, size))) {
            (void)MotionEvents::decode(list.bytes);
        }
    });
    return 0;
}
