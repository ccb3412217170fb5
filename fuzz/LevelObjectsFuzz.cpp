// Level object records: the records of one level file.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/LevelObjects.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] { (void)LevelObjects::load(ByteView(data, size)); });
    return 0;
}
