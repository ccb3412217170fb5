// Saved .DEF files: an accepted file encodes to a file that reads the same (values are
// written in plain decimal, so "06" comes back as "6"). The same
// bytes as the game's SCRIPT/VARS.DEF give defaults without ever failing, each name
// an upper-case word beginning with "_".
#include "FuzzTarget.h"
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/save/DefFile.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder scratch;
    const ByteView bytes(data, size);
    fuzz::expectOnly<FormatError>([&] {
        const DefFile def = DefFile::parse(bytes);
        const Bytes encoded = def.encode();
        fuzz::check(DefFile::parse(encoded) == def, "an encoded file reads back the same");
        (void)def.values();
    });
    scratch.write("SCRIPT/VARS.DEF", bytes);
    fuzz::expectNoFailure([&] {
        for (const auto& item : defaultVars(scratch.folder())) {
            fuzz::check(!item.name.empty() && item.name[0] == '_', "a default's name begins with _");
        }
    });
    return 0;
}
