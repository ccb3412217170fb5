// Pointer shapes and subtitle fonts (the FNT layout): what the reader accepts is drawn
// at every edge of the screen, and a subtitle is rendered with it, all clipped.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/picture/MouseShapes.h"
#include "core/picture/SubtitleRenderer.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const MouseShapes shapes(ByteView(data, size));
        Framebuffer frame;
        const int64_t spots[][2] = {{0, 0}, {319, 199}, {-5, 100}, {160, -3}, {400, 250}, {-70000, 70000}};
        for (size_t s = 0; s < shapes.shapes.size() && s < 8; ++s) {
            for (const auto& spot : spots) shapes.draw(int64_t(s), spot[0], spot[1], frame);
        }
        const CaptionFont font(ByteView(data, size));
        SubtitleRenderer::render(SubtitleEvent{0, 1, 117, "Quorvane ~ \u00e9\u00ff ~ A~B", 10}, font, true, frame);
    });
    return 0;
}
