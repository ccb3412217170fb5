// Animated textures through the script machine: ANIMATE in every step and correction
// mode over twenty steps, the default period, the frozen clock, one-shot and reset
// animations, texture keys cut to eight characters, random frames drawn as Python's
// random module draws them, and entries that have no frames.
#include <gtest/gtest.h>

#include <sstream>

#include "core/world/World.h"
#include "support/EORWriter.h"
#include "support/Python.h"
#include "support/SampleFigure.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

Bytes frame(uint8_t value) { return Bytes(4, value); }

// "GLOWER": the sample figure with three animated textures: EYES (4 frames), TRIO (3)
// and EYESWIDE (2). The item type "LAMP" has the sample mesh with an animated texture
// GLOW (3 frames).
void addGlower(test::SyntheticGame& game) {
    test::EORBuilder mesh = test::SampleFigure::mesh();
    mesh.txma.push_back(test::EORRecords::txma("EYES", 2, 2, 4, {frame(1), frame(2), frame(3), frame(4)}));
    mesh.txma.push_back(test::EORRecords::txma("TRIO", 2, 2, 3, {frame(5), frame(6), frame(7)}));
    mesh.txma.push_back(test::EORRecords::txma("EYESWIDE", 2, 2, 2, {frame(8), frame(9)}));
    test::SampleFigure::addTo(game.builder, "GLOWER");
    game.builder.file("BODY/GLOWER.EOR", mesh.build());
    test::EORBuilder lamp = test::SampleFigure::mesh();
    lamp.txma.push_back(test::EORRecords::txma("GLOW", 2, 2, 3, {frame(10), frame(11), frame(12)}));
    game.builder.file("ITEMS/LAMP.IFF", lamp.build());
}

struct Glowing {
    ScriptedWorld s{addGlower};
    std::shared_ptr<Figure> glower;

    Glowing() {
        glower = std::make_shared<Figure>("GLOWER", "GLOWER", s.world->asset("GLOWER"), Vec3{}, 0.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        s.world->figures.set("GLOWER", glower);
    }
    void animate(const std::string& words) { s.run("ANIMATE CURFIG " + words + "\n", ScriptedWorld::as("GLOWER")); }
    // One world tick of the clock, then the textures' step.
    void tick() {
        s.vm->tick += 1;
        s.world->motion.stepTextures();
    }
    std::vector<int64_t> frames(const std::string& key, int count) {
        std::vector<int64_t> out;
        for (int i = 0; i < count; ++i) {
            tick();
            out.push_back(glower->anim.at(key).frame);
        }
        return out;
    }
};

TEST(WorldTextures, EveryModeOverTwentySteps) {
    struct Case {
        const char* words;
        std::vector<int64_t> frames;  // after each of twenty ticks; period 2 steps every tick
    };
    const Case cases[] = {
        {"\"INCREMENT\" \"LOOP\"", {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {"\"DECREMENT\"", {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}},
        {"\"INCREMENT\" \"YOYO\"", {1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"\"DECREMENT\" \"YOYO\"", {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1}},
        {"\"INCREMENT\" \"TO_LIMIT\"", {1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {"\"DECREMENT\" \"TO_LIMIT\"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // No correction: the frame runs past the last one, which the picture keeps showing.
        {"\"INCREMENT\" \"RESET\"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"\"INCREMENT\" \"YOYO\" \"TO_LIMIT\"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"\"RESET\"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"\"INCREMENT\" \"ONCE\"", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"\"FREEZE\"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"\"increment\" \"NOSUCH\"", {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Glowing g;
        g.animate("\"eyes\" " + std::string(c.words) + " 2");
        EXPECT_EQ(g.frames("EYES", 20), c.frames);
    }
}

TEST(WorldTextures, EntryAndTiming) {
    Glowing g;
    g.s.vm->tick = 10;
    g.animate("\"EYES\" \"INCREMENT\" 4");
    EXPECT_EQ(g.glower->anim.at("EYES"), (TextureAnim{0, 1, 4, 24, 4}));
    // Period 4 at two clock units a tick: a step every second tick.
    EXPECT_EQ(g.frames("EYES", 8), (std::vector<int64_t>{0, 1, 1, 2, 2, 3, 3, 0}));

    // Without a period (or with one of 0 or less) it is 15: a step every eighth tick.
    for (const char* period : {"", " 0", " -3"}) {
        SCOPED_TRACE(period);
        Glowing d;
        d.animate("\"TRIO\" \"INCREMENT\"" + std::string(period));
        EXPECT_EQ(d.glower->anim.at("TRIO").period, 15);
        EXPECT_EQ(d.frames("TRIO", 16), (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    }

    // A new ANIMATE keeps the frame reached; RESET alone starts again at 0.
    g.animate("\"EYES\" \"LOOP\"");
    EXPECT_EQ(g.glower->anim.at("EYES").frame, 0);
    g.animate("\"EYES\" \"INCREMENT\" 2");
    g.frames("EYES", 2);
    g.animate("\"EYES\" \"FREEZE\"");
    EXPECT_EQ(g.glower->anim.at("EYES").frame, 2);
    EXPECT_EQ(g.frames("EYES", 3), (std::vector<int64_t>{2, 2, 2}));
    g.animate("\"EYES\" \"RESET\"");
    EXPECT_EQ(g.glower->anim.at("EYES").frame, 0);
}

TEST(WorldTextures, FrozenWorldHoldsTheClock) {
    Glowing g;
    g.animate("\"EYES\" \"INCREMENT\" 2");
    EXPECT_EQ(g.frames("EYES", 2), (std::vector<int64_t>{1, 2}));
    g.s.world->picture.show.frozenSince = g.s.vm->tick;
    EXPECT_EQ(g.frames("EYES", 5), (std::vector<int64_t>{2, 2, 2, 2, 2}));
    // The thaw counts the frozen ticks out of the clock: the animation goes on where it was.
    g.s.world->picture.show.frozenTicks = 5;
    g.s.world->picture.show.frozenSince.reset();
    EXPECT_EQ(g.frames("EYES", 3), (std::vector<int64_t>{3, 0, 1}));
}

TEST(WorldTextures, TexturesThatCannotAnimate) {
    Glowing g;
    // A name longer than eight characters is matched on its first eight.
    g.animate("\"eyeswideopen\" \"INCREMENT\" 2");
    EXPECT_EQ(g.glower->anim.count("EYESWIDE"), 1u);
    // A still texture, an unknown one, a number for the texture, no object: nothing.
    g.animate("\"SKIN\" \"INCREMENT\"");
    g.animate("\"NOSUCH\" \"INCREMENT\"");
    g.animate("5 \"INCREMENT\"");
    g.s.run("ANIMATE \"NOBODY\" \"EYES\" \"INCREMENT\"\n");
    g.s.run("ANIMATE CURFIG\n", ScriptedWorld::as("GLOWER"));
    EXPECT_EQ(g.glower->anim.size(), 1u);

    // An entry without frames (as a saved game may hold) is never stepped.
    g.glower->anim["EMPTY"] = TextureAnim{0, 3, 2, 0, 0};
    g.frames("EYESWIDE", 4);
    EXPECT_EQ(g.glower->anim.at("EMPTY"), (TextureAnim{0, 3, 2, 0, 0}));
}

// ANIMATE reaches an item by its type or as the process's current item and animates a
// texture of its type's mesh; an item whose type has no mesh has nothing to animate.
TEST(WorldTextures, AnItemsTextureAnimatesAsAFiguresDoes) {
    Glowing g;
    const std::shared_ptr<Item> lamp = g.s.world->addItem(std::make_shared<Item>("LAMP", "LAMP", std::nullopt));
    const std::shared_ptr<Item> rock = g.s.world->addItem(std::make_shared<Item>("ROCK", "ROCK", std::nullopt));
    g.s.vm->tick = 10;
    g.s.run("ANIMATE \"lamp\" \"glow\" \"INCREMENT\" 2\n");
    ASSERT_EQ(lamp->anim.count("GLOW"), 1u);
    EXPECT_EQ(lamp->anim.at("GLOW"), (TextureAnim{0, 1, 2, 22, 3}));
    std::vector<int64_t> frames;
    for (int i = 0; i < 5; ++i) {
        g.tick();
        frames.push_back(lamp->anim.at("GLOW").frame);
    }
    EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 0, 1, 2}));
    g.s.run("ANIMATE CURITEM \"GLOW\" \"FREEZE\"\n", ScriptedWorld::as(std::nullopt, "LAMP"));
    g.tick();
    EXPECT_EQ(lamp->anim.at("GLOW").frame, 2);
    EXPECT_EQ(lamp->anim.at("GLOW").mode, 0);

    g.s.run("ANIMATE \"ROCK\" \"GLOW\" \"INCREMENT\"\n");
    g.s.run("ANIMATE \"LAMP\" \"EYES\" \"INCREMENT\"\n");
    EXPECT_TRUE(rock->anim.empty());
    EXPECT_EQ(lamp->anim.size(), 1u);
}

TEST(WorldTextures, RandomFramesDrawAsPython) {
    Glowing g;
    g.s.world->rng = PyRandom(2024);
    g.animate("\"TRIO\" \"RANDOM\" 2");
    g.animate("\"EYES\" \"RANDOM\" \"LOOP\" 2");
    // Items are stepped after the figures.
    auto lamp = std::make_shared<Item>("LAMP", "LAMP", std::nullopt);
    lamp->anim["GLOW"] = TextureAnim{0, 3, 2, 2, 5};
    g.s.world->addItem(lamp);
    std::vector<int64_t> drawn;
    for (int i = 0; i < 20; ++i) {
        g.tick();
        drawn.push_back(g.glower->anim.at("EYES").frame);
        drawn.push_back(g.glower->anim.at("TRIO").frame);
        drawn.push_back(lamp->anim.at("GLOW").frame);
    }
    // Each tick: the figure's textures in key order, then the item's.
    const std::string expected = test::runPython(
        "import random\n"
        "r = random.Random(2024)\n"
        "print(' '.join(str(r._randbelow(n)) for _ in range(20) for n in (4, 3, 5)))\n");
    std::ostringstream got;
    for (size_t i = 0; i < drawn.size(); ++i) got << (i ? " " : "") << drawn[i];
    EXPECT_EQ(got.str() + "\n", expected);

    // RANDOM ONCE draws one frame and stops there.
    Glowing once;
    once.s.world->rng = PyRandom(7);
    once.animate("\"EYES\" \"RANDOM\" \"ONCE\" 2");
    const std::vector<int64_t> frames = once.frames("EYES", 5);
    const std::string first = test::runPython("import random\nprint(random.Random(7)._randbelow(4))\n");
    EXPECT_EQ(std::to_string(frames[0]) + "\n", first);
    EXPECT_EQ(frames, std::vector<int64_t>(5, frames[0]));
    EXPECT_EQ(once.glower->anim.at("EYES").mode, 0);
}

}  // namespace
}  // namespace quorvane
