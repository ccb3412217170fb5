// The polygon fill: coverage by pixel centres, flat and textured fills, triangles left
// out whole, and drawing that never reaches outside the picture or its arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/picture/Compositor.h"

namespace quorvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr uint8_t background = 250;

// A pixel as one character: 0 is '.', 1 to 35 are 1-9 then A-Z.
char symbol(uint8_t value) {
    static const std::string symbols = ".123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return value < symbols.size() ? symbols[value] : '?';
}

// The picture must hold `rows` with its top-left corner at (x0, y0), a '.' meaning
// the background, and the background everywhere else.
void expectPicture(const Framebuffer& fb, int x0, int y0, const std::vector<std::string>& rows) {
    std::vector<std::string> region;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const uint8_t v = fb.pixels[size_t(x0 + int(c)) + 320 * size_t(y0 + int(r))];
            line += v == background ? '.' : symbol(v);
        }
        region.push_back(line);
    }
    EXPECT_EQ(region, rows);
    int outside = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inRegion = y >= y0 && y < y0 + int(rows.size()) && x >= x0 && x < x0 + int(rows[0].size());
            if (!inRegion && fb.pixels[size_t(x + 320 * y)] != background) ++outside;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels written outside the expected region";
}

Framebuffer blankScreen() {
    Framebuffer fb;
    fb.clear(background);
    return fb;
}

EORPoly flatPoly(std::vector<int> vi) {
    EORPoly poly;
    poly.vi = std::move(vi);
    return poly;
}

EORPoly texturedPoly(std::vector<int> vi, int tex, std::vector<int> uv) {
    EORPoly poly;
    poly.vi = std::move(vi);
    poly.tex = tex;
    poly.uv = std::move(uv);
    return poly;
}

// A mesh with one 4 x 4 texture of texels 1 to 16, row by row.
EORMesh texturedMesh() {
    EORMesh mesh;
    EORTexture texture;
    texture.name = "GRID";
    texture.width = 4;
    texture.height = 4;
    for (int i = 1; i <= 16; ++i) texture.pixels.push_back(uint8_t(i));
    mesh.textures.push_back(texture);
    return mesh;
}

std::vector<Scene::Point> onScreen(const std::vector<std::array<double, 2>>& points, double depth = 1) {
    std::vector<Scene::Point> screen;
    for (const auto& p : points) screen.push_back({p[0], p[1], depth});
    return screen;
}

Framebuffer drawn(const EORPoly& poly, const std::vector<Scene::Point>& screen, const EORMesh& mesh = EORMesh(),
                  int color = 1) {
    Framebuffer fb = blankScreen();
    Compositor::draw(poly, mesh, color, Shading::texturePixels(mesh, {}), screen, fb);
    return fb;
}

const std::vector<std::string> cornerTriangle{
    "1111.",
    "111..",
    "11...",
    "1....",
    ".....",
};

TEST(CompositorDraw, FlatTrianglesCoverThePixelsWhoseCentresTheyHold) {
    // Centres on the long edge (x + y = 4) are inside.
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{0, 0}, {4, 0}, {0, 4}})), 0, 0, cornerTriangle);
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{1, 1}, {7, 3}, {3, 6}})), 0, 0,
                  {
                      ".........",
                      ".11......",  // (2.5, 1.5) lies on the edge from (1, 1) to (7, 3)
                      "..1111...",
                      "..1111...",
                      "..111....",
                      "...1.....",
                      ".........",
                  });
    // Corners need not be whole pixels; the colour is written as given.
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{10.2, 20.7}, {13.9, 20.7}, {10.2, 23.6}}), EORMesh(), 7), 10,
                  20,
                  {
                      "....",
                      "777.",
                      "77..",
                  });
}

TEST(CompositorDraw, BothWindingsDrawTheSamePixels) {
    const std::vector<std::array<double, 2>> corners{{1, 1}, {7, 3}, {3, 6}};
    const Framebuffer reference = drawn(flatPoly({0, 1, 2}), onScreen(corners));
    std::vector<int> order{0, 1, 2};
    do {
        EXPECT_EQ(drawn(flatPoly(order), onScreen(corners)), reference) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(CompositorDraw, QuadrilateralsSplitAlongTheirFirstDiagonal) {
    const auto square = onScreen({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const std::vector<std::string> full{"1111", "1111", "1111", "1111"};
    expectPicture(drawn(flatPoly({0, 1, 2, 3}), square), 0, 0, full);

    // The fourth corner behind the camera leaves the second triangle out alone.
    auto behind = square;
    behind[3][2] = -5;
    expectPicture(drawn(flatPoly({0, 1, 2, 3}), behind), 0, 0, {"1111", ".111", "..11", "...1"});
    // The third corner is in both triangles.
    behind = square;
    behind[2][2] = 0;
    expectPicture(drawn(flatPoly({0, 1, 2, 3}), behind), 0, 0, {"....", "....", "....", "...."});

    // Corners past the fourth are never drawn.
    auto five = square;
    five.push_back({300, 150, 1});
    expectPicture(drawn(flatPoly({0, 1, 2, 3, 4}), five), 0, 0, full);
}

TEST(CompositorDraw, TrianglesThatCannotBeDrawnAreLeftOutWhole) {
    struct Case {
        const char* what;
        std::vector<Scene::Point> corners;
    };
    const std::vector<Case> cases{
        {"corner at depth 0", {{0, 0, 1}, {4, 0, 1}, {0, 4, 0}}},
        {"corner behind the camera", {{0, 0, -1}, {4, 0, 1}, {0, 4, 1}}},
        {"depth not a number", {{0, 0, 1}, {4, 0, nan}, {0, 4, 1}}},
        {"infinite depth", {{0, 0, 1}, {4, 0, inf}, {0, 4, 1}}},
        {"x not a number", {{nan, 0, 1}, {4, 0, 1}, {0, 4, 1}}},
        {"infinite y", {{0, 0, 1}, {4, -inf, 1}, {0, 4, 1}}},
        {"corners on one line", {{0, 0, 1}, {2, 2, 1}, {4, 4, 1}}},
        {"one point", {{3, 3, 1}, {3, 3, 1}, {3, 3, 1}}},
        {"wholly left of the screen", {{-10, 0, 1}, {-1, 0, 1}, {-5, 5, 1}}},
        {"left of the screen by half a pixel", {{-10, 0, 1}, {-0.5, 0, 1}, {-5, 5, 1}}},
        {"wholly above the screen", {{0, -10, 1}, {5, -1, 1}, {9, -6, 1}}},
        {"wholly right of the screen", {{321, 0, 1}, {330, 0, 1}, {325, 5, 1}}},
        {"wholly below the screen", {{0, 201, 1}, {5, 210, 1}, {9, 205, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(flatPoly({0, 1, 2}), c.corners), blankScreen()) << c.what;
    }
}

TEST(CompositorDraw, TrianglesCrossingTheEdgesDrawTheirVisiblePart) {
    // The part on the screen is the corner triangle, at each corner of the screen.
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{-4, 0}, {4, 0}, {-4, 8}})), 0, 0, cornerTriangle);
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{0, -4}, {8, -4}, {0, 4}})), 0, 0, cornerTriangle);
    expectPicture(drawn(flatPoly({0, 1, 2}), onScreen({{312, 192}, {324, 192}, {312, 204}})), 312, 192,
                  {"11111111", "11111111", "11111111", "11111111", "11111111", "1111111.", "111111..", "11111..."});
    // A triangle larger than the screen fills all of it.
    Framebuffer fb = drawn(flatPoly({0, 1, 2}), onScreen({{-1000, -1000}, {5000, -1000}, {-1000, 5000}}));
    EXPECT_TRUE(std::all_of(fb.pixels.begin(), fb.pixels.end(), [](uint8_t p) { return p == 1; }));
}

TEST(CompositorDraw, TexturesAreMappedLinearlyOnTheScreen) {
    const EORMesh mesh = texturedMesh();
    const auto corners = onScreen({{0, 0}, {8, 0}, {0, 8}});
    // Texel (s, t) = (pixel centre / 2), fraction dropped: each texel covers 2 x 2 pixels.
    const std::vector<std::string> mapped{
        "11223344",
        "1122334.",
        "556677..",
        "55667...",
        "99AA....",
        "99A.....",
        "DD......",
        "D.......",
    };
    expectPicture(drawn(texturedPoly({0, 1, 2}, 0, {0, 0, 4, 0, 0, 4}), corners, mesh), 0, 0, mapped);

    // Depth does not bend the mapping (no perspective correction).
    auto deep = corners;
    deep[1][2] = 1000;
    expectPicture(drawn(texturedPoly({0, 1, 2}, 0, {0, 0, 4, 0, 0, 4}), deep, mesh), 0, 0, mapped);

    // Coordinates beyond the texture take its edge texels.
    expectPicture(drawn(texturedPoly({0, 1, 2}, 0, {-8, -8, 40, -8, -8, 40}), onScreen({{0, 0}, {4, 0}, {0, 4}}), mesh),
                  0, 0, {"1444.", "DGG..", "DG...", "D...."});

    // Texel 255 leaves what was there.
    EORMesh holes = mesh;
    holes.textures[0].pixels[5] = 255;  // texel (1, 1), shown as 6 above
    expectPicture(drawn(texturedPoly({0, 1, 2}, 0, {0, 0, 4, 0, 0, 4}), corners, holes), 0, 0,
                  {
                      "11223344",
                      "1122334.",
                      "55..77..",
                      "55..7...",
                      "99AA....",
                      "99A.....",
                      "DD......",
                      "D.......",
                  });

    // The pixels come from the arrays handed in (an animation frame), with the sizes of
    // the mesh's texture.
    Framebuffer fb = blankScreen();
    Compositor::draw(texturedPoly({0, 1, 2}, 0, {0, 0, 4, 0, 0, 4}), mesh, 1, {Bytes(16, 20)}, corners, fb);
    expectPicture(fb, 0, 0,
                  {"KKKKKKKK", "KKKKKKK.", "KKKKKK..", "KKKKK...", "KKKK....", "KKK.....", "KK......", "K......."});
}

TEST(CompositorDraw, BadIndicesNeverReadOutsideTheArrays) {
    const EORMesh mesh = texturedMesh();
    const auto square = onScreen({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    const std::vector<std::string> full{"3333", "3333", "3333", "3333"};
    const std::vector<std::string> firstTriangleTextured{"1234", ".678", "..BC", "...G"};

    struct Case {
        const char* what;
        EORPoly poly;
        std::optional<std::vector<Bytes>> textures;  // none: the mesh's own pixels
        std::vector<std::string> expected;            // empty: nothing drawn
    };
    const std::vector<Case> cases{
        {"no corners", flatPoly({}), std::nullopt, {}},
        {"two corners", flatPoly({0, 1}), std::nullopt, {}},
        {"vertex index past the vertices", flatPoly({0, 1, 2, 4}), std::nullopt, {}},
        {"negative vertex index", flatPoly({0, 1, -1, 3}), std::nullopt, {}},
        {"fifth corner out of range", flatPoly({0, 1, 2, 3, 99}), std::nullopt, {}},
        {"texture index past the textures: flat", texturedPoly({0, 1, 2, 3}, 1, {0, 0, 4, 0, 4, 4, 0, 4}), std::nullopt,
         full},
        {"negative texture index: flat", texturedPoly({0, 1, 2, 3}, -1, {0, 0, 4, 0, 4, 4, 0, 4}), std::nullopt, full},
        {"texture without coordinates: flat",
         [] {
             EORPoly p = flatPoly({0, 1, 2, 3});
             p.tex = 0;
             return p;
         }(),
         std::nullopt,
         full},
        {"coordinates for three corners only: the second triangle is left out",
         texturedPoly({0, 1, 2, 3}, 0, {0, 0, 4, 0, 4, 4}), std::nullopt, firstTriangleTextured},
        {"no coordinates at all", texturedPoly({0, 1, 2, 3}, 0, {}), std::nullopt, {}},
        {"no pixel array for the texture", texturedPoly({0, 1, 2, 3}, 0, {0, 0, 4, 0, 4, 4, 0, 4}),
         std::vector<Bytes>{Bytes()}, {}},
        {"no pixel arrays at all", texturedPoly({0, 1, 2, 3}, 0, {0, 0, 4, 0, 4, 4, 0, 4}), std::vector<Bytes>{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Framebuffer fb = blankScreen();
        Compositor::draw(c.poly, mesh, 3, c.textures.value_or(Shading::texturePixels(mesh, {})), square, fb);
        if (c.expected.empty()) {
            EXPECT_EQ(fb, blankScreen());
        } else {
            expectPicture(fb, 0, 0, c.expected);
        }
    }
}

// Random polygons, many of them absurd: nothing may be written outside the picture
// (the framebuffer lives alone on the heap, where the sanitizer build sees any stray
// write, and its palette must stay), and what is written lies within the polygon's
// corners.
TEST(CompositorDraw, RandomPolygonsStayInsideThePicture) {
    std::mt19937 random(8);
    const std::vector<double> wild{nan, inf, -inf, 1e300, -1e300, 1e18, -1e18, 1e9, -1e9, 2147483648.0, -0.0};
    auto coordinate = [&](double span) {
        if (random() % 8 == 0) return wild[random() % wild.size()];
        return std::uniform_real_distribution<double>(-span, span)(random);
    };
    EORMesh mesh = texturedMesh();
    mesh.textures.push_back({"EMPTY", 0, 0, {}});
    mesh.textures.push_back({"SHORT", 50, 50, Bytes(7, 9)});
    const std::vector<Bytes> textures = Shading::texturePixels(mesh, {});

    auto fb = std::make_unique<Framebuffer>();
    for (size_t i = 0; i < fb->palette.size(); ++i) fb->palette[i] = uint8_t(i);
    const auto palette = fb->palette;
    int roundsThatDrew = 0;
    for (int round = 0; round < 3000; ++round) {
        const double span = round % 3 == 0 ? 400 : 2000;
        std::vector<Scene::Point> screen;
        const size_t vertexCount = 3 + random() % 6;
        for (size_t v = 0; v < vertexCount; ++v) {
            screen.push_back({coordinate(span) + 160, coordinate(span) + 100, random() % 10 == 0 ? coordinate(2) : 1.0});
        }
        EORPoly poly;
        const size_t corners = random() % 8 == 0 ? random() % 3 : 3 + random() % 3;
        for (size_t c = 0; c < corners; ++c) {
            // Now and then an index outside the vertices, at either end.
            const bool outside = random() % 15 == 0;
            poly.vi.push_back(outside ? (random() % 2 ? -1 : int(vertexCount)) : int(random() % vertexCount));
        }
        if (random() % 2 == 0) {
            poly.tex = int(random() % 5) - 1;
            std::vector<int> uv;
            const size_t count = random() % 10;
            for (size_t k = 0; k < count; ++k) uv.push_back(int(random() % 200) - 100);
            poly.uv = uv;
        }
        fb->clear(background);
        Compositor::draw(poly, mesh, 1 + int(random() % 200), textures, screen, *fb);
        ASSERT_EQ(fb->palette, palette);

        // Every written pixel lies within the box of the polygon's first four corners.
        double minX = inf, maxX = -inf, minY = inf, maxY = -inf;
        for (size_t c = 0; c < std::min<size_t>(poly.vi.size(), 4); ++c) {
            const int index = poly.vi[c];
            if (index < 0 || size_t(index) >= screen.size()) continue;
            minX = std::min(minX, screen[size_t(index)][0]);
            maxX = std::max(maxX, screen[size_t(index)][0]);
            minY = std::min(minY, screen[size_t(index)][1]);
            maxY = std::max(maxY, screen[size_t(index)][1]);
        }
        bool wrote = false;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (fb->pixels[size_t(x + 320 * y)] == background) continue;
                wrote = true;
                ASSERT_TRUE(x + 0.5 >= minX && x + 0.5 <= maxX && y + 0.5 >= minY && y + 0.5 <= maxY)
                    << "round " << round << " pixel " << x << ", " << y;
            }
        }
        roundsThatDrew += wrote ? 1 : 0;
    }
    EXPECT_GT(roundsThatDrew, 150);  // the rounds are not all left out
}

}  // namespace
}  // namespace quorvane
