/*
 * Checks that the decimal parser takes an optional sign and ASCII digits filling the whole text,
 * and gives no value for anything else.
 */
#include "core/text/Decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(Decimal, WholeSignedIntegersOnly) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // The limits are not symmetric: 9223372036854775808 is one too many, yet the same digits after
    // a minus are the smallest int64_t, so magnitude and sign must be judged together.
    for (const Case& c : {Case{"0", 0}, Case{"007", 7}, Case{"+35", 35}, Case{"-5", -5}, Case{"-0", 0},
                          Case{"9223372036854775807", std::numeric_limits<int64_t>::max()},
                          Case{"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                          Case{"9223372036854775808", std::nullopt}, Case{"-9223372036854775809", std::nullopt},
                          Case{"99999999999999999999", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                          Case{"-", std::nullopt}, Case{"+-1", std::nullopt}, Case{" 1", std::nullopt},
                          Case{"1 ", std::nullopt}, Case{"3 5", std::nullopt}, Case{"1.0", std::nullopt},
                          Case{"0x10", std::nullopt}, Case{"\xd9\xa3", std::nullopt}}) {
        EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace quorvane
