// Motion events walked with a figure's frames: event lists read from the motion files
// its BED names, fired once per pass over their frame, skipped frames caught up, the
// end byte holding the walk, and a looping motion's restart; the drop, take and fire
// events on items and their script blocks.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/BodyWriter.h"
#include "support/IFFWriter.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;
using Cues = std::vector<int64_t>;

std::vector<MotionFrame> frames(int n) { return std::vector<MotionFrame>(size_t(n), test::limbFrame(0)); }

// The type WALKER: STAND, CUES (frame k cues sound k + 1 ... on four frames), HALT
// (cue 1, the end byte, then cues that never fire), PICK (drop, take, mark 1) and
// SHOOT (fire on frame 1).
std::vector<test::BodyWriter::MotionPlan> walkerMotions() {
    return {
        test::motionPlan("STAND", frames(2), {254}),
        test::motionPlan("CUES", frames(4), {252, 1, 251, 2, 250, 3, 249}),
        test::motionPlan("HALT", frames(3), {252, 254, 251, 1, 250}),
        test::motionPlan("PICK", frames(2), {238, 239, 1}),
        test::motionPlan("SHOOT", frames(2), {1, 240}),
    };
}

struct Stage {
    ScriptedWorld s{[](test::SyntheticGame& game) {
        test::addFigureType(game.builder, "WALKER", walkerMotions());
        game.script("FIGURES.SCP", test::SyntheticGame::figuresScript() + "{ WALKER\n<EXTENT = 20 20 180>\n}\n");
    }};
    std::shared_ptr<Figure> bob;
    Cues cues;

    explicit Stage(bool asPlayer = false) {
        s.load("{ GUN\n<IS_WEAPON = 1>\n}\n{ ROCK\n<IS_WEAPON = 0>\n}\n");
        s.run(asPlayer ? "CREATEFIGURE \"player\" \"WALKER\"\n" : "CREATEFIGURE \"WALKER\" \"BOB\"\n");
        bob = s.world->figure(std::optional<std::string>(asPlayer ? "WALKER" : "BOB"));
        s.world->motion.setPos(*bob, Vec3{0, 0, 0}, false);
        s.world->audio.motionCueProbe = [this](Figure&, int64_t cue) { cues.push_back(cue); };
    }

    // Shows frame `idx` of the current motion and walks; the cues it fired.
    Cues at(int64_t idx) {
        cues.clear();
        bob->idx = idx;
        s.world->combat.motionEvents(*bob);
        return cues;
    }

    std::shared_ptr<Item> item(const std::string& name, const std::string& type, std::optional<std::string> owner,
                               std::optional<std::string> slot, std::optional<Vec3> pos = std::nullopt) {
        auto made = std::make_shared<Item>(name, type, owner);
        made->slot = std::move(slot);
        made->pos = pos;
        s.world->items.set(name, made);
        return made;
    }

    Strings logged() const {
        Strings out;
        for (const World::KeyLogLine& line : s.world->keyLog) {
            if (line.action == "item") out.push_back(std::get<std::string>(line.detail));
        }
        return out;
    }
};

TEST(WorldMotionEvents, EachFramesEventsFireOncePerPass) {
    Stage st;
    ASSERT_TRUE(st.bob->setMotion("CUES", true, false, false, false));
    EXPECT_EQ(st.at(0), (Cues{1}));
    EXPECT_EQ(st.at(0), (Cues{}));     // staying on a frame fires nothing more
    EXPECT_EQ(st.at(2), (Cues{2, 3}));  // a skipped frame catches up, in order
    EXPECT_EQ(st.at(3), (Cues{4}));
    EXPECT_EQ(st.at(3), (Cues{}));
    // Starting over: the events before mark 1 wait for frame 1, and fire with its own.
    EXPECT_EQ(st.at(0), (Cues{}));
    EXPECT_EQ(st.at(1), (Cues{1, 2}));
    // A new motion instance starts at the first byte.
    ASSERT_TRUE(st.bob->setMotion("STAND", true, false, false, false));
    ASSERT_TRUE(st.bob->setMotion("CUES", true, false, false, false));
    EXPECT_EQ(st.at(0), (Cues{1}));
    EXPECT_EQ(st.s.world->itemState.cueSeen.at("BOB"), (CueMark{st.bob->motId, 1, 0}));
}

// The mark is the name's: a renamed figure walks from the mark of its new name, and finds
// its old one again under the old name.
TEST(WorldMotionEvents, ARenamedFigureWalksOnTheMarkOfItsName) {
    Stage st;
    ASSERT_TRUE(st.bob->setMotion("CUES", true, false, false, false));
    EXPECT_EQ(st.at(0), (Cues{1}));
    st.bob->name = "ROBERT";
    EXPECT_EQ(st.at(0), (Cues{1}));
    EXPECT_EQ(st.at(1), (Cues{2}));
    st.bob->name = "BOB";
    EXPECT_EQ(st.at(1), (Cues{2}));
    EXPECT_EQ(st.at(1), (Cues{}));
}

TEST(WorldMotionEvents, TheEndByteHoldsTheWalk) {
    Stage st;
    ASSERT_TRUE(st.bob->setMotion("HALT", false, false, false, false));
    EXPECT_EQ(st.at(0), (Cues{1}));
    EXPECT_EQ(st.at(1), (Cues{}));
    EXPECT_EQ(st.at(2), (Cues{}));
}

TEST(WorldMotionEvents, FigureEventsReadTheListedFilesOnce) {
    Stage st;
    const auto& events = st.s.world->combat.figureEvents("WALKER");
    EXPECT_EQ(events.at("PICK"), (std::vector<MotionEventCode>{{0, 238}, {0, 239}}));
    EXPECT_EQ(events.at("SHOOT"), (std::vector<MotionEventCode>{{1, 240}}));
    EXPECT_TRUE(events.at("STAND").empty());
    EXPECT_EQ(st.s.world->combat.eventList("WALKER", std::string("halt")), (Bytes{252, 254, 251, 1, 250}));
    EXPECT_TRUE(st.s.world->combat.eventList("WALKER", std::nullopt).empty());
    EXPECT_TRUE(st.s.world->combat.eventList("NOBODY", std::string("STAND")).empty());
    EXPECT_TRUE(st.s.world->itemState.events.contains("NOBODY"));  // remembered as empty
}

TEST(WorldMotionEvents, ListAndMotnFilesAndBrokenOnes) {
    const auto motions = [](std::vector<uint8_t> codes) {
        return test::BodyWriter::motionFile({test::motionPlan("ACT", frames(2), std::move(codes))});
    };
    // A head whose count runs past its chunk: the list is cut at the chunk's end.
    Bytes longHead(40, 0);
    longHead[0] = 'A';
    longHead[1] = 'C';
    longHead[2] = 'T';
    longHead[3] = '2';
    longHead[28] = 200;
    for (size_t i = 32; i < 40; ++i) longHead[i] = 252;
    const Bytes clamped = test::IFFWriter::form(
        "MTN ", {test::IFFWriter::chunk("HEAD", longHead), test::IFFWriter::chunk("POSE", Bytes(2, 0))});
    ScriptedWorld s([&](test::SyntheticGame& game) {
        game.builder.file("BODY/BOTH.BED", test::BodyWriter::bed({{"MOTN", {"M.MTN"}}, {"LIST", {"A.MTN", "B.MTN"}}}));
        game.builder.file("BODY/MOTN.BED", test::BodyWriter::bed({{"MOTN", {"M.MTN", "GONE.MTN", "JUNK.MTN", "C.MTN"}}}));
        game.builder.file("BODY/M.MTN", motions({249}));
        game.builder.file("BODY/A.MTN", motions({250}));
        game.builder.file("BODY/B.MTN", motions({251}));
        game.builder.file("BODY/JUNK.MTN", Bytes{'n', 'o', 't', ' ', 'i', 'f', 'f'});
        game.builder.file("BODY/C.MTN", clamped);
    });
    EXPECT_EQ(s.world->combat.eventList("BOTH", std::string("ACT")), (Bytes{250}));  // LIST only; the first file wins
    EXPECT_EQ(s.world->combat.eventList("MOTN", std::string("ACT")), (Bytes{249}));
    EXPECT_EQ(s.world->combat.eventList("MOTN", std::string("ACT2")), Bytes(8, 252));
}

TEST(WorldMotionEvents, DropAndTakeOnTheSameFrame) {
    Stage st;
    st.s.load("{ KEY\n<HANDEDNESS = RTHAND>\n}\n");  // held in the right hand
    test::addBlock(*st.s.vm, "BOB_CUP_DROP");
    test::addBlock(*st.s.vm, "BOB_KEY_TAKE");
    const auto cup = st.item("CUP", "CUP", "BOB", "LTHAND");
    const auto spoon = st.item("SPOON", "SPOON", "BOB", "RTHAND");
    const auto key = st.item("KEY", "KEY", std::nullopt, std::nullopt, Vec3{100, 0, 0});
    st.s.world->itemState.pickTargets["BOB"] = "KEY";
    ASSERT_TRUE(st.bob->setMotion("PICK", false, false, false, false));
    st.at(0);
    // The left hand goes first (no hand of its own); one item only.
    EXPECT_FALSE(cup->owner);
    EXPECT_EQ(cup->pos, st.bob->pos);
    EXPECT_EQ(spoon->owner, std::optional<std::string>("BOB"));
    // The take goes to the right hand, which is full: nothing is taken.
    EXPECT_FALSE(st.s.world->itemState.pickTargets.contains("BOB"));
    EXPECT_EQ(st.logged(), (Strings{"BOB_CUP_DROP"}));
    EXPECT_FALSE(key->owner);
    // With the right hand free the next pass takes it.
    spoon->owner.reset();
    spoon->slot.reset();
    spoon->pos = Vec3{9000, 0, 0};
    st.s.world->itemState.pickTargets["BOB"] = "KEY";
    ASSERT_TRUE(st.bob->setMotion("PICK", false, false, false, false));
    st.at(0);
    EXPECT_EQ(key->owner, std::optional<std::string>("BOB"));
    EXPECT_EQ(key->slot, std::optional<std::string>("RTHAND"));
    EXPECT_FALSE(key->pos);
    EXPECT_EQ(st.logged(), (Strings{"BOB_CUP_DROP", "BOB_KEY_TAKE"}));
    Strings started;
    for (const test::Spawned& p : test::spawned(*st.s.vm)) started.push_back(p.block + " " + p.curItem.value_or("-"));
    EXPECT_EQ(started, (Strings{"BOB_CUP_DROP CUP", "BOB_KEY_TAKE KEY"}));
}

TEST(WorldMotionEvents, TakeLooksAtTheRecordedTarget) {
    struct Case {
        const char* what;
        std::optional<std::string> owner;
        std::optional<Vec3> pos;
        bool player;
        bool taken;
    };
    const Case cases[] = {
        {"free and near", std::nullopt, Vec3{100, 0, 0}, false, true},
        {"picked up by somebody else", std::string("GUARD"), std::nullopt, true, false},
        {"too far for the player", std::nullopt, Vec3{5000, 0, 0}, true, false},
        {"exactly at the limit", std::nullopt, Vec3{4096.5, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage st(c.player);
        const auto key = st.item("KEY", "KEY", c.owner, c.owner ? std::optional<std::string>("LTHAND") : std::nullopt,
                                 c.pos);
        st.s.world->itemState.pickTargets[st.bob->name] = "KEY";
        st.s.world->combat.grabEvent(*st.bob);
        EXPECT_EQ(key->owner == st.bob->name, c.taken);
    }
}

TEST(WorldMotionEvents, FireRunsTheWeaponsBlockOrTheFigures) {
    struct Case {
        const char* what;
        std::optional<std::string> type;  // of the item in the right hand
        const char* block;
        std::optional<std::string> curItem;
    };
    const Case cases[] = {
        {"a weapon", std::string("GUN"), "PISTOL_FIRE", std::string("PISTOL")},
        {"not a weapon", std::string("ROCK"), "BOB_FIRE", std::nullopt},
        {"unknown type", std::string("PEBBLE"), "BOB_FIRE", std::nullopt},
        {"empty-handed", std::nullopt, "BOB_FIRE", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage st;
        test::addBlock(*st.s.vm, "PISTOL_FIRE");
        test::addBlock(*st.s.vm, "BOB_FIRE");
        if (c.type) st.item("PISTOL", *c.type, "BOB", "RTHAND");
        ASSERT_TRUE(st.bob->setMotion("SHOOT", false, false, false, false));
        st.at(0);
        EXPECT_TRUE(st.logged().empty());  // the fire event lies on frame 1
        st.at(1);
        EXPECT_EQ(st.logged(), (Strings{c.block}));
        const std::vector<test::Spawned> started = test::spawned(*st.s.vm);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0], (test::Spawned{c.block, std::string("BOB"), c.curItem, "level"}));
    }
}

TEST(WorldMotionEvents, APlayersFinishedPickUpGoesBackToStand) {
    std::vector<test::BodyWriter::MotionPlan> plans = walkerMotions();
    plans.push_back(test::motionPlan("PICK_UP_RTHAND", frames(2), {}));
    ScriptedWorld s([&](test::SyntheticGame& game) { test::addFigureType(game.builder, "WALKER", plans); });
    s.run("CREATEFIGURE \"player\" \"WALKER\"\n");
    const std::shared_ptr<Figure> hero = s.world->player();
    ASSERT_TRUE(hero->setMotion("PICK_UP_RTHAND", false, false, false, false));
    s.world->combat.motionEvents(*hero);
    EXPECT_EQ(hero->motion, std::optional<std::string>("PICK_UP_RTHAND"));
    hero->finished = true;
    s.world->combat.motionEvents(*hero);
    EXPECT_EQ(hero->motion, std::optional<std::string>("STAND"));
}

}  // namespace
}  // namespace quorvane
