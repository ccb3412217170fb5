// The world tick: the order of its steps, the motion phase against the motion's
// duration, root movement, idle returns, engine one-shots, GO steering and arrival,
// hiding by camera, AI start, confrontation and the recoil record.
#include <gtest/gtest.h>

#include <cmath>

#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/FLCWriter.h"
#include "support/LevelWriter.h"
#include "support/MotionFigure.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;
using Names = std::vector<std::string>;

// A level of one free box, far larger than any walk here.
test::LevelWriter openSpace() {
    // The box reaches 100000 units from the origin in each direction, while the walks whose
    // positions are checked cover at most 60, so no wall can cut a step short.
    return test::LevelWriter().version().add(
        "PHYS", test::LevelRecords::phys("SPACE", {-100000, -100000, -100000}, {100000, 100000, 100000}, 0));
}

// A game with the tick's figure type and a level "TEST" without figures; its scripts
// run on a script machine when the rig has one. Its figures float (no gravity), so that
// the motion alone moves them.
struct Rig {
    // Shared ownership runs from the game's content to the resources and on to the world.
    // `session` stays null in a rig without a machine, so a test that passes machine = false must
    // not reach through rig.session.
    SyntheticGame game;
    std::shared_ptr<GameResources> resources;
    std::shared_ptr<GameSession> session;
    std::shared_ptr<World> world;

    // The level's figure type, script and script list are all put into `game` before resources()
    // is called, and the world is built last from those resources. A test that needs its own
    // script block must therefore pass it here rather than add it later.
    explicit Rig(std::string_view scripts = "{ NOTHING\n}\n", bool machine = true,
                 test::LevelWriter level = openSpace()) {
        test::MotionFigure::addTo(game.builder);
        game.level("TEST", level);
        game.script("TEST.SCP", scripts);
        game.builder.file("SCRIPT/TEST.LVL", test::levelList({"TEST.scr"}));
        resources = game.resources();
        if (machine) {
            session = std::make_shared<GameSession>(resources, "TEST", std::nullopt, std::nullopt);
            // With a machine the rig steps the session's own world, not a second one, so script
            // processes spawned on session->vm and figures added through the rig act on the same
            // state.
            world = session->world;
        } else {
            // Without a machine the world stands alone, with no hit points, globals or processes
            // behind it. Several tests use this to show which parts of the tick still work then.
            world = std::make_shared<World>(resources, "TEST", std::nullopt, std::nullopt);
        }
    }

    // A figure standing at `pos` in `motion`, with 10 hit points when there is a machine.
    std::shared_ptr<Figure> add(const std::string& name, Vec3 pos, const std::string& motion = "STAND",
                                bool loop = true, const std::string& type = test::MotionFigure::defaultType) {
        // The figure starts at heading 0, which faces -y, and with speed 512. At a frame time of 1
        // that speed gives a base duration of 512, which is exactly one frame a tick.
        auto figure = std::make_shared<Figure>(name, type, resources->asset(type), pos, 0.0, 512, 200, std::nullopt,
                                               std::nullopt, std::map<std::string, TextureAnim>{});
        // An unknown motion name fails the test here, but the figure is still added and returned,
        // so later expectations may fail as a consequence.
        EXPECT_TRUE(figure->setMotion(motion, loop, false, false, false));
        figure->gravity = false;
        // Adding under a name already in use replaces the figure there. The replacement test near
        // the end relies on this.
        world->figures.set(name, figure);
        if (session) setHitPoints(name, 10);
        return figure;
    }

    // Hit points are slot 0 of the figure's script object record. This goes through session->vm
    // without a check, so call it only on a rig with a machine.
    void setHitPoints(const std::string& name, int64_t value) {
        session->vm->objects[world->objectKey(name)][0] = ScriptValue(value);
    }

    // Fixes the duration of the figure's current motion.
    static void setDuration(Figure& figure, int64_t duration) {
        // The duration is kept together with the id of the motion it belongs to. Setting durId to
        // the current motId makes the world take this value instead of computing one; as soon as
        // another motion starts, the ids differ and the duration is computed afresh.
        figure.duration = duration;
        figure.durId = figure.motId;
    }

    // Steps the world alone. A test whose script has to carry on between ticks calls
    // session->tick() instead.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) world->step();
    }
};

// The probe is called with the name of each step as it runs, so the list of calls is the order
// itself. One item of each kind is set up, so that a step applied to the wrong kind shows up as an
// extra or missing name.
TEST(WorldTick, RunsItsStepsInOrder) {
    Rig rig;
    World& w = *rig.world;
    const auto walker = rig.add("A", {0, 0, 0});
    auto missile = std::make_shared<Missile>("M", "ROCK");
    // A carried missile is first moved and then placed by its carrier, which gives the pair
    // moveMissile and placeCarried in the expected list.
    missile->carried = Missile::Carried{walker, nullptr};
    auto free = std::make_shared<Item>("I", "ROCK", std::nullopt);
    free->pos = Vec3{0, 0, 0};
    free->vel = {0, 0, 3};
    auto held = std::make_shared<Item>("H", "ROCK", std::string("A"));
    held->pos = Vec3{0, 0, 0};
    // The velocity is there to show that being held wins: with A as holder, the item gets no
    // moveFreeItem although it is not at rest. The item R below is free but has no velocity, so it
    // gets none either.
    held->vel = {1, 0, 0};
    auto resting = std::make_shared<Item>("R", "ROCK", std::nullopt);
    resting->pos = Vec3{0, 0, 0};
    for (const auto& item : {std::shared_ptr<Item>(missile), free, held, resting}) w.items.set(item->key, item);
    // A figure without a position only has its hiding, AI and confrontation looked at.
    rig.add("B", {0, 0, 0})->pos.reset();

    Names calls;
    bool boxesDuringTick = false;
    w.stepProbe = [&](const std::string& name) {
        calls.push_back(name);
        // The boxes are sampled in the middle of the tick because they exist only while it runs:
        // physBoxes fills them before anything moves, and they are gone again once step() returns.
        if (name == "moveMissile M") boxesDuringTick = w.motion.boxes.has_value();
    };
    w.step();
    // All movement of items comes before the figure's own steps, and tickMissile comes only after
    // the figures are done. B appears nowhere in the list, since it has no position.
    EXPECT_EQ(calls, (Names{"stepPointers", "drainKeys", "stepPresentation", "applyPlayerInput", "physBoxes",
                            "moveMissile M", "placeCarried M", "moveFreeItem I", "settle A", "updateHit A",
                            "autoTurn A", "motionEvents A", "updateTriggers A", "stepTextures", "placeLimbHeld",
                            "tickMissile M", "tickFlatObjects", "tickFragments", "updateCamera",
                            "refreshSoundVolumes", "updateAmbients"}));
    EXPECT_TRUE(boxesDuringTick);
    EXPECT_FALSE(w.motion.boxes);
    EXPECT_EQ(w.frames, 1);

    // A running movie advances after the keys; a dead missile is not ticked.
    calls.clear();
    missile->dead = true;
    w.picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1));
    w.picture.show.flic->running = true;
    w.picture.show.flic->armed = true;
    w.step();
    // Only the first three names are compared, because the rest of the order was checked on the
    // first tick.
    EXPECT_EQ(Names(calls.begin(), calls.begin() + 3), (Names{"stepPointers", "drainKeys", "advanceFlic"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "tickMissile M"), 0);
    EXPECT_EQ(w.picture.show.clock, 2);
}

// The freeze is checked from both sides: the frame count and the dialog's queued action go on,
// while the walker keeps its frame and position. With a duration of 512, a single tick that got
// through would already show as frame 1.
TEST(WorldTick, AnOpenOptionsDialogFreezesAllButTheFrameCountAndItsOwnActions) {
    Rig rig;
    World& w = *rig.world;
    const auto walker = rig.add("A", {0, 0, 0}, "WALK");
    Rig::setDuration(*walker, 512);
    auto dialog = std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTIONS", rig.resources->game()),
                                            w.settings, 1, nullptr, nullptr, nullptr);
    dialog->closed = false;
    dialog->queued = {"unsupported:music"};
    w.setOptions(dialog);
    Names calls;
    w.stepProbe = [&](const std::string& name) { calls.push_back(name); };

    rig.ticks(2);
    EXPECT_EQ(w.frames, 2);
    EXPECT_EQ(calls, (Names{"stepPointers", "stepPointers"}));
    // Two ticks yield one action, because the first tick moves it out of the dialog's queue and
    // the second finds the queue empty.
    ASSERT_EQ(w.monitors.optionActions().size(), 1u);
    EXPECT_EQ(w.monitors.optionActions()[0].action, "unsupported:music");
    EXPECT_TRUE(dialog->queued.empty());
    EXPECT_EQ(walker->idx, 0);
    EXPECT_EQ(*walker->pos, (Vec3{0, 0, 0}));

    // A resumed dialog no longer holds the world.
    dialog->resumed = true;
    w.step();
    EXPECT_EQ(walker->idx, 1);
}

TEST(WorldTick, EndsSceneProcessesWhenNoMovieRunsAndStopsWhileFrozen) {
    Rig rig("{ SCENE\n  WAIT 100\n}\n");
    World& w = *rig.world;
    const auto walker = rig.add("A", {0, 0, 0}, "WALK");
    // The block waits for 100, far longer than the two ticks of this test, so the process can only
    // be done because the tick ended it.
    const ScriptProcessPtr scene = rig.session->vm->spawn(std::string_view("SCENE"));
    ASSERT_TRUE(scene);
    scene->scene = true;

    // While a movie runs, its scene lives on.
    w.picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1));
    w.picture.show.flic->running = true;
    w.step();
    EXPECT_FALSE(scene->done);
    // The movie object stays in place and only its running flag drops, which shows that the flag
    // decides whether the scene lives on. Setting frozen in the same go shows that scenes are
    // ended before a frozen tick stops.
    w.picture.show.flic->running = false;
    w.picture.show.frozen = true;
    Names calls;
    w.stepProbe = [&](const std::string& name) { calls.push_back(name); };
    w.step();
    EXPECT_TRUE(scene->done);
    EXPECT_EQ(calls, (Names{"stepPointers", "drainKeys"}));
    EXPECT_EQ(w.picture.show.clock, 4);
    EXPECT_EQ(walker->idx, 1);  // moved on the first tick only
}

TEST(WorldTick, DrainsQueuedKeys) {
    Rig rig;
    // Both keys are gone after one tick, so the queue is emptied as a whole rather than one key at
    // a time, even with no script asking for them.
    rig.world->picture.show.keyQueue = {QueuedKey{57, 0}, QueuedKey{28, 1}};
    rig.world->step();
    EXPECT_TRUE(rig.world->picture.show.keyQueue.empty());
}

// Each tick adds 512 to the phase, and a frame passes for every full duration in it, with the rest
// carried over. For 700: 512 gives frame 0, 1024 gives frame 1 with 324 left, 836 gives frame 2
// with 136 left, and 648 stays on frame 2.
TEST(WorldTick, AdvancesFramesByTheMotionDuration) {
    struct Case {
        int64_t duration;
        std::vector<int64_t> idx;  // after ticks 1, 2, 3, 4
    };
    // WALK has four frames, so at 512 the fourth tick is back on frame 0. At 256 two frames pass
    // in each tick, and the index alternates between 2 and 0.
    for (const Case& c : {Case{512, {1, 2, 3, 0}}, Case{1024, {0, 1, 1, 2}}, Case{256, {2, 0, 2, 0}},
                          Case{700, {0, 1, 2, 2}}}) {
        Rig rig;
        const auto walker = rig.add("A", {0, 0, 0}, "WALK");
        Rig::setDuration(*walker, c.duration);
        std::vector<int64_t> seen;
        for (int i = 0; i < 4; ++i) {
            rig.world->step();
            seen.push_back(walker->idx);
        }
        EXPECT_EQ(seen, c.idx) << "duration " << c.duration;
    }
}

TEST(WorldTick, AMotionWithoutPositiveDurationAdvancesOneFrameATick) {
    // A zero frame time, and a short motion that the difficulty makes negative.
    struct Case {
        std::string motion;
        int64_t speed;
        bool player;
        int64_t difficulty;
        int64_t duration;
    };
    // STILL has a frame time of 0, so its duration is 0 for the player and 0 - 128 = -128 for
    // another figure at difficulty 2. WALK at speed 64 gives 64 - 128 = -64. The player gets no
    // difficulty term, so a negative speed is used to bring that case below zero.
    for (const Case& c : {Case{"STILL", 512, true, 0, 0}, Case{"STILL", 512, false, 2, -128},
                          Case{"WALK", 64, false, 2, -64}, Case{"WALK", -9, true, 0, -9}}) {
        Rig rig;
        const auto figure = rig.add("A", {0, 0, 0}, c.motion);
        figure->speed = c.speed;
        if (c.player) rig.world->setPlayerName("A");
        rig.session->vm->globals["_difficulty_level"] = ScriptValue(c.difficulty);
        EXPECT_EQ(rig.world->motion.motionDuration(*figure), c.duration) << c.motion;
        const int64_t count = int64_t(figure->frames->size());
        for (int64_t t = 1; t <= 5; ++t) {
            rig.world->step();
            // The loop wraps as usual: five ticks of the four-frame WALK end on frame 1. The phase
            // must stay 0, or a leftover would leak into a later motion with a positive duration.
            EXPECT_EQ(figure->idx, t % count) << c.motion << " tick " << t;
            EXPECT_EQ(figure->phase, 0);
        }
    }
}

// For figures other than the player the difficulty shifts the product: 0 adds 128, 1 takes off 64,
// 2 takes off 128 and 5 takes off 320, which is how 512 becomes 640, 448, 384 and 192. Without a
// machine the result is that of difficulty 0.
TEST(WorldTick, MotionDurationIsSpeedTimesFrameTimeWithTheDifficultyForOthers) {
    struct Case {
        bool machine;
        bool player;
        int64_t difficulty;
        int64_t duration;  // speed 512, WALK frame time 1
        int64_t atFive;    // for the next motion, once the difficulty is 5
    };
    for (const Case& c : {Case{true, true, 2, 512, 512}, Case{true, false, 0, 640, 192},
                          Case{true, false, 1, 448, 192}, Case{true, false, 2, 384, 192},
                          Case{false, false, 0, 640, 640}}) {
        Rig rig("{ NOTHING\n}\n", c.machine);
        const auto figure = rig.add("A", {0, 0, 0}, "WALK");
        if (c.player) rig.world->setPlayerName("A");
        if (c.machine) rig.session->vm->globals["_difficulty_level"] = ScriptValue(c.difficulty);
        EXPECT_EQ(rig.world->motion.motionDuration(*figure), c.duration);
        // Kept for the motion: a later change of difficulty waits for the next motion.
        if (c.machine) rig.session->vm->globals["_difficulty_level"] = ScriptValue(int64_t(5));
        EXPECT_EQ(rig.world->motion.motionDuration(*figure), c.duration);
        // Starting the same motion again counts as a new motion, because it gets a new id. That is
        // what makes the kept duration give way to one with the new difficulty.
        figure->setMotion("WALK", true, false, false, false);
        EXPECT_EQ(rig.world->motion.motionDuration(*figure), c.atFive);
    }
}

TEST(WorldTick, WalksByItsRootMovementExceptAcrossTheWrap) {
    struct Case {
        double heading;
        Vec3 after4;  // a frame of the walk per tick; the wrap back to frame 0 adds nothing
    };
    // Each frame moves 20 units forward. Four ticks at one frame each make three moves and a wrap,
    // so the distance is 60 and not 80. Heading 0 walks toward -y, -90 toward +x and 180 toward
    // +y.
    for (const Case& c : {Case{0, {0, -60, 0}}, Case{-90, {60, 0, 0}}, Case{180, {0, 60, 0}}}) {
        Rig rig;
        const auto walker = rig.add("A", {0, 0, 0}, "WALK");
        walker->heading = c.heading;
        Rig::setDuration(*walker, 512);
        rig.ticks(4);
        EXPECT_EQ(*walker->pos, c.after4) << c.heading;
        EXPECT_EQ(*walker->prevPos, c.after4);
        // The pending movement must be used up by the end of the tick; anything left in it would
        // be added again on the next one.
        EXPECT_EQ(walker->rootDelta, (std::array<double, 2>{0, 0}));
    }
}

// The idle depends on both combat and type: a MOVER in combat goes to ATK_STAND, while a DUMMY in
// combat still gets STAND.
TEST(WorldTick, ANonLoopingMotionEndsAndTheFigureReturnsToItsIdleHoldingTheLastPose) {
    struct Case {
        std::string type;
        bool combat;
        std::string idle;
    };
    for (const Case& c : {Case{"MOVER", false, "STAND"}, Case{"MOVER", true, "ATK_STAND"}, Case{"DUMMY", true, "STAND"}}) {
        Rig rig;
        const std::string motion = c.type == "MOVER" ? "WAVE" : "WALK";
        const auto figure = rig.add("A", {0, 0, 0}, motion, false, c.type);
        figure->combat = c.combat;
        Rig::setDuration(*figure, 512);
        const int64_t last = int64_t(figure->frames->size()) - 1;
        // At one frame a tick, this many ticks put the figure exactly on its last frame, with the
        // motion not yet finished. The next tick is the one under test.
        rig.ticks(int(last));
        EXPECT_EQ(figure->idx, last);
        EXPECT_FALSE(figure->finished);
        EXPECT_EQ(figure->motion, motion);

        // The tick that would pass the last frame ends the motion, and the same pass
        // starts the idle motion with the finished pose held for one tick.
        rig.world->step();
        EXPECT_EQ(figure->motion, c.idle) << c.type;
        EXPECT_FALSE(figure->finished);
        ASSERT_TRUE(figure->heldPose);
        EXPECT_EQ(figure->heldPose->motion, motion);
        EXPECT_EQ(figure->heldPose->idx, last);
        rig.world->step();
        EXPECT_FALSE(figure->heldPose);
    }
}

// The return to idle needs hit points above zero, and those live in the script machine. WAVE has
// three frames, so it reaches frame 2 on the second tick and finishes on the third; the last two
// ticks show that nothing changes afterwards.
TEST(WorldTick, AFinishedMotionWaitsWithoutHitPointsOrAMachine) {
    for (const bool machine : {true, false}) {
        Rig rig("{ NOTHING\n}\n", machine);
        const auto figure = rig.add("A", {0, 0, 0}, "WAVE", false);
        if (machine) rig.setHitPoints("A", 0);
        Rig::setDuration(*figure, 512);
        rig.ticks(5);
        EXPECT_TRUE(figure->finished);
        EXPECT_EQ(figure->motion, "WAVE");
        EXPECT_EQ(figure->idx, 2);
    }
}

// A one-shot such as LAND_SOFT gives way to the GO's walk even without a machine, unlike the idle
// return. WAVE is not treated that way: under a GO it is back on frame 0 after three ticks, still
// not looping and not finished.
TEST(WorldTick, EngineOneShotsEndDuringAGoAndTheWalkResumes) {
    struct Case {
        std::string motion;
        bool machine;
        std::string after;  // motion after 3 ticks
        int64_t idx;
    };
    for (const Case& c : {Case{"LAND_SOFT", true, "WALK", 0}, Case{"LAND_SOFT", false, "WALK", 0},
                          Case{"WAVE", true, "WAVE", 0}}) {
        Rig rig("{ NOTHING\n}\n", c.machine);
        const auto figure = rig.add("A", {0, 0, 0}, c.motion, false);
        // The target is so far off that the GO cannot arrive within three ticks, so any change of
        // motion comes from the end of the one-shot.
        figure->go = std::make_shared<Go>(std::array<double, 2>{0, -100000}, 0, "WALK", 0);
        Rig::setDuration(*figure, 512);
        rig.ticks(3);
        EXPECT_EQ(figure->motion, c.after) << c.motion;
        EXPECT_EQ(figure->idx, c.idx);
        EXPECT_FALSE(figure->finished);
        EXPECT_TRUE(figure->loop == (c.after == "WALK"));
    }
    // Without the GO, a one-shot returns to STAND through the idle return.
    Rig rig;
    const auto figure = rig.add("A", {0, 0, 0}, "LAND_SOFT", false);
    Rig::setDuration(*figure, 512);
    rig.ticks(3);
    EXPECT_EQ(figure->motion, "STAND");
}

TEST(WorldTick, AGoWalkStopsInsideItsRadiusAndStartsTheDeferredMotion) {
    for (const bool deferred : {false, true}) {
        Rig rig;
        const auto walker = rig.add("A", {0, 0, 0}, "WALK");
        // The walk covers 20 units a tick toward a target 50 away with a radius of 30. The second
        // tick starts at distance 30 and still walks on to -40; the third starts at distance 10
        // and leaves the position as it is.
        walker->go = std::make_shared<Go>(std::array<double, 2>{0, -50}, 0, "WALK", 30);
        const auto token = std::make_shared<MotionToken>();
        if (deferred) walker->afterGo = Figure::AfterGo{"WAVE", false, token};
        Rig::setDuration(*walker, 512);
        std::vector<double> ys;
        for (int i = 0; i < 3; ++i) {
            rig.world->step();
            ys.push_back((*walker->pos)[1]);
            // From (0, -20) the target is exactly 30 away, not inside the radius.
            EXPECT_EQ(walker->go != nullptr, i < 2);
        }
        // The third step would come within the radius: not taken, and the walk ends.
        EXPECT_EQ(ys, (std::vector<double>{-20, -40, -40}));
        EXPECT_FALSE(walker->arriving);
        EXPECT_EQ(walker->motion, deferred ? "WAVE" : "STAND");
        EXPECT_EQ(walker->loop, !deferred);
        EXPECT_FALSE(walker->afterGo);
        // The token receives the id of the deferred motion only when that motion really starts, so
        // whoever holds the token can tell it from others. Without a deferred motion the token
        // stays empty.
        EXPECT_EQ(token->id, deferred ? std::optional<int64_t>(walker->motId) : std::nullopt);
    }
}

// The movement is split into n parts, and each part is turned by the heading and rounded down by
// itself. At 45 degrees, (3, 0) in one part is (2.12, -2.12), giving (2, -3). In three parts each
// is (0.71, -0.71), giving (0, -1), and the sum is (0, -3).
TEST(WorldTick, RootStepShiftsEverySubStepOnItsOwn) {
    struct Case {
        double heading;
        int64_t dx, dy, n;
        std::array<double, 2> step;
    };
    Rig rig;
    const auto figure = rig.add("A", {0, 0, 0});
    // At heading 0 nothing is lost by splitting: 10 over three parts still adds up to 10, and -1
    // over two parts to -1. A count of zero or less gives no movement.
    for (const Case& c : {Case{0, 10, -7, 3, {10, -7}}, Case{-90, 10, -7, 1, {7, 10}}, Case{45, 3, 0, 1, {2, -3}},
                          Case{45, 3, 0, 3, {0, -3}}, Case{0, -1, 0, 2, {-1, 0}}, Case{0, 5, 5, 0, {0, 0}},
                          Case{0, 5, 5, -4, {0, 0}}}) {
        figure->heading = c.heading;
        EXPECT_EQ(rig.world->rootStep(*figure, c.dx, c.dy, c.n), c.step)
            << c.heading << " " << c.dx << " " << c.dy << " " << c.n;
    }
}

TEST(WorldTick, TheFirstRootOffsetIsAppliedOnceUnlessFrozen) {
    Rig rig;
    const auto figure = rig.add("A", {0, 0, 0}, "WALK");
    std::vector<MotionFrame> frames = *figure->frames;
    frames[0].pos = {0, -30, 50};
    // The frames are changed in a copy that the figure then owns, so the frame list it was given
    // by its motion is left alone.
    figure->frames = FrameList::owning(std::move(frames));
    ASSERT_TRUE(figure->rootStart);
    rig.world->applyFirstRoot(*figure);
    EXPECT_FALSE(figure->rootStart);
    // Only x and y go into the root movement; the 50 in the frame's z does not appear here.
    EXPECT_EQ(figure->rootDelta, (std::array<double, 2>{0, -30}));
    EXPECT_TRUE(figure->rootMoved);

    figure->rootDelta = {0, 0};
    figure->rootMoved = false;
    figure->rootStart = true;
    figure->frozen = true;
    rig.world->applyFirstRoot(*figure);
    // The flag is used up even though a frozen figure gets no movement, so the offset is dropped
    // rather than applied later when the figure thaws.
    EXPECT_FALSE(figure->rootStart);
    EXPECT_EQ(figure->rootDelta, (std::array<double, 2>{0, 0}));
    EXPECT_FALSE(figure->rootMoved);
}

TEST(WorldTick, SteeringTurnsTenDegreesATickAndSnapsWithinEleven) {
    Rig rig;
    const auto walker = rig.add("A", {0, 0, 0}, "WALK");
    const double rad = 30 / 57.29577951308232;
    // Heading h faces (-sin h, -cos h), so this target lies at heading 30. The first two calls
    // turn by 10 each; 10 degrees are then left, which is within 11, and the heading takes the
    // exact bearing. A fourth call changes nothing.
    walker->go = std::make_shared<Go>(std::array<double, 2>{-1000 * std::sin(rad), -1000 * std::cos(rad)}, 0, "WALK", 0);
    std::vector<double> headings;
    for (int i = 0; i < 4; ++i) {
        World::steerGo(*walker);
        headings.push_back(walker->heading);
    }
    EXPECT_EQ(headings[0], 10);
    EXPECT_EQ(headings[1], 20);
    EXPECT_NEAR(headings[2], 30, 1e-9);
    EXPECT_EQ(headings[3], headings[2]);

    // Only walking motions steer, and not once arriving.
    walker->heading = 0;
    walker->setMotion("STAND", true, false, false, false);
    World::steerGo(*walker);
    EXPECT_EQ(walker->heading, 0);
    walker->setMotion("WALK", true, false, false, false);
    walker->arriving = true;
    World::steerGo(*walker);
    EXPECT_EQ(walker->heading, 0);
    // The turn takes the short way round.
    walker->arriving = false;
    // The target is straight behind heading 0, where -180 and 180 mean the same. From 150 the
    // short way is 30 degrees up, giving 160; from -150 it is 30 degrees down, giving -160.
    walker->go = std::make_shared<Go>(std::array<double, 2>{0, 1000}, 0, "WALK", 0);  // want -180
    walker->heading = 150;
    World::steerGo(*walker);
    EXPECT_EQ(walker->heading, 160);
    walker->heading = -150;
    World::steerGo(*walker);
    EXPECT_EQ(walker->heading, -160);
}

// Each row after the first two changes one condition against a figure whose list does not name the
// shown camera. Being followed, being the player, having no list or having no camera set on the
// world each keep it visible; an exploded figure is hidden even without a list.
TEST(WorldTick, HidesFiguresOutsideTheirViewingCameras) {
    struct Case {
        std::string what;
        std::optional<std::vector<std::string>> viewCams;
        std::optional<std::string> cam;  // the camera the tick computed
        bool cameraSet;                  // whether the world's own camera is set
        bool follow, player, exploded;
        bool hidden;
    };
    for (const Case& c : {Case{"other camera", Names{"HALL"}, "YARD", true, false, false, false, true},
                          Case{"its camera", Names{"HALL"}, "HALL", true, false, false, false, false},
                          Case{"no list", std::nullopt, "YARD", true, false, false, false, false},
                          Case{"followed", Names{"HALL"}, "YARD", true, true, false, false, false},
                          Case{"player", Names{"HALL"}, "YARD", true, false, true, false, false},
                          Case{"no camera set", Names{"HALL"}, "YARD", false, false, false, false, false},
                          Case{"no camera at all", Names{"HALL"}, std::nullopt, false, false, false, false, false},
                          Case{"exploded", std::nullopt, "YARD", true, false, false, true, true}}) {
        Rig rig;
        World& w = *rig.world;
        const auto figure = rig.add("A", {0, 0, 0}, "WALK");
        figure->viewCams = c.viewCams;
        figure->exploded = c.exploded;
        if (c.cameraSet) w.camera = c.cam;
        // The followed name is given in lower case on purpose: it has to match figure "A"
        // regardless of case.
        if (c.follow) w.follow = "a";
        if (c.player) w.setPlayerName("A");
        w.updateHidden(*figure, c.cam);
        EXPECT_EQ(figure->hidden, c.hidden) << c.what;
        // Hiding stops the figure.
        EXPECT_EQ(figure->frozen, c.hidden && !c.exploded) << c.what;
    }
}

TEST(WorldTick, HidingSuspendsAndShowingResumesTheAIProcess) {
    Rig rig("{ GUARD_AI\n  WAIT 1000\n}\n");
    World& w = *rig.world;
    const auto figure = rig.add("A", {0, 0, 0}, "WALK");
    figure->viewCams = Names{"HALL"};
    w.camera = "HALL";
    figure->aiProc = rig.session->vm->spawn(std::string_view("GUARD_AI"));
    w.updateHidden(*figure, std::string("YARD"));
    EXPECT_TRUE(figure->hidden);
    EXPECT_TRUE(figure->aiProc->suspended);
    // The hold is set while the figure is hidden, so showing it again must leave the process
    // suspended. After the hold is cleared the figure is hidden and shown once more, and it is
    // that change back to visible that resumes the process.
    figure->hold = 1;
    w.updateHidden(*figure, std::string("HALL"));
    EXPECT_FALSE(figure->hidden);
    EXPECT_TRUE(figure->aiProc->suspended);  // held
    figure->hold = 0;
    w.updateHidden(*figure, std::string("YARD"));
    w.updateHidden(*figure, std::string("HALL"));
    EXPECT_FALSE(figure->aiProc->suspended);
    // A process linked to cameras runs only while one of them is shown.
    figure->aiProc->cameras = {"YARD"};
    w.updateHidden(*figure, std::string("YARD"));
    w.updateHidden(*figure, std::string("HALL"));
    EXPECT_TRUE(figure->aiProc->suspended);
}

TEST(WorldTick, StartsTheAIOfAFigureThatMayRun) {
    struct Case {
        std::string what;
        std::optional<std::string> aiType;
        int64_t hold, hitPoints;
        bool hidden, placed;
        bool starts;
    };
    // The block's name is the AI type followed by _AI, so GUARD finds GUARD_AI, while THIEF finds
    // nothing and is passed over without an error. Each of the other rows breaks one condition of
    // the first.
    for (const Case& c : {Case{"ready", "GUARD", 0, 10, false, true, true},
                          Case{"held", "GUARD", 1, 10, false, true, false},
                          Case{"no block", "THIEF", 0, 10, false, true, false},
                          Case{"no type", std::nullopt, 0, 10, false, true, false},
                          Case{"dead", "GUARD", 0, 0, false, true, false},
                          Case{"hidden", "GUARD", 0, 10, true, true, false},
                          Case{"not placed", "GUARD", 0, 10, false, false, false}}) {
        Rig rig("{ GUARD_AI\n  WAIT 1000\n}\n");
        const auto figure = rig.add("A", {0, 0, 0});
        figure->aiType = c.aiType;
        figure->hold = c.hold;
        figure->hidden = c.hidden;
        if (!c.placed) figure->pos.reset();
        rig.setHitPoints("A", c.hitPoints);
        rig.world->startEnabledAI(*figure);
        // This has to be an ASSERT, since the lines below dereference aiProc when a start is
        // expected.
        ASSERT_EQ(figure->aiProc != nullptr, c.starts) << c.what;
        if (!c.starts) continue;
        EXPECT_EQ(figure->aiProc->block->name, "GUARD_AI");
        EXPECT_EQ(figure->aiProc->curFig, "A");
        EXPECT_EQ(figure->aiProc->owner, "level");
        // The process is only created by this call; its first instruction waits for the machine to
        // run it.
        EXPECT_EQ(figure->aiProc->pc, 0);  // not run yet
        // Started once while it lives; again once it is done.
        const ScriptProcessPtr first = figure->aiProc;
        rig.world->startEnabledAI(*figure);
        EXPECT_EQ(figure->aiProc, first);
        // finish() marks the process as done but leaves the figure pointing at it. The next call
        // must look at whether the process is done, not just at whether there is one.
        rig.session->vm->finish(*first);
        rig.world->startEnabledAI(*figure);
        EXPECT_NE(figure->aiProc, first);
    }
}

TEST(WorldTick, AConfrontingFigureTurnsTowardItsEnemyAndSettles) {
    struct Case {
        double bearing;  // of the enemy, as the figure sees it
        bool combat;
        std::string motion;
    };
    // The foe is placed at (1000 sin b, -1000 cos b), so a positive bearing lies toward +x and
    // needs a heading of -b. This is the opposite sign to the one in the steering test, where the
    // target's x is negated.
    for (const Case& c : {Case{30, false, "TURN_LEFT"}, Case{-30, false, "TURN_RIGHT"}, Case{30, true, "ATK_M4"},
                          Case{-30, true, "ATK_M6"}}) {
        Rig rig;
        const auto figure = rig.add("A", {0, 0, 0});
        const double rad = c.bearing / 57.29577951308232;
        rig.add("FOE", {1000 * std::sin(rad), -1000 * std::cos(rad), 0});
        figure->enemy = "FOE";
        figure->combat = c.combat;
        figure->confront = std::make_shared<ConfrontTask>();
        rig.world->updateConfront(*figure);
        EXPECT_EQ(figure->motion, c.motion) << c.bearing;
        const int64_t started = figure->motId;
        rig.world->updateConfront(*figure);
        // The same motion id proves that the turning motion was not started again. A restart on
        // each call would keep it on its first frame, and the figure would never turn.
        EXPECT_EQ(figure->motId, started);  // already turning
    }

    // Five degrees off: settled at once, gone two ticks later.
    Rig rig;
    const auto figure = rig.add("A", {0, 0, 0});
    const double rad = 5 / 57.29577951308232;
    rig.add("FOE", {1000 * std::sin(rad), -1000 * std::cos(rad), 0});
    figure->enemy = "FOE";
    const auto task = std::make_shared<ConfrontTask>();
    figure->confront = task;
    rig.world->updateConfront(*figure);
    EXPECT_TRUE(task->settled);
    EXPECT_TRUE(figure->frozen);
    // The small remaining angle is closed by setting the heading directly, to -5 for a foe at
    // bearing 5, without any turning motion.
    EXPECT_NEAR(figure->heading, -5, 1e-9);
    rig.world->updateConfront(*figure);
    // The settled task outlives one more call and is dropped by the one after it.
    EXPECT_EQ(figure->confront, task);
    rig.world->updateConfront(*figure);
    EXPECT_FALSE(figure->confront);

    // Without an enemy the task goes.
    figure->confront = std::make_shared<ConfrontTask>();
    figure->enemy = "NOBODY";
    rig.world->updateConfront(*figure);
    EXPECT_FALSE(figure->confront);
}

// The assignment after CONFRONTENEMY marks whether the script got past it. For DUMMY it does so
// within spawn(), because the heading is set at once; for MOVER the process stays on the command
// until the confrontation is over.
TEST(WorldTick, CONFRONTENEMYWaitsWhileTheTickTurnsTheFigure) {
    struct Case {
        std::string type;
        bool waits;  // only a type with turning motions turns step by step
    };
    for (const Case& c : {Case{"MOVER", true}, Case{"DUMMY", false}}) {
        Rig rig("{ FACE_FOE\n  CONFRONTENEMY\n  ~1 = 5\n}\n");
        const auto figure = rig.add("A", {0, 0, 0}, "STAND", true, c.type);
        const double rad = 40 / 57.29577951308232;
        rig.add("FOE", {1000 * std::sin(rad), -1000 * std::cos(rad), 0});
        figure->enemy = "FOE";
        ScriptContext context;
        context.curFig = "A";
        const ScriptProcessPtr process = rig.session->vm->spawn(std::string_view("FACE_FOE"), {}, context);
        ASSERT_TRUE(process);
        EXPECT_EQ(process->done, !c.waits) << c.type;
        if (!c.waits) {
            EXPECT_NEAR(figure->heading, -40, 1e-9);
            continue;
        }
        EXPECT_TRUE(figure->confront);
        int ticks = 0;
        // session->tick() is needed here, since the figure has to turn and the script has to go
        // on. The limit of 100 turns a confrontation that never settles into a failed test instead
        // of an endless loop.
        while (!process->done && ticks < 100) {
            rig.session->tick();
            ++ticks;
        }
        EXPECT_TRUE(process->done);
        EXPECT_EQ(process->locals[1], ScriptValue(5));
        EXPECT_FALSE(figure->confront);
        // The turning motions need not end exactly on the foe, so the figure only has to face it
        // to within 11.25 degrees.
        EXPECT_LT(std::abs(World::relAngle(*figure, *(*rig.world->figures.find("FOE"))->pos)), 11.25);
    }
}

TEST(WorldTick, TheEndOfARecoilClearsTheRecoilFlagOfTheRecord) {
    struct Case {
        int64_t flag, after;
    };
    // Slot 3 of the record is cleared only when it holds 1. A value of 2 must survive the end of
    // the recoil, although recoilId is reset in both cases.
    for (const Case& c : {Case{1, 0}, Case{2, 2}}) {
        Rig rig;
        const auto figure = rig.add("A", {0, 0, 0}, "WAVE", false);
        rig.session->vm->objects["A"][3] = ScriptValue(c.flag);
        figure->recoilId = figure->motId;
        rig.world->step();
        EXPECT_TRUE(figure->recoilId) << "still the recoil motion";
        // An id other than that of the current motion stands for a recoil that another motion has
        // replaced, which is what the tick takes as its end.
        figure->recoilId = figure->motId - 1;
        rig.world->step();
        EXPECT_FALSE(figure->recoilId);
        EXPECT_EQ(rig.session->vm->objects["A"][3], ScriptValue(c.after));
    }
}

TEST(WorldTick, AnIdleRequestStartsTheIdleMotionKeepingTheHeight) {
    // With no hit points the request is not dropped but stays pending, and the figure keeps its
    // WALK. With 10 it is used up, STAND starts and the old pose is held for the change.
    for (const int64_t hitPoints : {10, 0}) {
        Rig rig;
        const auto figure = rig.add("A", {0, 0, 75}, "WALK");
        rig.setHitPoints("A", hitPoints);
        figure->idleRequest = true;
        rig.world->step();
        EXPECT_EQ(figure->idleRequest, hitPoints == 0);
        EXPECT_EQ(figure->motion, hitPoints > 0 ? "STAND" : "WALK");
        EXPECT_EQ((*figure->pos)[2], 75);
        EXPECT_EQ(figure->heldPose.has_value(), hitPoints > 0);
    }
}

TEST(WorldTick, SkipsAFigureRemovedEarlierInTheTick) {
    Rig rig;
    const auto first = rig.add("A", {0, 0, 0}, "WALK");
    const auto second = rig.add("B", {0, 0, 0}, "WALK");
    rig.world->stepProbe = [&](const std::string& name) {
        // The removal happens in the middle of A's turn, after the tick has begun and before B is
        // reached. The local pointer keeps B alive, so its untouched frame can be checked.
        if (name == "settle A") rig.world->figures.remove("B");
    };
    rig.world->step();
    EXPECT_EQ(first->idx, 1);
    EXPECT_EQ(second->idx, 0);
}

// The tick must compare the figure itself and not just its name: the name B is still there when
// its turn comes, but it belongs to another figure.
TEST(WorldTick, SkipsAFigureReplacedEarlierInTheTickAndItsReplacement) {
    Rig rig;
    const auto first = rig.add("A", {0, 0, 0}, "WALK");
    const auto second = rig.add("B", {0, 0, 0}, "WALK");
    std::shared_ptr<Figure> replacement;
    rig.world->stepProbe = [&](const std::string& name) {
        // The check on `replacement` matters because this probe runs again in the second tick;
        // without it B would be replaced once more and the first replacement would never be
        // stepped.
        if (name == "settle A" && !replacement) replacement = rig.add("B", {0, 0, 0}, "WALK");
    };
    rig.world->step();
    EXPECT_EQ(first->idx, 1);
    EXPECT_EQ(second->idx, 0);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->idx, 0);
    rig.world->step();  // the next tick steps the figure now under the name
    EXPECT_EQ(replacement->idx, 1);
}

}  // namespace
}  // namespace quorvane
