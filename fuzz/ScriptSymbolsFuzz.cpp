// Symbol lists (VARS.DEF, DEFINES.DEF, SOUNDS.DEF): names only, never a failure.
#include "FuzzTarget.h"
#include "core/script/ScriptSymbols.h"
#include "core/script/ScriptTokens.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        for (const Bytes& name : ScriptSymbols::names(ByteView(data, size))) {
            // The emptiness test guards both reads of name[0].
            fuzz::check(!name.empty() && (ScriptTokens::isAsciiLetter(name[0]) || name[0] == '_'), "names start with a letter");
            // Runs over every byte, the first included, so an underscore at the start has to count
            // as an identifier byte too.
            for (uint8_t b : name) fuzz::check(ScriptTokens::isIdentifier(b), "names hold identifier bytes");
        }
    });
    return 0;
}
