// Flat sprite objects and explosions on the synthetic game: MAKEFLATOBJECT's words,
// warnings, placements and frame lifecycles; EXPLODE's checks, wait and fragments, whose
// random draws are compared with python3's random module; fragments bouncing in their
// physics box and ending; and a room picture with a flat object and fragments compared
// with an expected picture.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/picture/Scene.h"
#include "core/world/World.h"
#include "support/CAMWriter.h"
#include "support/ExpectedPicture.h"
#include "support/Python.h"
#include "support/ScriptedWorld.h"

namespace quorvane {
namespace {

using test::CAMFileWriter;
namespace CAMWriter = test::CAMWriter;

const std::filesystem::path effectsPictures = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/core/picture/expected";

// A w x h frame of one colour with a border of colour 15, its hot spot at its top-left.
CAMFrame plain(int w, int h, uint8_t colour) {
    CAMFrame frame{w, h, 0, 0, Bytes(size_t(w * h), colour), Bytes(size_t(w * h), 1)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) frame.pixels[size_t(x + w * y)] = 15;
        }
    }
    return frame;
}

// Room FX: a grey background and the sprites ONE (1 frame), TWO (2) and THREE (3), whose
// frame k is (8 + 2k) x (6 + 2k) pixels of colour 40 + k.
Bytes effectsRoom() {
    CAMFileWriter room;
    Bytes levels(768);
    for (size_t i = 0; i < 256; ++i) {
        levels[3 * i] = uint8_t(i % 64);
        levels[3 * i + 1] = uint8_t((i * 7) % 64);
        levels[3 * i + 2] = uint8_t((i * 29) % 64);
    }
    room.palette = levels;
    room.add("BACK", CAMWriter::image({CAMWriter::encoded(plain(320, 200, 20))}), 30000);
    const auto sprite = [](int frames) {
        std::vector<Bytes> encoded;
        for (int k = 0; k < frames; ++k) encoded.push_back(CAMWriter::encoded(plain(8 + 2 * k, 6 + 2 * k, uint8_t(40 + k))));
        return CAMWriter::image(encoded);
    };
    room.add("One", sprite(1), 10);
    room.add("TWO", sprite(2), 10);
    room.add("THREE", sprite(3), 10);
    return room.build();
}

struct EffectsWorld : test::ScriptedWorld {
    EffectsWorld() : test::ScriptedWorld([](test::SyntheticGame& game) { game.builder.file("ROOMS/FX.CAM", effectsRoom()); }) {}

    Figure& guard() { return **world->figures.find("GUARD"); }

    // A finished process of the guard, to call statements with.
    ScriptProcessPtr process(std::optional<std::string> figure = "GUARD") { return run("", as(std::move(figure))); }

    void flat(const std::vector<ScriptValue>& args) { world->combat.cmdMakeFlatObject(*process(), args); }

    // The guard's mesh with `polys` polygons (the sample's three repeated).
    void givePolygons(size_t polys) {
        Figure& g = guard();
        FigureAssets assets = g.assets->assets;
        const std::vector<EORPoly> sample = assets.mesh.polys;
        assets.mesh.polys.clear();
        for (size_t i = 0; i < polys; ++i) assets.mesh.polys.push_back(sample[i % sample.size()]);
        g.assets = std::make_shared<WorldAssets>(std::move(assets), g.assets->footOffset);
    }
};

std::vector<ScriptValue> values(std::initializer_list<ScriptValue> list) { return list; }

TEST(FlatObjects, WordsWarningsAndDelete) {
    EffectsWorld w;
    w.flat(values({ScriptValue("fx")}));
    w.flat(values({ScriptValue("FX"), ScriptValue("NONE")}));
    w.flat(values({ScriptValue("NOROOM"), ScriptValue("ONE")}));
    EXPECT_EQ(w.world->warnings, (std::vector<std::string>{"MAKEFLATOBJECT: needs a CAM and a sequence",
                                                           "MAKEFLATOBJECT FX NONE: no such sequence",
                                                           "MAKEFLATOBJECT NOROOM ONE: no such sequence"}));
    EXPECT_TRUE(w.world->combat.flatObjects.empty());

    // Two words: a screen object, the numbers its anchor (missing ones 0, extra ignored);
    // the words may come in a list.
    w.flat(values({ScriptValue("fx"), ScriptValue("one")}));
    w.flat(values({ScriptValue(std::vector<ScriptValue>{ScriptValue("FX"), ScriptValue("TWO")}), ScriptValue(int64_t(5)),
                   ScriptValue(int64_t(6)), ScriptValue(int64_t(7)), ScriptValue(int64_t(8))}));
    // Three words: a level object at the named point; numbers and a fourth word ignored.
    w.flat(values({ScriptValue("FX"), ScriptValue("ONE"), ScriptValue("door"), ScriptValue("X"), ScriptValue(int64_t(3))}));
    // A point that names nothing makes nothing and says nothing.
    w.flat(values({ScriptValue("FX"), ScriptValue("ONE"), ScriptValue("NOWHERE")}));
    ASSERT_EQ(w.world->combat.flatObjects.size(), 3u);
    const FlatObject& screen0 = *w.world->combat.flatObjects[0];
    EXPECT_EQ(screen0.cam, "FX");
    EXPECT_EQ(screen0.screen, (FlatObject::ScreenAnchor{0, 0, 0}));
    EXPECT_EQ(w.world->combat.flatObjects[1]->screen, (FlatObject::ScreenAnchor{5, 6, 7}));
    const FlatObject& level = *w.world->combat.flatObjects[2];
    EXPECT_FALSE(level.screen);
    const Vec3 door = w.world->data.waypoints.at("DOOR");
    EXPECT_EQ(level.point, (std::array<int64_t, 3>{int64_t(std::nearbyint(door[0])), int64_t(std::nearbyint(door[1])),
                                                   int64_t(std::nearbyint(door[2]))}));
    EXPECT_EQ(w.world->warnings.size(), 3u);

    // DELETE in any case removes every object of the room, and of no room nothing.
    w.flat(values({ScriptValue("OTHER"), ScriptValue("delete")}));
    EXPECT_EQ(w.world->combat.flatObjects.size(), 3u);
    w.flat(values({ScriptValue("fx"), ScriptValue("Delete")}));
    EXPECT_TRUE(w.world->combat.flatObjects.empty());
    EXPECT_EQ(w.world->warnings.size(), 3u);
}

TEST(FlatObjects, AnimationsOfThreeOrMoreFramesPlayOnceAndShorterOnesStay) {
    struct Case {
        const char* sequence;
        std::vector<std::vector<int64_t>> shown;  // frames of the cels after 0, 1, 2, 3 ticks
    } cases[] = {
        {"ONE", {{0}, {0}, {0}, {0}}},
        {"TWO", {{1}, {1}, {1}, {1}}},
        {"THREE", {{1}, {2}, {}, {}}},
    };
    for (const Case& c : cases) {
        EffectsWorld w;
        w.flat(values({ScriptValue("FX"), ScriptValue(c.sequence), ScriptValue(int64_t(100)), ScriptValue(int64_t(50))}));
        const Camera& camera = w.world->data.cameras.at("HALL");
        for (size_t tick = 0; tick < c.shown.size(); ++tick) {
            std::vector<int64_t> shown;
            for (const FlatCel& cel : w.world->combat.flatCels(camera)) shown.push_back((cel.frame.width - 8) / 2);
            EXPECT_EQ(shown, c.shown[tick]) << c.sequence << " after " << tick << " ticks";
            w.world->combat.tickFlatObjects();
        }
    }
}

TEST(FlatObjects, ScreenObjectsAreCentredByTheLaterFramesAndLevelObjectsProjected) {
    EffectsWorld w;
    const Camera& camera = w.world->data.cameras.at("HALL");
    // A one-frame object sits at its anchor; a two-frame one is centred by frame 1 (10 x 8).
    w.flat(values({ScriptValue("FX"), ScriptValue("ONE"), ScriptValue(int64_t(100)), ScriptValue(int64_t(50)),
                   ScriptValue(int64_t(900))}));
    w.flat(values({ScriptValue("FX"), ScriptValue("TWO"), ScriptValue(int64_t(-7)), ScriptValue(int64_t(9))}));
    // A level object at the guard (in front of the camera) and one behind the camera.
    w.flat(values({ScriptValue("FX"), ScriptValue("TWO"), ScriptValue("GUARD")}));
    w.world->combat.flatObjects.push_back(std::make_shared<FlatObject>(
        "FX", w.world->combat.flatObjects[1]->frames,
        std::array<int64_t, 3>{int64_t(camera.pos[0]), int64_t(camera.pos[1]) - 500, int64_t(camera.pos[2])},
        std::nullopt));
    const std::vector<FlatCel> cels = w.world->combat.flatCels(camera);
    ASSERT_EQ(cels.size(), 3u);
    EXPECT_EQ(std::make_tuple(cels[0].x, cels[0].y, cels[0].depth), std::make_tuple(100, 50, 900.0));
    EXPECT_EQ(std::make_tuple(cels[1].x, cels[1].y, cels[1].depth), std::make_tuple(-7 - 5, 9 - 4, 0.0));
    const Vec3 at = *w.guard().pos;
    const Scene::Point projected =
        Scene::project({std::nearbyint(at[0]), std::nearbyint(at[1]), std::nearbyint(at[2])}, camera);
    EXPECT_EQ(cels[2].x, int(int64_t(projected[0])) - 5);
    EXPECT_EQ(cels[2].y, int(int64_t(projected[1])) - 4);
    EXPECT_EQ(cels[2].depth, projected[2]);
    EXPECT_GT(cels[2].depth, 0);
    // The one behind the camera stays alive.
    EXPECT_EQ(w.world->combat.flatObjects.size(), 4u);
}

// Four draws per fragment in python3's random module for the seed: the velocity and the
// life in half-ticks of each of `count` fragments, k = 1, 2, ... polygons.
std::vector<std::string> pythonFragments(int64_t seed, int count) {
    std::ostringstream script;
    script << "import random, math\n"
              "r = random.Random(" << seed << ")\n"
              "for i in range(" << count << "):\n"
              "    k = i % 5 + 1\n"
              "    a = r.randrange(513) - 256\n"
              "    b = r.randrange(515) - 257\n"
              "    c = r.randrange(517) - 258\n"
              "    L = math.sqrt(a * a + b * b + c * c)\n"
              "    d = [int(x * 256 / L) for x in (a, b, c)]\n"
              "    life = (5 - k) * 60 + r.randrange(60)\n"
              "    print(*[(x * 4505) >> 8 for x in d], life)\n"
              "print(r.randrange(1000000))\n";
    std::vector<std::string> lines;
    std::istringstream in(test::runPython(script.str()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Explode, PolygonCountsGiveFragmentsWhoseDrawsFollowPython) {
    struct Case {
        size_t polygons;
        size_t fragments;
    } cases[] = {{10, 0}, {11, 1}, {20, 1}, {21, 2}, {61, 6}};
    for (const Case& c : cases) {
        EffectsWorld w;
        w.givePolygons(c.polygons);
        w.world->rng = PyRandom(4242);
        w.vm->tick = 7;
        w.guard().area = 0;
        w.world->combat.cmdExplode(*w.process(), values({ScriptValue("CURFIG"), ScriptValue("CONTINUE")}));
        EXPECT_TRUE(w.guard().exploded);
        ASSERT_EQ(w.world->combat.fragments.size(), c.fragments) << c.polygons;
        const std::vector<std::string> expected = pythonFragments(4242, int(c.fragments));
        for (size_t i = 0; i < c.fragments; ++i) {
            const Fragment& f = *w.world->combat.fragments[i];
            std::ostringstream ours;
            ours << f.vel[0] << " " << f.vel[1] << " " << f.vel[2] << " " << f.end - 14;
            EXPECT_EQ(ours.str(), expected[i]) << c.polygons << " polygons, fragment " << i;
            EXPECT_EQ(f.area, std::optional<int64_t>(0));
            EXPECT_EQ(f.angle, 0);
            // Pieces start every 10th polygon and take 1, 2, 3, 4, 5 of them.
            EXPECT_EQ(f.mesh.polys.size(), i % 5 + 1);
            EXPECT_EQ(f.mesh.verts, f.rel);
            for (const EORPoly& poly : f.mesh.polys) {
                for (const int v : poly.vi) EXPECT_LT(size_t(v), f.rel.size());
            }
        }
        // The generator has made exactly four draws per fragment: the next one is python's.
        ASSERT_EQ(expected.size(), c.fragments + 1);
        EXPECT_EQ(std::to_string(w.world->rng.randbelow(1000000)), expected.back()) << c.polygons;
    }
}

TEST(Explode, FirstPieceIsPolygonZeroAroundItsCentre) {
    EffectsWorld w;
    w.givePolygons(21);
    w.world->combat.cmdExplode(*w.process(), values({}));
    ASSERT_EQ(w.world->combat.fragments.size(), 2u);
    const std::vector<Vec3> posed = *w.world->picture.posed(w.guard());
    const EORPoly& first = w.guard().assets->assets.mesh.polys[0];
    Vec3 centre{0, 0, 0};
    for (const int v : first.vi) {
        for (size_t a = 0; a < 3; ++a) centre[a] += posed[size_t(v)][a] / double(first.vi.size());
    }
    const Fragment& f = *w.world->combat.fragments[0];
    ASSERT_EQ(f.rel.size(), first.vi.size());
    for (size_t a = 0; a < 3; ++a) EXPECT_EQ(f.pos[a], int64_t(std::nearbyint(centre[a])));
    for (size_t i = 0; i < f.rel.size(); ++i) {
        for (size_t a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(f.rel[i][a] + centre[a], posed[size_t(first.vi[i])][a]);
    }
    // The second piece is polygons 10 and 11.
    EXPECT_EQ(w.world->combat.fragments[1]->mesh.polys.size(), 2u);
}

TEST(Explode, ChecksTheFigureAndWaits) {
    struct Case {
        const char* what;
        std::vector<ScriptValue> args;
        std::optional<std::string> curFig;
        std::optional<std::string> warning;
        bool exploded;
        bool waits;
    } cases[] = {
        {"no words", {}, "GUARD", std::nullopt, true, true},
        {"continue", {ScriptValue("curfig"), ScriptValue("continue")}, "GUARD", std::nullopt, true, false},
        {"own name", {ScriptValue("guard")}, "GUARD", std::nullopt, true, true},
        {"unknown option", {ScriptValue("CURFIG"), ScriptValue("later")}, "GUARD",
         "EXPLODE LATER: unknown option (error 0x66)", true, true},
        {"numbers ignored", {ScriptValue(int64_t(3)), ScriptValue("CURFIG"), ScriptValue("CONTINUE")}, "GUARD",
         std::nullopt, true, false},
        {"another figure", {ScriptValue("player")}, "GUARD", "EXPLODE PLAYER: not the current figure (error 0x4c)",
         false, false},
        {"no current figure", {}, std::nullopt, "EXPLODE CURFIG: not the current figure (error 0x4c)", false, false},
    };
    for (const Case& c : cases) {
        EffectsWorld w;
        w.givePolygons(11);
        auto sword = std::make_shared<Item>("SWORD", "SWORD", std::string("GUARD"));
        w.world->items.set("SWORD", sword);
        const ScriptProcessPtr p = w.process(c.curFig);
        w.world->combat.cmdExplode(*p, c.args);
        EXPECT_EQ(w.world->warnings, c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{})
            << c.what;
        EXPECT_EQ(w.guard().exploded, c.exploded) << c.what;
        EXPECT_EQ(sword->hidden, c.exploded) << c.what;
        EXPECT_EQ(w.world->combat.fragments.size(), c.exploded ? 1u : 0u) << c.what;
        ASSERT_EQ(bool(p->waitPred), c.waits) << c.what;
        if (c.waits) {
            const int64_t start = w.vm->tick;
            w.vm->tick = start + 149;
            EXPECT_FALSE(p->waitPred()) << c.what;
            w.vm->tick = start + 150;
            EXPECT_TRUE(p->waitPred()) << c.what;
        }
    }

    // A second explosion only waits: no new fragments and no draws.
    EffectsWorld w;
    w.givePolygons(11);
    w.world->combat.cmdExplode(*w.process(), values({ScriptValue("CURFIG"), ScriptValue("CONTINUE")}));
    PyRandom before = w.world->rng;
    const ScriptProcessPtr again = w.process();
    w.world->combat.cmdExplode(*again, values({}));
    EXPECT_EQ(w.world->combat.fragments.size(), 1u);
    EXPECT_EQ(w.world->rng.randbelow(1000000), before.randbelow(1000000));
    EXPECT_TRUE(again->waitPred);
}

TEST(Fragments, MoveBounceInTheirBoxFallAndEnd) {
    EffectsWorld w;
    ASSERT_FALSE(w.world->data.phys.empty());
    const Phys& box = w.world->data.phys[0];
    const auto fragment = [&](std::array<int64_t, 3> pos, std::array<int64_t, 3> vel, std::optional<int64_t> area) {
        auto f = std::make_shared<Fragment>();
        f->pos = pos;
        f->vel = vel;
        f->end = 1000;
        f->area = area;
        w.world->combat.fragments.push_back(f);
        return f;
    };
    const int64_t top = int64_t(box.hi[2]);
    const int64_t x = int64_t(box.lo[0]) + 100;
    // Moving up into the top: keeps its height, turns down.
    const auto up = fragment({x, 0, top - 5}, {256, -512, 1024}, 0);
    // Moving down hard at the bottom: slowed to 230/256, then turned.
    const auto down = fragment({x, 0, int64_t(box.lo[2]) + 5}, {0, 0, -2048}, 0);
    // Unconfined: without an area, beyond the records, or (mended) a negative one.
    const auto free = fragment({x, 0, top - 5}, {0, 0, 1024}, std::nullopt);
    const auto beyond = fragment({x, 0, top - 5}, {0, 0, 1024}, 99);
    const auto negative = fragment({x, 0, top - 5}, {0, 0, 1024}, -1);

    w.world->combat.tickFragments();
    EXPECT_EQ(up->pos, (std::array<int64_t, 3>{x + 25, -50, top - 5}));
    EXPECT_EQ(up->vel, (std::array<int64_t, 3>{256, -512, -1024 - 240}));
    EXPECT_EQ(up->angle, 15);
    EXPECT_EQ(down->pos[2], int64_t(box.lo[2]) + 5);
    EXPECT_EQ(down->vel[2], -((-2048 * 230) >> 8) - 240);
    for (const auto& f : {free, beyond, negative}) {
        EXPECT_EQ(f->pos[2], top - 5 + 100);
        EXPECT_EQ(f->vel[2], 1024 - 240);
    }

    // A fragment ends once twice the clock passes its end, is drawn once more and then
    // removed.
    const int64_t end = 2 * w.vm->tick + 2;
    for (const auto& f : w.world->combat.fragments) f->end = end;
    w.vm->tick += 1;
    w.world->combat.tickFragments();
    EXPECT_EQ(w.world->combat.fragments.size(), 5u);
    for (const auto& f : w.world->combat.fragments) EXPECT_EQ(f->end, end);
    w.vm->tick += 1;
    w.world->combat.tickFragments();
    EXPECT_EQ(w.world->combat.fragments.size(), 5u);
    for (const auto& f : w.world->combat.fragments) EXPECT_EQ(f->end, 0);
    w.world->combat.tickFragments();
    EXPECT_TRUE(w.world->combat.fragments.empty());
}

TEST(Fragments, AreDrawnWholeOrNotAtAll) {
    EffectsWorld w;
    const Camera& camera = w.world->data.cameras.at("HALL");
    auto f = std::make_shared<Fragment>();
    f->rel = {{-10, 0, 0}, {10, 0, 0}, {0, 0, 10}};
    f->mesh.verts = f->rel;
    f->mesh.polys = {EORPoly{1, 40, {0, 1, 2}, std::nullopt, std::nullopt}};
    f->angle = 90;
    f->pos = {int64_t(camera.pos[0]), int64_t(camera.pos[1]) + 1000, int64_t(camera.pos[2])};
    w.world->combat.fragments.push_back(f);
    std::vector<DrawFigure> drawn = w.world->combat.fragmentFigures(camera);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].name, "SHRAPNEL");
    // Turned 90 degrees about x: (0, 0, 10) becomes (0, -10, 0).
    EXPECT_NEAR(drawn[0].world[2][1], camera.pos[1] + 1000 - 10, 1e-9);
    EXPECT_NEAR(drawn[0].world[2][2], camera.pos[2], 1e-9);
    // One vertex at depth 200 or nearer hides the whole fragment.
    f->pos[1] = int64_t(camera.pos[1]) + 209;
    EXPECT_TRUE(w.world->combat.fragmentFigures(camera).empty());
    // The drawn fragment keeps its mesh after the fragment itself is gone.
    w.world->combat.fragments.clear();
    f.reset();
    ASSERT_TRUE(drawn[0].mesh);
    EXPECT_EQ(drawn[0].mesh->polys.size(), 1u);
    EXPECT_EQ(drawn[0].mesh->polys[0].color, 40);
}

TEST(EffectsPicture, FlatObjectsAndFragmentsInTheRoom) {
    EffectsWorld w;
    w.world->data.cameras.insert_or_assign("FX", w.world->data.cameras.at("HALL"));
    const Camera& camera = w.world->data.cameras.at("FX");
    w.guard().viewCams = std::vector<std::string>{};
    w.flat(values({ScriptValue("FX"), ScriptValue("TWO"), ScriptValue(int64_t(40)), ScriptValue(int64_t(30)),
                   ScriptValue(int64_t(5))}));
    w.flat(values({ScriptValue("FX"), ScriptValue("THREE"), ScriptValue("GUARD")}));
    w.world->combat.tickFlatObjects();
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_shared<Fragment>();
        f->rel = {{-200, 0, -150}, {200, 0, -150}, {0, 0, 250}};
        f->mesh.verts = f->rel;
        f->mesh.polys = {EORPoly{1, 60 + 10 * i, {0, 1, 2}, std::nullopt, std::nullopt}};
        f->angle = 30 * i;
        f->pos = {int64_t(camera.pos[0]) - 1200 + 1200 * i, int64_t(camera.pos[1]) + 4000, int64_t(camera.pos[2]) - 300};
        w.world->combat.fragments.push_back(f);
    }
    Framebuffer frame;
    w.world->picture.render(std::optional<std::string>("FX"), frame);
    EXPECT_TRUE(test::matchesExpected(test::indexed(frame), effectsPictures, "effects_flat_and_fragments"));
}

}  // namespace
}  // namespace quorvane
