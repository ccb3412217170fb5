// Figure creation and script targets: finding and making figures, the default player,
// targets for facing and GO, and starting the blocks of figures and events.
#include <gtest/gtest.h>

#include "core/world/World.h"
#include "support/ObjRecWriter.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::LevelWriter;
using test::ObjRecPlan;
using test::SyntheticGame;

std::optional<std::string> N(const char* name) { return std::string(name); }

// A parser service that hands out FIGURES.scr as a file of the given blocks and tables.
GameResources::Services figureTables(const std::vector<std::pair<std::string, std::vector<ScriptTable>>>& blocks) {
    ScriptFilePtr file = ScriptFile::make("FIGURES.scr");
    for (const auto& [name, tables] : blocks) file->addBlock(name, "routine", 1, std::nullopt).tables = tables;
    GameResources::Services services;
    services.parseScript = [file](std::shared_ptr<const DecodedScript>, ScriptDefs&) { return file; };
    return services;
}

ScriptTable property(const char* name, int64_t value) { return ScriptTable{name, {ScriptValue(value)}, 0}; }

// TITLE with a figure "SCOUT" from a record of the object-record layout: flags 0x13,
// facing 90 degrees, view camera HALL, AI "SCOUTING", AI held, a velocity, and as its
// enemy object id 7, its own record.
void addScout(SyntheticGame& game) {
    ObjRecPlan scout;
    scout.name = "DUMMY";
    scout.inst = "scout";
    scout.pos = {500, 600, 0};
    scout.flags = 0x13;
    scout.matrix = {0, -256, 0, 256, 0, 0, 0, 0, 256};
    scout.viewCams = {"HALL"};
    scout.aiName = "scouting";
    scout.aiOff = 1;
    scout.velocity = {1, 2, 3};
    scout.enemy = 7;
    game.level("TITLE", SyntheticGame::titleLevel().add("FIGR", scout.build()));
}

TEST(WorldFigures, ADefinedFigureIsMadeFromItsDefinitionAndRecord) {
    SyntheticGame game;
    addScout(game);
    const auto w = test::makeWorld(
        game, "TITLE", figureTables({{"DUMMY", {property("MY_SPEED", 400)}}, {"SCOUT", {property("ELASTICITY", 150)}}}));
    const auto scout = w->figure(N("Scout"));
    ASSERT_TRUE(scout);
    EXPECT_EQ(w->figures.keys(), (std::vector<std::string>{"GUARD", "SCOUT"}));
    EXPECT_EQ(scout->name, "SCOUT");
    EXPECT_EQ(scout->type, "DUMMY");
    EXPECT_EQ(scout->assets, w->resources->asset("DUMMY"));
    EXPECT_EQ(scout->pos, (Vec3{500, 600, 0}));
    EXPECT_DOUBLE_EQ(scout->heading, 90.0);
    EXPECT_EQ(scout->speed, 400);
    EXPECT_EQ(scout->elasticity, 150);
    EXPECT_EQ(scout->motion, "STAND");
    EXPECT_TRUE(scout->loop);
    EXPECT_FALSE(scout->engineRequest);
    EXPECT_EQ(scout->viewCams, (std::vector<std::string>{"HALL"}));
    EXPECT_EQ(scout->aiType, "SCOUTING");
    EXPECT_EQ(scout->hold, 1);
    EXPECT_TRUE(scout->gravity);
    EXPECT_TRUE(scout->noCollide);
    EXPECT_FALSE(scout->hidden);
    EXPECT_TRUE(scout->bouncy);
    EXPECT_FALSE(scout->prevPos || scout->lastGood);
    // The record's saved state is applied, with object ids of this level.
    EXPECT_EQ(scout->vx, 1);
    EXPECT_EQ(scout->vz, 3);
    EXPECT_EQ(scout->enemy, "SCOUT");
    EXPECT_EQ(w->figure(N("SCOUT")), scout);

    // The guard has no figure record: heading 0, its view camera, flags 1.
    const auto guard = w->figure(N("guard"));
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->heading, 0.0);
    EXPECT_EQ(guard->speed, 400);
    EXPECT_EQ(guard->elasticity, 200);
    EXPECT_EQ(guard->viewCams, (std::vector<std::string>{"HALL"}));
    EXPECT_FALSE(guard->aiType);
    EXPECT_TRUE(guard->gravity);
    EXPECT_FALSE(guard->noCollide || guard->bouncy);
}

TEST(WorldFigures, HeadingComesFromTheSecondRowOfTheRecordsMatrix) {
    const struct {
        std::array<int32_t, 9> matrix;
        double heading;
    } cases[] = {
        {{0, 0, 0, 256, 0, 0, 0, 0, 0}, 90.0},
        {{0, 0, 0, 0, 256, 0, 0, 0, 0}, 0.0},
        {{0, 0, 0, 0, -256, 0, 0, 0, 0}, 180.0},
        {{0, 0, 0, -181, 181, 0, 0, 0, 0}, -45.0},
    };
    for (const auto& c : cases) {
        SyntheticGame game;
        ObjRecPlan plan;
        plan.name = "DUMMY";
        plan.inst = "TURNED";
        plan.matrix = c.matrix;
        game.level("TITLE", LevelWriter().add("FIGR", plan.build()));
        const auto w = test::makeWorld(game);
        EXPECT_DOUBLE_EQ(w->figure(N("TURNED"))->heading, c.heading);
    }
}

TEST(WorldFigures, TheDefaultPlayerIsMadeOnce) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game, "TITLE", figureTables({{"VOD", {property("IS_BOUNCY", 1)}}}));
    EXPECT_FALSE(w->playerName());
    const auto player = w->figure(N("player"));
    ASSERT_TRUE(player);
    EXPECT_EQ(w->playerName(), "PLAYER");
    EXPECT_EQ(player->name, "PLAYER");
    EXPECT_EQ(player->type, "VOD");
    EXPECT_FALSE(player->pos);
    EXPECT_EQ(player->heading, 0.0);
    EXPECT_TRUE(player->gravity);
    EXPECT_TRUE(player->bouncy);
    EXPECT_EQ(player->speed, 512);
    EXPECT_EQ(player->motion, "STAND");
    EXPECT_FALSE(player->viewCams);
    EXPECT_EQ(w->figure(N("PLAYER")), player);
    EXPECT_EQ(w->figures.keys(), (std::vector<std::string>{"GUARD", "PLAYER"}));

    // Once the player has another name, "PLAYER" means that figure.
    w->figures.set("HERO", player);
    w->setPlayerName("HERO");
    EXPECT_EQ(w->figure(N("Player")), player);
}

TEST(WorldFigures, FiguresThatCannotBeMade) {
    SyntheticGame game;
    test::LevelRecords::Figure ghost;
    ghost.type = "GHOST";  // no body files
    ghost.instance = "GHOST";
    game.level("TITLE", SyntheticGame::titleLevel().figure(ghost));
    const auto w = test::makeWorld(game);
    EXPECT_EQ(w->figures.keys(), (std::vector<std::string>{"GUARD"}));
    EXPECT_FALSE(w->figure(N("ghost")));
    EXPECT_FALSE(w->figure(N("nobody")));
    EXPECT_FALSE(w->figure(N("")));
    EXPECT_FALSE(w->figure(std::optional<std::string>()));

    // A killed key gives nothing, also while the figure is still held.
    w->killedFigures.insert("GUARD");
    EXPECT_FALSE(w->figure(N("guard")));
    EXPECT_TRUE(w->figures.contains("GUARD"));

    // Without the cosine table no type has assets: not even the default player.
    SyntheticGame bare;
    bare.builder.file("QUORVANE.EXE", std::string_view("no table"));
    const auto plain = test::makeWorld(bare);
    EXPECT_TRUE(plain->figures.empty());
    EXPECT_FALSE(plain->figure(N("PLAYER")));
    EXPECT_FALSE(plain->playerName());
}

TEST(WorldFigures, ScriptValuesNameFiguresByTheirText) {
    SyntheticGame game;
    test::LevelRecords::Figure numbered;
    numbered.type = "DUMMY";
    numbered.instance = "42";
    test::LevelRecords::Figure listed;
    listed.type = "DUMMY";
    listed.instance = "[1]";
    game.level("TITLE", SyntheticGame::titleLevel().figure(numbered).figure(listed));
    const auto w = test::makeWorld(game);
    const struct {
        ScriptValue value;
        std::optional<std::string> figure;
    } cases[] = {
        {ScriptValue(int64_t(42)), "42"},
        {ScriptValue(int64_t(0)), std::nullopt},
        {ScriptValue("guard"), "GUARD"},
        {ScriptValue(""), std::nullopt},
        {ScriptValue(ScriptValue::List{ScriptValue(int64_t(1))}), "[1]"},
        {ScriptValue(ScriptValue::List{}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto f = w->figure(std::optional<ScriptValue>(c.value));
        EXPECT_EQ(f ? std::optional<std::string>(f->name) : std::nullopt, c.figure);
    }
    EXPECT_FALSE(w->figure(std::optional<ScriptValue>()));
}

TEST(WorldFigures, TargetsAreFiguresThenPointsThenFiguresMadeNow) {
    SyntheticGame game;
    game.level("TITLE", SyntheticGame::titleLevel().add("WAYP", test::LevelRecords::wayp("PLAYER", {7, 8, 9})));
    const auto w = test::makeWorld(game);
    using T = World::Target;
    EXPECT_EQ(w->target("guard"), (T{{2000, 1000}, 0, true}));
    EXPECT_EQ(w->target("door"), (T{{3500, 0}, 0, false}));
    EXPECT_FALSE(w->target("TOYARD"));  // a trigger box is neither
    EXPECT_FALSE(w->target("nowhere"));

    // A defined figure not in the world is made by the lookup.
    w->figures.remove("GUARD");
    EXPECT_EQ(w->target("GUARD"), (T{{2000, 1000}, 0, true}));
    EXPECT_TRUE(w->figures.contains("GUARD"));

    // The default player has no position: a point of its name stands in.
    w->figure(N("PLAYER"));
    EXPECT_EQ(w->target("player"), (T{{7, 8}, 9, false}));

    // GO goes only to names of figures or of level records.
    EXPECT_EQ(w->goTarget("guard"), w->target("guard"));
    EXPECT_EQ(w->goTarget("DOOR"), (T{{3500, 0}, 0, false}));
    EXPECT_FALSE(w->goTarget("TOYARD"));
    EXPECT_FALSE(w->goTarget("FLOOR"));
    EXPECT_FALSE(w->goTarget("nowhere"));
}

TEST(WorldFigures, BlocksOfFiguresAndEventsStartOnlyWhenLoaded) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto guard = w->figure(N("GUARD"));
    Item key("KEY", "KEY", std::nullopt);
    key.key = "KEY#2";
    // Without a machine nothing starts.
    EXPECT_FALSE(w->spawnFor(*guard, "GUARD_HELLO"));
    w->fireEvent("TITLE_LOAD");
    EXPECT_TRUE(w->events.empty());

    const auto machine = test::attachMachine(w);
    test::addBlock(*machine, "GUARD_HELLO");
    test::addBlock(*machine, "TITLE_LOAD");
    machine->tick = 12;
    EXPECT_FALSE(w->spawnFor(*guard, "guard_hello"));  // the name exactly as loaded
    EXPECT_TRUE(w->spawnFor(*guard, "GUARD_HELLO", &key));
    w->fireEvent("title_load");
    EXPECT_TRUE(w->events.empty());
    w->fireEvent("TITLE_LOAD");
    EXPECT_EQ(w->events, (std::vector<World::FiredEvent>{{12, "TITLE_LOAD"}}));
    const std::vector<test::Spawned> started = {{"GUARD_HELLO", "GUARD", "KEY#2", "level"},
                                                {"TITLE_LOAD", std::nullopt, std::nullopt, "level"}};
    EXPECT_EQ(test::spawned(*machine), started);
}

}  // namespace
}  // namespace quorvane
