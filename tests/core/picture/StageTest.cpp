/*
 * Builds stages from small generated levels and text-file assets, then checks which figures are
 * placed, which motion and frame they show, and which are deep enough to draw. Constructing a
 * stage reads each figure's assets through a cache the caller owns and settles its motion. Asking
 * for figures with a camera and a tick then poses them and yields draw records. Since stages share
 * assets through the cache, a test can build a second stage after a file is gone, or hand in
 * altered assets.
 */
#include "core/picture/Stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "support/LevelWriter.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::GameFolderBuilder;
using test::LevelWriter;
namespace Records = test::LevelRecords;

// Figure assets read from a small text file "BODY/<type>.TXT": lines "motion NAME
// FRAMES" and "vertex X Y Z". Frame k of a motion moves every vertex by 1000 k along
// x, so a drawn figure shows which frame was posed.
struct TestAssets {
    struct Frame {
        int number = 0;
    };
    struct Motion {
        std::string name;
        std::vector<Frame> frames;
    };
    struct Vertex {  // posed points with named coordinates
        double x, y, z;
    };

    // Carries the type as the stage passed it in, so a figure of type "g" showing "mesh of G"
    // proves the upper-casing as well.
    std::string mesh;
    std::vector<Motion> motions;
    std::vector<Vertex> vertices;

    // Words are split on any whitespace, so a whole file may stand on one line. Every word other
    // than "motion" starts a vertex, and three numbers must follow it. A missing file throws out
    // of the constructor.
    TestAssets(const std::string& type, const GameFolder& game) : mesh("mesh of " + type) {
        const Bytes text = game.read("BODY/" + type + ".TXT");
        std::istringstream lines(std::string(text.begin(), text.end()));
        std::string word;
        while (lines >> word) {
            if (word == "motion") {
                Motion motion;
                int frames = 0;
                lines >> motion.name >> frames;
                // A count of 0 keeps the motion with no frames, which the EMPTY case relies on.
                for (int k = 0; k < frames; ++k) motion.frames.push_back({k});
                motions.push_back(motion);
            } else {
                Vertex v{};
                lines >> v.x >> v.y >> v.z;
                vertices.push_back(v);
            }
        }
    }

    // Moves a copy, because figures of one type share these assets and a shift left in place would
    // add up from call to call.
    std::vector<Vertex> pose(const Frame& frame) const {
        std::vector<Vertex> posed = vertices;
        for (Vertex& v : posed) v.x += 1000.0 * frame.number;
        return posed;
    }
};

struct TestDraw {
    std::string name;
    std::shared_ptr<const std::string> mesh;
    std::vector<Scene::Point> world;
    std::map<std::string, int> anim;
    std::optional<std::array<Scene::Point, 2>> bounds;
};

using TestStage = StageOf<TestAssets, TestDraw>;

// Looks along +y from the origin: a point's depth is its y.
Camera forward() {
    // The second row measures depth and the third height, so a point at (0, 500, 0) is 500 deep.
    Camera camera;
    camera.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return camera;
}

// Figures are written in the order given, and the tests expect placed and drawn figures in that
// same order.
Level level(const std::vector<Records::Figure>& figures) {
    LevelWriter writer;
    for (const auto& figure : figures) writer.figure(figure);
    return Level("L", writer.build());
}

Records::Figure figure(std::string type, std::string instance, test::LevelPoint pos) {
    Records::Figure f;
    f.type = std::move(type);
    f.instance = std::move(instance);
    f.pos = pos;
    return f;
}

TEST(Stage, ChoosesTheStandingMotionElseTheFirst) {
    GameFolderBuilder folder;
    folder.file("BODY/STANDS.TXT", "motion WALK 3 motion STAND 2 vertex 0 0 0");
    folder.file("BODY/WALKS.TXT", "motion WALK 3 motion RUN 1 vertex 0 0 0");
    folder.file("BODY/STILL.TXT", "vertex 0 0 0");
    folder.file("BODY/EMPTY.TXT", "motion STAND 0 motion WALK 4 vertex 0 0 0");
    TestStage::Cache cache;
    // STILL has no motion at all and EMPTY's STAND has no frames, so both drop out. EMPTY shows
    // that STAND is chosen by name alone: its four-frame WALK is not used instead.
    const TestStage stage(level({figure("stands", "a", {0, 500, 0}), figure("still", "b", {0, 500, 0}),
                                 figure("walks", "c", {0, 500, 0}), figure("empty", "d", {0, 500, 0})}),
                          folder.folder(), cache);
    EXPECT_EQ(stage.instances(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(stage.placed[0].motion.name, "STAND");
    // Indices count only the figures kept, so 1 is "c", third in the level.
    EXPECT_EQ(stage.placed[1].motion.name, "WALK");
    EXPECT_EQ(stage.placed[0].position, (Scene::Point{0, 500, 0}));
    EXPECT_EQ(cache.size(), 4u);  // figures left out still had their assets read
}

TEST(Stage, EachFrameShowsForTwoTicks) {
    GameFolderBuilder folder;
    folder.file("BODY/G.TXT", "motion STAND 2 vertex 1 2 3 vertex -1 0 0");
    TestStage::Cache cache;
    const TestStage stage(level({figure("g", "guard", {10, 300, 20})}), folder.folder(), cache);
    // The frame is tick / 2 modulo the 2 frames. Tick 3 gives frame 1, so x is 10 + 1 + 1000 =
    // 1011; tick 1001 gives 500, an even number, so frame 0 and x = 11.
    const std::vector<std::pair<int64_t, double>> ticks{{0, 11}, {1, 11}, {2, 1011}, {3, 1011}, {4, 11}, {1001, 11}};
    for (const auto& [tick, x] : ticks) {
        const auto drawn = stage.figures(forward(), tick);
        ASSERT_EQ(drawn.size(), 1u) << tick;
        EXPECT_EQ(drawn[0].name, "GUARD");
        ASSERT_TRUE(drawn[0].mesh);
        EXPECT_EQ(*drawn[0].mesh, "mesh of G");
        EXPECT_TRUE(drawn[0].anim.empty());
        ASSERT_EQ(drawn[0].world.size(), 2u);
        EXPECT_EQ(drawn[0].world[0], (Scene::Point{x, 302, 23})) << tick;
        // The two vertices start at x = 1 and x = -1, so they stay 2 apart in both frames.
        EXPECT_EQ(drawn[0].world[1][0], x - 2) << tick;
    }
}

TEST(Stage, OnlyFiguresWhollyBeyondDepth200AreDrawn) {
    GameFolderBuilder folder;
    folder.file("BODY/HALF.TXT", "motion STAND 1 vertex 0 0.5 0");
    folder.file("BODY/EXACT.TXT", "motion STAND 1 vertex 0 0 0");
    folder.file("BODY/ONE.TXT", "motion STAND 1 vertex 0 100 0 vertex 0 0 0 vertex 0 50 0");
    TestStage::Cache cache;
    // Depths are 200.5 for "near", exactly 200 for "at", and 300, 200 and 250 for "partly", whose
    // one vertex on the limit is enough to leave it out. "behind" lies at -299.5 and "far" at 201.
    const TestStage stage(level({figure("half", "near", {0, 200, 0}), figure("exact", "at", {0, 200, 0}),
                                 figure("one", "partly", {0, 200, 0}), figure("half", "behind", {0, -300, 0}),
                                 figure("exact", "far", {0, 201, 0})}),
                          folder.folder(), cache);
    std::vector<std::string> drawn;
    for (const auto& f : stage.figures(forward(), 0)) drawn.push_back(f.name);
    EXPECT_EQ(drawn, (std::vector<std::string>{"NEAR", "FAR"}));

    // A depth that is not a number leaves the figure out too.
    auto poisoned = std::make_shared<TestAssets>(*cache.at("HALF"));
    // Comparisons with NaN are false, so a check that only rejects depths of 200 or less would let
    // this figure through.
    poisoned->vertices[0].y = std::numeric_limits<double>::quiet_NaN();
    // Cache keys are upper-cased types. Were the entry missed, the sound file would be read and
    // the figure drawn at depth 500.5, failing the test.
    TestStage::Cache nanCache{{"HALF", poisoned}};
    const TestStage nanStage(level({figure("half", "odd", {0, 500, 0})}), folder.folder(), nanCache);
    EXPECT_TRUE(nanStage.figures(forward(), 0).empty());
}

TEST(Stage, TheCacheReadsEachTypeOnceAndKeepsWhatWasRead) {
    GameFolderBuilder folder;
    folder.file("BODY/G.TXT", "motion STAND 1 vertex 0 0 0");
    TestStage::Cache cache;
    const TestStage first(level({figure("g", "one", {0, 0, 0}), figure("g", "two", {0, 0, 0})}), folder.folder(), cache);
    const auto assets = cache.at("G");
    // Compares pointers, so both figures must hold the very object in the cache, not equal copies.
    EXPECT_EQ(first.placed[0].assets, assets);
    EXPECT_EQ(first.placed[1].assets, assets);
    // With the file gone, a second stage still builds from the cache.
    std::filesystem::remove(folder.root() / "BODY" / "G.TXT");
    const TestStage second(level({figure("g", "three", {0, 0, 0})}), folder.folder(), cache);
    EXPECT_EQ(second.placed[0].assets, assets);
    // A type whose assets cannot be read fails the stage; what was read stays cached.
    folder.file("BODY/H.TXT", "motion STAND 1 vertex 0 0 0");
    try {
        // The order matters: "h" is read before "missing" throws, which leaves a new entry to look
        // for afterwards.
        TestStage third(level({figure("h", "a", {0, 0, 0}), figure("missing", "b", {0, 0, 0})}), folder.folder(), cache);
        FAIL() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), "BODY/MISSING.TXT not found in " + folder.folder().displayPath());
    }
    // G and H only: the failed read leaves no entry behind for MISSING.
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.count("H"));
}

}  // namespace
}  // namespace quorvane
