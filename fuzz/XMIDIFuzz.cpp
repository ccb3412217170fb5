// XMIDI event streams: the EVNT decoder and the sequence built from it.
#include "FuzzTarget.h"
#include "core/audio/Sequence.h"
#include "core/audio/XMIDI.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    const ByteView evnt(data, size);
    fuzz::expectOnly<FormatError>([&] { (void)XMIDI::decode(evnt); });
    fuzz::expectOnly<FormatError>([&] { const Sequence sequence(evnt); });
    return 0;
}
