// The high-resolution picture: enlarging a frame, the compositor's view as draw
// commands, pack art used only at exactly s times the game's size, textures from the
// pack, glyphs, the shake shift, and whole room pictures at 2x and 4x drawn with a
// hand-made pack.
#include "core/picture/HiResFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/picture/Compositor.h"
#include "core/picture/HDArt.h"
#include "core/picture/HiResPack.h"
#include "core/picture/PixelPackBuilder.h"
#include "support/CAMWriter.h"
#include "support/PNGWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::TempDir;

// A w x h frame of one colour whose top-left pixel lands at (left, top) when drawn at
// (0, 0).
CAMFrame block(int w, int h, uint8_t colour, int left = 0, int top = 0) {
    CAMFrame frame;
    frame.width = w;
    frame.height = h;
    frame.hotX = -left;
    frame.hotY = -top;
    frame.pixels.assign(size_t(w * h), colour);
    frame.mask.assign(size_t(w * h), 1);
    return frame;
}

// A frame whose every pixel differs from its neighbours, with a transparent column.
CAMFrame varied(int w, int h) {
    CAMFrame frame = block(w, h, 0);
    for (int i = 0; i < w * h; ++i) {
        frame.pixels[size_t(i)] = uint8_t(1 + i % 97);
        frame.mask[size_t(i)] = i % w == 2 ? 0 : 1;
    }
    return frame;
}

// The game frame enlarged s times, its colours moved by `colourShift` (255 stays).
CAMFrame enlarged(const CAMFrame& frame, int s, int colourShift = 0) {
    CAMFrame out = block(frame.width * s, frame.height * s, 0);
    out.hotX = out.hotY = 0;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const size_t from = size_t(x / s + frame.width * (y / s));
            const uint8_t p = frame.pixels[from];
            out.pixels[size_t(x + out.width * y)] = p == 255 ? p : uint8_t(p + colourShift);
            out.mask[size_t(x + out.width * y)] = frame.mask[from];
        }
    }
    return out;
}

void putImage(const TempDir& pack, const std::string& key, const CAMFrame& image) {
    PixelPackBuilder(pack.path()).write(key, PixelPackBuilder::encode(image.width, image.height, image.pixels, image.mask));
}

void paint(HiResFrame& frame, int left, int top, int right, int bottom, uint8_t colour) {
    for (int y = std::max(top, 0); y < std::min(bottom, frame.height()); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, frame.width()); ++x) {
            frame.pixels[size_t(x + frame.width() * y)] = colour;
        }
    }
}

// Where the first difference lies; on a difference both pictures are written side by
// side as PNG files for a person to compare, and their paths named.
std::string difference(const HiResFrame& got, const HiResFrame& expected, const std::array<uint8_t, 768>& palette,
                       const std::string& name) {
    if (got == expected) return "";
    std::string where = "sizes differ";
    if (got.pixels.size() == expected.pixels.size()) {
        size_t count = 0, first = 0;
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            if (got.pixels[i] == expected.pixels[i]) continue;
            if (count++ == 0) first = i;
        }
        where = std::to_string(count) + " pixels differ, first at (" + std::to_string(first % size_t(got.width())) +
                ", " + std::to_string(first / size_t(got.width())) + "): " + std::to_string(got.pixels[first]) +
                " for " + std::to_string(expected.pixels[first]);
    }
    const auto folder = std::filesystem::temp_directory_path() / "quorvane-pictures";
    std::filesystem::create_directories(folder);
    test::writePNG(got, palette, folder / (name + "-actual.png"));
    test::writePNG(expected, palette, folder / (name + "-expected.png"));
    return where + "; pictures in " + (folder / name).string() + "-{actual,expected}.png";
}

TEST(HiResFrame, EnlargingMakesEveryPixelABlock) {
    Framebuffer fb;
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = uint8_t(i * 31 + i / 320);
    for (const int s : {1, 2, 4}) {
        const HiResFrame frame(fb, s);
        ASSERT_EQ(frame.pixels.size(), size_t(320 * s * 200 * s));
        bool same = true;
        for (int y = 0; y < frame.height() && same; ++y) {
            for (int x = 0; x < frame.width() && same; ++x) {
                same = frame.pixels[size_t(x + frame.width() * y)] == fb.pixels[size_t(x / s + 320 * (y / s))];
            }
        }
        EXPECT_TRUE(same) << s;
    }
    EXPECT_THROW(HiResFrame(fb, 0), std::invalid_argument);
}

// A pack image is drawn only when it is exactly s times the game frame; any other
// size, no image and no key all enlarge the game's frame.
TEST(HiResFrame, PackArtOnlyAtExactlyScaleTimesTheSize) {
    TempDir dir;
    HiResPack pack(dir.path(), 2);
    const CAMFrame game = varied(30, 20);
    putImage(dir, "rooms/R/EXACT.0", enlarged(game, 2, 100));
    putImage(dir, "rooms/R/WIDE.0", block(61, 40, 7));
    putImage(dir, "rooms/R/TALL.0", block(60, 41, 7));
    putImage(dir, "rooms/R/SMALL.0", block(30, 20, 7));
    putImage(dir, "rooms/R/FOUR.0", enlarged(game, 4, 100));

    HiResFrame gameOnly(2);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const size_t at = size_t(x / 2 + 30 * (y / 2));
            if (game.mask[at]) gameOnly.pixels[size_t(20 + x + 640 * (10 + y))] = game.pixels[at];
        }
    }
    HiResFrame fromPack = gameOnly;
    for (uint8_t& p : fromPack.pixels) {
        if (p != 0) p = uint8_t(p + 100);
    }

    struct Case {
        std::optional<std::string> key;
        bool pack;
    };
    const std::vector<Case> cases{
        {"rooms/R/EXACT.0", true},  {"rooms/R/WIDE.0", false}, {"rooms/R/TALL.0", false},
        {"rooms/R/SMALL.0", false}, {"rooms/R/FOUR.0", false}, {"rooms/R/MISSING.0", false},
        {std::nullopt, false},       // a flat
        {"rooms/../R/EXACT.0", false},
    };
    const auto shared = std::make_shared<const CAMFrame>(game);
    for (const Case& c : cases) {
        const HiResFrame got({HDSprite{shared, 10, 5, c.key}}, pack);
        EXPECT_TRUE(got == (c.pack ? fromPack : gameOnly)) << c.key.value_or("no key");
    }

    // At scale 4 the 4x image is the exact one.
    HiResPack four(dir.path(), 4);
    const HiResFrame at4({HDSprite{shared, 10, 5, "rooms/R/FOUR.0"}}, four);
    EXPECT_EQ(at4.pixels[size_t(40 + 1280 * 20)], game.pixels[0] + 100);
    EXPECT_EQ(at4.pixels[size_t(40 + 8 + 1280 * 20)], 0);  // the transparent column stays clear
}

TEST(HiResFrame, SpritesAreClippedToThePicture) {
    TempDir dir;
    HiResPack pack(dir.path(), 2);
    const auto frame = std::make_shared<const CAMFrame>(block(10, 10, 5));
    putImage(dir, "rooms/R/A.0", block(20, 20, 6));
    // A frame whose arrays are shorter than its size draws only what both hold.
    CAMFrame shortArrays = block(4, 4, 8);
    shortArrays.mask.resize(5);
    const HiResFrame got({HDSprite{frame, -5, -5, std::nullopt}, HDSprite{frame, 315, 195, "rooms/R/A.0"},
                          HDSprite{frame, -100000, 3, std::nullopt}, HDSprite{frame, 400, 300, "rooms/R/A.0"},
                          HDSprite{std::make_shared<const CAMFrame>(shortArrays), 100, 100, std::nullopt}},
                         pack);
    HiResFrame expected(2);
    paint(expected, 0, 0, 10, 10, 5);
    paint(expected, 630, 390, 640, 400, 6);
    paint(expected, 200, 200, 208, 202, 8);
    paint(expected, 200, 202, 202, 204, 8);
    EXPECT_TRUE(got == expected);
}

// A textured triangle: an exactly enlarged pack texture is sampled with coordinates
// times s, so a pack texture that only enlarges the game's draws the same picture as
// the game texture; otherwise the game texture is drawn.
TEST(HiResFrame, TexturesComeFromThePackAtExactlyScaleTimesTheSize) {
    TempDir dir;
    Bytes texels;
    for (int i = 0; i < 64; ++i) texels.push_back(i == 9 ? 255 : uint8_t(10 + i));
    const HDTexture texture{8, 8, std::make_shared<const Bytes>(texels)};
    const CAMFrame asFrame{8, 8, 0, 0, texels, Bytes(64, 1)};
    const HDTriangle tri{{{{10.25f, 20.5f}, {90.0f, 30.0f}, {40.0f, 110.75f}}}, {{0, 0}, {8, 0}, {4, 8}}, texture, 3};
    const HDTriangle flat{{{{100.0f, 100.0f}, {200.0f, 100.0f}, {100.0f, 150.0f}}}, {}, std::nullopt, 200};
    for (const int s : {2, 4}) {
        TempDir empty;
        HiResPack none(empty.path(), s);
        const HiResFrame plain({tri, flat}, none);
        int drawn = 0;
        for (const uint8_t p : plain.pixels) drawn += p >= 10 && p < 74;
        EXPECT_GT(drawn, 1000);

        TempDir same, shifted, wrong;
        putImage(same, HDArt::textureKey(texels), enlarged(asFrame, s));
        putImage(shifted, HDArt::textureKey(texels), enlarged(asFrame, s, 100));
        putImage(wrong, HDArt::textureKey(texels), block(8 * s + 1, 8 * s, 1));
        HiResPack samePack(same.path(), s), shiftedPack(shifted.path(), s), wrongPack(wrong.path(), s);
        EXPECT_TRUE(HiResFrame({tri, flat}, samePack) == plain) << s;
        EXPECT_TRUE(HiResFrame({tri, flat}, wrongPack) == plain) << s;
        const HiResFrame recoloured({tri, flat}, shiftedPack);
        bool moved = true;
        for (size_t i = 0; i < plain.pixels.size() && moved; ++i) {
            const uint8_t p = plain.pixels[i];
            moved = recoloured.pixels[i] == (p >= 10 && p < 74 ? uint8_t(p + 100) : p);
        }
        EXPECT_TRUE(moved) << s;
    }
}

TEST(HDText, GlyphsAreEnlargedByWholeBlocks) {
    const ScaledGlyph diagonal = HDText::scaledGlyph({{1, 0}, {0, 1}}, 2);
    EXPECT_EQ(diagonal, (ScaledGlyph{4, 4, {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1}}));
    // Rows of different lengths take the longest.
    EXPECT_EQ(HDText::scaledGlyph({{7}, {0, 0, 3}}, 1), (ScaledGlyph{3, 2, {1, 0, 0, 0, 0, 1}}));
    EXPECT_EQ(HDText::scaledGlyph({}, 4), (ScaledGlyph{0, 0, {}}));

    HiResFrame frame(2);
    frame.drawGlyph({{1, 0}, {0, 1}}, 10, 20, 9);
    frame.drawGlyph({{1, 1}}, 319, 199, 8);   // half outside
    frame.drawGlyph({{1}}, -1, 0, 7);         // wholly outside
    HiResFrame expected(2);
    paint(expected, 20, 40, 22, 42, 9);
    paint(expected, 22, 42, 24, 44, 9);
    paint(expected, 638, 398, 640, 400, 8);
    EXPECT_TRUE(frame == expected);
}

// The 320 x 200 shake, written out from its rule: the enlarged picture shifted must be
// the shifted picture enlarged.
Framebuffer shiftedLowRes(const Framebuffer& in, int x, int y, int xp, uint8_t fill) {
    Framebuffer out = in;
    for (int r = 0; r < 200; ++r) {
        const int64_t s = int64_t(r) - y;
        if (s < 0 || s >= 200) {
            for (int c = 0; c < 320; ++c) out.pixels[size_t(c + 320 * r)] = fill;
            continue;
        }
        const int64_t f = y >= 0 ? 199 - int64_t(y) : -int64_t(y);
        const int64_t d = (s % 2) == (f % 2) ? x : xp;
        for (int64_t c = 0; c < 320; ++c) {
            const int64_t from = c - d;
            if (d > -320 && d < 320 && from >= 0 && from < 320) {
                out.pixels[size_t(c + 320 * r)] = in.pixels[size_t(from + 320 * s)];
            }
        }
    }
    return out;
}

TEST(HiResFrame, ShiftMovesWholeRowGroupsAsTheLowResolutionShake) {
    Framebuffer fb;
    for (size_t i = 0; i < fb.pixels.size(); ++i) fb.pixels[i] = uint8_t((i * 13) ^ (i / 320));
    struct Case {
        int x, y, xp;
    };
    const std::vector<Case> cases{{1, 0, 0},   {0, 3, 0},    {2, -4, -3},  {-5, 7, 6},     {0, 200, 0},
                                  {0, -250, 1}, {320, 1, -320}, {-319, 2, 319}, {1000, -1, 5}, {0, 199, 4}};
    for (const int s : {2, 4}) {
        for (const Case& c : cases) {
            HiResFrame got(fb, s);
            got.shift(c.x, c.y, c.xp, 250);
            EXPECT_TRUE(got == HiResFrame(shiftedLowRes(fb, c.x, c.y, c.xp, 250), s))
                << s << ": " << c.x << " " << c.y << " " << c.xp;
        }
    }
    // x = 1 at scale 4: alternate groups of 4 rows move 4 pixels right.
    HiResFrame frame(fb, 4);
    frame.shift(1, 0, 0, 0);
    const HiResFrame before(fb, 4);
    EXPECT_EQ(frame.pixels[size_t(4 + 1280 * 4)], before.pixels[size_t(0 + 1280 * 4)]);   // row 1 (odd) moved
    EXPECT_EQ(frame.pixels[size_t(4 + 1280 * 3)], before.pixels[size_t(4 + 1280 * 3)]);   // row 0 stayed
}

// A room of a full back layer, a pillar, a three-frame door and a flat, with two
// figure quadrilaterals, one of them textured.
struct Quad {
    int left, top, right, bottom;
};

Camera straightAhead() {
    Camera camera;
    camera.name = "HALL";
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return camera;
}

DrawFigure quadAt(const Quad& r, double depth, int colour) {
    const auto at = [depth](double sx, double sy) {
        return Scene::Point{(sx - Scene::centerX) * depth / Scene::focal, depth,
                            (Scene::centerY - sy) * depth / Scene::verticalScale};
    };
    DrawFigure figure;
    figure.name = "QUAD";
    figure.world = {at(r.left, r.top), at(r.right, r.top), at(r.right, r.bottom), at(r.left, r.bottom)};
    EORMesh mesh;
    for (const Scene::Point& p : figure.world) mesh.verts.push_back(p);
    EORPoly poly;
    poly.vi = {0, 1, 2, 3};
    poly.color = colour;
    mesh.polys.push_back(poly);
    figure.mesh = std::make_shared<const EORMesh>(std::move(mesh));
    return figure;
}

Bytes roomPalette() {
    Bytes levels;
    for (int i = 0; i < 256; ++i) {
        for (const int step : {7, 13, 29}) levels.push_back(uint8_t(i * step % 64));
    }
    return levels;
}

CAMFile hallRoom(const std::string& pillarName = "Pillar") {
    const auto image = [](const std::vector<CAMFrame>& frames) {
        std::vector<Bytes> encoded;
        for (const CAMFrame& frame : frames) encoded.push_back(test::CAMWriter::encoded(frame));
        return test::CAMWriter::image(encoded);
    };
    test::CAMFileWriter writer;
    writer.palette = roomPalette();
    writer.add("back", image({block(320, 200, 20)}), 500);
    writer.add(pillarName, image({block(30, 100, 30, 100, 50)}), 100);
    writer.add("door", image({block(40, 80, 41, 200, 100), block(40, 80, 42, 200, 100), block(40, 80, 43, 200, 100)}),
               300);
    return CAMFile(writer.build());
}

TEST(CompositorHiRes, TheViewBecomesDrawCommandsInDrawingOrder) {
    const Compositor room(hallRoom());
    DrawFigure textured = quadAt({220, 90, 260, 120}, 300, 50);
    EORMesh wall = *textured.mesh;
    wall.textures.push_back({"WALL", 2, 2, {1, 2, 3, 4}});
    wall.polys[0].tex = 0;
    wall.polys[0].uv = std::vector<int>{0, 0, 2, 0, 2, 2, 0, 2};
    textured.mesh = std::make_shared<const EORMesh>(std::move(wall));
    DrawFigure behind = quadAt({10, 10, 20, 20}, 200, 60);
    behind.world[3][1] = -5;  // one corner behind the camera: its triangle (0, 2, 3) is left out
    const std::vector<FlatCel> flats{{150, block(30, 20, 70), 120, 70}};

    const std::vector<HDCel> cels =
        room.hdCels("HALL", straightAhead(), {textured, behind}, {{"DOOR", 7}}, flats);
    std::vector<std::string> order;
    for (const HDCel& cel : cels) {
        if (const auto* sprite = std::get_if<HDSprite>(&cel)) {
            order.push_back(sprite->pack.value_or("flat") + "@" + std::to_string(sprite->x) + "," +
                            std::to_string(sprite->y));
        } else {
            const auto& t = std::get<HDTriangle>(cel);
            order.push_back("triangle " + std::to_string(t.color) + (t.texture ? " textured" : ""));
        }
    }
    // The layers by depth; the door's frame limited to its last; the behind figure's
    // mean depth (about 149) puts it after the flat (150).
    EXPECT_EQ(order, (std::vector<std::string>{"rooms/HALL/BACK.0@0,0", "rooms/HALL/DOOR.2@200,100",
                                               "triangle 50 textured", "triangle 50 textured", "flat@120,70",
                                               "triangle 60", "rooms/HALL/PILLAR.0@100,50"}));
    const auto& first = std::get<HDTriangle>(cels[2]);
    EXPECT_EQ(first.points[1], (HDTriangle::Pair{260.0f, 90.0f}));
    EXPECT_EQ(first.uv, (std::vector<HDTriangle::Pair>{{0, 0}, {2, 0}, {2, 2}}));
    EXPECT_EQ(*first.texture->pixels, (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(first.texture->width, 2);
    // Both triangles of the polygon share one pixel array.
    EXPECT_EQ(std::get<HDTriangle>(cels[3]).texture->pixels, first.texture->pixels);

    // Without a camera, no figure; a room or sprite name that would leave the pack
    // folder gives no key.
    const std::vector<HDCel> blind = Compositor(hallRoom("../../ETC")).hdCels("../X", std::nullopt, {textured}, {}, {});
    ASSERT_EQ(blind.size(), 3u);
    for (const HDCel& cel : blind) EXPECT_FALSE(std::get<HDSprite>(cel).pack);
    const std::vector<HDCel> named = Compositor(hallRoom("../../ETC")).hdCels("HALL", std::nullopt, {}, {}, {});
    EXPECT_EQ(std::get<HDSprite>(named[0]).pack, "rooms/HALL/BACK.0");
    EXPECT_FALSE(std::get<HDSprite>(named[2]).pack);  // the pillar, nearest
}

// The hall at 2x and 4x with a hand-made pack: a back picture of its own (with a
// transparent hole), a pillar image whose left half is transparent, and a door image
// one pixel too wide (ignored: the game's door is enlarged).
TEST(CompositorHiRes, RoomPicturesWithAHandMadePack) {
    const Compositor room(hallRoom());
    const std::vector<DrawFigure> figures{quadAt({220, 90, 260, 120}, 300, 50), quadAt({80, 60, 140, 100}, 200, 130),
                                          quadAt({140, 120, 200, 170}, 50, 60)};
    const std::vector<FlatCel> flats{{150, block(30, 20, 70), 120, 70}};
    for (const int s : {2, 4}) {
        TempDir dir;
        CAMFrame back = block(320 * s, 200 * s, 0);
        for (int y = 0; y < back.height; ++y) {
            for (int x = 0; x < back.width; ++x) {
                const size_t at = size_t(x + back.width * y);
                back.pixels[at] = uint8_t(150 + (x / 3 + y / 5) % 50);
                back.mask[at] = x < 10 * s && y < 10 * s ? 0 : 1;
            }
        }
        putImage(dir, "rooms/HALL/BACK.0", back);
        CAMFrame pillar = block(30 * s, 100 * s, 31);
        for (int y = 0; y < pillar.height; ++y) {
            for (int x = 0; x < 15 * s; ++x) pillar.mask[size_t(x + pillar.width * y)] = 0;
        }
        putImage(dir, "rooms/HALL/PILLAR.0", pillar);
        putImage(dir, "rooms/HALL/DOOR.1", block(40 * s + 1, 80 * s, 99));
        HiResPack pack(dir.path(), s);

        const HiResFrame got(room.hdCels("HALL", straightAhead(), figures, {{"DOOR", 1}}, flats), pack);

        HiResFrame expected(s);
        expected.pixels.assign(back.pixels.begin(), back.pixels.end());
        paint(expected, 0, 0, 10 * s, 10 * s, 0);
        const auto rect = [&](int l, int t, int r, int b, uint8_t colour) { paint(expected, l * s, t * s, r * s, b * s, colour); };
        rect(200, 100, 240, 180, 42);  // the game's door, frame 1
        rect(220, 90, 260, 120, 50);   // level with the door, over it
        rect(80, 60, 140, 100, 128);   // behind the pillar; colour 130 fills with its ramp's 128
        rect(120, 70, 150, 90, 70);    // the flat
        rect(115, 50, 130, 150, 31);   // the pillar's right half from the pack
        rect(140, 120, 200, 170, 60);  // in front of everything
        EXPECT_TRUE(got == expected) << difference(got, expected, room.palette, "hall-" + std::to_string(s) + "x");

        // With an empty pack the picture is the 320 x 200 one enlarged, figures aside.
        TempDir none;
        HiResPack emptyPack(none.path(), s);
        Framebuffer low;
        room.render(straightAhead(), {}, {{"DOOR", 1}}, flats, low);
        const HiResFrame plain(room.hdCels("HALL", straightAhead(), {}, {{"DOOR", 1}}, flats), emptyPack);
        EXPECT_TRUE(plain == HiResFrame(low, s)) << difference(plain, HiResFrame(low, s), room.palette, "hall-plain");
        if (const auto kept = test::keptPicturePath("hall-hires-" + std::to_string(s) + "x")) {
            test::writePNG(got, room.palette, *kept);
        }
    }
}

}  // namespace
}  // namespace quorvane
