// CAM images: whole files (palette, every image's frames kept together as a room keeps
// them, backgrounds) when the first byte is even, else one image entry's frames.
#include "FuzzTarget.h"
#include "core/formats/CAMImage.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    if (size == 0) return 0;
    const ByteView rest(data + 1, size - 1);
    fuzz::expectOnly<FormatError>([&] {
        const auto checkFrame = [](const CAMFrame& f) {
            const size_t n = size_t(f.width) * size_t(f.height);
            fuzz::check(f.pixels.size() == n && f.mask.size() == n, "frame sizes match width x height");
        };
        if (data[0] % 2 == 0) {
            const CAMFile cam(Bytes(rest.begin(), rest.end()));
            // The whole file as a room's compositor keeps it: repeated entries decoded once.
            const auto all = cam.allFrames();
            fuzz::check(all.size() == cam.images.size(), "one frame list per image");
            for (const auto& frames : all) {
                for (const CAMFrame& f : *frames) checkFrame(f);
            }
            (void)cam.background("A");
        } else {
            for (const CAMFrame& f : CAMImage::frames(rest)) checkFrame(f);
        }
    });
    return 0;
}
