// DEFINES.DEF and VARS.DEF: both readers on the same bytes; lines of other forms are
// skipped, so neither ever fails.
#include "FuzzTarget.h"
#include "core/script/ScriptDefs.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        ScriptDefs defs;
        defs.readConsts(ByteView(data, size));
        defs.readVars(ByteView(data, size));
        for (const auto& [name, value] : defs.consts) fuzz::check(!name.empty() && name[0] == '_', "constant names");
        for (const auto& [name, value] : defs.vars) fuzz::check(!name.empty() && name[0] == '_', "variable names");
    });
    return 0;
}
