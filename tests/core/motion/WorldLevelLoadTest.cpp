// LOADLEVEL through the script machine on a two-level synthetic game: the plain form
// with the player put on the floor plus its foot offset (or, without gravity, at the
// point less its model's root height), the volume form carrying figures, loose items
// and the player along with their offsets, the sound kept by handle, the level's
// scripts replaced, the start event fired once after the placement, the level file of
// a restored game preferred, and the ways out: no such level, no volume, no arrival
// argument, and an arrival point the new level lacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/world/World.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using test::LevelRecords::phys;
using test::LevelRecords::wayp;

// CELLAR: solid ground with its top at 1000, free room above it up to 9000, and the
// arrival point STAIRS high above the ground. Its scripts have CELLAR_LOAD, which stays
// running, and CELLAR_IDLE.
test::LevelWriter cellar(test::LevelPoint stairs = {100, 200, 3000}) {
    test::LevelWriter level;
    level.version()
        .add("PHYS", phys("GROUND", {-5000, -5000, 500}, {5000, 5000, 1000}, 1))
        .add("PHYS", phys("ROOM", {-5000, -5000, 1000}, {5000, 5000, 9000}, 0))
        .add("WAYP", wayp("STAIRS", stairs));
    return level;
}

void addCellar(test::SyntheticGame& game) {
    game.level("CELLAR", cellar());
    game.script("CELLAR.SCP", "{ CELLAR_LOAD\n  WAIT 1000\n}\n{ CELLAR_IDLE\n  WAIT 1\n}\n");
    game.builder.file("SCRIPT/CELLAR.LVL", test::levelList({"CELLAR.scr"}));
}

struct Levels {
    ScriptedWorld s{addCellar};
    std::shared_ptr<Figure> hero;

    Levels() {
        hero = add("HERO", Vec3{3500, 500, 0});
        s.world->setPlayerName("HERO");
    }
    std::shared_ptr<Figure> add(const std::string& name, const Vec3& at) {
        auto f = std::make_shared<Figure>(name, "VOD", s.world->asset("VOD"), at, 0.0, 512, 200, std::nullopt,
                                          std::nullopt, std::map<std::string, TextureAnim>{});
        f->setMotion("STAND", true, false, false, false);
        s.world->figures.set(name, f);
        return f;
    }
    std::shared_ptr<Item> item(const std::string& name, const Vec3& at, std::optional<std::string> owner) {
        auto made = std::make_shared<Item>(name, "ROCK", std::move(owner));
        made->pos = at;
        made->vel = {5, 5, 5};
        return s.world->addItem(made);
    }
    size_t fired(const std::string& block) const {
        return size_t(std::count_if(s.world->events.begin(), s.world->events.end(),
                                    [&](const World::FiredEvent& e) { return e.block == block; }));
    }
    double onGround() const { return 1000 + double(hero->assets->footOffset); }
};

TEST(WorldLevelLoad, PlainFormPutsThePlayerOnTheFloor) {
    Levels l;
    l.s.world->shownPicture = "MAP";
    const ScriptProcessPtr idle = l.s.run("WAIT 1000\n");
    l.s.run("LOADLEVEL \"cellar\" \"stairs\"\n");
    EXPECT_TRUE(l.s.world->warnings.empty()) << l.s.world->warnings.front();
    EXPECT_EQ(l.s.world->level, "CELLAR");
    EXPECT_EQ(*l.hero->pos, (Vec3{100, 200, l.onGround()}));
    // The picture is black until the new room installs its palette.
    EXPECT_EQ(l.s.world->picture.presentation.installed, std::vector<int64_t>(768, 0));
    EXPECT_FALSE(l.s.world->shownPicture);
    // The old level's scripts and processes are gone, the new level's loaded.
    EXPECT_TRUE(idle->done);
    EXPECT_EQ(l.s.vm->blocks.count("GAME"), 0u);
    EXPECT_EQ(l.s.vm->blocks.count("CELLAR_IDLE"), 1u);
    EXPECT_EQ(l.fired("CELLAR_LOAD"), 1u);
    EXPECT_EQ(l.s.world->figures.keys(), std::vector<std::string>{"HERO"});
    ASSERT_EQ(l.s.world->levelLoads.size(), 1u);
    EXPECT_EQ(l.s.world->levelLoads[0],
              (World::LevelLoad{l.s.vm->tick, "CELLAR", "STAIRS", Vec3{100, 200, l.onGround()}}));

    // Without gravity: the point's height less the model's root height.
    Levels floating;
    floating.hero->gravity = false;
    floating.s.run("LOADLEVEL \"CELLAR\" \"STAIRS\"\n");
    EXPECT_EQ(*floating.hero->pos, (Vec3{100, 200, 3000 - double(World::modelRootZ(*floating.hero))}));
}

TEST(WorldLevelLoad, VolumeFormCarriesWhatIsInside) {
    Levels l;
    // TOYARD spans x 3000..4000, y -1000..1000, z 0..2000: its centre is (3500, 0, 1000).
    const std::shared_ptr<Figure> pal = l.add("PAL", Vec3{2700, 0, 0});  // half inside
    const std::shared_ptr<Figure> far = l.add("FAR", Vec3{0, 0, 0});
    const std::shared_ptr<Item> rock = l.item("ROCK", Vec3{3900, 900, 100}, std::nullopt);
    const std::shared_ptr<Item> sword = l.item("SWORD", Vec3{3500, 0, 100}, "PAL");
    l.s.run("LOADLEVEL \"CELLAR\" \"toyard\" \"stairs\"\n");
    EXPECT_TRUE(l.s.world->warnings.empty()) << l.s.world->warnings.front();
    EXPECT_EQ(l.s.world->figures.keys(), (std::vector<std::string>{"HERO", "PAL"}));
    // Each keeps its offset from the centre, around the arrival point, on the floor.
    EXPECT_EQ(*l.hero->pos, (Vec3{100, 700, l.onGround()}));
    EXPECT_EQ(*pal->pos, (Vec3{-700, 200, l.onGround()}));
    EXPECT_EQ(*far->pos, (Vec3{0, 0, 0}));
    EXPECT_EQ(rock->pos, (Vec3{500, 1100, 2100}));
    EXPECT_EQ(rock->vel, (Int3L{0, 0, 0}));
    EXPECT_TRUE(l.s.world->items.find("ROCK"));
    // An item held by a figure is not among the loose items carried along.
    EXPECT_EQ(sword->pos, (Vec3{3500, 0, 100}));
    EXPECT_EQ(l.fired("CELLAR_LOAD"), 1u);
}

TEST(WorldLevelLoad, KeptSound) {
    Levels l;
    const ScriptProcessPtr music = l.s.run("WAIT 1000\n");
    const ScriptProcessPtr steps = l.s.run("WAIT 1000\n");
    l.s.world->audio.soundHandles = {{music->handle, 0}, {steps->handle, 1}};
    l.s.run("LOADLEVEL \"CELLAR\" \"STAIRS\" " + std::to_string(music->handle) + "\n");
    // The integer names the sound to keep; it does not select the volume form.
    EXPECT_TRUE(l.s.world->warnings.empty()) << l.s.world->warnings.front();
    EXPECT_EQ(*l.hero->pos, (Vec3{100, 200, l.onGround()}));
    EXPECT_FALSE(music->done);
    EXPECT_TRUE(steps->done);
    EXPECT_EQ(l.s.world->audio.soundStops, (std::vector<World::HandleAt>{{l.s.vm->tick, steps->handle}}));
}

TEST(WorldLevelLoad, WaysOut) {
    {
        Levels l;
        l.s.run("LOADLEVEL \"nowhere\" \"STAIRS\"\n");
        EXPECT_EQ(l.s.world->warnings, std::vector<std::string>{"LOADLEVEL NOWHERE: no such level (no INITGAME/NOWHERE.IFF)"});
        EXPECT_EQ(l.s.world->level, "TITLE");
        EXPECT_TRUE(l.s.world->levelLoads.empty());
    }
    {
        Levels l;
        const ScriptProcessPtr caller = l.s.run("LOADLEVEL \"CELLAR\" \"nohall\" \"STAIRS\"\n~1 = 5\n");
        EXPECT_EQ(l.s.world->warnings, std::vector<std::string>{
                                           "LOADLEVEL CELLAR nohall STAIRS: no volume NOHALL (error 0x8b): the caller "
                                           "ends, no level change"});
        EXPECT_TRUE(caller->done);
        EXPECT_EQ(caller->locals[1], ScriptValue(int64_t(0)));
        EXPECT_EQ(l.s.world->level, "TITLE");
        EXPECT_FALSE(l.s.world->picture.presentation.installed);
    }
    {
        // Only a level name: the level changes, the player keeps its coordinates.
        Levels l;
        for (const char* level : {"CELLAR", "TITLE", "CELLAR"}) l.s.run("LOADLEVEL \"" + std::string(level) + "\"\n");
        EXPECT_EQ(l.s.world->warnings, (std::vector<std::string>{
                                           "LOADLEVEL CELLAR: no arrival point (engine requires one); PLAYER keeps "
                                           "its position",
                                           "LOADLEVEL TITLE: no arrival point (engine requires one); PLAYER keeps "
                                           "its position"}));
        EXPECT_EQ(*l.hero->pos, (Vec3{3500, 500, 0}));
        EXPECT_EQ(l.s.world->level, "CELLAR");
        EXPECT_EQ(l.s.world->levelLoads.back(), (World::LevelLoad{l.s.vm->tick, "CELLAR", std::nullopt, std::nullopt}));
    }
    {
        // An arrival point the new level lacks: the volume form's travellers stay where
        // they were rather than landing around the origin.
        Levels l;
        const std::shared_ptr<Figure> pal = l.add("PAL", Vec3{3200, 0, 0});
        const std::shared_ptr<Item> rock = l.item("ROCK", Vec3{3900, 900, 100}, std::nullopt);
        l.s.run("LOADLEVEL \"CELLAR\" \"TOYARD\" \"nowhere\"\n");
        EXPECT_EQ(l.s.world->warnings,
                  std::vector<std::string>{
                      "LOADLEVEL CELLAR: arrival NOWHERE not found (error 0x136); PLAYER keeps its position"});
        EXPECT_EQ(l.s.world->level, "CELLAR");
        EXPECT_EQ(*l.hero->pos, (Vec3{3500, 500, 0}));
        EXPECT_EQ(*pal->pos, (Vec3{3200, 0, 0}));
        EXPECT_EQ(rock->pos, (Vec3{3900, 900, 100}));
        EXPECT_EQ(l.fired("CELLAR_LOAD"), 1u);
        EXPECT_EQ(l.s.world->levelLoads.back(), (World::LevelLoad{l.s.vm->tick, "CELLAR", "NOWHERE", std::nullopt}));
    }
}

TEST(WorldLevelLoad, RestoredGameReadsItsOwnLevelFile) {
    test::TempDir state;
    state.write("TITLE.IFF", test::SyntheticGame::titleLevel().build());
    state.write("cellar.iff", cellar({-100, -200, 3000}).build());
    Levels l;
    l.s.world = std::make_shared<World>(l.s.game.resources(), "TITLE", std::nullopt, state.path());
    l.s.vm = ScriptVM::make(l.s.world, std::make_shared<ScriptDefs>(l.s.game.folder()));
    l.s.vm->loadLevel("TITLE", l.s.world->resources->library());
    l.hero = l.add("HERO", Vec3{0, 0, 0});
    l.s.world->setPlayerName("HERO");
    l.s.run("LOADLEVEL \"CELLAR\" \"STAIRS\"\n");
    EXPECT_EQ(*l.hero->pos, (Vec3{-100, -200, l.onGround()}));
}

// A restored game is made with the camera it was saved in; after a level change that
// camera is of the old level, so the new level's first camera is shown and heard from
// (positional sound finds its listener there) until one is chosen.
TEST(WorldLevelLoad, TheSavedCameraStaysWithItsLevel) {
    test::LevelRecords::Camera vault;
    vault.name = "VAULT";
    vault.pos = {10, 20, 30};
    vault.extra = {200, 0, 100000, 0, 0, 0};
    ScriptedWorld s([&vault](test::SyntheticGame& game) {
        game.level("CELLAR", cellar().camera(vault));
        game.script("CELLAR.SCP", "{ CELLAR_LOAD\n  WAIT 1000\n}\n");
        game.builder.file("SCRIPT/CELLAR.LVL", test::levelList({"CELLAR.scr"}));
    });
    s.world = std::make_shared<World>(s.game.resources(), "TITLE", std::string("HALL"), std::nullopt);
    s.vm = ScriptVM::make(s.world, std::make_shared<ScriptDefs>(s.game.folder()));
    s.vm->loadLevel("TITLE", s.world->resources->library());
    EXPECT_EQ(s.world->currentCamera(), "HALL");
    s.run("LOADLEVEL \"CELLAR\"\n");
    ASSERT_EQ(s.world->level, "CELLAR");
    EXPECT_EQ(s.world->currentCamera(), "VAULT");
    EXPECT_EQ(s.world->audio.listenerPos(), (Vec3{10, 20, 30}));
}

}  // namespace
}  // namespace quorvane
