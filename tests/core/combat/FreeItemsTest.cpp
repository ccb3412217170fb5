// Items on their own: physics from the type's properties, gravity up to the fall limit,
// bounces off floors and walls damped and coming to rest, stopping dead, reflective
// surfaces, THROWCURITEM's release at the hand and its leap; and the items a camera
// view draws (one carried by a missile among them), compared with an expected picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/world/World.h"
#include "support/ExpectedPicture.h"
#include "support/ItemStage.h"

namespace quorvane {
namespace {

using test::ItemStage::Stage;

const std::filesystem::path itemPictures = std::filesystem::path(QUORVANE_SOURCE_DIR) / "tests/core/combat/expected";

// BALL bounces, MIRROR reflects, PLAIN does neither; each with a box 204 units to a side
// of its centre.
const char* const physicsBlocks =
    "{ BALL\n<IS_BOUNCY = 1>\n<EXTENT = 10 10 10>\n}\n"
    "{ MIRROR\n<IS_REFLECTIVE = 1>\n<HAS_GRAVITY = 0>\n<EXTENT = 10 10 10>\n}\n"
    "{ PLAIN\n<EXTENT = 10 10 10>\n<HAS_GRAVITY = 0>\n}\n";

TEST(WorldFreeItems, PhysicsComeFromTheTypeOnce) {
    Stage st("{ ODD\n<IS_BOUNCY = \"x\">\n<HAS_GRAVITY = \"-0\">\n<ELASTICITY = \"+77\">\n<EXTENT = 10 \"-25\" \"y\" 4>\n}\n"
             "{ SHORT\n<EXTENT = 10 10>\n<IS_REFLECTIVE = 3>\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Item> odd = st.item("O", "ODD");
    w.combat.loadItemPhysics(*odd);
    EXPECT_FALSE(odd->bouncy);  // not a number: the default
    EXPECT_FALSE(odd->gravity);
    EXPECT_EQ(odd->elasticity, 77);
    EXPECT_EQ(odd->extent, (Int3L{204, -512, 0}));
    const std::shared_ptr<Item> plain = st.item("S", "SHORT");
    plain->extent = {1, 2, 3};
    w.combat.loadItemPhysics(*plain);
    EXPECT_TRUE(plain->reflective);
    EXPECT_TRUE(plain->gravity);
    EXPECT_EQ(plain->elasticity, 200);
    EXPECT_EQ(plain->extent, (Int3L{1, 2, 3}));  // fewer than three texts
    // Loaded once: a later change stays.
    plain->gravity = false;
    w.combat.loadItemPhysics(*plain);
    EXPECT_FALSE(plain->gravity);
}

TEST(WorldFreeItems, GravityStopsAcceleratingPastTheFallLimit) {
    Stage st;
    World& w = *st.s.world;
    // No EXTENT: a box without volume is never blocked.
    const std::shared_ptr<Item> rock = st.lying("ROCK", "ROCK", {0, 0, 100000});
    rock->vel = {7, 0, 0};
    std::vector<int64_t> speeds;
    for (int t = 0; t < 15; ++t) {
        w.combat.moveFreeItem(*rock);
        speeds.push_back(rock->vel[2]);
    }
    std::vector<int64_t> expected;
    for (int64_t v = -102; v >= -1326; v -= 102) expected.push_back(v);
    expected.push_back(-1326);
    expected.push_back(-1326);
    EXPECT_EQ(speeds, expected);
    int64_t fallen = 0;
    for (const int64_t v : speeds) fallen += v;
    EXPECT_EQ(rock->pos, std::optional<Vec3>(Vec3{7 * 15, 0, double(100000 + fallen)}));
    EXPECT_EQ(rock->step, (Int3L{7, 0, -1326}));
}

TEST(WorldFreeItems, ABouncingBallComesToRest) {
    Stage st(physicsBlocks);
    World& w = *st.s.world;
    const std::shared_ptr<Item> ball = st.lying("BALL", "BALL", {0, 0, 1000});
    ball->vel = {0, 0, -600};
    w.combat.moveFreeItem(*ball);
    EXPECT_EQ(ball->pos, std::optional<Vec3>(Vec3{0, 0, 298}));
    // The next step would sink it into the floor: z is reflected from where it was and
    // damped, 804 losing (804 x 200) >> 8.
    w.combat.moveFreeItem(*ball);
    EXPECT_EQ(ball->pos, std::optional<Vec3>(Vec3{0, 0, 298}));
    EXPECT_EQ(ball->vel, (Int3L{0, 0, 176}));
    EXPECT_EQ(ball->step, (Int3L{0, 0, -175}));

    // With a sideways speed as well it comes to rest, the sideways speed with it.
    ball->vel[0] = 40;
    int ticks = 0;
    while (ball->vel != Int3L{0, 0, 0} && ticks < 200) {
        w.combat.moveFreeItem(*ball);
        ++ticks;
    }
    EXPECT_LT(ticks, 200);
    EXPECT_GE((*ball->pos)[2], 204);  // resting above the floor top
    EXPECT_FALSE(w.combat.itemBlockedAt(*ball, w.combat.ipos(*ball)));
}

TEST(WorldFreeItems, BlockedMoves) {
    struct Case {
        std::string what;
        std::string type;
        Int3L vel;
        Int3L blocked;
        std::optional<Int3L> stoppedStep;
        Vec3 pos;
        Int3L velAfter;
        Int3L stepAfter;
    };
    const Int3L start{4000, 0, 1000};
    const Int3L lastFree{4500, 0, 1000};
    const std::vector<Case> cases = {
        // Off the wall: x reflected, every component damped (10 -> 3, -10 -> -2).
        {"bounce", "BALL", {-10, 10, -10}, {4900, 0, 1000}, std::nullopt, {4000, 0, 1000}, {3, 3, -2}, {197, 0, 0}},
        {"bounce back", "BALL", {10, -10, 10}, {4900, 0, 1000}, std::nullopt, {4000, 0, 1000}, {-2, -2, 3}, {197, 0, 0}},
        {"stop", "PLAIN", {300, 0, 0}, {4900, 0, 1000}, std::nullopt, {4500, 0, 1000}, {0, 0, 0}, {500, 0, 0}},
        {"stop with a step", "PLAIN", {300, 0, 0}, {4900, 0, 1000}, Int3L{1, 2, 3}, {4500, 0, 1000}, {0, 0, 0}, {1, 2, 3}},
        {"reflective off a plain wall", "MIRROR", {300, 0, 0}, {4900, 0, 1000}, std::nullopt, {4500, 0, 1000}, {0, 0, 0},
         {500, 0, 0}},
        {"reflective off a mirror", "MIRROR", {-300, 0, 0}, {-4900, 0, 1000}, std::nullopt, {4000, 0, 1000},
         {66, 0, 0}, {-1946, 0, 0}},
    };
    for (const Case& c : cases) {
        Stage st(physicsBlocks);
        World& w = *st.s.world;
        const std::shared_ptr<Item> item = st.lying("I", c.type, {4000, 0, 1000});
        w.combat.loadItemPhysics(*item);
        item->gravity = false;
        item->vel = c.vel;
        w.combat.itemBlocked(*item, start, c.blocked, lastFree, c.stoppedStep);
        EXPECT_EQ(item->pos, std::optional<Vec3>(c.pos)) << c.what;
        EXPECT_EQ(item->vel, c.velAfter) << c.what;
        EXPECT_EQ(item->step, c.stepAfter) << c.what;
    }
}

TEST(WorldFreeItems, ThrowingReleasesAtTheHandWithALeap) {
    Stage st("{ KEY\n<ON_RTHAND = \"10X\">\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Figure> bob = st.holder("BOB", {1000, 2000, 500});
    const std::shared_ptr<Item> key = st.held("KEY", "KEY", *bob, "RTHAND");
    st.s.run("THROWCURITEM 45 100\n", test::ScriptedWorld::as("BOB", "KEY"));
    EXPECT_FALSE(key->owner);
    EXPECT_FALSE(key->slot);
    EXPECT_EQ(key->pos, std::optional<Vec3>(Vec3{1204, 2100, 500}));
    EXPECT_EQ(key->matrix, std::optional<Mat3>(Mat3::identity));
    EXPECT_EQ(key->vel, (Int3L{0, 1448, 1448}));
    EXPECT_TRUE(key->physicsLoaded);

    // A second throw without numbers adds nothing; texts are passed over.
    st.s.run("THROWCURITEM\n", test::ScriptedWorld::as("BOB", "KEY"));
    EXPECT_EQ(key->vel, (Int3L{0, 1448, 1448}));
    key->vel = {0, 0, 0};
    st.s.run("THROWCURITEM \"x\" 0 100\n", test::ScriptedWorld::as("BOB", "KEY"));
    EXPECT_EQ(key->vel, (Int3L{0, 2048, 0}));

    // Without a figure or an item: a warning and no change.
    st.s.run("THROWCURITEM 0 100\n", test::ScriptedWorld::as("NOBODY", "KEY"));
    st.s.run("THROWCURITEM 0 100\n", test::ScriptedWorld::as("BOB", "NOTHING"));
    EXPECT_EQ(key->vel, (Int3L{0, 2048, 0}));
    const auto warned = [&w](const std::string& text) {
        return std::find(w.warnings.begin(), w.warnings.end(), text) != w.warnings.end();
    };
    EXPECT_TRUE(warned("THROWCURITEM: no current figure (error 0x4d)"));
    EXPECT_TRUE(warned("THROWCURITEM: no current item (error 0x62)"));

    // An item in the inventory has no pose: nothing happens.
    const std::shared_ptr<Item> stowed = st.held("STOWED", "KEY", *bob, "INVENTORY");
    st.s.run("THROWCURITEM 0 100\n", test::ScriptedWorld::as("BOB", "STOWED"));
    EXPECT_EQ(stowed->owner, std::optional<std::string>("BOB"));
    EXPECT_EQ(stowed->vel, (Int3L{0, 0, 0}));
}

// A view of the room: a box lying on the floor, a key in the holder's right hand and
// another lying turned.
struct View {
    Stage st{"{ KEY\n<ON_RTHAND = \"90I\" \"10Z\">\n}\n"};
    World& w = *st.s.world;
    std::shared_ptr<Figure> bob = st.holder("BOB", {300, -4600, 600}, 30);
    std::shared_ptr<Item> box = st.lying("BOX", "BOX", {-500, -4500, 0});
    std::shared_ptr<Item> key = st.held("KEY", "KEY", *bob, "RTHAND");
    std::shared_ptr<Item> turned = st.lying("TURNED", "KEY", {0, -5000, 700});

    View() {
        turned->matrix = Mat3::identity.rotated(32, 2).rotated(20, 0);
        bob->viewCams.reset();
    }

    std::vector<std::string> drawn() {
        std::vector<std::string> names;
        for (const DrawFigure& f : w.combat.itemCels("CAM1", w.data.cameras.at("CAM1"))) names.push_back(f.name);
        return names;
    }
};

TEST(WorldItemDrawing, WhichItemsAViewDraws) {
    struct Case {
        std::string what;
        std::function<void(View&)> change;
        std::vector<std::string> drawn;
    };
    using Names = std::vector<std::string>;
    const std::vector<Case> cases = {
        {"all", [](View&) {}, Names{"BOX", "KEY", "TURNED"}},
        {"hidden", [](View& v) { v.box->hidden = true; }, Names{"KEY", "TURNED"}},
        {"in the inventory", [](View& v) { v.key->slot = "INVENTORY"; }, Names{"BOX", "TURNED"}},
        {"on another limb", [](View& v) { v.key->slot = "BODY"; }, Names{"BOX", "TURNED"}},
        {"owner seen by other cameras", [](View& v) { v.bob->viewCams = std::vector<std::string>{"CAM2"}; },
         Names{"BOX", "TURNED"}},
        {"owner seen by this camera", [](View& v) { v.bob->viewCams = std::vector<std::string>{"CAM1"}; },
         Names{"BOX", "KEY", "TURNED"}},
        {"owner without a pose", [](View& v) { v.bob->frames.reset(); }, Names{"BOX", "TURNED"}},
        // The box reaches from 100 before to 100 behind its centre.
        {"one vertex at depth 150", [](View& v) { v.box->pos = Vec3{0, -5750, 0}; }, Names{"KEY", "TURNED"}},
        {"every vertex past depth 200", [](View& v) { v.box->pos = Vec3{0, -5699, 0}; }, Names{"BOX", "KEY", "TURNED"}},
        {"no matrix", [](View& v) { v.turned->matrix.reset(); }, Names{"BOX", "KEY"}},
        {"no mesh", [](View& v) { v.w.itemState.meshes["BOX"] = nullptr; }, Names{"KEY", "TURNED"}},
    };
    for (const Case& c : cases) {
        View v;
        c.change(v);
        EXPECT_EQ(v.drawn(), c.drawn) << c.what;
    }
}

// An item that a missile carries flies with it and is drawn where it is carried, as a
// carried figure is: the box lifted from the floor by a bolt from SPOT is seen around
// the bolt all along its flight, and lying where the bolt let it go.
TEST(WorldItemDrawing, AnItemCarriedByAMissileIsDrawnInFlight) {
    View v;
    const std::vector<ScriptValue> fire{ScriptValue("BOLT"), ScriptValue("SPOT"), ScriptValue("AT"),
                                        ScriptValue(int64_t(20)), ScriptValue(int64_t(3)), ScriptValue(int64_t(2)),
                                        ScriptValue(int64_t(10)), ScriptValue("CARRY"), ScriptValue("BOX")};
    v.w.combat.cmdFire(*v.st.s.run(""), fire);
    ASSERT_TRUE(v.w.items.contains("BOLT"));
    const std::shared_ptr<Missile> bolt = std::dynamic_pointer_cast<Missile>(*v.w.items.find("BOLT"));
    ASSERT_TRUE(bolt);
    ASSERT_EQ(v.box->owner, std::optional<std::string>("BOLT"));
    const auto boxView = [&v]() -> std::optional<DrawFigure> {
        for (DrawFigure& f : v.w.combat.itemCels("CAM1", v.w.data.cameras.at("CAM1"))) {
            if (f.name == "BOX") return std::move(f);
        }
        return std::nullopt;
    };
    std::optional<DrawFigure> seen;
    for (int t = 0; t < 4; ++t) {
        const Vec3 from = *bolt->pos;
        v.w.step();
        ASSERT_EQ(v.box->owner, std::optional<std::string>("BOLT")) << t;
        EXPECT_GT(std::hypot((*bolt->pos)[0] - from[0], (*bolt->pos)[1] - from[1]), 70) << t;
        EXPECT_EQ(v.drawn(), (std::vector<std::string>{"BOX", "KEY", "TURNED"})) << t;
        seen = boxView();
        ASSERT_TRUE(seen) << t;
        // The box reaches 100 to each side of its foot and 200 up from it: its corners
        // lie 245 from the foot, a little more turned by the bolt's whole-256th rows.
        for (const Scene::Point& p : seen->world) {
            EXPECT_LE(std::hypot(p[0] - (*bolt->pos)[0], p[1] - (*bolt->pos)[1], p[2] - (*bolt->pos)[2]), 250) << t;
        }
    }
    // Let go, the box lies where it was carried and is drawn there.
    v.w.combat.destroyMissile(*bolt);
    EXPECT_FALSE(v.box->owner);
    const std::optional<DrawFigure> dropped = boxView();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->world, seen->world);
}

TEST(WorldItemDrawing, RoomPictureWithItems) {
    View v;
    Framebuffer frame;
    v.w.picture.render(std::optional<std::string>("CAM1"), frame);
    EXPECT_TRUE(test::matchesExpected(test::indexed(frame), itemPictures, "items_in_room"));
}

}  // namespace
}  // namespace quorvane
