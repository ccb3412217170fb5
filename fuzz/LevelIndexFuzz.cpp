// The level index over an INITGAME folder: the input is cut at "#@#" into up to six
// level files (the first piece's first byte also sets the letter case of the names).
#include "ScratchFolder.h"
#include "core/formats/FormatError.h"
#include "core/formats/Level.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder scratch;
    scratch.reset();
    const auto files = fuzz::splitFiles(ByteView(data, size), 6);
    const bool lower = size > 0 && data[0] % 2 == 1;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = std::string(lower ? "initgame/lev" : "INITGAME/LEV") + char('0' + i) + (lower ? ".iff" : ".IFF");
        scratch.write(name, files[i]);
    }
    fuzz::expectOnly<FormatError>([&] {
        const LevelIndex index(scratch.folder());
        for (const auto& [camera, level] : index.cameraLevel) fuzz::check(index.levels.count(level) == 1, "a camera's level is indexed");
    });
    return 0;
}
