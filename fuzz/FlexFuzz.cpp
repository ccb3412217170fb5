// Flex archives: the table reader and every entry's bytes.
#include "FuzzTarget.h"
#include "core/formats/Flex.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const Flex flex(Bytes(data, data + size));
        for (const FlexEntry& e : flex.entries) {
            const Bytes bytes = flex.bytes(e);
            // An entry may give fewer bytes than its table size but never more, and the copy from
            // bytes() must be as long as the view of the same entry.
            fuzz::check(bytes.size() <= e.size && bytes.size() == flex.view(e).size(), "entry bytes inside the archive");
        }
    });
    return 0;
}
