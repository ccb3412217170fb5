// The settings file: decoding any text never fails, and what it keeps is written back
// and read again to the same members without a problem.
#include <string_view>

#include "FuzzTarget.h"
#include "host/JSONValue.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    fuzz::expectNoFailure([&] {
        const SettingsDocument read = decodeSettings(std::string_view(reinterpret_cast<const char*>(data), size));
        const SettingsDocument again = decodeSettings(encodeSettings(read.members));
        fuzz::check(again.problems.empty(), "a written file reads back without problems");
        fuzz::check(again.members == read.members, "a written file reads back to the same members");
        for (const auto& [key, value] : read.members) {
            const std::optional<JSONValue> back = JSONValue::from(value.native());
            fuzz::check(back && *back == value, "the loose form converts back to the same value");
        }
    });
    return 0;
}
