// Lists: LISTS.FLX of a save, a SaveFlex with 21-byte index records holding one named
// log list of the game per entry. The tail is the list's name (13 bytes, NUL-filled;
// a name of 13 bytes or more fills it without a NUL); the data is the list's items,
// each written as key "," stamp and one blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/save/SaveFlex.h"

namespace quorvane {

struct LogItem {
    std::string key;
    int64_t stamp = 0;

    bool operator==(const LogItem&) const = default;
};

struct LogList {
    std::string name;
    std::vector<LogItem> items;

    bool operator==(const LogList&) const = default;
};

struct Lists {
    static constexpr int64_t recordSize = 21;
    static constexpr size_t nameWidth = 13;

    SaveFlex flex;

    bool operator==(const Lists&) const = default;

    // Throws the SaveFlex failures.
    static Lists parse(ByteView bytes);
    // The decoded lists in entry order. Throws FormatError "bad list item <piece>" for
    // a piece without a "," or whose text after the last "," is not an integer.
    std::vector<LogList> lists() const;
    // One entry per list; the template's header when given (nothing else of it), else
    // a fresh header with the maker's notice.
    static Lists fromLists(const std::vector<LogList>& lists, const std::optional<Lists>& templateLists);
    Bytes encode() const { return flex.encode(); }
};

}  // namespace quorvane
