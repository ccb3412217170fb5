// Items held, placed and picked up: properties and hands, the pose in a hand (and no
// pose for a frame index below 0), the ground turn, dropping onto a floor or to foot
// level, keys made unique and reused, renaming, PLACEITEM's forms, finding an item by
// hand or nearest the player, the carrying tests, the pick-up candidate's reach, bands
// and cone, the pick-up key's choices, and stowing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/combat/ItemRules.h"
#include "core/world/World.h"
#include "support/ItemStage.h"

namespace quorvane {
namespace {

using test::ItemStage::Stage;
using Strings = std::vector<std::string>;

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& what = "") {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-9) << what << " component " << k;
}

TEST(ItemRules, RotTurnsTheTwoOtherRows) {
    const Mat3 z = ItemRules::rot(Mat3::identity, 64, 2);
    expectNear(z.r[0], {0, 1, 0});
    expectNear(z.r[1], {-1, 0, 0});
    expectNear(z.r[2], {0, 0, 1});
    // About y the sine is negated.
    const Mat3 y = ItemRules::rot(Mat3::identity, 64, 1);
    expectNear(y.r[0], {0, 0, -1});
    expectNear(y.r[2], {1, 0, 0});
    // Fractions of a unit count.
    const Mat3 x = ItemRules::rot(Mat3::identity, 32.5, 0);
    EXPECT_NEAR(x.r[1][1], std::cos(2 * std::numbers::pi * 32.5 / 256), 1e-12);
    EXPECT_EQ(ItemRules::rot(z, 0, 0), z);
}

TEST(WorldItemRules, PropertiesHandsAndMeshes) {
    Stage st("{ KEY\n<HANDEDNESS = \"rthand\">\n<NOTES = 5 \"a\">\n}\n{ ROCK\n<HANDEDNESS = \"\">\n}\n");
    World& w = *st.s.world;
    EXPECT_EQ(w.combat.itemProp("KEY", "notes"), (std::optional<Strings>(Strings{"5", "a"})));
    EXPECT_EQ(w.combat.itemProp("KEY", "NONE"), std::nullopt);
    EXPECT_EQ(w.combat.itemProp("NOBLOCK", "HANDEDNESS"), std::nullopt);

    const std::shared_ptr<Figure> bob = st.holder("BOB", {0, 0, 0});
    EXPECT_EQ(w.combat.itemHand(*st.item("K", "KEY")), "RTHAND");
    EXPECT_EQ(w.combat.itemHand(*st.item("B", "BOX")), "LTHAND");   // no block
    EXPECT_EQ(w.combat.attachHand(*bob, *st.item("K2", "KEY")), "RTHAND");

    // A mesh is read once; a type without a file, or with a broken one, has none.
    const std::shared_ptr<const EORMesh> box = w.combat.itemMesh("BOX");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->verts.size(), 8u);
    EXPECT_EQ(w.combat.itemMesh("BOX"), box);
    EXPECT_FALSE(w.combat.itemMesh("NOFILE"));
    EXPECT_TRUE(w.itemState.meshes.contains("NOFILE"));
}

TEST(WorldItemRules, AFigureWithoutTheItemsHandUsesItsOwn) {
    test::ScriptedWorld s([](test::SyntheticGame& game) {
        game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + "{ DUMMY\n<MY_HAND = \"chest\">\n}\n" +
                                       "{ SOLO\n<MY_HAND = \"head\">\n}\n");
    });
    s.load("{ KEY\n<HANDEDNESS = RTHAND>\n}\n");
    s.run("CREATEFIGURE \"DUMMY\" \"SOLO\"\nCREATEFIGURE \"DUMMY\" \"OTHER\"\n");
    World& w = *s.world;
    const Item key("KEY", "KEY", std::nullopt);
    // The sample figure has no RTHAND limb: its own hand by name first, then by type.
    EXPECT_EQ(w.combat.attachHand(*w.figure(std::optional<std::string>("SOLO")), key), "HEAD");
    EXPECT_EQ(w.combat.attachHand(*w.figure(std::optional<std::string>("OTHER")), key), "CHEST");
    EXPECT_EQ(w.combat.myHand(*w.figure(std::optional<std::string>("OTHER"))), std::optional<std::string>("CHEST"));
}

TEST(WorldItemRules, HandPoses) {
    Stage st("{ KEY\n<ON_RTHAND = \"10X\">\n<ON_LTHAND = \"90K\" \"5LENGTH\">\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Figure> bob = st.holder("BOB", {1000, 2000, 0});
    const std::shared_ptr<Item> right = st.held("R", "KEY", *bob, "RTHAND");
    const std::shared_ptr<Item> left = st.held("L", "KEY", *bob, "LTHAND");

    // 10 cm along x is 204 units, from the end of the hand limb (100 along y).
    const auto r = w.combat.handPose(*bob, *right);
    ASSERT_TRUE(r);
    expectNear(r->at, {204, 100, 0});
    EXPECT_EQ(r->m, Mat3::identity);

    // 90 degrees about z turns the item's y axis onto -x; 5 cm of length (102 units)
    // follow it.
    const auto l = w.combat.handPose(*bob, *left);
    ASSERT_TRUE(l);
    expectNear(l->m.r[1], {-1, 0, 0});
    expectNear(l->at, {-102, 100, 0});

    // In the world: moved to the figure and turned by its heading.
    bob->heading = 90;
    const auto placed = w.combat.itemWorldPose(*right);
    ASSERT_TRUE(placed);
    const auto byScene = Scene::place({r->at}, *bob->pos, -90).front();
    expectNear(placed->at, byScene);
    EXPECT_EQ(w.combat.itemEnginePos(*right), std::optional<Vec3>(placed->at));

    // No pose without frames, below the first frame, without a slot or such a limb; a
    // frame index past the end holds to the last frame.
    struct Case {
        std::string what;
        std::function<void(Figure&, Item&)> change;
        bool posed;
    };
    const std::vector<Case> cases = {
        {"index past the end", [](Figure& f, Item&) { f.idx = 99; }, true},
        {"index below 0", [](Figure& f, Item&) { f.idx = -1; }, false},
        {"no frames", [](Figure& f, Item&) { f.frames.reset(); }, false},
        {"no slot", [](Figure&, Item& i) { i.slot.reset(); }, false},
        {"no such limb", [](Figure&, Item& i) { i.slot = "INVENTORY"; }, false},
    };
    for (const Case& c : cases) {
        Figure f = *bob;
        Item i = *right;
        c.change(f, i);
        EXPECT_EQ(w.combat.handPose(f, i).has_value(), c.posed) << c.what;
    }
}

TEST(WorldItemRules, DroppingPutsTheItemOnTheFloorAtTheHand) {
    Stage st("{ BOX\n<ON_GROUND = \"0\" \"180\" \"0\">\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Figure> bob = st.holder("BOB", {1000, 2000, 300});
    const std::shared_ptr<Item> box = st.held("B", "BOX", *bob, "RTHAND");
    // Turned over about y, the box's top (200) is its lowest point: lifted by 200.
    const Mat3 ground = w.combat.groundMatrix(*box);
    expectNear(ground.r[2], {0, 0, -1});
    w.combat.dropItem(*bob, *box);
    EXPECT_FALSE(box->owner);
    EXPECT_FALSE(box->slot);
    ASSERT_TRUE(box->pos);
    expectNear(*box->pos, {1000, 2100, test::ItemStage::floorTop + 200.0});
    EXPECT_EQ(box->matrix, std::optional<Mat3>(ground));

    // Over no floor: at the figure's feet; a type without a mesh is not lifted.
    const std::shared_ptr<Item> key = st.held("K", "NOMESH", *bob, "LTHAND");
    w.motion.setPos(*bob, {30000, 30000, 500}, true);
    bob->area.reset();
    bob->footOverride = 120;
    w.combat.dropItem(*bob, *key);
    expectNear(*key->pos, {30000, 30100, 380});
}

TEST(WorldItemRegistry, KeysAreReusedOnceFree) {
    Stage st;
    st.s.run("CREATEITEM \"KEY\"\nCREATEITEM \"KEY\"\nCREATEITEM \"KEY\"\n");
    EXPECT_EQ(st.s.world->items.keys(), (Strings{"KEY", "KEY#2", "KEY#3"}));
    st.s.run("KILLCURITEM\n", test::ScriptedWorld::as(std::nullopt, "KEY"));
    st.s.run("CREATEITEM \"KEY\"\n");
    EXPECT_EQ(st.s.world->items.keys(), (Strings{"KEY#2", "KEY#3", "KEY"}));
}

TEST(WorldItemRegistry, RenamingMovesKeyRecordProcessesAndTargets) {
    Stage st;
    World& w = *st.s.world;
    const std::shared_ptr<Item> a = st.item("A", "KEY");
    st.item("B", "KEY");
    st.item("C", "KEY");
    st.s.vm->objects["A"] = ScriptRecord{ScriptValue(int64_t(9))};
    st.s.load("{ WAITER\nWAIT 100\n}\n");
    const ScriptProcessPtr waiter = st.s.vm->spawn("WAITER", {}, test::ScriptedWorld::as(std::nullopt, "A"));
    w.itemState.pickTargets["BOB"] = "A";

    w.combat.renameItem(*a, "A");  // its own name: nothing changes
    EXPECT_EQ(w.items.keys(), (Strings{"A", "B", "C"}));

    w.combat.renameItem(*a, "B");
    EXPECT_EQ(w.items.keys(), (Strings{"B#2", "B", "C"}));
    EXPECT_EQ(a->key, "B#2");
    EXPECT_EQ(a->name, "B");
    EXPECT_EQ(st.s.vm->objects.count("A"), 0u);
    EXPECT_EQ(st.s.vm->objects.at("B#2")[0], ScriptValue(int64_t(9)));
    EXPECT_EQ(waiter->curItem, std::optional<std::string>("B#2"));
    EXPECT_EQ(w.itemState.pickTargets.at("BOB"), "B#2");
}

TEST(WorldItemRegistry, PlacingAnItem) {
    Stage st("{ KEY\n<HANDEDNESS = RTHAND>\n<ON_GROUND = \"90K\">\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Figure> bob = st.holder("BOB", {1000, 2000, 0});
    using Args = std::vector<ScriptValue>;
    const auto i = [](int64_t v) { return ScriptValue(v); };

    // CARRY goes into the item's hand and refuses it when full, the other hand free.
    const std::shared_ptr<Item> first = st.lying("K1", "KEY", {0, 0, 0});
    const std::shared_ptr<Item> second = st.lying("K2", "KEY", {5, 5, 0});
    EXPECT_TRUE(w.combat.placeItem(bob, first, "carry", {}));
    EXPECT_EQ(first->slot, std::optional<std::string>("RTHAND"));
    EXPECT_FALSE(first->pos);
    EXPECT_FALSE(w.combat.placeItem(bob, second, "CARRY", {}));
    EXPECT_FALSE(w.combat.placeItem(nullptr, second, "CARRY", {}));
    EXPECT_FALSE(second->owner);
    EXPECT_EQ(second->pos, std::optional<Vec3>(Vec3{5, 5, 0}));
    // A hand named directly takes a second item; the earlier one is the hand's.
    EXPECT_TRUE(w.combat.placeItem(bob, second, "RTHAND", {}));
    EXPECT_EQ(w.combat.findItem(bob.get(), "rthand"), first);

    // COORDS: script units of 256, a value that is not an integer counts 0; fewer than
    // three values place nothing.
    const std::shared_ptr<Item> third = st.item("K3", "KEY");
    EXPECT_FALSE(w.combat.placeItem(bob, third, "COORDS", {i(1), i(2)}));
    EXPECT_FALSE(third->pos);
    EXPECT_TRUE(w.combat.placeItem(nullptr, third, "COORDS", {i(1), i(2), ScriptValue("x")}));
    EXPECT_EQ(third->pos, std::optional<Vec3>(Vec3{256, 512, 0}));
    ASSERT_TRUE(third->matrix);
    expectNear(third->matrix->r[0], {0, 1, 0});
    EXPECT_TRUE(w.combat.placeItem(nullptr, third, "WAYPT", {ScriptValue("spot")}));
    EXPECT_EQ(third->pos, std::optional<Vec3>(Vec3{700, 800, 0}));
    EXPECT_FALSE(w.combat.placeItem(nullptr, third, "WAYPT", {ScriptValue("nowhere")}));
    EXPECT_FALSE(w.combat.placeItem(nullptr, third, "WAYPT", Args{}));
    EXPECT_EQ(third->pos, std::optional<Vec3>(Vec3{700, 800, 0}));

    // A limb of the figure takes the item off the ground; any other word keeps its place.
    EXPECT_TRUE(w.combat.placeItem(bob, third, "belt", {}));
    EXPECT_EQ(third->slot, std::optional<std::string>("BELT"));
    EXPECT_EQ(third->owner, std::optional<std::string>("BOB"));
    EXPECT_TRUE(third->pos);
    EXPECT_TRUE(w.combat.placeItem(bob, third, "body", {}));
    EXPECT_FALSE(third->pos);
    // Without a figure the present owner stays.
    EXPECT_TRUE(w.combat.placeItem(nullptr, third, "INVENTORY", {}));
    EXPECT_EQ(third->owner, std::optional<std::string>("BOB"));

    // GROUND drops at the hand; it needs a figure.
    EXPECT_FALSE(w.combat.placeItem(nullptr, first, "GROUND", {}));
    EXPECT_TRUE(w.combat.placeItem(bob, first, "GROUND", {}));
    EXPECT_FALSE(first->owner);
    EXPECT_TRUE(first->pos);
}

TEST(WorldItemRegistry, FindingAndCarrying) {
    Stage st;
    World& w = *st.s.world;
    st.s.run("CREATEFIGURE \"player\" \"HOLDER\"\n");
    const std::shared_ptr<Figure> me = w.player();
    ASSERT_TRUE(me);
    w.motion.setPos(*me, {0, 0, 0}, true);
    // Distances are cut to whole units: 700.9 and 700.2 tie, and the first wins.
    const std::shared_ptr<Item> a = st.lying("A", "COIN", {700.9, 0, 0});
    st.lying("B", "COIN", {0, 700.2, 0});
    EXPECT_EQ(w.combat.findItem(nullptr, "coin"), a);
    const std::shared_ptr<Item> c = st.lying("C", "COIN", {0, -699, 0});
    EXPECT_EQ(w.combat.findItem(nullptr, "COIN"), c);
    EXPECT_EQ(w.combat.findItem(nullptr, "B")->key, "B");  // by name
    EXPECT_EQ(w.combat.findItem(nullptr, "LTHAND"), nullptr);

    // An owned item counts from its hand, else from its owner.
    const std::shared_ptr<Figure> bob = st.holder("BOB", {5000, 0, 0});
    const std::shared_ptr<Item> key = st.held("KEY", "KEY", *bob, "LTHAND");
    st.held("SPARE", "KEY", *bob, "INVENTORY");
    EXPECT_EQ(w.combat.itemEnginePos(*key), std::optional<Vec3>(Vec3{5000, 100, 0}));
    EXPECT_EQ(w.combat.itemEnginePos(**w.items.find("SPARE")), bob->pos);

    struct Case {
        std::string where;
        std::optional<std::string> what;
        bool carrying;
    };
    const std::vector<Case> cases = {
        {"INVENTORY", "KEY", false},  // the first KEY found is in a hand
        {"ANYWHERE", "key", true},    {"INVENTORY", "SPARE", true}, {"LTHAND", "KEY", true},
        {"ltHand", "key", true},      {"LTHAND", "SPARE", false},   // the hand compares types
        {"RTHAND", "KEY", false},     {"ANYWHERE", std::nullopt, false},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(w.combat.isCarryingItem(bob.get(), t.where, t.what), t.carrying)
            << t.where << " " << t.what.value_or("-");
    }
    EXPECT_FALSE(w.combat.isCarryingItem(nullptr, "ANYWHERE", std::string("KEY")));

    const ScriptProcessPtr found =
        st.s.run("SETCURRENTITEM(\"spare\")\nSETCURRENTITEM(\"nothing\")\n", test::ScriptedWorld::as("BOB"));
    EXPECT_EQ(found->curItem, std::optional<std::string>("SPARE"));  // kept when nothing is found
}

TEST(WorldPickup, TheCandidate) {
    // At heading 0 the figure faces -y.
    struct Case {
        std::string what;
        std::vector<Vec3> items;
        std::optional<size_t> chosen;
    };
    const std::vector<Case> cases = {
        {"2300 straight ahead", {{0, -2300, 0}}, 0},
        {"2310 straight ahead", {{0, -2310, 0}}, std::nullopt},
        {"a nearer band only replaces", {{0, -700, 0}, {0, -600, 0}}, 0},
        {"a nearer band", {{0, -700, 0}, {0, -500, 0}}, 1},
        {"30 degrees aside", {{1000 * std::sin(0.5236), -1000 * std::cos(0.5236), 0}}, 0},
        {"61 degrees aside", {{1000 * std::sin(1.0647), -1000 * std::cos(1.0647), 0}}, std::nullopt},
        {"behind", {{0, 1000, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Stage st;
        const std::shared_ptr<Figure> bob = st.holder("BOB", {0, 0, 0});
        std::vector<std::shared_ptr<Item>> made;
        for (const Vec3& at : c.items) made.push_back(st.lying("I", "KEY", at));
        const std::shared_ptr<Item> got = st.s.world->combat.pickupCandidate(*bob, 2304, 60);
        EXPECT_EQ(got, c.chosen ? made[*c.chosen] : nullptr) << c.what;
    }
}

TEST(WorldPickup, HeldItemsMissilesAndDeadFigures) {
    Stage st;
    World& w = *st.s.world;
    const std::shared_ptr<Figure> bob = st.holder("BOB", {0, 0, 0});
    auto missile = std::make_shared<Missile>("DART", "DART");
    missile->pos = Vec3{0, -500, 0};
    w.addItem(missile);
    st.held("HELD", "KEY", *bob, "LTHAND");
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), nullptr);

    // Near a dead figure with something to search, 4096 in every direction.
    const std::shared_ptr<Item> behind = st.lying("BEHIND", "KEY", {0, 3000, 0});
    const std::shared_ptr<Figure> body = st.holder("BODY", {2047, 0, 0});
    st.s.vm->objects["BODY"] = ScriptRecord{ScriptValue(int64_t(0)), {}, {}, {}, {}, ScriptValue(int64_t(100))};
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), behind);
    w.motion.setPos(*body, {2048, 0, 0}, true);
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), nullptr);
    w.motion.setPos(*body, {100, 0, 0}, true);
    body->hidden = true;
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), nullptr);
    body->hidden = false;
    st.s.vm->objects["BODY"][0] = ScriptValue(int64_t(1));  // alive
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), nullptr);
    // Without a position there is nothing to take.
    bob->pos.reset();
    EXPECT_EQ(w.combat.pickupCandidate(*bob, 2304, 60), nullptr);
}

TEST(WorldPickup, ThePickUpKey) {
    struct Case {
        std::string what;
        bool left, right;
        std::optional<std::string> candidateHand;  // none: no candidate
        std::optional<std::string> motion;         // none: nothing started
        bool targetRecorded;
    };
    const std::vector<Case> cases = {
        {"left full, right-handed candidate", true, false, "RTHAND", "PICK_UP_RTHAND", false},
        {"left full, left-handed candidate", true, false, "LTHAND", "PUT_DOWN_LTHAND", false},
        {"both full, right-handed candidate", true, true, "RTHAND", "PUT_DOWN_LTHAND", false},
        {"left full, nothing near", true, false, std::nullopt, "PUT_DOWN_LTHAND", false},
        {"empty, left-handed candidate", false, false, "LTHAND", "PICK_UP_LTHAND", true},
        {"right full, left-handed candidate", false, true, "LTHAND", "PICK_UP_LTHAND", true},
        {"empty, right-handed candidate", false, false, "RTHAND", "PICK_UP_RTHAND", true},
        {"right full, right-handed candidate", false, true, "RTHAND", "PUT_DOWN_RTHAND", false},
        {"right full, nothing near", false, true, std::nullopt, "PUT_DOWN_RTHAND", false},
        {"empty, nothing near", false, false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        Stage st("{ RKEY\n<HANDEDNESS = RTHAND>\n}\n{ LKEY\n<HANDEDNESS = LTHAND>\n}\n");
        World& w = *st.s.world;
        const std::shared_ptr<Figure> me = st.holder("ME", {0, 0, 0});
        if (c.left) st.held("L", "LKEY", *me, "LTHAND");
        if (c.right) st.held("R", "RKEY", *me, "RTHAND");
        std::shared_ptr<Item> candidate;
        if (c.candidateHand) candidate = st.lying("NEAR", c.candidateHand == "RTHAND" ? "RKEY" : "LKEY", {0, -300, 0});
        EXPECT_EQ(w.combat.playerPickup(*me), c.motion.has_value()) << c.what;
        if (c.motion) {
            EXPECT_EQ(me->motion, c.motion) << c.what;
        }
        EXPECT_EQ(w.itemState.pickTargets.contains("ME"), c.targetRecorded) << c.what;
        if (c.targetRecorded) {
            EXPECT_EQ(w.itemState.pickTargets.at("ME"), candidate->key) << c.what;
        }
    }
}

TEST(WorldPickup, AScriptBlockReplacesTheMotionAndARunningOneIsNotRestarted) {
    Stage st("{ HOLDER_PICK_UP_LTHAND\nWAIT 100\n}\n");
    World& w = *st.s.world;
    const std::shared_ptr<Figure> me = st.holder("ME", {0, 0, 0});
    EXPECT_TRUE(w.combat.startItemMotion(*me, "PICK_UP_LTHAND"));
    EXPECT_NE(me->motion, std::optional<std::string>("PICK_UP_LTHAND"));
    EXPECT_TRUE(w.combat.startItemMotion(*me, "PUT_DOWN_RTHAND"));
    EXPECT_EQ(me->motion, std::optional<std::string>("PUT_DOWN_RTHAND"));
    EXPECT_FALSE(w.combat.startItemMotion(*me, "PUT_DOWN_RTHAND"));
    me->finished = true;
    EXPECT_TRUE(w.combat.startItemMotion(*me, "PUT_DOWN_RTHAND"));
}

TEST(WorldPickup, Stowing) {
    Stage st;
    const std::shared_ptr<Figure> me = st.holder("ME", {0, 0, 0});
    const std::shared_ptr<Figure> other = st.holder("OTHER", {0, 0, 0});
    struct Case {
        std::string slot;
        bool mine;
        bool stowed;
    };
    for (const Case& c : std::vector<Case>{{"LTHAND", true, true},
                                           {"RTHAND", true, true},
                                           {"INVENTORY", true, false},
                                           {"BODY", true, false},
                                           {"LTHAND", false, false}}) {
        const std::shared_ptr<Item> item = st.held("I", "KEY", c.mine ? *me : *other, c.slot);
        EXPECT_EQ(CombatPart::stowItem(*me, *item), c.stowed) << c.slot;
        EXPECT_EQ(item->slot, std::optional<std::string>(c.stowed ? "INVENTORY" : c.slot)) << c.slot;
    }
}

}  // namespace
}  // namespace quorvane
