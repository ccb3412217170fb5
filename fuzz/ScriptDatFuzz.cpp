// Task kernel snapshots (SCRIPT.DAT): whatever the reader accepts is written to a file
// that reads back to the same slots and tables, and every slot's record decoders and
// descriptions either answer or refuse with a FormatError.
#include <optional>

#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/save/Proc.h"
#include "core/save/ScriptDat.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::optional<ScriptDat> dat;
    fuzz::expectOnly<FormatError>([&] { dat = ScriptDat::parse(ByteView(data, size)); });
    if (!dat) return 0;
    fuzz::expectNoFailure([&] {
        const ScriptDat back = ScriptDat::parse(dat->encode());
        fuzz::check(back.slots == dat->slots, "slots read back the same");
        fuzz::check(back.ident == dat->ident && back.kernel == dat->kernel && back.activeList == dat->activeList &&
                        back.bitmap == dat->bitmap && back.idFlags == dat->idFlags &&
                        back.classCounts == dat->classCounts && back.namePtrs == dat->namePtrs,
                    "tables read back the same");
        fuzz::check(back.encode() == dat->encode(), "a written file writes the same bytes again");
        (void)dat->kernelFields();
        (void)dat->defines();
    });
    for (const auto& slot : dat->slots) {
        fuzz::expectNoFailure([&] { (void)slot.note(); });
        fuzz::expectOnly<FormatError>([&] { (void)slot.task(); });
        fuzz::expectOnly<FormatError>([&] {
            if (const auto proc = slot.proc()) {
                fuzz::check(Proc::parse(slot.a, proc->encode()) == *proc, "a process record reads back the same");
                fuzz::check(proc->encode() == slot.b, "a process record encodes its own bytes");
            }
        });
    }
    return 0;
}
