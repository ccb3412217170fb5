// Monitor text archives: the archive reader, the "[KEY] text" sections of every record
// it accepted, and the layout steps a record's texts go through (language variants,
// expansion, word wrap) on whatever the sections hold.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/monitor/MonitorScreen.h"

using namespace quorvane;

namespace {

bool trimmedAtBothEnds(const std::string& text) {
    const std::u32string points = codePoints(text);
    const auto space = [](char32_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == 0xA0 || c == 0x85; };
    return points.empty() || (!space(points.front()) && !space(points.back()));
}

}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectOnly<FormatError>([&] {
        const auto records = MonitorScreen::textArchive(Bytes(data, data + size));
        const CaptionFont noGlyphs;
        for (const auto& [name, record] : records) {
            fuzz::check(pyUpper(name) == name, "record names are upper-cased");
            for (const MonitorScreen::Entry& entry : MonitorScreen::entries(record)) {
                fuzz::check(pyUpper(entry.key) == entry.key, "keys are upper-cased");
                fuzz::check(trimmedAtBothEnds(entry.key) && trimmedAtBothEnds(entry.text), "keys and texts are trimmed");
                fuzz::check(entry.key.find(']') == std::string::npos, "a key ends at the first ]");
                const std::string shown = MonitorScreen::variant(entry.text, "G");
                fuzz::check(shown.find('/') == std::string::npos, "a variant ends at the next /");
                fuzz::check(!MonitorScreen::wrap(shown, noGlyphs, 40, 1).empty(), "every text gives a line");
            }
        }
    });
    return 0;
}
