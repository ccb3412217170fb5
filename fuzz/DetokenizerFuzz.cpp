// The detokeniser: any tokenised script decodes, with one column map per line whose
// positions never go backwards, and its definitions are found.
#include "FuzzTarget.h"
#include "ScriptFuzz.h"
#include "core/script/ScriptDetokenizer.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static const ScriptDetokenizer detokenizer(fuzz::scriptSymbols());
    const ByteView bytes(data, size);
    fuzz::expectNoFailure([&] {
        const DecodedScript script = detokenizer.decode(bytes, "FUZZ.scr");
        const size_t lines = size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        fuzz::check(script.lineStarts.size() == lines && script.columns.size() == lines, "one entry per line");
        for (const auto& map : script.columns) {
            fuzz::check(!map.empty(), "column maps are not empty");
            for (size_t i = 1; i < map.size(); ++i) {
                fuzz::check(map[i - 1].raw <= map[i].raw && map[i - 1].decoded <= map[i].decoded, "columns ascend");
            }
        }
        (void)ScriptDetokenizer::definitions(bytes);
    });
    return 0;
}
