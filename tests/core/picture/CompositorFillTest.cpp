// The compositor's fill against the direct fill (every pixel of a triangle's box with
// both divisions): the same picture, pixel for pixel, over random triangles built to
// hit the hard cases (pixel centres exactly on edges, slivers, edges all but level,
// corners far away) and over the benchmark's room views, with the narrow fill taking
// four columns to a vector (where the processor can) and two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "core/picture/Compositor.h"
#include "core/picture/PicturePool.h"
#include "core/picture/TriangleFill.h"
#include "support/ReferenceFill.h"
#include "support/RoomScene.h"

namespace quorvane {
namespace {

// Where the first differing pixel lies, or "same".
std::string difference(const Framebuffer& a, const Framebuffer& b) {
    // (memcmp first: tens of thousands of pictures are compared, and under the sanitizers
    // a byte loop over each is most of the test's time.)
    if (std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0) return "same";
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (a.pixels[i] != b.pixels[i]) {
            return "pixel (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ") is " +
                   std::to_string(a.pixels[i]) + " and " + std::to_string(b.pixels[i]) + " directly";
        }
    }
    return "same";
}

// Runs `check` with the narrow fill taking four columns to a vector (where this
// processor has AVX2) and with two: both must give the direct fill's pixels.
template <class Check>
void forEachVectorWidth(Check check) {
    struct Restore {
        ~Restore() { TriangleFill::useWideVectors(true); }
    } restore;
    for (const bool wide : {true, false}) {
        const bool four = TriangleFill::useWideVectors(wide);
        SCOPED_TRACE(four ? "four columns to a vector" : "two columns to a vector");
        check();
    }
}

// Random corners of the kinds that stress the decision at edges.
class CornerMaker {
public:
    explicit CornerMaker(uint32_t seed) : random_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    uint32_t pick(uint32_t n) { return uint32_t(random_() % n); }

    // One coordinate around a picture of `extent` pixels.
    double coordinate(double extent) {
        switch (pick(10)) {
            case 0: return double(int(pick(uint32_t(extent) + 40)) - 20);              // on a pixel edge
            case 1: return double(int(pick(uint32_t(extent) + 40)) - 20) + 0.5;        // on a pixel centre
            case 2: return double(int(pick(4 * uint32_t(extent))) - 2 * int(extent)) / 4;  // quarters
            case 3: return uniform(-3 * extent, 4 * extent);                         // far off the picture
            default: return uniform(-20, extent + 20);
        }
    }

    // Moves the third corner all but onto the line of the first two.
    void nearlyOnTheLine(std::vector<Scene::Point>& p) {
        const double t = uniform(-0.5, 1.5);
        const double off = std::pow(10.0, -uniform(0, 14)) * (pick(2) ? 1 : -1);
        p[2][0] = p[0][0] + t * (p[1][0] - p[0][0]) + off;
        p[2][1] = p[0][1] + t * (p[1][1] - p[0][1]) - off;
    }

    // A triangle: corners of the kinds above, or a sliver, a level edge, a corner far away.
    std::vector<Scene::Point> triangle() {
        std::vector<Scene::Point> p;
        for (int i = 0; i < 3; ++i) p.push_back({coordinate(320), coordinate(200), 1});
        switch (pick(8)) {
            case 0:  // the third corner all but on the line of the first two
                nearlyOnTheLine(p);
                break;
            case 1:  // an edge all but level or upright
                p[1][1] = p[0][1] + std::pow(10.0, -uniform(0, 15)) * (pick(2) ? 1 : -1);
                if (pick(2)) std::swap(p[1][0], p[1][1]), std::swap(p[0][0], p[0][1]);
                break;
            case 2: {  // a corner far away, up to the limit of the quick bounds and past it
                static const double far[] = {1e5, 1048575.5, 1048576, 1048577, 3e6, 1e9, 1e12, 1e15, 1e200};
                const double f = far[pick(std::size(far))] * (pick(2) ? 1 : -1);
                p[pick(3)][pick(2)] = f;
                break;
            }
            case 3: {  // tiny differences
                p[1][0] = p[0][0] + 1e-300 * pick(3);
                p[2][1] = p[0][1] + std::ldexp(1.0, -int(pick(1070)));
                break;
            }
            default: break;
        }
        return p;
    }

    // A triangle within a box of up to 20 pixels a side, placed anywhere on the picture
    // and across its edges: corners anywhere, on pixel centres, on pixel edges or on
    // quarters, sometimes all but on one line or with a level edge.
    std::vector<Scene::Point> smallTriangle() {
        static const double sizes[] = {0.5, 2, 4, 7.9, 8, 9, 15.5, 16, 20};
        const double size = sizes[pick(std::size(sizes))];
        const double left = double(int(pick(340)) - 10), top = double(int(pick(220)) - 10);
        const auto offset = [&] {
            switch (pick(4)) {
                case 0: return std::floor(uniform(0, size)) + 0.5;
                case 1: return std::floor(uniform(0, size));
                case 2: return std::floor(4 * uniform(0, size)) / 4;
                default: return uniform(0, size);
            }
        };
        std::vector<Scene::Point> p;
        for (int i = 0; i < 3; ++i) p.push_back({left + offset(), top + offset(), 1});
        switch (pick(6)) {
            case 0:  // the third corner all but on the line of the first two
                nearlyOnTheLine(p);
                break;
            case 1:  // an edge all but level
                p[1][1] = p[0][1] + std::pow(10.0, -uniform(0, 15)) * (pick(2) ? 1 : -1);
                break;
            default: break;
        }
        return p;
    }

private:
    std::mt19937 random_;
};

// Random polygons (triangles, and quadrilaterals whose second triangle shares the
// diagonal 0-2), half of them textured, drawn both ways over a picture of one colour.
void expectRandomPolygonsMatch(CornerMaker& make, std::vector<Scene::Point> (CornerMaker::*triangle)(), int rounds) {
    EORMesh mesh;
    EORTexture grid{"GRID", 16, 16, {}};
    for (int i = 0; i < 256; ++i) grid.pixels.push_back(uint8_t(i % 11 == 0 ? 255 : 1 + i % 200));
    mesh.textures.push_back(grid);
    mesh.textures.push_back({"TALL", 3, 70, Bytes(210, 77)});
    const std::vector<Bytes> textures = Shading::texturePixels(mesh, {});

    auto ours = std::make_unique<Framebuffer>();
    auto direct = std::make_unique<Framebuffer>();
    int drew = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Scene::Point> screen = (make.*triangle)();
        if (make.pick(3) == 0) {
            // A quadrilateral: its two triangles share the diagonal 0-2.
            const std::vector<Scene::Point> more = (make.*triangle)();
            screen.push_back(more[0]);
        }
        EORPoly poly;
        for (size_t i = 0; i < screen.size(); ++i) poly.vi.push_back(int(i));
        if (make.pick(2) == 0) {
            poly.tex = int(make.pick(2));
            std::vector<int> uv;
            for (size_t i = 0; i < 2 * screen.size(); ++i) {
                // Mostly texel corners and edges (0 and 15), where the cut toward zero
                // is closest to a whole number.
                uv.push_back(make.pick(3) == 0 ? int(make.pick(200)) - 100 : (make.pick(2) ? 15 : 0));
            }
            poly.uv = uv;
        }
        ours->clear(uint8_t(round));
        direct->clear(uint8_t(round));
        const int color = 1 + int(make.pick(250));
        Compositor::draw(poly, mesh, color, textures, screen, *ours);
        test::referenceDraw(poly, mesh, color, textures, screen, *direct);
        ASSERT_EQ(difference(*ours, *direct), "same")
            << "round " << round << ": " << screen[0][0] << "," << screen[0][1] << " " << screen[1][0] << ","
            << screen[1][1] << " " << screen[2][0] << "," << screen[2][1];
        // Something was drawn unless every pixel is still the cleared one (all pixels
        // equal is the picture equal to itself moved by one).
        const uint8_t* p = ours->pixels.data();
        if (p[0] != uint8_t(round) || std::memcmp(p, p + 1, ours->pixels.size() - 1) != 0) ++drew;
    }
    EXPECT_GT(drew, rounds / 4);  // the comparison saw pictures, not just empty ones
}

// (Mostly boxes wider than the narrow fill takes, so once, with the default vectors.)
TEST(CompositorFill, RandomTrianglesMatchTheDirectFill) {
    CornerMaker make(21);
    expectRandomPolygonsMatch(make, &CornerMaker::triangle, 20000);
}

// Triangles of a few pixels, as a room's figures are made of, all over the picture and
// across its edges (where the columns decided together reach back from the right edge).
TEST(CompositorFill, SmallTrianglesMatchTheDirectFill) {
    forEachVectorWidth([] {
        CornerMaker make(22);
        expectRandomPolygonsMatch(make, &CornerMaker::smallTriangle, 40000);
    });
}

// Corners exactly on pixel centres and edges, in every order and winding: the pixels
// on the edges are where the two ways of deciding could part.
TEST(CompositorFill, PixelCentreTiesMatchTheDirectFill) {
    const std::vector<std::vector<Scene::Point>> triangles{
        {{0.5, 0.5, 1}, {10.5, 0.5, 1}, {0.5, 10.5, 1}},
        {{0.5, 0.5, 1}, {10.5, 10.5, 1}, {20.5, 0.5, 1}},
        {{3, 3, 1}, {13, 8, 1}, {3, 13, 1}},
        {{-5.5, 2.5, 1}, {330.5, 3.5, 1}, {160.5, 199.5, 1}},
        {{0, 0, 1}, {320, 200, 1}, {0, 200, 1}},
        {{0, 0, 1}, {320, 0, 1}, {320, 200, 1}},
        {{1.5, 1.5, 1}, {7.5, 4.5, 1}, {13.5, 7.5, 1}},  // on one line
        {{100.5, 50.5, 1}, {100.5, 150.5, 1}, {100.5 + 1e-7, 100.5, 1}},
    };
    EORMesh mesh;
    for (const auto& t : triangles) {
        for (const auto& order : {std::vector<int>{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {2, 1, 0}}) {
            EORPoly poly;
            poly.vi = order;
            Framebuffer ours, direct;
            ours.clear(0);
            direct.clear(0);
            Compositor::draw(poly, mesh, 9, {}, t, ours);
            test::referenceDraw(poly, mesh, 9, {}, t, direct);
            EXPECT_EQ(difference(ours, direct), "same") << t[0][0] << "," << t[0][1] << " order " << order[0] << order[1];
        }
    }
}

// Triangles drawn front to back over the marks of the pixels nearer ones drew (as the
// compositor draws a view) give the picture of drawing them back to front without
// marks: scenes of overlapping random triangles, flat and textured with transparent
// texels; and drawn so in a band of rows, they give those rows and touch no other.
// `gather` moves each scene's triangles by whole pixels to one spot, so that the small
// ones pile up.
void expectFrontToBackMatches(CornerMaker& make, std::vector<Scene::Point> (CornerMaker::*triangle)(), bool gather,
                              int scenes) {
    Bytes grid;
    for (int i = 0; i < 256; ++i) grid.push_back(uint8_t(i % 11 == 0 ? 255 : 1 + i % 200));
    const TriangleFill::Texture texture{grid, 16, 16};
    auto back = std::make_unique<Framebuffer>();
    auto front = std::make_unique<Framebuffer>();
    auto marks = std::make_unique<std::array<uint8_t, Framebuffer::width * Framebuffer::height>>();
    struct Drawn {
        std::array<TriangleFill::Corner, 3> corners;
        bool textured = false;
        int color = 0;
    };
    for (int scene = 0; scene < scenes; ++scene) {
        const double spotX = double(make.pick(340)) - 10, spotY = double(make.pick(220)) - 10;
        std::vector<Drawn> drawn(2 + make.pick(30));
        for (Drawn& d : drawn) {
            const std::vector<Scene::Point> p = (make.*triangle)();
            const double dx = gather ? spotX - std::floor(p[0][0]) + double(make.pick(16)) - 8 : 0;
            const double dy = gather ? spotY - std::floor(p[0][1]) + double(make.pick(16)) - 8 : 0;
            d.textured = make.pick(2) == 0;
            d.color = 1 + int(make.pick(250));
            for (size_t c = 0; c < 3; ++c) {
                const auto coordinate = [&] {
                    return make.pick(3) == 0 ? double(int(make.pick(200)) - 100) : (make.pick(2) ? 15.0 : 0.0);
                };
                d.corners[c] = {p[c][0] + dx, p[c][1] + dy, coordinate(), coordinate()};
            }
        }
        back->clear(uint8_t(scene));
        front->clear(uint8_t(scene));
        marks->fill(0);
        for (const Drawn& d : drawn) {
            TriangleFill::fill(d.corners, d.textured ? &texture : nullptr, d.color,
                               {back->pixels.data(), Framebuffer::width, Framebuffer::height, nullptr});
        }
        for (auto d = drawn.rbegin(); d != drawn.rend(); ++d) {
            TriangleFill::fill(d->corners, d->textured ? &texture : nullptr, d->color,
                               {front->pixels.data(), Framebuffer::width, Framebuffer::height, marks->data()});
        }
        ASSERT_EQ(difference(*front, *back), "same") << "scene " << scene;

        // The same front to back in a band of rows: those rows are the whole picture's,
        // and no pixel or mark of another row is touched.
        const int64_t first = make.pick(201), end = std::min<int64_t>(first + 1 + make.pick(60), Framebuffer::height);
        front->clear(uint8_t(scene));
        marks->fill(0);
        for (auto d = drawn.rbegin(); d != drawn.rend(); ++d) {
            TriangleFill::fill(d->corners, d->textured ? &texture : nullptr, d->color,
                               {front->pixels.data(), Framebuffer::width, end, marks->data(), first});
        }
        const auto from = size_t(first * Framebuffer::width), to = size_t(end * Framebuffer::width);
        const auto untouched = [&](size_t a, size_t b) {
            return std::all_of(front->pixels.begin() + a, front->pixels.begin() + b,
                               [&](uint8_t p) { return p == uint8_t(scene); }) &&
                   std::all_of(marks->begin() + a, marks->begin() + b, [](uint8_t m) { return m == 0; });
        };
        ASSERT_EQ(std::memcmp(front->pixels.data() + from, back->pixels.data() + from, to - from), 0)
            << "scene " << scene << ", rows " << first << " to " << end;
        ASSERT_TRUE(untouched(0, from) && untouched(to, front->pixels.size()))
            << "scene " << scene << ", rows " << first << " to " << end;
    }
}

TEST(CompositorFill, FrontToBackOverMarksMatchesBackToFront) {
    forEachVectorWidth([] {
        CornerMaker small(23);
        expectFrontToBackMatches(small, &CornerMaker::smallTriangle, true, 3000);
        CornerMaker any(24);
        expectFrontToBackMatches(any, &CornerMaker::triangle, false, 600);
    });
}

TEST(CompositorFill, BenchmarkRoomViewsMatchTheDirectFill) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    forEachVectorWidth([&] {
        for (const int count : {1, 4, 16, 40}) {
            for (const uint32_t seed : {7u, 8u, 9u}) {
                const std::vector<DrawFigure> figures = test::RoomScene::figures(count, seed);
                Framebuffer ours, direct;
                compositor.render(camera, figures, {}, test::RoomScene::flats(), ours);
                test::referenceRender(compositor, camera, figures, {}, test::RoomScene::flats(), direct);
                EXPECT_EQ(difference(ours, direct), "same") << count << " figures, seed " << seed;
            }
        }
    });
}

// The picture drawn in bands of rows by pools of one to eight threads, each band's
// rows laid out from the view drawn before it (so that figures cross the bands' edges
// wherever they lie): every picture is the direct fill's.
TEST(CompositorFill, PicturesDrawnInBandsAreTheWholePicture) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    std::vector<FlatCel> flats = test::RoomScene::flats();
    // A flat across most rows, as tall as the picture and reaching past its bottom.
    flats.push_back({1000, test::RoomScene::frame(20, 230, 0, 0, 31), 150, -10});
    for (const int workers : {1, 2, 3, 5, 8}) {
        PicturePool pool(workers);
        for (const int count : {16, 1, 40, 4, 0, 16}) {
            const std::vector<DrawFigure> figures = test::RoomScene::figures(count, uint32_t(count + workers));
            Framebuffer ours, direct;
            compositor.render(camera, figures, {}, flats, ours, pool);
            test::referenceRender(compositor, camera, figures, {}, flats, direct);
            EXPECT_EQ(difference(ours, direct), "same") << workers << " threads, " << count << " figures";
        }
    }
}

// Cels of equal depth keep the layout's order: a figure placed twice on the same spot
// (the second in other colours, so the order shows), flats at the depth of a room
// sprite, and flats at 0 and -0, which count as the same depth.
TEST(CompositorFill, EqualDepthsDrawInTheLayoutsOrder) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    std::vector<DrawFigure> figures = test::RoomScene::figures(3, 11);
    figures.push_back(figures[1]);
    EORMesh recoloured = *figures.back().mesh;
    for (EORPoly& poly : recoloured.polys) poly.color = 200 + poly.color % 40;
    recoloured.textures.front().pixels.assign(256, 90);
    figures.back().mesh = std::make_shared<const EORMesh>(std::move(recoloured));
    std::vector<FlatCel> flats;
    for (const double depth : {900.0, -0.0, 0.0, -0.0, 1400.0, 900.0}) {
        flats.push_back({depth, test::RoomScene::frame(60, 60, 0, 0, uint32_t(flats.size() + 20)),
                         40 + 20 * int(flats.size()), 30 + 10 * int(flats.size())});
    }
    Framebuffer ours, direct;
    compositor.render(camera, figures, {}, flats, ours);
    test::referenceRender(compositor, camera, figures, {}, flats, direct);
    EXPECT_EQ(difference(ours, direct), "same");
}

// Many cels of one depth: seventy copies of a figure on one spot, each in colours of its
// own, so that every depth is shared by seventy polygons and only the layout's order
// says which copy shows.
TEST(CompositorFill, ManyCelsOfOneDepthDrawInTheLayoutsOrder) {
    const Compositor compositor = test::RoomScene::room();
    const Camera camera = test::RoomScene::camera();
    const DrawFigure figure = test::RoomScene::figures(1, 5).front();
    std::vector<DrawFigure> figures(70, figure);
    for (size_t f = 0; f < figures.size(); ++f) {
        EORMesh recoloured = *figures[f].mesh;
        for (EORPoly& poly : recoloured.polys) poly.color = int(1 + (f * 3 + size_t(poly.color)) % 110);
        recoloured.textures.front().pixels.assign(256, uint8_t(1 + f));
        figures[f].mesh = std::make_shared<const EORMesh>(std::move(recoloured));
    }
    Framebuffer ours, direct;
    compositor.render(camera, figures, {}, test::RoomScene::flats(), ours);
    test::referenceRender(compositor, camera, figures, {}, test::RoomScene::flats(), direct);
    EXPECT_EQ(difference(ours, direct), "same");
}

}  // namespace
}  // namespace quorvane
