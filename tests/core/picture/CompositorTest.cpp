// The compositor: sprites from a room's CAM file, shading of polygons, the back-to-front
// order of a view and whole composed pictures.
#include "core/picture/Compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/formats/FigureAssets.h"
#include "core/formats/MD5.h"
#include "core/picture/Stage.h"
#include "support/CAMWriter.h"
#include "support/Failure.h"
#include "support/Fuzz.h"
#include "support/LevelWriter.h"
#include "support/PNGWriter.h"
#include "support/Python.h"
#include "support/SampleFigure.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::CAMFileWriter;
namespace CAMWriter = test::CAMWriter;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A w x h frame of one colour whose top-left pixel lands at (left, top) when drawn at
// (0, 0).
CAMFrame solid(int w, int h, uint8_t colour, int left = 0, int top = 0) {
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    frame.hotX = -left;
    frame.hotY = -top;
    frame.pixels.assign(size_t(w * h), colour);
    frame.mask.assign(size_t(w * h), 1);
    return frame;
}

Bytes image(const std::vector<CAMFrame>& frames) {
    std::vector<Bytes> encoded;
    for (const CAMFrame& frame : frames) encoded.push_back(CAMWriter::encoded(frame));
    return CAMWriter::image(encoded);
}

// 6-bit levels with colours far apart, so that a picture of them is easy to read.
Bytes palette6() {
    Bytes levels;
    for (int i = 0; i < 256; ++i) {
        for (const int step : {7, 13, 29}) levels.push_back(uint8_t(i * step % 64));
    }
    return levels;
}

// The rectangles of the test room, as (left, top, right, bottom) with right and bottom
// excluded.
struct Rect {
    int left, top, right, bottom;
};
const Rect pillarRect{100, 50, 130, 150};
const Rect doorRect{200, 100, 240, 180};

// A room: a full-screen back layer at depth 500, a pillar at 100, a three-frame door at
// 300, an empty slot and an image entry without frames (both left out).
CAMFile hall() {
    CAMFileWriter writer;
    writer.palette = palette6();
    writer.add("back", image({solid(320, 200, 20)}), 500);
    writer.add("Pillar", image({solid(30, 100, 30, pillarRect.left, pillarRect.top)}), 100);
    writer.images.push_back({"GAP", 0, {}});
    writer.add("door", image({solid(40, 80, 41, 200, 100), solid(40, 80, 42, 200, 100), solid(40, 80, 43, 200, 100)}),
               300);
    writer.add("NOFRAMES", CAMWriter::image({}), 50);
    return CAMFile(writer.build());
}

// Looks along +y from the origin with up +z: a point's depth is its y.
Camera straight() {
    Camera camera;
    camera.name = "HALL";
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return camera;
}

// The world point that the straight camera shows at screen (sx, sy) and `depth`.
Scene::Point worldAt(double sx, double sy, double depth) {
    return {(sx - Scene::centerX) * depth / Scene::focal, depth, (Scene::centerY - sy) * depth / Scene::verticalScale};
}

// A figure of one flat quadrilateral that covers `r` on the screen at `depth`.
DrawFigure quadFigure(const Rect& r, double depth, int colour) {
    DrawFigure figure;
    figure.name = "QUAD";
    figure.world = {worldAt(r.left, r.top, depth), worldAt(r.right, r.top, depth), worldAt(r.right, r.bottom, depth),
                    worldAt(r.left, r.bottom, depth)};
    EORMesh mesh;
    for (const Scene::Point& p : figure.world) mesh.verts.push_back(p);
    EORPoly poly;
    poly.vi = {0, 1, 2, 3};
    poly.color = colour;
    mesh.polys.push_back(poly);
    figure.mesh = std::make_shared<const EORMesh>(std::move(mesh));
    return figure;
}

void paint(Framebuffer& fb, const Rect& r, uint8_t colour) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, 200); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, 320); ++x) fb.pixels[size_t(x + 320 * y)] = colour;
    }
}

// The number of pixels that differ, with the first one, for readable failures.
std::string difference(const Framebuffer& got, const Framebuffer& expected) {
    int count = 0;
    std::string first;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        if (got.pixels[i] == expected.pixels[i]) continue;
        if (count++ == 0) {
            first = " first at (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): " +
                    std::to_string(got.pixels[i]) + " for " + std::to_string(expected.pixels[i]);
        }
    }
    return std::to_string(count) + " pixels differ" + first;
}

TEST(Compositor, BuildsSpritesFromTheRoomsImages) {
    const Compositor room(hall());
    EXPECT_EQ(room.spriteNames(), (std::vector<std::string>{"BACK", "PILLAR", "DOOR"}));
    std::vector<int> depths;
    for (const auto& sprite : room.sprites) depths.push_back(sprite.depth);
    EXPECT_EQ(depths, (std::vector<int>{500, 100, 300}));

    ASSERT_NE(room.frames("DOOR"), nullptr);
    EXPECT_EQ(room.frames("DOOR")->size(), 3u);
    EXPECT_EQ((*room.frames("DOOR"))[2], solid(40, 80, 43, 200, 100));
    EXPECT_EQ(room.frames("door"), nullptr);  // names are matched exactly
    EXPECT_EQ(room.frames("NOFRAMES"), nullptr);
    EXPECT_EQ(room.frames("GAP"), nullptr);

    // The palette widened from 6-bit levels.
    EXPECT_EQ(room.palette[0], 0);
    EXPECT_EQ(room.palette[3], 28);   // 7 * 255 / 63
    EXPECT_EQ(room.palette[3 * 9], 255);  // 63
    EXPECT_EQ(room.palette[767], 255 * (255 * 29 % 64) / 63);
}

TEST(Compositor, SpriteDepthsComeFromTheArchiveByName) {
    // A later entry of the same name (any case) sets the depth of both.
    CAMFileWriter writer;
    writer.palette = Bytes(30, 63);  // a short palette: the rest stays black
    writer.add("shade", image({solid(2, 2, 1)}), 400);
    writer.add("SHADE", image({solid(2, 2, 2)}), 50);
    const Compositor twice{CAMFile(writer.build())};
    ASSERT_EQ(twice.sprites.size(), 2u);
    EXPECT_EQ(twice.sprites[0].depth, 50);
    EXPECT_EQ(twice.sprites[1].depth, 50);
    EXPECT_EQ((*twice.frames("SHADE"))[0].pixels[0], 1);  // the first of the name
    EXPECT_EQ(twice.palette[29], 255);
    EXPECT_EQ(twice.palette[30], 0);
    EXPECT_EQ(twice.palette[767], 0);

    // Records without depths: every sprite sorts at 99999. A stored depth of 0 reads
    // as 99999 too.
    writer.recordSize = 17;
    const Compositor noDepths{CAMFile(writer.build())};
    for (const auto& sprite : noDepths.sprites) EXPECT_EQ(sprite.depth, 99999);
    CAMFileWriter zero;
    zero.add("Z", image({solid(1, 1, 1)}), 0);
    EXPECT_EQ(Compositor(CAMFile(zero.build())).sprites[0].depth, 99999);
}

// A small room file listing one large image a thousand times (Flex entries overlap):
// the image is decoded once and every sprite shows the same frames.
TEST(Compositor, AnImageListedManyTimesIsDecodedOnce) {
    const Bytes entry = CAMWriter::imageRepeating(CAMWriter::transparentSquare(1024), 4);
    const Compositor room{CAMFile(CAMWriter::overlappingImages(entry, std::vector<uint32_t>(1000, uint32_t(entry.size()))))};
    ASSERT_EQ(room.sprites.size(), 1000u);
    for (const auto& sprite : room.sprites) EXPECT_EQ(sprite.frames.get(), room.sprites[0].frames.get());
    EXPECT_EQ(room.frames("IMG999")->size(), 4u);
}

TEST(Compositor, DamagedImagesFailWithTheFrameReadersError) {
    CAMFileWriter writer;
    writer.add("GOOD", image({solid(2, 2, 1)}), 10);
    const Bytes whole = image({solid(4, 4, 1)});
    const Bytes broken(whole.begin(), whole.end() - 3);  // the last row cut short
    writer.add("BROKEN", broken, 20);
    const CAMFile room(writer.build());
    EXPECT_EQ(test::formatFailureOf([&] { Compositor{room}; }),
              test::formatFailureOf([&] { CAMImage::frames(room.flex.view(room.images[1])); }));
    EXPECT_NE(test::formatFailureOf([&] { Compositor{room}; }), "no failure");

    const Bytes valid = [] {
        CAMFileWriter w;
        w.palette = palette6();
        w.add("A", image({solid(3, 2, 1, 5, 5), solid(2, 2, 7)}), 10);
        w.add("B", image({solid(4, 1, 2)}), 20);
        return w.build();
    }();
    const auto reader = [](ByteView bytes) { Compositor{CAMFile(Bytes(bytes.begin(), bytes.end()))}; };
    test::checkTruncations(valid, reader);
    test::checkRandomBytes(valid, reader);
}

TEST(Compositor, UntexturedPolygonsTakeTheirRampsFirstColour) {
    const std::vector<std::pair<int, int>> cases{
        {0, 0},     {111, 111}, {112, 112}, {121, 112}, {122, 122}, {127, 122}, {128, 128}, {130, 128},
        {140, 128}, {159, 128}, {160, 160}, {191, 160}, {192, 192}, {207, 192}, {208, 208}, {223, 208},
        {224, 224}, {239, 224}, {240, 240}, {254, 240}, {255, 255},
    };
    EORMesh mesh;
    mesh.textures.push_back({"T", 1, 1, {5}});
    std::vector<int> expected;
    for (const auto& [colour, filled] : cases) {
        EORPoly poly;
        poly.vi = {0, 1, 2};
        poly.color = colour;
        mesh.polys.push_back(poly);
        expected.push_back(filled);
    }
    // Textured polygons keep their colour; a texture that is not there, or one
    // without coordinates, does not count.
    const auto textured = [](int colour, int tex, bool uv) {
        EORPoly poly;
        poly.vi = {0, 1, 2};
        poly.color = colour;
        poly.tex = tex;
        if (uv) poly.uv = std::vector<int>{0, 0, 0, 0, 0, 0};
        return poly;
    };
    mesh.polys.push_back(textured(140, 0, true));
    expected.push_back(140);
    mesh.polys.push_back(textured(140, 1, true));
    expected.push_back(128);
    mesh.polys.push_back(textured(140, -1, true));
    expected.push_back(128);
    mesh.polys.push_back(textured(140, 0, false));
    expected.push_back(128);
    EXPECT_EQ(Shading::colors(mesh), expected);
}

TEST(Compositor, AnimatedTexturesShowTheFrameTheirKeyAsksFor) {
    EORMesh mesh;
    mesh.textures.push_back({"still", 1, 1, {1}});
    mesh.textures.push_back({"wallpaper1", 1, 1, {2}});
    mesh.textures.push_back({"empty", 1, 1, {3}});
    mesh.textures.push_back({"straße", 1, 1, {4}});
    mesh.frames[1] = {{10}, {11}, {12}};
    mesh.frames[2] = {};  // an animation without frames shows the texture's own pixels
    mesh.frames[3] = {{20}, {21}};

    EXPECT_EQ(Shading::textureKey("wallpaper1"), "WALLPAPE");
    EXPECT_EQ(Shading::textureKey("straße"), "STRASSE");
    EXPECT_EQ(Shading::textureKey("ßßßßß"), "SSSSSSSS");  // cut after upper-casing
    EXPECT_EQ(Shading::textureKey("àéîõü"), "ÀÉÎÕÜ");

    struct Case {
        std::map<std::string, int> anim;
        std::vector<Bytes> expected;
    };
    const std::vector<Case> cases{
        {{}, {{1}, {10}, {3}, {20}}},
        {{{"WALLPAPE", 1}, {"STRASSE", 1}}, {{1}, {11}, {3}, {21}}},
        {{{"WALLPAPE", 7}}, {{1}, {12}, {3}, {20}}},   // past the last frame: the last
        {{{"WALLPAPE", -2}}, {{1}, {10}, {3}, {20}}},  // below 0: frame 0
        {{{"wallpaper1", 2}, {"WALLPAPER1", 2}}, {{1}, {10}, {3}, {20}}},  // not the key
        {{{"STILL", 1}, {"EMPTY", 1}}, {{1}, {10}, {3}, {20}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Shading::texturePixels(mesh, c.anim), c.expected);
}

// (kind, order) of every cel in drawing order.
std::vector<std::pair<int, int64_t>> drawingOrder(const Compositor::Layout& layout) {
    std::vector<std::pair<int, int64_t>> order;
    for (const auto& cel : layout.cels) order.push_back({cel.kind, cel.order});
    return order;
}

// A figure whose polygons lie at the given depths (each polygon a small triangle).
DrawFigure atDepths(const std::vector<double>& depths) {
    DrawFigure figure;
    EORMesh mesh;
    for (double depth : depths) {
        const int base = int(figure.world.size());
        figure.world.push_back({0, depth, 0});
        figure.world.push_back({10, depth, 0});
        figure.world.push_back({0, depth, 10});
        EORPoly poly;
        poly.vi = {base, base + 1, base + 2};
        mesh.polys.push_back(poly);
    }
    figure.mesh = std::make_shared<const EORMesh>(std::move(mesh));
    return figure;
}

TEST(Compositor, CelsSortBackToFrontThenByKindThenByOrder) {
    CAMFileWriter writer;
    writer.recordSize = 17;  // no depths: 99999
    writer.add("FAR", image({solid(1, 1, 1)}));
    CAMFileWriter deep;
    deep.add("NEAR", image({solid(1, 1, 1)}), 100);
    deep.add("MID", image({solid(1, 1, 1)}), 150);
    Compositor room{CAMFile(deep.build())};
    room.sprites.insert(room.sprites.begin(), Compositor(CAMFile(writer.build())).sprites[0]);  // FAR, sprite 0

    // Polygons at depth 100 written in an order the sort must undo; depths 150 and 100
    // sit level with sprites and flats; one polygon lies behind the camera and one in
    // front of everything.
    const std::vector<DrawFigure> figures{atDepths({100, 100, 150}), atDepths({100, -40, 120})};
    std::vector<FlatCel> flats(3);
    flats[0].depth = 100;
    flats[1].depth = 100000;
    flats[2].depth = 100;
    const auto layout = room.layout(straight(), figures, flats);
    const std::vector<std::pair<int, int64_t>> expected{
        {0, 1'000'001},                                   // flat at 100000
        {0, 0},                                           // FAR at 99999
        {0, 2},       {1, 2},                             // MID, then the polygon level with it
        {1, 100'002},                                     // 120
        {0, 1},       {0, 1'000'000}, {0, 1'000'002},     // NEAR and the flats at 100
        {1, 0},       {1, 1},         {1, 100'000},       // the polygons at 100
        {1, 100'001},                                     // behind the camera, still drawn last
    };
    EXPECT_EQ(drawingOrder(layout), expected);
    EXPECT_EQ(layout.cels[2].poly, 2);
    EXPECT_EQ(layout.cels[3].fig, 0);
    EXPECT_EQ(layout.cels[3].poly, 2);
    EXPECT_TRUE(layout.cels[0].flat);
    EXPECT_EQ(layout.cels[0].poly, 1);
    ASSERT_EQ(layout.screen.size(), 2u);
    EXPECT_EQ(layout.screen[1].size(), 9u);
    EXPECT_EQ(layout.screen[0][1], Scene::project({10, 100, 0}, straight()));
    EXPECT_EQ(layout.colors[1].size(), 3u);

    // Without a camera the figures add nothing.
    const auto blind = room.layout(std::nullopt, figures, flats);
    EXPECT_EQ(drawingOrder(blind), (std::vector<std::pair<int, int64_t>>{
                                       {0, 1'000'001}, {0, 0}, {0, 2}, {0, 1}, {0, 1'000'000}, {0, 1'000'002}}));
    EXPECT_TRUE(blind.screen.empty());
    EXPECT_TRUE(blind.colors.empty());
    EXPECT_TRUE(blind.textures.empty());
}

TEST(Compositor, PolygonsAndFlatsThatCannotBePlacedGetNoCel) {
    const Compositor room(hall());
    DrawFigure figure = atDepths({200, 200, 200, 200, 200, 200, 200});
    EORMesh mesh = *figure.mesh;
    mesh.polys[0].vi = {0, 1, 21};          // past the posed vertices
    mesh.polys[1].vi = {3, -1, 5};          // negative
    mesh.polys[2].vi = {};                  // no corners
    figure.world[9][1] = nan;               // polygon 3's depth is not a number
    figure.world[12][0] = 1e300;            // polygon 4: far off the screen, depth fine: a cel
    mesh.polys[5].vi = {15, 16};            // two corners: a cel, though the fill draws nothing
    figure.mesh = std::make_shared<const EORMesh>(std::move(mesh));
    figure.world[18][1] = std::numeric_limits<double>::infinity();  // polygon 6
    std::vector<FlatCel> flats(2);
    flats[0].depth = nan;
    flats[1].depth = -std::numeric_limits<double>::infinity();
    const auto layout = room.layout(straight(), {figure}, flats);
    std::vector<std::pair<int, int64_t>> kept;
    for (const auto& cel : layout.cels) {
        if (cel.kind == 1 || cel.flat) kept.push_back({cel.kind, cel.order});
    }
    EXPECT_EQ(kept, (std::vector<std::pair<int, int64_t>>{{1, 4}, {1, 5}, {0, 1'000'001}}));
}

// The hall drawn as the rules say, back to front: back (500), door (300) and what sits
// level with it, figures and flat between, pillar (100), then nearer figures.
struct HallScene {
    std::vector<DrawFigure> figures{
        quadFigure({220, 90, 260, 120}, 300, 50),   // level with the door, drawn over it
        quadFigure({80, 60, 140, 100}, 200, 130),   // behind the pillar; colour 130 fills with 128
        quadFigure({140, 120, 200, 170}, 50, 60),   // in front of everything
    };
    std::vector<FlatCel> flats{{150, solid(30, 20, 70), 120, 70}};  // (120, 70) to (150, 90)

    Framebuffer expected(int doorFrame, bool withFigures) const {
        Framebuffer fb;
        fb.palette = Compositor(hall()).palette;
        paint(fb, {0, 0, 320, 200}, 20);
        paint(fb, doorRect, uint8_t(41 + doorFrame));
        if (withFigures) {
            paint(fb, {220, 90, 260, 120}, 50);
            paint(fb, {80, 60, 140, 100}, 128);
        }
        paint(fb, {120, 70, 150, 90}, 70);
        paint(fb, pillarRect, 30);
        if (withFigures) paint(fb, {140, 120, 200, 170}, 60);
        return fb;
    }
};

TEST(Compositor, RenderPaintsTheViewBackToFront) {
    const Compositor room(hall());
    const HallScene scene;
    Framebuffer fb;
    fb.clear(99);
    room.render(straight(), scene.figures, {}, scene.flats, fb);
    EXPECT_EQ(fb.palette, room.palette);
    const Framebuffer expected = scene.expected(0, true);
    EXPECT_TRUE(fb == expected) << difference(fb, expected);

    // Without a camera the layers and flats still draw, the figures do not.
    room.render(std::nullopt, scene.figures, {}, scene.flats, fb);
    const Framebuffer blind = scene.expected(0, false);
    EXPECT_TRUE(fb == blind) << difference(fb, blind);
}

// A figure handed over without a mesh (posed points and all) is drawn as an empty mesh:
// no cel and no pixel, and the other figures draw as they would without it.
TEST(Compositor, AFigureWithoutAMeshDrawsNothing) {
    const Compositor room(hall());
    const HallScene scene;
    std::vector<DrawFigure> figures = scene.figures;
    DrawFigure bare = quadFigure({0, 0, 319, 199}, 20, 7);
    bare.mesh = nullptr;
    figures.insert(figures.begin() + 1, bare);
    for (const auto& cel : room.layout(straight(), figures, scene.flats).cels) {
        EXPECT_FALSE(cel.kind == 1 && cel.fig == 1) << cel.order;
    }
    Framebuffer fb;
    room.render(straight(), figures, {}, scene.flats, fb);
    const Framebuffer expected = scene.expected(0, true);
    EXPECT_TRUE(fb == expected) << difference(fb, expected);
}

TEST(Compositor, SpriteFramesAreChosenByName) {
    const Compositor room(hall());
    const HallScene scene;
    struct Case {
        std::map<std::string, int64_t> frames;
        int shown;
    };
    const std::vector<Case> cases{
        {{}, 0},
        {{{"DOOR", 1}}, 1},
        {{{"DOOR", 2}}, 2},
        {{{"DOOR", 7}}, 2},   // past the last frame: the last
        {{{"DOOR", -1}}, 2},  // counted from the end
        {{{"DOOR", -3}}, 0},
        {{{"DOOR", -5}}, 0},  // before the first: the first
        {{{"DOOR", std::numeric_limits<int64_t>::min()}}, 0},
        {{{"DOOR", std::numeric_limits<int64_t>::max()}}, 2},
        {{{"door", 1}}, 0},   // names are upper-case
        {{{"BACK", 5}, {"PILLAR", -1}}, 0},  // one-frame sprites show their one frame
    };
    for (const Case& c : cases) {
        Framebuffer fb;
        room.render(straight(), scene.figures, c.frames, scene.flats, fb);
        const Framebuffer expected = scene.expected(c.shown, true);
        EXPECT_TRUE(fb == expected) << c.shown << ": " << difference(fb, expected);
    }
}

TEST(Compositor, RenderClearsWhatNoLayerCovers) {
    CAMFileWriter writer;
    writer.palette = palette6();
    writer.add("SPOT", image({solid(2, 2, 9, 318, 198)}), 10);
    const Compositor room{CAMFile(writer.build())};
    Framebuffer fb;
    fb.clear(77);
    fb.palette.fill(1);
    room.render(std::nullopt, {}, {}, {}, fb);
    Framebuffer expected;
    expected.palette = room.palette;
    paint(expected, {318, 198, 320, 200}, 9);
    EXPECT_TRUE(fb == expected) << difference(fb, expected);
}

TEST(Compositor, TexturedFiguresShowTheirAnimationFrame) {
    const Compositor room(hall());
    DrawFigure figure = quadFigure({10, 10, 14, 14}, 250, 140);
    EORMesh mesh = *figure.mesh;
    mesh.textures.push_back({"eyes", 2, 2, {1, 1, 1, 1}});
    mesh.frames[0] = {{2, 2, 2, 2}, {3, 3, 3, 3}};
    mesh.polys[0].tex = 0;
    mesh.polys[0].uv = std::vector<int>{0, 0, 2, 0, 2, 2, 0, 2};
    figure.mesh = std::make_shared<const EORMesh>(std::move(mesh));
    figure.anim["EYES"] = 1;
    Framebuffer fb;
    room.render(straight(), {figure}, {}, {}, fb);
    Framebuffer expected;
    expected.palette = room.palette;
    paint(expected, {0, 0, 320, 200}, 20);
    paint(expected, doorRect, 41);
    paint(expected, {10, 10, 14, 14}, 3);
    paint(expected, pillarRect, 30);
    EXPECT_TRUE(fb == expected) << difference(fb, expected);
}

// A PNG file decoded by python's zlib, independently of libpng: "<width> <height>
// <md5 of the RGB rows>".
const char* pngDecoder = R"(
import hashlib, struct, sys, zlib
data = sys.stdin.buffer.read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, header = 8, b'', None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0]
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + length
width, height, depth, colour, _, _, interlace = header
assert (depth, colour, interlace) == (8, 2, 0)
raw, stride, rows, previous = zlib.decompress(idat), 3 * width, [], bytearray(3 * width)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b = previous[i]
        c = previous[i - 3] if i >= 3 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    previous = line
print(width, height, hashlib.md5(b''.join(rows)).hexdigest())
)";

// The RGB rows of a picture enlarged `scale` times, as the PNG must hold them.
Bytes rgbRows(const Framebuffer& fb, int scale) {
    Bytes rgb;
    for (int y = 0; y < 200 * scale; ++y) {
        for (int x = 0; x < 320 * scale; ++x) {
            const uint8_t index = fb.pixels[size_t(x / scale + 320 * (y / scale))];
            for (int c = 0; c < 3; ++c) rgb.push_back(fb.palette[size_t(3 * index + c)]);
        }
    }
    return rgb;
}

// The engine's staged figures of a level (the sample figure type) in the hall, drawn
// with the room's layers, a flat and the quadrilateral figures, then written as a PNG
// picture that python decodes to the same colours. With QUORVANE_PICTURE_DIR set the
// picture is kept there, enlarged, for a person to look at.
TEST(Compositor, StagedFiguresComposeIntoAPicture) {
    test::GameFolderBuilder game;
    test::SampleFigure::addTo(game);
    test::LevelWriter level;
    test::LevelRecords::Figure guard;
    guard.type = test::SampleFigure::defaultType;
    guard.instance = "guard";
    guard.pos = {-60, 400, -20};
    level.figure(guard);
    guard.instance = "near";
    guard.pos = {40, 250, -60};
    level.figure(guard);
    Stage::Cache cache;
    const Stage stage(Level("HALL", level.build()), game.folder(), cache);
    const std::vector<DrawFigure> staged = stage.figures(straight(), 0);
    ASSERT_EQ(staged.size(), 2u);

    const Compositor room(hall());
    HallScene scene;
    scene.figures.insert(scene.figures.end(), staged.begin(), staged.end());
    Framebuffer fb;
    room.render(straight(), scene.figures, {{"DOOR", 2}}, scene.flats, fb);

    // Only the staged figures make the picture differ from the hall's own, and they show
    // the sample mesh's colours (11 and 12 flat, 32 to 47 from its texture).
    const Framebuffer without = scene.expected(2, true);
    int figurePixels = 0;
    for (size_t i = 0; i < fb.pixels.size(); ++i) {
        if (fb.pixels[i] == without.pixels[i]) continue;
        ++figurePixels;
        const int p = fb.pixels[i];
        EXPECT_TRUE(p == 11 || p == 12 || (p >= 32 && p <= 47)) << p;
    }
    EXPECT_GT(figurePixels, 100);

    test::TempDir temp;
    for (const int scale : {1, 2}) {
        const auto file = temp.path() / ("hall" + std::to_string(scale) + ".png");
        test::writePNG(fb, file, scale);
        const std::string decoded = test::runPython(pngDecoder, test::readFile(file));
        EXPECT_EQ(decoded, std::to_string(320 * scale) + " " + std::to_string(200 * scale) + " " +
                               MD5::hex(rgbRows(fb, scale)) + "\n");
    }
    if (const auto kept = test::keptPicturePath("compositor-hall")) test::writePNG(fb, *kept, 3);
}

}  // namespace
}  // namespace quorvane
