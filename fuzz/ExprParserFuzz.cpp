// The expression parser on the tokens of a text: one whole expression, and statement
// arguments; a ScriptParseError is its only failure.
#include "FuzzTarget.h"
#include "ScriptFuzz.h"
#include "core/script/ExprParser.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptTokeniser.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static ScriptDefs defs = fuzz::scriptDefs();
    if (size == 0) return 0;
    const std::vector<Tok> tokens = tokenise(ByteView(data + 1, size - 1));
    fuzz::expectOnly<ScriptParseError>([&] {
        ExprParser parser(tokens, defs, data[0] % 2 == 0);
        if (data[0] & 2) {
            (void)parser.argSeq();
        } else {
            (void)parser.full();
        }
    });
    return 0;
}
