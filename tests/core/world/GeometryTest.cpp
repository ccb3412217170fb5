#include "core/world/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "support/Python.h"

namespace quorvane {
namespace {

constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();

using Vec = std::vector<int64_t>;

TEST(Geometry, FloorDivRoundsTowardMinusInfinity) {
    struct Case {
        int64_t a, b, expected;
    };
    for (const Case& c : {Case{7, 2, 3}, Case{-7, 2, -4}, Case{-4, 2, -2}, Case{-1, 3, -1}, Case{0, 3, 0},
                          Case{-3, 3, -1}, Case{-2049, 2048, -2}, Case{-2048, 2048, -1}, Case{2047, 2048, 0},
                          Case{minInt, 2, minInt / 2}, Case{minInt + 1, 2, minInt / 2}, Case{minInt, maxInt, -2},
                          Case{maxInt, 1, maxInt}}) {
        EXPECT_EQ(floorDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
    // A divisor below 1 is outside the domain and gives 0, never a trap.
    for (int64_t b : {int64_t(0), int64_t(-1), minInt}) EXPECT_EQ(floorDiv(minInt, b), 0);
}

TEST(Geometry, ApproxLengthOnWorkedValues) {
    struct Case {
        int64_t a, b, c, expected;
    };
    for (const Case& c : {Case{3, 4, 0, 4}, Case{100, 100, 100, 159}, Case{-32, 0, 0, 32}, Case{0, 0, 0, 0},
                          Case{1000, 0, 0, 1000}, Case{1000, 1000, 0, 1000 + 250 + 125 - 31},
                          Case{1000, 1000, 1000, 1000 + 250 + 250 + 125 - 31}}) {
        EXPECT_EQ(approxLength(c.a, c.b, c.c), c.expected);
    }
    // The largest value may stand in any position, with any sign.
    const int64_t values[3] = {-700, 30, 5000};
    const int64_t expected = approxLength(5000, 700, 30);
    EXPECT_EQ(expected, 5000 + 7 - 21 + 87 + 175);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == j) continue;
            EXPECT_EQ(approxLength(values[i], values[j], values[3 - i - j]), expected);
        }
    }
    // The most negative value has no signed magnitude; the result is still defined.
    EXPECT_EQ(approxLength(minInt, 0, 0), minInt);
}

TEST(Geometry, IsqrtSmallAndEdgeValues) {
    struct Case {
        int64_t x, expected;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{15, 3}, Case{16, 4},
                          Case{int64_t(1) << 62, int64_t(1) << 31}, Case{maxInt, 3037000499},
                          Case{3037000499 * 3037000499, 3037000499}, Case{3037000499 * 3037000499 - 1, 3037000498},
                          Case{-1, -1}, Case{-100, -100}, Case{minInt, minInt}}) {
        EXPECT_EQ(isqrt(c.x), c.expected) << c.x;
    }
}

TEST(Geometry, IsqrtMatchesPythonOverRandomValues) {
    // Random values of every magnitude, and the squares around which a floating-point
    // start is most likely to be off by one.
    std::mt19937_64 random(20240917);
    std::vector<int64_t> values;
    for (int i = 0; i < 3000; ++i) values.push_back(int64_t(random() >> 1 >> (random() % 63)));
    for (int i = 0; i < 1000; ++i) {
        const int64_t r = int64_t(random() % 3037000499) + 1;
        for (int64_t delta : {int64_t(-1), int64_t(0), int64_t(1)}) values.push_back(r * r + delta);
    }
    std::string input;
    for (int64_t v : values) input += std::to_string(v) + "\n";
    const std::string output = test::runPython(
        "import math, sys\nprint('\\n'.join(str(math.isqrt(int(x))) for x in sys.stdin.read().split()))\n",
        ByteView(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    std::istringstream lines(output);
    for (int64_t v : values) {
        int64_t expected = -1;
        ASSERT_TRUE(lines >> expected);
        ASSERT_EQ(isqrt(v), expected) << v;
    }
}

TEST(Geometry, Length2dOnWorkedValues) {
    struct Case {
        int64_t a, b, expected;
    };
    for (const Case& c : {Case{3, 4, 5}, Case{0, 0, 0}, Case{-300, 400, 500}, Case{1, 0, 1}, Case{0, -1, 1},
                          Case{5000, 0, 4999}, Case{1000000, 0, 1000000}, Case{-1000000, 0, 1000000},
                          Case{4095, 4095, 5791}, Case{262144, 0, 262144}, Case{262145, 0, 262144}}) {
        EXPECT_EQ(length2d(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

TEST(Geometry, Length2dStaysNearTheTrueLength) {
    // Over the game's ranges the scaling keeps the result within a few units, or a
    // small fraction, of the Euclidean length.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const int shift = int(random() % 31);
        const int64_t a = int64_t(random() % (uint64_t(1) << shift)) * (random() % 2 ? 1 : -1);
        const int64_t b = int64_t(random() % (uint64_t(1) << shift)) * (random() % 2 ? 1 : -1);
        const double exact = std::hypot(double(a), double(b));
        const double got = double(length2d(a, b));
        ASSERT_LE(got, exact + 1e-9) << a << ", " << b;
        ASSERT_GE(got, exact - std::max(2.0, exact / 1024)) << a << ", " << b;
    }
    // Out of range it still returns without trapping.
    (void)length2d(minInt, maxInt);
    (void)length2d(minInt, 0);
}

TEST(Geometry, VelocityStepOnWorkedValues) {
    struct Case {
        int64_t dt8;
        Vec in, expected;
    };
    for (const Case& c : {Case{512, {1000, -1000, 7}, {1000, -1000, 7}}, Case{256, {1000, -1000, 0}, {500, -500, 0}},
                          Case{100, {1000, -1000}, {195, -196}}, Case{1, {1000, -1000}, {0, 0}},
                          Case{0, {1000, -1000}, {0, 0}}, Case{15360, {1000, -3}, {30000, -90}},
                          Case{15361, {1, -1}, {7680, -7680}}, Case{-1, {1, -1}, {7680, -7680}},
                          Case{minInt, {1}, {7680}}, Case{512, {}, {}}}) {
        EXPECT_EQ(velocityStep(c.in, c.dt8), c.expected) << "dt8 " << c.dt8;
    }
    // The result is a signed 32-bit value: (2^31 * 256 / 256) wraps to -2^31.
    EXPECT_EQ(velocityStep(Vec{int64_t(1) << 31}, 512), Vec{-(int64_t(1) << 31)});
    (void)velocityStep(Vec{maxInt, minInt}, 15361);
}

TEST(Geometry, ScaleStepWrapsTheProductToFortyBits) {
    struct Case {
        Vec in;
        int64_t a, b;
        Vec expected;
    };
    for (const Case& c : {Case{{1000, -1000, 0}, 3, 4, {750, -750, 0}}, Case{{7, -7}, 1, 2, {3, -3}},
                          Case{{-1}, 1, 3, {0}}, Case{{1000}, -1, 1, {-1000}},
                          // 2^19 * (2^12 << 8) is 2^39: it wraps to -2^39 before the division.
                          Case{{int64_t(1) << 19}, int64_t(1) << 12, 1, {-(int64_t(1) << 31)}},
                          // 2^20 * (2^12 << 8) is 2^40, whose low 40 bits are 0.
                          Case{{int64_t(1) << 20}, int64_t(1) << 12, 1, {0}},
                          Case{{(int64_t(1) << 20) + 3}, int64_t(1) << 12, 1, {3 << 12}},
                          Case{{}, 3, 4, {}}}) {
        EXPECT_EQ(scaleStep(c.in, c.a, c.b), c.expected) << c.a << " / " << c.b;
    }
    // A divisor whose << 8 is 0 gives zeros instead of dividing by zero.
    EXPECT_EQ(scaleStep(Vec{5, 6}, 1, 0), (Vec{0, 0}));
    EXPECT_EQ(scaleStep(Vec{5, 6}, 1, int64_t(1) << 56), (Vec{0, 0}));
    (void)scaleStep(Vec{maxInt, minInt}, maxInt, minInt + 1);
}

TEST(Geometry, PushOutMovesANearTargetOutToTheRadius) {
    using V = std::array<double, 3>;
    struct Case {
        V target, other;
        int64_t r;
        V expected;
    };
    for (const Case& c : {
             Case{{3, 0, 7}, {0, 0, 0}, 10, {10, 0, 7}},
             // Fractions are dropped before measuring and in the result.
             Case{{3.9, 0.5, 7.25}, {0.7, 0, 0}, 10, {10, 0, 7.25}},
             Case{{0, -4, 1}, {0, 0, 0}, 8, {0, -8, 1}},
             Case{{103, 104, 0}, {100, 100, 0}, 50, {130, 140, 0}},
             // Already at or beyond the radius: unchanged, fractions included.
             Case{{10.75, 0.25, 3.5}, {0, 0, 0}, 10, {10.75, 0.25, 3.5}},
             Case{{-6.5, 8.5, 1}, {0, 0, 0}, 10, {-6.5, 8.5, 1}},
             // On the other point: stays on it.
             Case{{5.5, 5.5, 2}, {5, 5, 9}, 10, {5, 5, 2}},
         }) {
        EXPECT_EQ(pushOut(c.target, c.other, c.r), c.expected)
            << c.target[0] << ", " << c.target[1] << " from " << c.other[0] << ", " << c.other[1];
    }
    // Components outside the game's ranges give some value, never a trap.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (void)pushOut({nan, inf, 0}, {-inf, 1e300, 0}, maxInt);
    (void)pushOut({0, 0, 0}, {1e19, -1e19, 0}, 1 << 30);
}

}  // namespace
}  // namespace quorvane
