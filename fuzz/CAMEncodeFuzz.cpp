// The CAM frame encoder: any frame it writes decodes to the same frame.
#include "FuzzTarget.h"
#include "core/formats/CAMImage.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::Params p(ByteView(data, size));
    const int width = p.word() % 700;  // past 255 the row items need several skips
    const int height = p.byte() % 64;
    const int hotX = int(int16_t(p.word()));
    const int hotY = int(int16_t(p.word()));
    const uint8_t flags = p.byte();
    const bool rle = flags & 1;
    const bool withMask = flags & 2;
    const int minRun = p.byte() % 8;
    const ByteView source = p.rest();
    const size_t n = size_t(width) * size_t(height);
    // Pixels then mask bytes from the input, repeated to fill the frame.
    Bytes pixels(n), mask(n);
    for (size_t i = 0; i < n && !source.empty(); ++i) {
        pixels[i] = source[i % source.size()];
        mask[i] = source[(i + n) % source.size()] % 3;  // any non-zero marks a pixel
    }
    fuzz::expectOnly<FormatError>([&] {
        const Bytes encoded = CAMImage::encodeFrame(width, height, pixels, hotX, hotY, rle,
                                                    withMask ? std::optional<ByteView>(mask) : std::nullopt, minRun);
        const CAMFrame decoded = CAMImage::decodeFrame(encoded, 0);
        CAMFrame expected{width, height, hotX, hotY, pixels, Bytes(n)};
        for (size_t i = 0; i < n; ++i) {
            expected.mask[i] = !withMask || mask[i] ? 1 : 0;
            if (!expected.mask[i]) expected.pixels[i] = 0;
        }
        fuzz::check(decoded == expected, "decoded frame equals the encoded one");
    });
    return 0;
}
