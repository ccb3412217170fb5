#include "core/picture/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "support/Python.h"

namespace quorvane {
namespace {

Camera camera(Scene::Point pos, std::array<Scene::Point, 3> rows) {
    Camera c;
    c.name = "C";
    c.pos = pos;
    c.rows = rows;
    return c;
}

const Camera straight = camera({0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});

TEST(Scene, ProjectsThroughTheFixedPerspective) {
    const Scene::Point p = Scene::project({10, 100, 5}, straight);
    EXPECT_DOUBLE_EQ(p[0], 180.45);
    EXPECT_DOUBLE_EQ(p[1], 91.482575);
    EXPECT_EQ(p[2], 100);
    // On the forward axis the point lies on the picture's centre at any depth.
    const Camera turned = camera({5, -7, 2}, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
    for (double depth : {0.5, 201.0, 1e6}) {
        const Scene::Point q = Scene::project({5 + depth, -7, 2}, turned);
        EXPECT_EQ(q[0], 160);
        EXPECT_EQ(q[1], 100);
        EXPECT_EQ(q[2], depth);
    }
    // Above the axis is up the picture; behind the camera still gives numbers.
    EXPECT_LT(Scene::project({0, 100, 10}, straight)[1], 100);
    const Scene::Point behind = Scene::project({10, -100, 0}, straight);
    EXPECT_EQ(behind[2], -100);
    EXPECT_DOUBLE_EQ(behind[0], 160 - 20.45);
}

TEST(Scene, PlacesPointsTurnedAboutTheVerticalAxis) {
    EXPECT_TRUE(Scene::place({}, {1, 2, 3}, 45).empty());
    const std::vector<Scene::Point> points{{1, 0, 0}, {0, 2, -1}, {-3.5, 4, 8}};
    EXPECT_EQ(Scene::place(points, {10, 20, 30}, 0),
              (std::vector<Scene::Point>{{11, 20, 30}, {10, 22, 29}, {6.5, 24, 38}}));
    const auto turned = Scene::place(points, {10, 20, 30}, 90);
    ASSERT_EQ(turned.size(), 3u);
    const std::vector<Scene::Point> expected{{10, 21, 30}, {8, 20, 29}, {6, 16.5, 38}};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(turned[i][k], expected[i][k], 1e-12) << i << "," << k;
    }
}

// python3 evaluates the same formulas in the same order on IEEE doubles with the same
// sine and cosine, so the results must agree to the bit: any change of operation order
// (which would change the game's picture from build to build) shows here.
TEST(Scene, MatchesPythonToTheBit) {
    std::mt19937 random(9);
    auto real = [&](double scale) { return (double(random()) / 4294967296.0 - 0.5) * scale; };
    std::ostringstream script;
    script.precision(17);
    script << "import math\nrows = []\n";
    std::vector<Scene::Point> ours;
    for (int i = 0; i < 200; ++i) {
        Camera c = camera({real(1e5), real(1e5), real(1e4)}, {});
        for (auto& row : c.rows) {
            for (double& v : row) v = std::round(real(512)) / 256;
        }
        const Scene::Point p{real(1e5), real(1e5), real(1e4)};
        const double yaw = real(720);
        script << "pos=(" << c.pos[0] << "," << c.pos[1] << "," << c.pos[2] << ")\n"
               << "r=((" << c.rows[0][0] << "," << c.rows[0][1] << "," << c.rows[0][2] << "),(" << c.rows[1][0] << ","
               << c.rows[1][1] << "," << c.rows[1][2] << "),(" << c.rows[2][0] << "," << c.rows[2][1] << ","
               << c.rows[2][2] << "))\n"
               << "p=(" << p[0] << "," << p[1] << "," << p[2] << ")\n"
               << "yaw=" << yaw << "\n"
               << "d=(p[0]-pos[0],p[1]-pos[1],p[2]-pos[2])\n"
               << "cx=r[0][0]*d[0]+r[0][1]*d[1]+r[0][2]*d[2]\n"
               << "dep=r[1][0]*d[0]+r[1][1]*d[1]+r[1][2]*d[2]\n"
               << "cy=r[2][0]*d[0]+r[2][1]*d[1]+r[2][2]*d[2]\n"
               << "rows.append((160+204.5*cx/dep, 100-170.3485*cy/dep, dep))\n"
               << "a=yaw*0.017453292519943295\ns=math.sin(a)\nc=math.cos(a)\n"
               << "rows.append((p[0]*c-p[1]*s+pos[0], p[0]*s+p[1]*c+pos[1], p[2]+pos[2]))\n";
        ours.push_back(Scene::project(p, c));
        ours.push_back(Scene::place({p}, c.pos, yaw).front());
    }
    script << "for row in rows: print(' '.join(v.hex() for v in row))\n";
    std::istringstream python(test::runPython(script.str()));
    for (size_t i = 0; i < ours.size(); ++i) {
        for (size_t k = 0; k < 3; ++k) {
            std::string hex;
            python >> hex;
            ASSERT_EQ(ours[i][k], std::strtod(hex.c_str(), nullptr)) << "row " << i << " value " << k;
        }
    }
}

// A box bounds every point, corner to corner, and leaves out coordinates that are not
// numbers; no points have no box.
TEST(Scene, BoundsHoldEachCoordinatesLeastAndGreatest) {
    const double nan = std::nan("");
    EXPECT_FALSE(Scene::bounds({}).has_value());
    const auto box = Scene::bounds({{3, -1, 7}, {-2, 4, 7}, {nan, 0.5, -9}, {1, nan, 8}});
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ((*box)[0], (Scene::Point{-2, -1, -9}));
    EXPECT_EQ((*box)[1], (Scene::Point{3, 4, 8}));
    const auto none = Scene::bounds({{nan, 1, 1}});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(std::isinf((*none)[0][0]) && (*none)[0][0] > 0);
    EXPECT_TRUE(std::isinf((*none)[1][0]) && (*none)[1][0] < 0);
}

}  // namespace
}  // namespace quorvane
