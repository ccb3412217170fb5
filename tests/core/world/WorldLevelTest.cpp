// Level object loading: the level data built from a level's records, the tail readers
// of figure records, parking and restoring figures across level changes, seeding the
// script machine, and where level files are read from.
#include <gtest/gtest.h>

#include "core/formats/FormatError.h"
#include "core/script/PyText.h"
#include "core/world/World.h"
#include "support/ByteWriter.h"
#include "support/Failure.h"
#include "support/ObjRecWriter.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelRecords::base;
using test::LevelRecords::imag;
using test::LevelRecords::phys;
using test::LevelRecords::wayp;
using test::LevelWriter;
using test::ObjRecPlan;
using test::SyntheticGame;

ScriptValue I(int64_t v) { return ScriptValue(v); }

std::vector<ScriptValue> ints(std::initializer_list<int64_t> values) {
    std::vector<ScriptValue> out;
    for (int64_t v : values) out.push_back(I(v));
    return out;
}

// A figure record of the object-record layout (as level files of the game hold them).
Bytes sentryRecord() {
    ObjRecPlan plan;
    plan.name = "dummy";
    plan.inst = "Sentry";
    plan.pos = {100, 200, 300};
    plan.flags = 0x13;
    plan.locals = {12, 0, 0, 0, 0, 0, 0, 0, 0, -5};
    plan.viewCams = {"hall", "Back"};
    plan.aiName = "patrol";
    plan.aiOff = 3;
    return plan.build();
}

LevelWriter cellar() {
    test::LevelRecords::Camera hallLower;
    hallLower.name = "Hall";
    hallLower.pos = {1, 2, 3};
    test::LevelRecords::Camera back;
    back.name = "BACK";
    test::LevelRecords::Camera hallUpper;
    hallUpper.name = "HALL";
    hallUpper.pos = {7, 8, 9};
    ObjRecPlan item;
    item.tag = "ITEM";
    item.name = "KEY";
    item.inst = "brass_key";
    item.pos = {5, 5, 5};
    Bytes shortFigure = sentryRecord();
    shortFigure.resize(145);
    test::LevelRecords::Figure rat;
    rat.type = "DUMMY";
    rat.instance = "rat";
    rat.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    LevelWriter level;
    level.version()
        .camera(hallLower)
        .camera(back)
        .add("PHYS", phys("floor", {8000, 8000, 0}, {-8000, -8000, -100}, 1))
        .add("PHYS", base("post", {10, 20, 30}, 22))  // no second corner; state is its last byte
        .camera(hallUpper)
        .add("IMAG", imag("door", {0, 0, 0}, {100, 100, 100}, 1, "back"))
        .add("WAYP", wayp("door", {3, 4, 5}))
        .add("WAYP", wayp("DOOR", {9, 9, 9}))
        .add("FIGR", sentryRecord())
        .add("FIGR", [] {  // the same figure again: the first record wins everywhere
            ObjRecPlan again;
            again.name = "OTHER";
            again.inst = "SENTRY";
            again.locals = {99};
            return again.build();
        }())
        .add("FIGR", shortFigure)  // "SENTRY" once more, too short for record values
        .figure(rat)
        .add("ITEM", item.build());
    return level;
}

TEST(WorldLevel, BuildsTheLevelDataFromTheRecords) {
    SyntheticGame game;
    game.level("CELLAR", cellar());
    const auto w = test::makeWorld(game, "cellar");
    const LevelData& d = w->data;
    EXPECT_EQ(w->level, "CELLAR");
    EXPECT_EQ(d.objs.size(), cellar().records.size() - 1);

    ASSERT_EQ(d.phys.size(), 2u);
    EXPECT_EQ(d.phys[0].name, "FLOOR");
    EXPECT_EQ(d.phys[0].lo, (Vec3{-8000, -8000, -100}));
    EXPECT_EQ(d.phys[0].hi, (Vec3{8000, 8000, 0}));
    EXPECT_EQ(d.phys[0].state, 1);
    EXPECT_EQ(d.phys[0].raw, phys("floor", {8000, 8000, 0}, {-8000, -8000, -100}, 1));
    EXPECT_EQ(d.phys[1].lo, (Vec3{10, 20, 30}));
    EXPECT_EQ(d.phys[1].hi, (Vec3{10, 20, 30}));
    EXPECT_EQ(d.phys[1].state, 0);

    ASSERT_EQ(d.triggers.size(), 1u);
    EXPECT_EQ(d.triggers[0], (Trigger{"DOOR", {0, 0, 0}, {100, 100, 100}, true, "BACK"}));

    // Two cameras whose names differ in case: one, at the first one's place, holding the
    // later record.
    EXPECT_EQ(d.cameraOrder, (std::vector<std::string>{"HALL", "BACK"}));
    EXPECT_EQ(d.cameras.at("HALL").pos, (std::array<double, 3>{7, 8, 9}));
    EXPECT_EQ(d.cameras.at("HALL").name, "HALL");

    EXPECT_EQ(d.points, (std::map<std::string, Vec3>{{"DOOR", {3, 4, 5}}}));
    // Every named record is a way point; the WAYP record wins over the trigger box.
    EXPECT_EQ(d.waypoints.at("DOOR"), (Vec3{3, 4, 5}));
    EXPECT_EQ(d.waypoints.at("FLOOR"), (Vec3{8000, 8000, 0}));
    EXPECT_EQ(d.waypoints.at("DUMMY"), (Vec3{100, 200, 300}));
    EXPECT_EQ(d.waypoints.count("SENTRY"), 0u);

    EXPECT_EQ(d.figDefOrder, (std::vector<std::string>{"SENTRY", "RAT"}));
    const FigureDef& sentry = d.figDefs.at("SENTRY");
    EXPECT_EQ(sentry.type, "DUMMY");
    EXPECT_EQ(sentry.pos, (Vec3{100, 200, 300}));
    EXPECT_EQ(sentry.cams, (std::vector<std::string>{"HALL", "BACK"}));
    EXPECT_EQ(sentry.flags, 0x13);
    EXPECT_EQ(sentry.aiName, "PATROL");
    EXPECT_EQ(sentry.aiOff, 3);
    EXPECT_EQ(d.figDefs.at("RAT").cams, std::vector<std::string>{});

    ASSERT_EQ(d.figRecs.count("SENTRY"), 1u);
    EXPECT_EQ(d.figRecs.at("SENTRY").inst(), "Sentry");
    EXPECT_EQ(d.figRecs.count("RAT"), 0u);  // not of the record layout
    EXPECT_EQ(d.recordLocals.at("SENTRY"), ints({12, 0, 0, 0, 0, 0, 0, 0, 0, -5}));
    EXPECT_EQ(d.recordLocals.at("RAT"), ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Object ids: every record, named by its instance when it is an object record.
    const std::vector<ObjectId> ids = {{"CAMR", "HALL"},  {"CAMR", "BACK"},   {"PHYS", "FLOOR"}, {"PHYS", "POST"},
                                       {"CAMR", "HALL"},  {"IMAG", "DOOR"},   {"WAYP", "DOOR"},  {"WAYP", "DOOR"},
                                       {"FIGR", "SENTRY"}, {"FIGR", "SENTRY"}, {"FIGR", "DUMMY"}, {"FIGR", "DUMMY"},
                                       {"ITEM", "BRASS_KEY"}};
    EXPECT_EQ(d.objIds, ids);
}

TEST(WorldLevel, RecordValuesNeedAHundredAndFortySixBytes) {
    SyntheticGame game;
    Bytes shortRecord = sentryRecord();
    shortRecord.resize(145);
    Bytes longEnough = sentryRecord();
    longEnough.resize(146);
    longEnough[33] = 'T';  // another figure: "TENTRY"
    game.level("SHORT", LevelWriter().add("FIGR", shortRecord).add("FIGR", longEnough));
    const auto w = test::makeWorld(game, "SHORT");
    EXPECT_EQ(w->data.recordLocals.count("SENTRY"), 0u);
    EXPECT_EQ(w->data.recordLocals.at("TENTRY"), ints({12, 0, 0, 0, 0, 0, 0, 0, 0, -5}));
    // No figure record builds, so there are no object ids, items or not.
    EXPECT_TRUE(w->data.figRecs.empty());
    EXPECT_TRUE(w->data.objIds.empty());
}

TEST(WorldLevel, ShortTriggerAndFigureRecordsReadNoFlags) {
    SyntheticGame game;
    Bytes trigger = base("edge", {1, 2, 3}, 21);
    Bytes figure = base("DUMMY", {4, 5, 6}, 21);
    game.level("TINY", LevelWriter().add("IMAG", trigger).add("FIGR", figure));
    const auto w = test::makeWorld(game, "TINY");
    ASSERT_EQ(w->data.triggers.size(), 1u);
    EXPECT_EQ(w->data.triggers[0], (Trigger{"EDGE", {1, 2, 3}, {1, 2, 3}, false, ""}));
    ASSERT_EQ(w->data.figDefs.size(), 1u);
    const FigureDef& def = w->data.figDefs.begin()->second;
    EXPECT_EQ(def.flags, 0);
    EXPECT_EQ(def.aiOff, 0);
    EXPECT_FALSE(def.cams);
}

// A FIGR record's tail with view cameras: count words and names placed for the counts
// given, from the end of a record of `size` bytes.
Bytes tailRecord(size_t size, const std::vector<std::pair<int, std::vector<std::string>>>& counts) {
    Bytes out(size, 0);
    for (const auto& [n, names] : counts) {
        const size_t c = size - 79 - 9 * size_t(n);
        test::putLE16(out, c - 2, n);
        for (size_t i = 0; i < names.size(); ++i) {
            std::copy(names[i].begin(), names[i].end(), out.begin() + long(c + 9 * i));
        }
    }
    return out;
}

TEST(WorldLevel, FigureTailReadersTryEveryCameraCount) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        Bytes record;
        std::optional<Names> cams;
    };
    Bytes badName = tailRecord(200, {{1, {"CAM"}}});
    badName[200 - 79 - 9 + 1] = '-';
    const Case cases[] = {
        // Bytes 119 and 120 hold the zero count word of n = 0 inside the second name.
        {"counts 0 and 2, the second with names", tailRecord(200, {{0, {}}, {2, {"north", "s_1"}}}),
         Names{"NORTH", "S_1"}},
        {"counts 1 and 2, both with names", tailRecord(200, {{1, {"ONE"}}, {2, {"AB", "ONE"}}}), std::nullopt},
        {"count 0 alone", tailRecord(200, {{0, {}}}), Names{}},
        {"count 1 with an empty name", [] {
             // n = 0 and n = 1 with an empty name: only n = 0 is a candidate.
             Bytes b = tailRecord(200, {{0, {}}});
             test::putLE16(b, 200 - 79 - 9 - 2, 1);
             return b;
         }(), Names{}},
        // n = 1 is skipped; n = 0 (the zeros before the end block) is the only candidate.
        {"a name with another character", badName, Names{}},
        {"no count word fits", Bytes(200, 0xFF), std::nullopt},
        {"too short for any count", Bytes(80, 0), std::nullopt},
        {"thirty cameras", tailRecord(79 + 2 + 270, {{30, Names(30, "C")}}), Names(30, "C")},
    };
    for (const Case& c : cases) EXPECT_EQ(World::figrViewCams(c.record), c.cams) << c.what;

    // The AI name ends 85 + 9n bytes before the end; it needs a camera list.
    Bytes named = tailRecord(200, {{1, {"CAM"}}});
    const std::string ai = "Guard_Ai";
    std::copy(ai.begin(), ai.end(), named.begin() + (200 - 110 - 9));
    EXPECT_EQ(World::figrAIName(named), "GUARD_AI");
    Bytes spaced = named;
    spaced[200 - 110 - 9 + 5] = ' ';
    EXPECT_FALSE(World::figrAIName(spaced));
    EXPECT_FALSE(World::figrAIName(tailRecord(200, {{1, {"ONE"}}, {2, {"AB", "ONE"}}})));
    EXPECT_FALSE(World::figrAIName(tailRecord(81 + 9, {{1, {"CAM"}}})));  // the field would begin before byte 0

    Bytes off(100, 0);
    test::putLE16(off, 100 - 79, 0xFFFE);
    EXPECT_EQ(World::figrAIOff(off), -2);
    EXPECT_EQ(World::figrAIOff(Bytes(78, 0xFF)), 0);
}

TEST(WorldLevel, LevelFilesComeFromTheSaveOrTheGameWithoutFallback) {
    SyntheticGame game;
    game.level("CELLAR", cellar());
    const auto save = game.builder.temp().mkdir("SAVE");
    game.builder.temp().write("SAVE/title.iff", SyntheticGame::titleLevel().build());
    game.builder.temp().write("SAVE/Attic.Iff", LevelWriter().add("WAYP", wayp("TOP", {0, 0, 0})).build());

    const auto restored = test::makeWorld(game, "TITLE", {}, save);
    EXPECT_EQ(restored->levelFile("attic"), save / "Attic.Iff");
    EXPECT_FALSE(restored->levelFile("CELLAR"));  // only INITGAME has it
    const auto fresh = test::makeWorld(game);
    EXPECT_FALSE(fresh->levelFile("ATTIC"));  // only the save has it

    restored->loadObjects("attic", {}, {});
    EXPECT_EQ(restored->level, "ATTIC");
    EXPECT_EQ(restored->data.points.count("TOP"), 1u);
}

TEST(WorldLevel, AFailedLoadChangesNothing) {
    SyntheticGame game;
    game.builder.file("INITGAME/BROKEN.IFF", std::string_view("FORM"));
    const auto w = test::makeWorld(game);
    w->figure(std::optional<std::string>("PLAYER"));
    const LevelData before = w->data;
    const std::vector<std::string> figures = w->figures.keys();
    const struct {
        const char* level;
        std::string message;
    } cases[] = {
        {"nowhere", "INITGAME/NOWHERE.IFF not found"},
        {"broken", "INITGAME/BROKEN.IFF: " + test::formatFailureOf([] { LevelObjects::load(test::toBytes("FORM")); })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::formatFailureOf([&] { w->loadObjects(c.level, {}, {}); }), c.message);
        EXPECT_EQ(w->level, "TITLE");
        EXPECT_EQ(w->data, before);
        EXPECT_EQ(w->figures.keys(), figures);
        EXPECT_TRUE(w->levelFigures.empty());
    }
}

// A game whose TITLE level holds the guard and a "MORTAL" figure, and a CELLAR level
// with a rat; the world starts on TITLE with the default player.
struct TwoLevels {
    SyntheticGame game;
    std::shared_ptr<World> world;

    TwoLevels() {
        test::addMortal(game.builder);
        test::LevelRecords::Figure mortal;
        mortal.type = "MORTAL";
        mortal.instance = "VICTIM";
        game.level("TITLE", SyntheticGame::titleLevel().figure(mortal));
        test::LevelRecords::Figure rat;
        rat.type = "DUMMY";
        rat.instance = "RAT";
        rat.values = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        game.level("CELLAR", LevelWriter().add("WAYP", wayp("ENTRY", {0, 0, 0})).figure(rat));
        world = test::makeWorld(game);
        world->figure(std::optional<std::string>("player"));
    }
    std::shared_ptr<Figure> fig(const std::string& key) const {
        const auto* found = world->figures.find(key);
        return found ? *found : nullptr;
    }
};

TEST(WorldLevel, TheFirstLoadMakesEveryDefinedFigure) {
    TwoLevels t;
    EXPECT_EQ(t.world->figures.keys(), (std::vector<std::string>{"GUARD", "VICTIM", "PLAYER"}));
    EXPECT_TRUE(t.world->levelFigures.empty());
}

TEST(WorldLevel, LeavingAndComingBackKeepsTheLevelsFigures) {
    TwoLevels t;
    const auto guard = t.fig("GUARD");
    const auto victim = t.fig("VICTIM");
    const auto player = t.fig("PLAYER");
    ASSERT_TRUE(guard && victim && player);
    // The guard is in the middle of a one-shot motion, with transient state.
    ASSERT_TRUE(guard->setMotion("WALK", false, false, false, false));
    guard->idx = 1;
    guard->go = std::make_shared<Go>(std::array<double, 2>{1, 2}, 0.0, "WALK", 10);
    guard->afterGo = Figure::AfterGo{"STAND", true, nullptr};
    guard->confront = std::make_shared<ConfrontTask>();
    guard->area = 0;
    guard->taskName = "WALK";
    guard->heldPose = HeldPose{};
    guard->unwaited = true;
    guard->idleRequest = true;
    ASSERT_TRUE(victim->setMotion("SWAY", false, false, false, false));
    victim->idx = 1;
    player->area = 0;
    player->inTrig = std::vector<uint8_t>{1};

    t.world->loadObjects("cellar", {}, {});
    EXPECT_EQ(t.world->level, "CELLAR");
    EXPECT_EQ(t.world->figures.keys(), (std::vector<std::string>{"PLAYER", "RAT"}));
    EXPECT_EQ(t.fig("PLAYER"), player);
    EXPECT_FALSE(player->area);
    EXPECT_FALSE(player->inTrig);
    const OrderedMap<std::shared_ptr<Figure>>& parked = t.world->levelFigures.at("TITLE");
    EXPECT_EQ(parked.keys(), (std::vector<std::string>{"GUARD", "VICTIM"}));
    // The one-shot motion is finished on its last frame, the transient state gone.
    EXPECT_TRUE(guard->finished);
    EXPECT_FALSE(guard->loop);
    EXPECT_EQ(guard->idx, 3);
    EXPECT_FALSE(guard->go || guard->afterGo || guard->confront || guard->area || guard->taskName ||
                 guard->heldPose);
    EXPECT_FALSE(guard->unwaited || guard->idleRequest);
    EXPECT_FALSE(guard->frozen);
    // A motion without a loop mark whose last frame comes back to the first is left.
    EXPECT_FALSE(victim->finished);
    EXPECT_EQ(victim->idx, 1);

    t.world->loadObjects("TITLE", {}, {});
    EXPECT_EQ(t.world->figures.keys(), (std::vector<std::string>{"PLAYER", "GUARD", "VICTIM"}));
    EXPECT_EQ(t.fig("GUARD"), guard);
    EXPECT_EQ(guard->idx, 3);  // shown on the last frame, not replayed
    EXPECT_EQ(t.world->levelFigures.count("TITLE"), 0u);
    EXPECT_EQ(t.world->levelFigures.at("CELLAR").keys(), (std::vector<std::string>{"RAT"}));
    EXPECT_TRUE(t.world->killedFigures.empty());
}

TEST(WorldLevel, AFigureGoneFromItsLevelStaysKilled) {
    TwoLevels t;
    t.world->figures.remove("VICTIM");  // killed while the player was here
    t.world->loadObjects("CELLAR", {}, {});
    t.world->killedFigures.insert("RAT");  // per level: forgotten on the next load
    t.world->loadObjects("TITLE", {}, {});
    EXPECT_EQ(t.world->killedFigures, (std::set<std::string>{"VICTIM"}));
    EXPECT_EQ(t.world->figures.keys(), (std::vector<std::string>{"PLAYER", "GUARD"}));
    EXPECT_FALSE(t.world->figure(std::optional<std::string>("victim")));
    EXPECT_FALSE(t.world->figures.contains("VICTIM"));
}

TEST(WorldLevel, TravellingFiguresAreNotParked) {
    TwoLevels t;
    const auto guard = t.fig("GUARD");
    guard->taskName = "WALK";
    t.world->loadObjects("CELLAR", {"guard"}, {});
    // The caller puts travelling figures back; the loader keeps only the player.
    EXPECT_EQ(t.world->figures.keys(), (std::vector<std::string>{"PLAYER", "RAT"}));
    EXPECT_EQ(t.world->levelFigures.at("TITLE").keys(), (std::vector<std::string>{"VICTIM"}));
    EXPECT_EQ(guard->taskName, "WALK");  // untouched
}

TEST(WorldLevel, ADeadFigureIsParkedFrozenOnItsLastFrame) {
    struct Case {
        bool machine;
        ScriptValue hitPoints;
        bool frozen;
    };
    const Case cases[] = {
        {true, I(0), true},
        {true, I(-3), true},
        {true, ScriptValue("text"), true},
        {true, I(5), false},
        {false, I(0), false},
    };
    for (const Case& c : cases) {
        TwoLevels t;
        std::shared_ptr<ScriptVM> machine;
        if (c.machine) {
            machine = test::attachMachine(t.world);
            machine->objects["VICTIM"][0] = c.hitPoints;
        }
        const auto victim = t.fig("VICTIM");
        ASSERT_TRUE(victim->setMotion("DIE", false, false, false, false));
        t.world->loadObjects("CELLAR", {}, {});
        // DIE is a one-shot motion, so it ends on its last frame in every case.
        EXPECT_TRUE(victim->finished);
        EXPECT_EQ(victim->idx, 2);
        EXPECT_EQ(victim->frozen, c.frozen) << pyStr(c.hitPoints);
        EXPECT_EQ(victim->noIdle, c.frozen);
        EXPECT_EQ(victim->stopped, c.frozen);
    }
}

TEST(WorldLevel, TheMachineIsSeededWithRecordValues) {
    TwoLevels t;
    EXPECT_TRUE(t.world->vm.expired());
    const auto machine = test::attachMachine(t.world);
    EXPECT_EQ(t.world->vm.lock(), machine);
    ASSERT_EQ(machine->objects.count("GUARD"), 1u);
    EXPECT_EQ(machine->objects.at("GUARD")[0], I(30));
    EXPECT_EQ(machine->objects.at("GUARD")[9], I(7));
    EXPECT_EQ(machine->objects.count("VICTIM"), 1u);

    // Records the machine holds are not touched again.
    machine->objects["GUARD"][0] = I(99);
    t.world->seedObjectLocals();
    EXPECT_EQ(machine->objects.at("GUARD")[0], I(99));

    // A level loaded with the machine attached seeds its own records.
    t.world->loadObjects("CELLAR", {}, {});
    EXPECT_EQ(machine->objects.at("RAT")[0], I(4));
    EXPECT_EQ(machine->objects.at("GUARD")[0], I(99));
}

}  // namespace
}  // namespace quorvane
