// QUORVANE.DAT, the engine's own member of a save: an accepted member reads back the
// same after it is written again.
#include <optional>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/SaveExtras.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<SaveExtras> extras;
    fuzz::expectOnly<FormatError>([&] { extras = SaveExtras::parse(ByteView(data, size)); });
    if (!extras) return 0;
    fuzz::check(SaveExtras::parse(extras->encode()) == *extras, "a member written again reads the same");
    return 0;
}
