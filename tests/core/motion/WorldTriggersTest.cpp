// Trigger boxes through the real script machine: figures walking into boxes marked
// "once" and boxes that fire every tick, the events log, the player's and other figures'
// blocks, the followed figure's forced camera, the end of a check when a block loads
// another level, and the movement's question whether to stop at a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::SyntheticGame;
using test::LevelRecords::imag;
using test::LevelRecords::phys;

bool overlaps(const Int3L& alo, const Int3L& ahi, const Int3L& blo, const Int3L& bhi) {
    for (size_t i = 0; i < 3; ++i) {
        if (!(alo[i] <= bhi[i] && blo[i] <= ahi[i])) return false;
    }
    return true;
}

test::LevelRecords::Camera camera(std::string name, test::LevelPoint pos) {
    test::LevelRecords::Camera c;
    c.name = std::move(name);
    c.pos = pos;
    c.extra = {200, 0, 100000, 0, 0, 0};  // accepts anything within reach
    return c;
}

// A room 4000 units square with two boxes across the walk: "ONCE" fires on entering,
// "EVERY" on every tick of contact; "CAMBOX" further on selects camera "FAR".
LevelWriter roomWithBoxes() {
    LevelWriter level;
    level.version()
        .camera(camera("NEAR", {2000, 2000, 0}))
        .camera(camera("FAR", {2000, 0, 0}))
        .add("PHYS", phys("ROOM", {0, 0, 0}, {4000, 4000, 2000}, 0))
        .add("IMAG", imag("ONCE", {1000, 1500, 0}, {3000, 1600, 1000}, 1, ""))
        .add("IMAG", imag("EVERY", {1000, 1500, 0}, {3000, 1600, 1000}, 0, ""))
        .add("IMAG", imag("CAMBOX", {1000, 500, 0}, {3000, 600, 1000}, 1, "FAR"));
    return level;
}

constexpr std::string_view boxBlocks =
    "{ ONCE\n  ~0 = 1\n}\n"
    "{ EVERY\n  ~0 = 1\n}\n"
    "{ ONCE_N\n  ~0 = 1\n}\n"
    "{ EVERY_N\n  ~0 = 1\n}\n";

struct Rig {
    SyntheticGame game;
    std::shared_ptr<GameSession> session;
    std::shared_ptr<World> world;

    explicit Rig(std::string_view scripts = boxBlocks, const std::function<void(SyntheticGame&)>& prepare = {}) {
        test::MotionFigure::addTo(game.builder);
        game.level("TEST", roomWithBoxes());
        if (prepare) prepare(game);
        game.script("TEST.SCP", scripts);
        game.builder.file("SCRIPT/TEST.LVL", test::levelList({"TEST.scr"}));
        session = std::make_shared<GameSession>(game.resources(), "TEST", std::nullopt, std::nullopt);
        world = session->world;
    }

    std::shared_ptr<Figure> add(const std::string& name, Vec3 pos, const std::string& motion = "STAND",
                                int64_t hitPoints = 10) {
        auto f = std::make_shared<Figure>(name, test::MotionFigure::defaultType,
                                          world->resources->asset(test::MotionFigure::defaultType), pos, 0.0, 512,
                                          200, std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        EXPECT_TRUE(f->setMotion(motion, true, false, false, false));
        f->footOverride = 0;
        world->figures.set(name, f);
        session->vm->objects[world->objectKey(name)][0] = ScriptValue(hitPoints);
        return f;
    }

    int64_t fired(const std::string& block) const {
        return std::count_if(world->events.begin(), world->events.end(),
                             [&](const World::FiredEvent& e) { return e.block == block; });
    }
};

// The player walks through both boxes: "ONCE" starts its block on the first tick of
// contact only, "EVERY" on every tick of contact, and both are logged with the tick.
TEST(WorldTriggers, AWalkThroughBoxesFiresOnceOrEveryTick) {
    Rig rig;
    World& w = *rig.world;
    const auto p = rig.add("P", {2000, 1900, 0}, "WALK");
    w.setPlayerName("P");
    const Trigger once = w.data.triggers[0];
    int64_t contactTicks = 0;
    int64_t entries = 0;
    bool wasInside = false;
    const double startY = (*p->pos)[1];
    for (int t = 0; t < 45; ++t) {
        const size_t before = w.events.size();
        rig.session->tick();
        const World::HullQuery h = w.motion.queryHull(*p, std::nullopt);
        const bool inside = overlaps(h.lo, h.hi, once.lo, once.hi);
        std::vector<std::string> now;
        for (size_t i = before; i < w.events.size(); ++i) {
            now.push_back(w.events[i].block);
            EXPECT_EQ(w.events[i].tick, rig.session->vm->tick);
        }
        std::vector<std::string> want;
        if (inside && !wasInside) want.push_back("ONCE");
        if (inside) want.push_back("EVERY");
        EXPECT_EQ(now, want) << "tick " << t << " y " << (*p->pos)[1];
        contactTicks += inside ? 1 : 0;
        entries += inside && !wasInside ? 1 : 0;
        wasInside = inside;
    }
    EXPECT_LT((*p->pos)[1], startY - 500);  // it walked all the way through
    EXPECT_GT(contactTicks, 5);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(rig.fired("ONCE"), 1);
    EXPECT_EQ(rig.fired("EVERY"), contactTicks);

    // Back into the box: "ONCE" fires again; standing still inside, only "EVERY" goes on.
    p->setMotion("STAND", true, false, false, false);
    (*p->pos)[1] = 1550;
    rig.session->tick();
    rig.session->tick();
    rig.session->tick();
    EXPECT_EQ(rig.fired("ONCE"), 2);
    EXPECT_EQ(rig.fired("EVERY"), contactTicks + 3);
}

TEST(WorldTriggers, AHullTouchingABoxOnlyOnAFaceFiresIt) {
    Rig rig;
    World& w = *rig.world;
    const auto p = rig.add("P", {2000, 1300, 0});
    w.setPlayerName("P");
    // Extent 10 cm: the hull reaches 204 units up the y axis, to 1504 from 1300; the box
    // begins at 1500. At 1295 it ends at 1499.
    for (const auto& [y, fires] : std::vector<std::pair<double, bool>>{{1295, false}, {1296, true}}) {
        p->inTrig.reset();
        w.events.clear();
        (*p->pos)[1] = y;
        w.motion.updateTriggers(*p);
        EXPECT_EQ(rig.fired("EVERY"), fires ? 1 : 0) << y;
    }
}

// Other figures start "<box>_<figure>" and fire at any hit points; the player at 0 hit
// points fires nothing; a figure that does not collide fires nothing.
TEST(WorldTriggers, TheBlockDependsOnTheFigureAndThePlayerNeedsHitPoints) {
    struct Case {
        std::string name;
        bool player;
        int64_t hitPoints;
        bool noCollide;
        std::vector<std::string> blocks;
    };
    for (const Case& c : {Case{"P", true, 10, false, {"ONCE", "EVERY"}}, Case{"P", true, 0, false, {}},
                          Case{"P", true, -5, false, {}}, Case{"N", false, 0, false, {"ONCE_N", "EVERY_N"}},
                          Case{"M", false, 10, false, {}}, Case{"N", false, 10, true, {}}}) {
        Rig rig;
        World& w = *rig.world;
        const auto f = rig.add(c.name, {2000, 1550, 0}, "STAND", c.hitPoints);
        if (c.player) w.setPlayerName(c.name);
        f->noCollide = c.noCollide;
        w.motion.updateTriggers(*f);
        std::vector<std::string> blocks;
        for (const World::FiredEvent& e : w.events) blocks.push_back(e.block);
        EXPECT_EQ(blocks, c.blocks) << c.name << " " << c.hitPoints;
        // The flags are made even when nothing fires, but not for a player out of hit points.
        const bool flags = !(c.player && c.hitPoints <= 0);
        ASSERT_EQ(f->inTrig.has_value(), flags);
        if (flags) {
            EXPECT_EQ(f->inTrig->size(), 3u);
        }
    }
}

TEST(WorldTriggers, ABoxForcesItsCameraForTheFollowedFigureOnly) {
    for (const bool followed : {true, false}) {
        Rig rig;
        World& w = *rig.world;
        const auto p = rig.add("P", {2000, 550, 0});
        w.setPlayerName("P");
        const auto n = rig.add("N", {2000, 550, 0});
        w.follow = followed ? "PLAYER" : "NOBODY";
        w.camera = "NEAR";
        rig.session->tick();
        if (followed) {
            EXPECT_EQ(w.camera, "FAR");
            ASSERT_FALSE(w.cameraChanges.empty());
            EXPECT_EQ(w.cameraChanges.back().reason, "trigger forces FAR");
        } else {
            EXPECT_FALSE(w.forcedCamera);
            EXPECT_EQ(w.camera, "NEAR");
        }
        (void)n;
    }
    // A followed figure other than the player forces it too.
    Rig rig;
    World& w = *rig.world;
    const auto n = rig.add("N", {2000, 550, 0});
    w.follow = "n";
    w.motion.fireTrigger(w.data.triggers[2], *n);
    EXPECT_EQ(w.forcedCamera, "FAR");
    // A box whose camera names no camera of the level forces nothing.
    w.forcedCamera.reset();
    Trigger nowhere = w.data.triggers[2];
    nowhere.camera = "NOWHERE";
    w.motion.fireTrigger(nowhere, *n);
    EXPECT_FALSE(w.forcedCamera);
}

// A block that loads another level ends the check: the boxes after it are not tested,
// although the other level has the same boxes and blocks.
TEST(WorldTriggers, ABlockThatLoadsALevelEndsTheCheck) {
    Rig rig("{ ONCE\n  LOADLEVEL \"OTHER\"\n}\n"
            "{ EVERY\n  ~0 = 1\n}\n",
            [](SyntheticGame& game) {
                game.level("OTHER", roomWithBoxes());
                game.builder.file("SCRIPT/OTHER.LVL", test::levelList({"TEST.scr"}));
            });
    World& w = *rig.world;
    const auto p = rig.add("P", {2000, 1550, 0});
    w.setPlayerName("P");
    w.motion.updateTriggers(*p);
    EXPECT_EQ(w.level, "OTHER");
    EXPECT_EQ(rig.fired("ONCE"), 1);
    EXPECT_EQ(rig.fired("EVERY"), 0);
}

// A figure brought from a level with fewer boxes has too short a flag list; the check
// lengthens it rather than reading past its end.
TEST(WorldTriggers, AShortFlagListIsLengthened) {
    Rig rig;
    World& w = *rig.world;
    const auto p = rig.add("P", {2000, 1550, 0});
    w.setPlayerName("P");
    p->inTrig = std::vector<uint8_t>{};
    w.motion.updateTriggers(*p);
    EXPECT_EQ(p->inTrig, (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(rig.fired("ONCE"), 1);
}

// The movement asks whether a substep must stop: only at a box with a block for some
// figure that the figure is not inside yet.
TEST(WorldTriggers, AMoveStopsAtABoxWithABlockNotYetEntered) {
    Rig rig("{ EVERY_N\n  ~0 = 1\n}\n");
    World& w = *rig.world;
    const auto p = rig.add("P", {2000, 1900, 0});
    w.setPlayerName("P");
    const auto n = rig.add("N", {100, 100, 0});
    w.motion.updateArea(*p, std::nullopt, std::nullopt);
    EXPECT_FALSE(w.motion.triggerHasBlock(w.data.triggers[0]));  // no "ONCE" block for anyone
    EXPECT_TRUE(w.motion.triggerHasBlock(w.data.triggers[1]));   // "EVERY_N" for N
    EXPECT_FALSE(w.motion.triggerStop(*p, {2000, 1900, 0}));
    EXPECT_TRUE(w.motion.triggerStop(*p, {2000, 1700, 0}));
    (*p->inTrig)[1] = 1;  // already inside
    EXPECT_FALSE(w.motion.triggerStop(*p, {2000, 1700, 0}));
    (*p->inTrig)[1] = 0;
    p->noCollide = true;
    EXPECT_FALSE(w.motion.triggerStop(*p, {2000, 1700, 0}));
    // The player's own name never counts as another figure's block.
    EXPECT_EQ(w.motion.triggerBlock(w.data.triggers[1], *p), "EVERY");
    EXPECT_EQ(w.motion.triggerBlock(w.data.triggers[1], *n), "EVERY_N");
    w.figures.remove("N");
    EXPECT_FALSE(w.motion.triggerHasBlock(w.data.triggers[1]));
}

}  // namespace
}  // namespace quorvane
