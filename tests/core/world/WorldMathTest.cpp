// The world's rounding of doubles to integers: the same results as the C library's
// nearbyint and trunc (held at the ends of the 64-bit range, NaN giving 0) for halves,
// the edges of exact doubles and the ends of the range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/world/WorldMath.h"

namespace quorvane {
namespace {

int64_t libraryRound(double v) { return saturatingInt(std::nearbyint(v)); }
int64_t libraryTrunc(double v) { return saturatingInt(std::trunc(v)); }

TEST(WorldMath, RoundingAndTruncationMatchTheLibrary) {
    const double two52 = 4503599627370496.0;
    const double two63 = 9223372036854775808.0;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values{0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                               -0.49999999999999994, 1e-300, -1e-300, 2047.5, -4096.5, 1e9 + 0.5,
                               two52 - 0.5, -(two52 - 0.5), two52 - 1.5, two52, -two52, two52 + 1, -two52 - 1,
                               std::nextafter(two52, 0.0), -std::nextafter(two52, 0.0), two63, -two63,
                               std::nextafter(two63, 0.0), -std::nextafter(two63, 0.0), 1e300, -1e300, inf, -inf,
                               std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(16);
    std::uniform_real_distribution<double> spread(-1e7, 1e7);
    for (int i = 0; i < 2000; ++i) {
        const double v = spread(random);
        values.push_back(v);
        values.push_back(std::floor(v) + 0.5);  // halves, even and odd
    }
    for (const double v : values) {
        EXPECT_EQ(roundEven(v), libraryRound(v)) << v;
        EXPECT_EQ(truncated(v), libraryTrunc(v)) << v;
    }
}

}  // namespace
}  // namespace quorvane
