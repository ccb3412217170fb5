// JSONValue: the small value model of the settings file. Five cases and nothing else:
// no null, no floating-point numbers. Settings pass through the stores loosely typed
// (`SettingsValue`); only values that convert to a JSONValue are kept on disk.
//
// The reader takes any bytes: it never recurses on the input's nesting, keeps every
// top-level member it can read and reports the others, so one bad value costs only
// itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/monitor/SettingsStore.h"

namespace quorvane {

struct JSONValue {
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;

    std::variant<bool, int64_t, std::string, Array, Object> value;

    JSONValue(bool v) : value(v) {}
    JSONValue(int64_t v) : value(v) {}
    JSONValue(int v) : value(int64_t(v)) {}
    JSONValue(std::string v) : value(std::move(v)) {}
    JSONValue(const char* v) : value(std::string(v)) {}
    JSONValue(Array v) : value(std::move(v)) {}
    JSONValue(Object v) : value(std::move(v)) {}

    bool operator==(const JSONValue&) const = default;

    // The loosely typed value converted by the first rule that fits (Boolean, integer,
    // text, list, map); none for a floating-point number or a list or map holding one.
    static std::optional<JSONValue> from(const SettingsValue& loose);
    // The loosely typed form.
    SettingsValue native() const;
};

// The settings file's contents as read: every top-level member that decoded, and
// a description of every problem (a member left out, or the whole text unreadable).
struct SettingsDocument {
    std::map<std::string, JSONValue> members;
    std::vector<std::string> problems;
};

// Values nested deeper than this (counting the top-level object as 1) are refused:
// the settings never nest beyond a few levels, and a hostile file must not make the
// value model deep enough to exhaust the stack.
inline constexpr int maxSettingsDepth = 64;

// Decodes the text of a settings file: one JSON object whose member values are
// JSONValues. A member holding null, a fractional or out-of-range number, or values
// nested beyond maxSettingsDepth is left out with a problem naming it; a syntax error
// keeps the members completed before it; a text that is not an object gives no
// members. Never throws.
SettingsDocument decodeSettings(std::string_view text);

// The members as the settings file holds them: keys sorted, one member per line,
// nested values indented, a final line feed. Text that is not valid UTF-8 is written
// with U+FFFD in place of the bad bytes.
std::string encodeSettings(const std::map<std::string, JSONValue>& members);

}  // namespace quorvane
