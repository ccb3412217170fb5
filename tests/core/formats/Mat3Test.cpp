/*
 * Checks the sine and cosine table, the choice between table and math library, and the rotation
 * and vector arithmetic of Mat3. Angles are whole numbers with 256 to a full turn, and the table
 * covers -256 to 511. References come from Python scripts whose output is read back as hexadecimal
 * floats, so no digits are lost between the two programs. Exact comparison is used where the bits
 * are part of the contract, and a tolerance where only the value matters.
 */
#include "core/formats/Mat3.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "core/formats/JointAngleTable.h"
#include "support/Python.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// Distance in units in the last place, counting across zero.
int64_t ulpDistance(double a, double b) {
    // The bits of a double order like integers for positive values but backwards for negative
    // ones. Subtracting negative patterns from the minimum turns them round: -0.0 becomes 0, the
    // same as +0.0, and the smallest negative value becomes -1. It is therefore 2 steps from the
    // smallest positive value.
    const auto ordered = [](double x) {
        const auto bits = std::bit_cast<int64_t>(x);
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

// %a writes the exact binary value, so Python's float.fromhex receives the same double.
std::string hex(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

// Each constant against the correctly rounded cosine or sine of the exact angle
// 2 pi k / 256, computed by mpmath at high precision from mpmath's own pi (a value
// within 2^-200 of zero is an exact zero of the quarter turns). Run by the system's
// python3, for which scripts/setup installs python3-mpmath.
TEST(JointAngleTable, EveryEntryIsWithinOneUlpOfTheCorrectlyRoundedValue) {
    const test::TempDir temp;
    const auto script = temp.write("angles.py", R"(
import mpmath
mpmath.mp.prec = 300
for f in (mpmath.cos, mpmath.sin):
    for k in range(-256, 512):
        v = f(2 * mpmath.pi * k / 256)
        print(float(0 if abs(v) < mpmath.mpf(2) ** -200 else v).hex())
)");
    const std::string out = test::runCommand("/usr/bin/python3 '" + script.string() + "'");
    std::istringstream in(out);
    std::vector<double> reference;
    for (std::string line; std::getline(in, line);) reference.push_back(std::strtod(line.c_str(), nullptr));
    // Two functions over 768 angles make 1536 lines. The check also catches a script that printed
    // too little before the loop below indexes the list.
    ASSERT_EQ(reference.size(), 1536u);
    // Entry i stands for angle i - 256. The script prints the cosines first and then the sines, so
    // the sine for entry i is 768 places further on.
    for (size_t i = 0; i < 768; ++i) {
        EXPECT_LE(ulpDistance(JointAngleTable::cosBits[i], reference[i]), 1) << "cos of " << int(i) - 256;
        EXPECT_LE(ulpDistance(JointAngleTable::sinBits[i], reference[768 + i]), 1) << "sin of " << int(i) - 256;
    }
}

TEST(Mat3, CosSinUsesTheTableInsideItsRangeAndTheMathLibraryOutside) {
    // -256 and 511 are the ends of the table, at indexes 0 and 767.
    for (int64_t a : {-256, -1, 0, 64, 511}) {
        const auto [c, s] = Mat3::cosSin(a);
        EXPECT_EQ(c, JointAngleTable::cosBits[size_t(a + 256)]) << a;
        EXPECT_EQ(s, JointAngleTable::sinBits[size_t(a + 256)]) << a;
    }
    // The result is compared exactly below, so the order of the multiplications matters: another
    // grouping could round differently. The angle 512 is two full turns, which is why the cosine
    // is near 1 and the sine near 0.
    const double x = (2.0 * 512) * std::numbers::pi * (1.0 / 256);
    EXPECT_EQ(Mat3::cosSin(512), std::make_pair(std::cos(x), std::sin(x)));
    EXPECT_NEAR(Mat3::cosSin(512).first, 1.0, 1e-15);
    EXPECT_NEAR(Mat3::cosSin(512).second, 0.0, 1e-14);
    // -257 and 255 differ by two full turns, but one is computed by the library and the other
    // taken from the table, so they agree only within a tolerance.
    EXPECT_NEAR(Mat3::cosSin(-257).first, Mat3::cosSin(255).first, 1e-14);
    EXPECT_NEAR(Mat3::cosSin(-257).second, Mat3::cosSin(255).second, 1e-14);
}

void expectNear(const Mat3& m, const std::array<Vec3, 3>& rows) {
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(m.r[i][k], rows[i][k], 1e-15) << i << "," << k;
    }
}

TEST(Mat3, QuarterTurnsAboutEachAxis) {
    struct Case {
        int axis;
        std::array<Vec3, 3> rows;
    };
    // 64 units of 256 are a quarter turn, where the cosine is 0 and the sine is 1, so each
    // expected row is a unit vector or its negative.
    for (const Case& c : {Case{2, {Vec3{0, 1, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}}},
                          Case{0, {Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, -1, 0}}},
                          // about y the sine enters with the opposite sign
                          Case{1, {Vec3{0, 0, -1}, Vec3{0, 1, 0}, Vec3{1, 0, 0}}}}) {
        SCOPED_TRACE(c.axis);
        expectNear(Mat3::identity.rotated(64, c.axis), c.rows);
    }
    // Turns compose: a quarter turn about z, then about x.
    expectNear(Mat3::identity.rotated(64, 2).rotated(64, 0), {Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}});
}

TEST(Mat3, ZeroAngleAndUnknownAxesChangeNothing) {
    const Mat3 m{{Vec3{0.1, 0.2, 0.3}, Vec3{0.4, 0.5, 0.6}, Vec3{0.7, 0.8, 0.9}}};
    // These comparisons have no tolerance: a turn by zero must give back the same values without
    // rounding. An axis other than 0, 1 or 2 is likewise ignored rather than reported.
    for (int axis : {0, 1, 2}) EXPECT_EQ(m.rotated(0, axis), m);
    EXPECT_EQ(m.rotated(64, 3), m);
    EXPECT_EQ(m.rotated(64, -1), m);
}

// apply() is defined with nested fused multiply-adds and inverseApply() with plain
// operations left to right; Python's exact fractions give the reference for both.
TEST(Mat3, ApplyFusesAndInverseApplyDoesNot) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> wide(-1000.0, 1000.0);
    std::vector<std::pair<Mat3, Vec3>> cases;
    std::string input;
    for (int n = 0; n < 200; ++n) {
        Mat3 m;
        for (auto& row : m.r) {
            for (double& x : row) x = unit(random);
        }
        const Vec3 v{wide(random), wide(random), wide(random)};
        cases.emplace_back(m, v);
        for (const auto& row : m.r) {
            for (double x : row) input += hex(x) + " ";
        }
        // Each case is one line of twelve numbers: the matrix row by row, then the vector. The
        // script splits the line by these positions.
        input += hex(v[0]) + " " + hex(v[1]) + " " + hex(v[2]) + "\n";
    }
    // Fractions hold the product and sum exactly and float() rounds once, which is what a fused
    // multiply-add does. The innermost product r[0][k] * x is rounded on its own. apply combines
    // the entries of column k and inverse those of row k, so for a pure rotation one undoes the
    // other.
    const std::string out = test::runPython(R"(
import sys
from fractions import Fraction as F
def fma(a, b, c): return float(F(a) * F(b) + F(c))
for line in sys.stdin:
    n = [float.fromhex(t) for t in line.split()]
    r = [n[0:3], n[3:6], n[6:9]]
    x, y, z = n[9:12]
    apply = [fma(r[2][k], z, fma(r[1][k], y, r[0][k] * x)) for k in range(3)]
    inverse = [(r[k][0] * x + r[k][1] * y) + r[k][2] * z for k in range(3)]
    print(' '.join(v.hex() for v in apply + inverse))
)",
                                            test::toBytes(input));
    std::istringstream in(out);
    int fusedDiffers = 0;
    for (const auto& [m, v] : cases) {
        double expected[6];
        // Six values per case arrive in the order printed, three for apply and then three for the
        // inverse.
        for (double& e : expected) {
            std::string token;
            in >> token;
            // The token is read as text first because stream extraction into a double does not
            // dependably accept hexadecimal floats, while strtod does.
            e = std::strtod(token.c_str(), nullptr);
        }
        const Vec3 applied = m.apply(v);
        const Vec3 inverse = m.inverseApply(v);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(applied[k], expected[k]);
            EXPECT_EQ(inverse[k], expected[3 + k]);
            // This is the sum of apply with each product and sum rounded separately. It tells the
            // two apart only if the compiler does not itself contract the expression into fused
            // operations.
            const double unfused = (m.r[0][k] * v[0] + m.r[1][k] * v[1]) + m.r[2][k] * v[2];
            if (unfused != applied[k]) ++fusedDiffers;
        }
    }
    EXPECT_GT(fusedDiffers, 0) << "the cases do not tell fused from unfused arithmetic";
}

}  // namespace
}  // namespace quorvane
