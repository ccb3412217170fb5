// The fixed-point rules of missiles against python3: unit vectors (round half to even),
// cross products with floored shifts of negative products, and rows turned by a spin.
#include "core/combat/MissileRules.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/Python.h"

namespace quorvane {
namespace {

// Values are joined by single spaces, the form Python's print(*v) gives a tuple, so a result can
// be compared with a line of output as text.
std::string joinedInts(const Int3L& v) { return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]); }

TEST(MissileRules, UnitAndCrossFollowTheirDefinitionsInPython) {
    const std::vector<Int3L> vectors{{3, 4, 0},     {0, 0, 0},         {256, 0, 0},     {1, 1, 0},  {-7, 3, 11},
                                     {1, 2, 2},     {-1000, 500, 250}, {0, -3, 4},      {5, 5, 5},  {123456, -654321, 777},
                                     {-255, -1, -1}, {6, 8, 0},        {2, 0, 0},       {1, 3, 0}};
    std::ostringstream script;
    script << "import math\nvs = [";
    for (const Int3L& v : vectors) script << "(" << v[0] << "," << v[1] << "," << v[2] << "),";
    // Here 256 stands for one. In cross each product is shifted on its own before the subtraction,
    // and Python's >> floors: for (3, 4, 0) x (-7, 3, 11) the z part is (9 >> 8) - (-28 >> 8) = 0
    // - (-1) = 1, where truncation toward zero, or one shift of the difference, would give 0. The
    // zero vector is answered before the division by its length.
    script << "]\n"
              "def unit(v):\n"
              "    s = float(sum(e * e for e in v))\n"
              "    return (0, 0, 0) if s == 0 else tuple(round(e * 256 / math.sqrt(s)) for e in v)\n"
              "def cross(a, b):\n"
              "    return ((a[1]*b[2] >> 8) - (a[2]*b[1] >> 8), (a[2]*b[0] >> 8) - (b[2]*a[0] >> 8), "
              "(b[1]*a[0] >> 8) - (a[1]*b[0] >> 8))\n"
              "for v in vs: print(*unit(v))\n"
              "for a in vs:\n"
              "    for b in vs: print(*cross(a, b))\n";
    std::istringstream python(test::runPython(script.str()));
    std::string line;
    // The output is read in the order the script prints it: 14 unit lines, then 196 cross lines
    // with b running fastest. A change to either side's loops must be made on both.
    for (const Int3L& v : vectors) {
        ASSERT_TRUE(std::getline(python, line));
        EXPECT_EQ(joinedInts(MissileRules::unit24(v)), line) << joinedInts(v);
    }
    for (const Int3L& a : vectors) {
        for (const Int3L& b : vectors) {
            ASSERT_TRUE(std::getline(python, line));
            EXPECT_EQ(joinedInts(MissileRules::cross24(a, b)), line) << joinedInts(a) << " x " << joinedInts(b);
        }
    }
    // The figures the rules are known by.
    EXPECT_EQ(MissileRules::unit24(Int3L{3, 4, 0}), (Int3L{154, 205, 0}));
    EXPECT_EQ(MissileRules::cross24(Int3L{256, 0, 0}, Int3L{0, 256, 0}), (Int3L{0, 0, 256}));
    // The overload for a vector of any length answers an empty one with three zeros.
    EXPECT_EQ(MissileRules::unit24(std::vector<int64_t>{}), (std::vector<int64_t>{0, 0, 0}));
}

TEST(MissileRules, SpinTurnsEachRowAboutXThenYThenZ) {
    const MissileRows identity{Int3L{256, 0, 0}, Int3L{0, 256, 0}, Int3L{0, 0, 256}};
    // These rows are neither of length 256 nor at right angles, so a spin that relied on either
    // would show here.
    const MissileRows odd{Int3L{-181, 100, 7}, Int3L{3, -250, 40}, Int3L{90, 90, -200}};
    const std::vector<std::array<int64_t, 3>> spins{{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {10, -20, 30}, {-45, 45, 180}};
    std::ostringstream script;
    // Angles are in degrees, and rounding comes once, after the third turn. Row (0, 256, 0) with
    // spin (90, 0, 0) gives y1 = 0 and z1 = 256, so (0, 0, 256). Spins about a single axis cannot
    // tell the order of the turns; the last two in the list can.
    script << "import math\n"
              "def spin(row, s):\n"
              "    a, b, c = (math.radians(d) for d in s)\n"
              "    x, y, z = row\n"
              "    y1 = y*math.cos(a) - z*math.sin(a); z1 = y*math.sin(a) + z*math.cos(a)\n"
              "    x2 = x*math.cos(b) + z1*math.sin(b); z2 = z1*math.cos(b) - x*math.sin(b)\n"
              "    x3 = x2*math.cos(c) - y1*math.sin(c); y3 = x2*math.sin(c) + y1*math.cos(c)\n"
              "    return (round(x3), round(y3), round(z2))\n";
    // Rows, spins and the three rows of each set nest exactly as in the comparing loop below,
    // which takes one line per row.
    for (const MissileRows& rows : {identity, odd}) {
        for (const auto& s : spins) {
            for (const Int3L& row : rows)
                script << "print(*spin((" << row[0] << "," << row[1] << "," << row[2] << "), (" << s[0] << "," << s[1]
                       << "," << s[2] << ")))\n";
        }
    }
    std::istringstream python(test::runPython(script.str()));
    std::string line;
    for (const MissileRows& rows : {identity, odd}) {
        for (const auto& s : spins) {
            const MissileRows turned = MissileRules::spinRows(rows, s);
            for (size_t i = 0; i < 3; ++i) {
                ASSERT_TRUE(std::getline(python, line));
                EXPECT_EQ(joinedInts(turned[i]), line) << "spin " << s[0] << " " << s[1] << " " << s[2] << " row " << i;
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
