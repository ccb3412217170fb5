// Strict decimal integers: the one rule the engine uses when a text field must be a
// whole number (name lists, install options).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// An optional "+" or "-" followed by one or more ASCII digits, and nothing else, whose
// value fits a signed 64-bit integer; none otherwise (empty text, a lone sign, blanks,
// letters, a decimal point, overflow).
std::optional<int64_t> parseDecimal(std::string_view text);

}  // namespace quorvane
