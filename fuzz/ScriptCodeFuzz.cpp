// The block compiler on whatever the parser accepts: a tokenised script is decoded,
// parsed and every block compiled; statements are then placed at their file offsets.
#include "FuzzTarget.h"
#include "ScriptFuzz.h"
#include "core/script/ScriptCode.h"
#include "core/script/ScriptDetokenizer.h"
#include "core/script/ScriptFile.h"
#include "core/script/ScriptParser.h"

using namespace quorvane;

// Both statics are built once, on the first input, and serve every later one. The checks sit in
// expectNoFailure, so a refusal by the decoder or parser is itself a finding.
QUORVANE_FUZZ_TARGET(data, size) {
    static const ScriptDetokenizer detokenizer(fuzz::scriptSymbols());
    static ScriptDefs defs = fuzz::scriptDefs();
    fuzz::expectNoFailure([&] {
        const auto script = std::make_shared<const DecodedScript>(detokenizer.decode(ByteView(data, size), "FUZZ.scr"));
        const ScriptFilePtr file = ScriptParser::parse(script, defs);
        for (const auto& block : file->blocks()) {
            const ScriptCode code(block->shared());
            const auto& ins = code.ins();
            // The emptiness test must come first, since back() on an empty list is undefined.
            fuzz::check(!ins.empty() && ins.back().op == Ins::Op::end, "code ends with end");
            for (const Ins& i : ins) {
                if (i.op == Ins::Op::jz || i.op == Ins::Op::jmp || i.op == Ins::Op::break_) {
                    // Being below size() is enough, because the last instruction is end: five
                    // instructions allow targets 0 to 4. A negative target is rejected before the
                    // cast to size_t could turn it into a huge number.
                    fuzz::check(i.target >= 0 && size_t(i.target) < ins.size(), "jumps land inside the code");
                }
            }
            for (const auto& [defid, at] : code.defidx()) fuzz::check(at >= 0 && size_t(at) < ins.size(), "definitions inside the code");
        }
        (void)file->positions();
        (void)file->statements(0);
    });
    return 0;
}
