// MISC.DAT: an accepted record encodes to the bytes it was read from.
#include <optional>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/Misc.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<Misc> misc;
    fuzz::expectOnly<FormatError>([&] { misc.emplace(ByteView(data, size)); });
    if (!misc) return 0;
    fuzz::check(misc->encode() == Bytes(data, data + size), "an unchanged record writes its own bytes");
    return 0;
}
