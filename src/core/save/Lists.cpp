// Lists: reading and writing LISTS.FLX.
#include "core/save/Lists.h"

#include "core/formats/FormatError.h"
#include "core/save/Im1.h"
#include "core/save/SaveBytes.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

// Turns the archive's entries into named lists of key and stamp, and such lists back into an
// archive. The archive in flex is the only state: lists decodes it anew on each call, and
// fromLists builds a fresh one, so edited lists must go through fromLists before encode can write
// them.
Lists Lists::parse(ByteView bytes) { return Lists{SaveFlex::parse(bytes)}; }

std::vector<LogList> Lists::lists() const {
    std::vector<LogList> out;
    for (const auto& entry : flex.entries) {
        LogList list;
        list.name = cString(entry.tail, 0, int64_t(nameWidth));
        const std::string text = latin1String(entry.data);
        size_t p = 0;
        while (p < text.size()) {
            const size_t start = text.find_first_not_of(" \t\n\r\v\f", p);
            if (start == std::string::npos) break;
            size_t end = text.find_first_of(" \t\n\r\v\f", start);
            if (end == std::string::npos) end = text.size();
            const std::string piece = text.substr(start, end - start);
            // The last comma splits the piece, so a key may hold commas itself: "a,b,5" gives key
            // "a,b" and stamp 5.
            const size_t comma = piece.rfind(',');
            const auto stamp =
                comma == std::string::npos ? std::nullopt : parseDecimal(std::string_view(piece).substr(comma + 1));
            if (!stamp) throw FormatError("bad list item " + piece);
            list.items.push_back({piece.substr(0, comma), *stamp});
            p = end;
        }
        out.push_back(std::move(list));
    }
    return out;
}

Lists Lists::fromLists(const std::vector<LogList>& lists, const std::optional<Lists>& templateLists) {
    std::vector<SaveFlexEntry> entries;
    for (const auto& list : lists) {
        SaveFlexEntry entry;
        std::string text;
        // A key must hold no whitespace, since lists() splits there: "A B" would come back as a
        // piece "A" without a stamp and throw.
        for (const auto& item : list.items) text += item.key + "," + std::to_string(item.stamp) + " ";
        entry.data = latin1Bytes(text);
        entry.tail = padded(latin1Bytes(list.name), nameWidth);
        entries.push_back(std::move(entry));
    }
    const std::string& notice = Im1::notice;
    SaveFlex flex = SaveFlex::make(Bytes(notice.begin(), notice.end()), recordSize, std::move(entries));
    // Replaces the header made from the notice just above; the entries stay the new ones.
    if (templateLists) flex.hdr = templateLists->flex.hdr;
    return Lists{std::move(flex)};
}

}  // namespace quorvane
