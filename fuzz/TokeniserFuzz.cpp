// Logical lines and the tokeniser: a script's text cut into lines, each line into tokens.
#include "FuzzTarget.h"
#include "core/script/ScriptTokeniser.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        const LogicalLines lines = logicalLines(ByteView(data, size));
        int64_t previous = 0;
        for (const Line& line : lines.lines) {
            fuzz::check(line.no >= previous, "lines in order");
            previous = line.no;
            for (const Tok& tok : tokenise(line.text, line.col0)) {
                fuzz::check(tok.pos >= line.col0 && tok.pos <= line.col0 + int64_t(line.text.size()), "token inside its line");
            }
        }
    });
    return 0;
}
