// LISTS.FLX: decoded lists, built again under the same header, decode the same.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/Lists.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const Lists lists = Lists::parse(ByteView(data, size));
        const auto decoded = lists.lists();
        const Lists built = Lists::fromLists(decoded, lists);
        fuzz::check(Lists::parse(built.encode()).lists() == decoded, "built lists decode the same");
    });
    return 0;
}
