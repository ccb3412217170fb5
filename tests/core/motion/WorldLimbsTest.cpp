// Figures held in a limb and items put away from a hand, through the script machine:
// GRABCRITTER and the per-tick placement following the holder's limb through a walk
// cycle (checked against the skeleton's own solve), the hold property in its number
// and word forms, RELEASEFROMLIMB, a holder leaving the world, FREEHAND for either
// hand, and the statements' warnings.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/combat/ItemRules.h"
#include "core/picture/Scene.h"
#include "core/world/World.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::limbFrame;
using test::motionPlan;
using test::ScriptedWorld;

// Indexes pose.start and pose.rot in the expected values, while the scripts name the same limb
// RLEG. The two must stay in step if the sample skeleton's limb order changes.
constexpr size_t rightLeg = 4;  // the sample skeleton's RLEG

// "HANDY": the sample skeleton with a walk whose legs swing and a put-down motion. The
// held figures: PET (type VOD) and the type GRUB, with their hold properties.
void addHandy(test::SyntheticGame& game, const std::string& holds) {
    // WALK has four frames that differ from one another, and the walk test steps through them by
    // index 0 to 3. Changing the number of frames here means changing that loop too.
    test::addFigureType(game.builder, "HANDY",
                        {motionPlan("STAND", {limbFrame(0), limbFrame(0)}, {254}),
                         motionPlan("WALK",
                                    {limbFrame(0), limbFrame(0, {8, 0, 0}, 16), limbFrame(0, {0, 4, 0}, -16),
                                     limbFrame(10, {0, 0, 8}, 32)},
                                    {254}),
                         motionPlan("PUT_DOWN_RTHAND", {limbFrame(0), limbFrame(0)}, {1})});
    // The text in holds goes after the stock figure script, so each test can add property blocks
    // for PET or for its type VOD without touching the sample game.
    game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + holds);
}

// A world with HOLDER, of the type HANDY, and PET, of the type VOD. Figures enter the world in the
// order they are added, which the release test relies on.
struct Holding {
    ScriptedWorld s;
    std::shared_ptr<Figure> holder;
    std::shared_ptr<Figure> pet;

    explicit Holding(const std::string& holds = "")
        : s([&holds](test::SyntheticGame& game) { addHandy(game, holds); }) {
        // Off the origin and turned by 90, so that a placement which left out the holder's
        // position or heading would miss the expected points.
        holder = add("HOLDER", "HANDY", Vec3{1000, 2000, 0}, 90);
        pet = add("PET", "VOD", Vec3{0, 0, 0}, 0);
    }
    // The motion is set before the figure joins the world, so its frames are there when a test
    // solves the skeleton from them.
    std::shared_ptr<Figure> add(const std::string& name, const std::string& type, const Vec3& at, double heading) {
        auto f = std::make_shared<Figure>(name, type, s.world->asset(type), at, heading, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->setMotion("STAND", true, false, false, false);
        s.world->figures.set(name, f);
        return f;
    }
    // Runs a script with the named figure as its current one. The process is handed back so that a
    // test can read its locals and see how far it got.
    ScriptProcessPtr as(const std::string& figure, const std::string& body) {
        return s.run(body, ScriptedWorld::as(figure));
    }
    bool warned(const std::string& text) const {
        return std::find(s.world->warnings.begin(), s.world->warnings.end(), text) != s.world->warnings.end();
    }
};

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 times(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// Compares within a tolerance because the expected point is put together from separate vector
// steps, whose rounding need not match the world's own to the last bit.
void expectNear(const Vec3& got, const Vec3& want) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "axis " << i;
}

TEST(WorldLimbs, HeldFigureFollowsTheLimbThroughAWalk) {
    // Seven plain numbers stand for I, J, K, LENGTH, X, Y and Z in that order, so the 10 in fifth
    // place is an X offset.
    Holding h("{ PET\n<ON_RLEG = 0 0 0 0 10 0 0>\n}\n");
    // Figure and limb are written in lower case, yet the link is stored as HOLDER and RLEG.
    h.as("HOLDER", "GRABCRITTER \"pet\" \"rleg\"\n");
    ASSERT_EQ(h.pet->limbHolder, (Figure::LimbHolder{"HOLDER", "RLEG"}));
    h.holder->setMotion("WALK", true, false, false, false);
    const Skeleton& skeleton = h.holder->assets->assets.skeleton;
    std::vector<Vec3> seen;
    for (int64_t idx = 0; idx < 4; ++idx) {
        SCOPED_TRACE(idx);
        // The frame is chosen by hand and the placement called directly, so no tick can advance
        // the motion between the placement and the solve below.
        h.holder->idx = idx;
        h.s.world->motion.placeLimbHeld();
        const SkeletonPose pose = skeleton.solve(&(*h.holder->frames)[size_t(idx)]);
        const Mat3& r = pose.rot[rightLeg];
        // The leg's end, then 10 cm (204 units) along the leg's own x axis.
        const Vec3 local = add(add(pose.start[rightLeg], times(r.r[1], 50)), times(r.r[0], 204));
        // The local point goes from the model into the world by the holder's position and its
        // heading of 90, negated.
        const Vec3 want = Scene::place({local}, {1000, 2000, 0}, -90).front();
        expectNear(*h.pet->pos, want);
        // A held figure is put in place, not walked there: with the previous position equal to the
        // new one, no step is left between them.
        EXPECT_EQ(h.pet->prevPos, h.pet->pos);
        EXPECT_EQ(h.pet->lastGood, h.pet->pos);
        // Kept for the comparisons after the loop. Without them, a walk whose leg stood still
        // would pass every check above.
        seen.push_back(*h.pet->pos);
    }
    // The swing moves the held figure from frame to frame.
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[2], seen[3]);
}

// Asks for the held position directly, without grabbing first, and compares it with a point built
// from the solved limb. Each case starts at the end of the leg, 50 units along its y axis, and
// adds what the property says.
TEST(WorldLimbs, HoldProperties) {
    struct Case {
        const char* name;
        const char* holds;
        // The local point from the limb's start S, rotation R and length.
        std::function<Vec3(const Vec3&, const Mat3&)> local;
    };
    // Expected lengths fit 2048 units to 100 cm with the fraction dropped towards zero: 10 gives
    // 204.8, so 204, and -20 gives -409.6, so -409. Angles fit 256 steps to a full turn: 90
    // degrees is 64 and 45 is 32.
    const Case cases[] = {
        {"no property: the end of the limb", "",
         [](const Vec3& s, const Mat3& r) { return add(s, times(r.r[1], 50)); }},
        {"LENGTH 10 in plain numbers", "{ PET\n<ON_RLEG = 0 0 0 10 0 0 0>\n}\n",
         [](const Vec3& s, const Mat3& r) { return add(add(s, times(r.r[1], 50)), times(r.r[1], 204)); }},
        {"the words 90I and 5LENGTH", "{ PET\n<ON_RLEG = \"90I\" \"5LENGTH\">\n}\n",
         [](const Vec3& s, const Mat3& r) {
             // The quarter turn bends only the LENGTH part; the 50 units to the leg's end still
             // run along the unturned limb.
             return add(add(s, times(r.r[1], 50)), times(r.rotated(64, 0).r[1], 102));
         }},
        {"Y and Z along the limb's own axes", "{ PET\n<ON_RLEG = 0 0 0 0 0 -10 5>\n}\n",
         [](const Vec3& s, const Mat3& r) { return add(add(s, times(r.r[1], 50)), r.apply({0, -204, 102})); }},
        {"angles turn LENGTH about K, then I, then J", "{ PET\n<ON_RLEG = 45 -90 180 10 0 0 0>\n}\n",
         [](const Vec3& s, const Mat3& r) {
             // The order matters, since turns about different axes do not commute: K's 180 degrees
             // (128) comes first, then I's 45 (32), then J's -90 (-64).
             const Mat3 turned = r.rotated(128, 2).rotated(32, 0).rotated(-64, 1);
             return add(add(s, times(r.r[1], 50)), times(turned.r[1], 204));
         }},
        {"the type's property when the figure has none", "{ VOD\n<EXTENT = 25 25 190>\n<ON_RLEG = \"-20X\">\n}\n",
         [](const Vec3& s, const Mat3& r) { return add(add(s, times(r.r[1], 50)), r.apply({-409, 0, 0})); }},
        {"the figure's own before its type's",
         "{ VOD\n<EXTENT = 25 25 190>\n<ON_RLEG = \"-20X\">\n}\n{ PET\n<ON_RLEG = \"20Z\">\n}\n",
         [](const Vec3& s, const Mat3& r) { return add(add(s, times(r.r[1], 50)), r.apply({0, 0, 409})); }},
    };
    // In the last case the figure's property replaces its type's and is not merged with it: the
    // expected offset is Z 409 alone, without the type's X of -409.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holding h(c.holds);
        // The holder has not been advanced since it was made, so the first STAND frame is the one
        // to solve.
        const SkeletonPose pose = h.holder->assets->assets.skeleton.solve(&(*h.holder->frames)[0]);
        const std::optional<Vec3> got = h.s.world->motion.limbHeldPose(*h.holder, *h.pet, "rleg");
        ASSERT_TRUE(got);
        expectNear(*got, Scene::place({c.local(pose.start[rightLeg], pose.rot[rightLeg])}, {1000, 2000, 0}, -90).front());
    }

    Holding h;
    // An unknown limb gives no position, and neither does a known limb once the holder has no
    // frames.
    EXPECT_FALSE(h.s.world->motion.limbHeldPose(*h.holder, *h.pet, "TAIL"));
    h.holder->frames.reset();
    EXPECT_FALSE(h.s.world->motion.limbHeldPose(*h.holder, *h.pet, "RLEG"));
}

TEST(WorldLimbs, ReleaseAndHolderLeaving) {
    Holding h;
    const std::shared_ptr<Figure> other = h.add("OTHER", "VOD", Vec3{5, 5, 5}, 0);
    // One limb can hold two figures at once. PET joined the world before OTHER, so it is the one
    // released first.
    h.as("HOLDER", "GRABCRITTER \"pet\" \"RLEG\"\nGRABCRITTER \"other\" \"RLEG\"\n");
    // Only the first held figure in figure order is let go.
    h.as("HOLDER", "RELEASEFROMLIMB \"rleg\"\n");
    EXPECT_FALSE(h.pet->limbHolder);
    EXPECT_TRUE(other->limbHolder);

    // Places OTHER at the limb before the holder goes, so that the position saved next is a held
    // one and not its starting point (5, 5, 5).
    h.s.world->motion.placeLimbHeld();
    const Vec3 last = *other->pos;
    h.s.world->figures.remove("HOLDER");
    // The placement after the holder's removal is where the link is expected to be gone, with the
    // figure left at its last held position.
    h.s.world->motion.placeLimbHeld();
    EXPECT_FALSE(other->limbHolder);
    EXPECT_EQ(*other->pos, last);
}

TEST(WorldLimbs, Warnings) {
    struct Case {
        const char* body;
        std::optional<std::string> curFig;
        const char* warning;
    };
    // A missing limb, a number in its place and an empty object name share one error. An absent
    // current figure has its own.
    const Case cases[] = {
        {"GRABCRITTER \"pet\"\n", "HOLDER", "GRABCRITTER: needs an object and a limb (error 0x123)"},
        {"GRABCRITTER \"pet\" 5\n", "HOLDER", "GRABCRITTER: needs an object and a limb (error 0x123)"},
        {"GRABCRITTER \"\" \"RLEG\"\n", "HOLDER", "GRABCRITTER: needs an object and a limb (error 0x123)"},
        {"GRABCRITTER \"pet\" \"RLEG\"\n", std::nullopt, "GRABCRITTER: no current figure (error 0x4d)"},
        {"RELEASEFROMLIMB\n", "HOLDER", "RELEASEFROMLIMB: needs a limb (error 0x4f)"},
        {"RELEASEFROMLIMB \"RLEG\"\n", std::nullopt, "RELEASEFROMLIMB: no current figure (error 0x4d)"},
        {"RELEASEFROMLIMB \"tail\"\n", "HOLDER", "RELEASEFROMLIMB TAIL: HANDY has no such limb (error 0x126)"},
        {"FREEHAND \"LTHAND\"\n", std::nullopt, "FREEHAND: no current figure (error 0x4d)"},
        {"FREEHAND\n", "HOLDER", "FREEHAND: needs a hand (error 0x4f)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Holding h;
        // Does not use the fixture's helper, which takes a plain string and so could not express a
        // missing current figure.
        h.s.run(c.body, ScriptedWorld::as(c.curFig));
        // The whole list is compared, so a second warning, or one raised while setting up, fails
        // the case as well.
        EXPECT_EQ(h.s.world->warnings, std::vector<std::string>{c.warning});
        EXPECT_FALSE(h.pet->limbHolder);
    }
    // A limb the holder lacks is taken as given; the held figure then stays put.
    Holding h;
    // Unlike RELEASEFROMLIMB, which warns about the same name, grabbing does not check the limb
    // against the skeleton.
    h.as("HOLDER", "GRABCRITTER \"pet\" \"tail\"\n");
    EXPECT_EQ(h.pet->limbHolder, (Figure::LimbHolder{"HOLDER", "TAIL"}));
    h.s.world->motion.placeLimbHeld();
    EXPECT_EQ(*h.pet->pos, (Vec3{0, 0, 0}));
}

TEST(WorldLimbs, FreeHand) {
    Holding h;
    // The item gets a position on purpose, so that the test can see stowing clear it.
    const auto held = [&h](const std::string& name, const std::string& slot) {
        auto item = std::make_shared<Item>(name, "CUP", std::optional<std::string>("HOLDER"));
        item->slot = slot;
        item->pos = Vec3{1, 2, 3};
        return h.s.world->addItem(item);
    };
    const std::shared_ptr<Item> left = held("LEFTCUP", "LTHAND");
    const std::shared_ptr<Item> right = held("RIGHTCUP", "RTHAND");

    // The left hand is emptied at once, and the script goes straight on.
    ScriptProcessPtr p = h.as("HOLDER", "FREEHAND \"lthand\"\n~1 = 5\n");
    EXPECT_EQ(left->slot, std::optional<std::string>("INVENTORY"));
    EXPECT_FALSE(left->pos);
    EXPECT_EQ(p->locals[1], ScriptValue(int64_t(5)));

    // The right hand plays the put-down motion and waits for it; the item stays in hand.
    h.holder->manualControl = true;
    p = h.as("HOLDER", "FREEHAND \"RTHAND\"\n~1 = 5\n");
    EXPECT_EQ(h.holder->motion, std::optional<std::string>("PUT_DOWN_RTHAND"));
    EXPECT_FALSE(h.holder->manualControl);
    EXPECT_EQ(right->slot, std::optional<std::string>("RTHAND"));
    // The local is still 0, which shows the script waiting at FREEHAND: the assignment after it
    // has not run.
    EXPECT_EQ(p->locals[1], ScriptValue(int64_t(0)));
    h.s.ticks(2);
    EXPECT_EQ(p->locals[1], ScriptValue(int64_t(0)));
    // Marks the motion as ended by hand. The two ticks before this did not release the script; the
    // two after it do.
    h.holder->finished = true;
    h.s.ticks(2);
    EXPECT_EQ(p->locals[1], ScriptValue(int64_t(5)));

    // Nothing in that hand: nothing happens.
    p = h.as("PET", "FREEHAND \"RTHAND\"\n~1 = 5\n");
    EXPECT_EQ(h.pet->motion, std::optional<std::string>("STAND"));
    EXPECT_EQ(p->locals[1], ScriptValue(int64_t(5)));

    // Stowing asks for a hand of that very figure.
    EXPECT_FALSE(CombatPart::stowItem(*h.pet, *right));
    // Here the figure is the owner, so it is the slot, no longer a hand, that makes stowing
    // refuse.
    right->slot = "INVENTORY";
    EXPECT_FALSE(CombatPart::stowItem(*h.holder, *right));
}

TEST(ItemRules, NumberWords) {
    struct Case {
        std::vector<std::string> words;
        std::map<std::string, int64_t> numbers;
    };
    // A bare number is named by its place: first I, second J, third K, and a fourth is dropped.
    // Names are raised to capitals. A word without digits, with anything between number and name
    // or after the name, or too big for 64 bits yields nothing. When a name comes twice the later
    // value wins, so Z ends as 1, and the lowest 64-bit value is still read in full.
    const Case cases[] = {
        {{"10X", "-5Y", "3", "0"}, {{"X", 10}, {"Y", -5}, {"K", 3}}},
        {{"90i", "5length"}, {{"I", 90}, {"LENGTH", 5}}},
        {{"1", "2", "3", "4"}, {{"I", 1}, {"J", 2}, {"K", 3}}},
        {{"X", "-", "5_X", "5X2", "5.0X", "99999999999999999999X"}, {}},
        {{"-9223372036854775808Z", "1Z"}, {{"Z", 1}}},
        {{"-9223372036854775808Z"}, {{"Z", std::numeric_limits<int64_t>::min()}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ItemRules::parseNumbers(c.words), c.numbers);
}

}  // namespace
}  // namespace quorvane
