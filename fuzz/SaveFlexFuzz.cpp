// Save Flex archives (SCRIPT.DAT, LISTS.FLX, .IM1): whatever the reader accepts is
// written to a file that reads back to the same archive.
#include <optional>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/SaveFlex.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<SaveFlex> flex;
    fuzz::expectOnly<FormatError>([&] { flex = SaveFlex::parse(ByteView(data, size)); });
    if (!flex) return 0;
    fuzz::expectNoFailure([&] {
        fuzz::check(SaveFlex::parse(flex->encode()) == *flex, "an encoded archive reads back the same");
    });
    return 0;
}
