// The statement parser on decoded script text: it never fails, every problem becoming
// one of the file's failures.
#include "FuzzTarget.h"
#include "ScriptFuzz.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptParser.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static ScriptDefs defs = fuzz::scriptDefs();
    fuzz::expectNoFailure([&] {
        DecodedScript script;
        script.name = "FUZZ.scr";
        script.text.assign(data, data + size);
        const ScriptFilePtr file = ScriptParser::parse(script, defs);
        for (const auto& block : file->blocks()) (void)ScriptFile::walk(block->body);
    });
    return 0;
}
