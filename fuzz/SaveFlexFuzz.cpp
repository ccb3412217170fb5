// Save Flex archives (SCRIPT.DAT, LISTS.FLX, .IM1): whatever the reader accepts is
// written and read back to the same archive.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/SaveFlex.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const SaveFlex flex = SaveFlex::parse(ByteView(data, size));
        fuzz::check(SaveFlex::parse(flex.encode()) == flex, "an encoded archive reads back the same");
    });
    return 0;
}
