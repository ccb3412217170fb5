// FNT fonts: the strict reader, and measuring text with whatever it accepted.
#include "FuzzTarget.h"
#include "core/formats/CaptionFont.h"
#include "core/formats/FormatError.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const CaptionFont font(ByteView(data, size));
        for (const CaptionFont::Glyph& g : font.glyphs) {
            // Width and height are clamped at 0 before the cast, since a width of -1 would turn
            // into a huge size_t; a glyph with a negative side must therefore hold no pixels at
            // all.
            fuzz::check(g.pixels().size() == size_t(std::max(g.width, 0)) * size_t(std::max(g.height, 0)),
                        "one image of the glyph's size");
        }
        fuzz::check(font.heldBytes() <= CaptionFont::maxHeldBytes, "a font within its budget");
        (void)font.textWidth("Quorvane \u00e9\u00ff\u20ac");
    });
    return 0;
}
