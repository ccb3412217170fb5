// The options dialog's own texts: the labels of PIMM.SCP in each language, and the
// credits cut into lines and drawn with a font of the input (any glyph count, or none)
// at scroll positions of the input. Input: label file #@# credits text #@# font; the
// first two bytes of the credits part give a scroll position.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/monitor/Options.h"
#include "core/picture/Framebuffer.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    const std::vector<ByteView> parts = fuzz::splitFiles(ByteView(data, size), 3);
    fuzz::expectNoFailure([&] {
        for (const char* language : {"E", "G", "F"}) {
            for (const auto& [key, value] : Options::pimmStrings(parts[0], language)) {
                fuzz::check(!key.empty(), "a label key is a word");
                fuzz::check(value.find('/') == std::string::npos, "a label ends at its first /");
                fuzz::check(value.empty() || (value.front() != ' ' && value.back() != ' '), "labels are trimmed");
            }
        }
    });
    std::shared_ptr<const CaptionFont> font;
    if (parts.size() > 2) {
        fuzz::expectOnly<FormatError>([&] { font = std::make_shared<const CaptionFont>(parts[2]); });
    }
    fuzz::expectNoFailure([&] {
        Options dialog(nullptr, std::make_shared<Settings>(), 1, nullptr, nullptr, nullptr);
        const ByteView credits = parts.size() > 1 ? parts[1] : ByteView();
        dialog.creditsLines = Options::splitCredits(credits);
        for (const Options::CreditsLine& line : dialog.creditsLines) {
            for (const uint8_t b : line.text) fuzz::check(b == 9 || (b >= 32 && b <= 225), "credits keep text bytes");
        }
        dialog.creditsFont = font;
        fuzz::Params params(credits);
        Framebuffer picture;
        dialog.drawCredits(picture, 0);
        dialog.drawCredits(picture, int64_t(params.word()) - 100);
        dialog.open(Options::credits);
        for (int i = 0; i < 3; ++i) dialog.update();
        dialog.drawCredits(picture);
        fuzz::check(!dialog.creditsLockout, "the credits page takes input after its first step");
    });
    return 0;
}
