// BED body texts: the short description BODY/<type>.BED of a figure type, one
// "KEY = value[+value...]" setting a line. Every line that does not read as a setting
// is skipped, so comments and blank lines need no syntax of their own.
//
// Line breaks and white space here are Unicode's (line feed, vertical tab, form feed,
// carriage return, U+0085, U+2028, U+2029; the White_Space characters), not the byte
// classes of the script language.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct Bed {
    // For each key, upper-cased, the values of the last line that set it, in the order
    // written. A line such as "KEY = +++" stores an empty list.
    std::map<std::string, std::vector<std::string>> entries;

    Bed() = default;
    // Reads UTF-8 text; never fails.
    explicit Bed(std::string_view text);
    // Reads file bytes as Latin-1 text (one character per byte); never fails.
    explicit Bed(ByteView data);

    bool operator==(const Bed&) const = default;
};

}  // namespace quorvane
