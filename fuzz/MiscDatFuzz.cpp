// MISC.DAT: an accepted record encodes to the bytes it was read from.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/Misc.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const Misc misc{ByteView(data, size)};
        fuzz::check(misc.encode() == Bytes(data, data + size), "an unchanged record writes its own bytes");
    });
    return 0;
}
