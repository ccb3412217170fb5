// BED body texts, read as Latin-1 file bytes and as UTF-8 text; neither ever fails.
#include "FuzzTarget.h"
#include "core/formats/Bed.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        const Bed bytes{ByteView(data, size)};
        const Bed text{std::string_view(reinterpret_cast<const char*>(data), size)};
        for (const Bed* bed : {&bytes, &text}) {
            for (const auto& [key, values] : bed->entries) fuzz::check(!key.empty(), "keys are not empty");
        }
    });
    return 0;
}
