// FLC movies: the header check and every frame decoded in turn.
#include "FuzzTarget.h"
#include "core/formats/Flic.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        FlicDecoder decoder(Bytes(data, data + size));
        const size_t pixels = size_t(decoder.width()) * size_t(decoder.height());
        // The bound is inclusive, so a movie of 3 frames is asked for 4 times: the extra call
        // tries the decoder past its last frame, and the count still ends the loop if frames keep
        // coming.
        for (int i = 0; i <= decoder.frameCount(); ++i) {
            const auto frame = decoder.nextFrame();
            if (!frame) break;
            // 768 is 256 palette colours of 3 bytes each.
            fuzz::check(frame->pixels.size() == pixels && frame->palette.size() == 768, "frame sizes");
        }
    });
    return 0;
}
