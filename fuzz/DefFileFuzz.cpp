// Saved .DEF files: an accepted file encodes to the bytes it was read from.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/DefFile.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const DefFile def = DefFile::parse(ByteView(data, size));
        fuzz::check(def.encode() == Bytes(data, data + size), "a parsed file writes its own bytes");
        (void)def.values();
    });
    return 0;
}
