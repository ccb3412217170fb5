// LISTS.FLX: decoded lists, built again under the same header, decode the same.
#include <optional>
#include <vector>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/Lists.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<Lists> lists;
    std::vector<LogList> decoded;
    fuzz::expectOnly<FormatError>([&] {
        Lists read = Lists::parse(ByteView(data, size));
        decoded = read.lists();
        // Set last, so a FormatError from parsing or from decoding leaves it empty and the input
        // is skipped below.
        lists = std::move(read);
    });
    if (!lists) return 0;
    fuzz::expectNoFailure([&] {
        const Lists built = Lists::fromLists(decoded, lists);
        // Compares decoded lists, not bytes, so the rebuilt file may be laid out differently from
        // the input.
        fuzz::check(Lists::parse(built.encode()).lists() == decoded, "built lists decode the same");
    });
    return 0;
}
