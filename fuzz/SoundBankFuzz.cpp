// The sound bank of one language: the input is cut at "#@#" into SOUND/ESAMPLES.FLX,
// SCRIPT/SOUNDS.DEF and SCRIPT/SOUNDS2.DEF; every sample's PCM and play time are read.
#include "ScratchFolder.h"
#include "core/audio/SoundBank.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    static fuzz::ScratchFolder scratch;
    scratch.reset();
    const auto files = fuzz::splitFiles(ByteView(data, size), 3);
    const char* names[] = {"SOUND/ESAMPLES.FLX", "SCRIPT/SOUNDS.DEF", "SCRIPT/SOUNDS2.DEF"};
    for (size_t i = 0; i < 3; ++i) scratch.write(names[i], i < files.size() ? files[i] : ByteView());
    fuzz::expectOnly<FormatError>([&] {
        const SoundBank bank(scratch.folder(), "E");
        for (const SoundSample& s : bank.samples) {
            (void)bank.pcm(s.index);
            (void)bank.duration(s.index, 0);
            (void)bank.duration(s.index, 1 << 20);
        }
        for (const auto& [name, index] : bank.ids) fuzz::check(size_t(index) < bank.samples.size(), "sound ids index samples");
    });
    return 0;
}
