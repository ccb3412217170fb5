// The shown camera and what hangs on it: switching with its change log against the
// default camera, the processes linked to cameras, the still picture; and hit points
// read from script object records of every kind.
#include <gtest/gtest.h>

#include <functional>

#include "core/world/World.h"
#include "support/ScriptedWorld.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

// The synthetic title level has the cameras "HALL" and "YARD".
TEST(WorldCameras, SwitchingLogsAgainstTheDefaultButAppliesLinksAgainstTheChosenCamera) {
    struct Case {
        const char* what;
        std::optional<std::string> camera;
        std::optional<std::string> defaultCamera;
        std::string to;
        std::optional<std::string> loggedFrom;  // none: nothing logged
        bool logged;
        bool switched;  // links applied and the picture dropped
    };
    for (const Case& c : {
             Case{"first switch to the default", std::nullopt, "HALL", "HALL", std::nullopt, false, true},
             Case{"first switch elsewhere", std::nullopt, "HALL", "YARD", "HALL", true, true},
             Case{"first switch without a default", std::nullopt, std::nullopt, "YARD", std::nullopt, true, true},
             Case{"to the shown camera", "HALL", "YARD", "HALL", std::nullopt, false, false},
             Case{"to another camera", "HALL", "HALL", "YARD", "HALL", true, true},
         }) {
        ScriptedWorld s;
        World& w = *s.world;
        w.camera = c.camera;
        w.defaultCamera = c.defaultCamera;
        w.shownPicture = "MAP";
        s.load("{ LINKED\n  WAIT 1000\n}\n");
        const ScriptProcessPtr linked = s.vm->spawn(std::string_view("LINKED"));
        linked->cameras = {"NEITHER"};
        w.setCamera(c.to, "why");
        if (c.logged) {
            ASSERT_EQ(w.cameraChanges.size(), 1u) << c.what;
            EXPECT_EQ(w.cameraChanges[0], (World::CameraChange{s.vm->tick, c.loggedFrom, c.to, "why"})) << c.what;
        } else {
            EXPECT_TRUE(w.cameraChanges.empty()) << c.what;
        }
        EXPECT_EQ(linked->suspended, c.switched) << c.what;
        EXPECT_EQ(w.shownPicture.has_value(), !c.switched) << c.what;
        EXPECT_EQ(w.camera, c.to) << c.what;
    }
}

TEST(WorldCameras, LinkedProcessesRunOnlyUnderTheirCameras) {
    ScriptedWorld s;
    World& w = *s.world;
    s.load("{ LINKED\n  WAIT 1000\n}\n{ FREE\n  WAIT 1000\n}\n");
    const ScriptProcessPtr linked = s.vm->spawn(std::string_view("LINKED"));
    const ScriptProcessPtr free = s.vm->spawn(std::string_view("FREE"));
    linked->cameras = {"A", "B"};
    free->suspended = true;  // a process without links is never touched
    struct Step {
        std::optional<std::string> camera;
        bool suspended;
    };
    for (const Step& step : {Step{"A", false}, Step{"C", true}, Step{"B", false}, Step{"A", false},
                             Step{std::nullopt, true}, Step{"A", false}}) {
        w.applyCameraLinks(step.camera);
        EXPECT_EQ(linked->suspended, step.suspended) << step.camera.value_or("none");
        EXPECT_TRUE(free->suspended);
    }
    // Through the CAMERA statement.
    s.run("CAMERA \"YARD\"\n");
    EXPECT_TRUE(linked->suspended);
    linked->cameras = {"YARD", "HALL"};
    s.run("CAMERA \"HALL\"\n");
    EXPECT_FALSE(linked->suspended);
}

// A short or empty record saved by a game, a string in the first value, no record and no
// script machine all read 0 hit points.
TEST(WorldCameras, HitPointsAreTheFirstRecordValueWhenAnInteger) {
    struct Case {
        const char* what;
        std::optional<std::vector<ScriptValue>> saved;  // the record the level brings
        int64_t hitPoints;
    };
    for (const Case& c : {Case{"no record", std::nullopt, 0},
                          Case{"an empty record", std::vector<ScriptValue>{}, 0},
                          Case{"one value", std::vector<ScriptValue>{ScriptValue(int64_t(42))}, 42},
                          Case{"a text", std::vector<ScriptValue>{ScriptValue("lots")}, 0},
                          Case{"a list", std::vector<ScriptValue>{ScriptValue(ScriptValue::List{})}, 0},
                          Case{"negative", std::vector<ScriptValue>{ScriptValue(int64_t(-3)), ScriptValue(int64_t(7))},
                               -3}}) {
        ScriptedWorld s([&](test::SyntheticGame&) {});
        World& w = *s.world;
        s.vm->objects.clear();
        if (c.saved) {
            w.data.recordLocals["HERO"] = *c.saved;
            w.seedObjectLocals();
        }
        auto hero = std::make_shared<Figure>("HERO", "VOD", w.asset("VOD"), Vec3{}, 0.0, 512, 200, std::nullopt,
                                             std::nullopt, std::map<std::string, TextureAnim>{});
        EXPECT_EQ(w.hitPoints(*hero), c.hitPoints) << c.what;
        // "PLAYER" reads the record of the player's name.
        w.setPlayerName("HERO");
        hero->name = "PLAYER";
        EXPECT_EQ(w.hitPoints(*hero), c.hitPoints) << c.what;
    }
    test::SyntheticGame game;
    const auto alone = test::makeWorld(game);
    auto hero = std::make_shared<Figure>("HERO", "VOD", alone->asset("VOD"), Vec3{}, 0.0, 512, 200, std::nullopt,
                                         std::nullopt, std::map<std::string, TextureAnim>{});
    EXPECT_EQ(alone->hitPoints(*hero), 0);
}

// The tick keeps each figure's record once found: every change to the records, the
// figure's name or the player's name shows in the next reading.
TEST(WorldCameras, HitPointsFollowEveryChangeOfTheRecords) {
    ScriptedWorld s([&](test::SyntheticGame&) {});
    World& w = *s.world;
    ObjectRecords& objects = s.vm->objects;
    const auto record = [](int64_t hp) { return ScriptRecord{ScriptValue(hp)}; };
    objects.clear();
    objects["HERO"] = record(10);
    auto hero = std::make_shared<Figure>("HERO", "VOD", w.asset("VOD"), Vec3{}, 0.0, 512, 200, std::nullopt,
                                         std::nullopt, std::map<std::string, TextureAnim>{});
    struct Step {
        const char* what;
        std::function<void()> change;
        int64_t hitPoints;
    };
    const std::vector<Step> steps{
        {"found", [] {}, 10},
        {"slot written", [&] { objects["HERO"][0] = ScriptValue(int64_t(7)); }, 7},
        {"other records added", [&] {
             objects["ZED"] = record(1);
             objects["ABE"] = record(2);
         }, 7},
        {"removed", [&] { objects.erase("HERO"); }, 0},
        {"added again", [&] { objects["HERO"] = record(5); }, 5},
        {"another removed", [&] { objects.erase("ZED"); }, 5},
        {"cleared", [&] { objects.clear(); }, 0},
        {"replaced", [&] { objects = ObjectRecords{{"HERO", record(3)}}; }, 3},
        {"renamed record", [&] { s.vm->renameObject("HERO", "ALEX"); }, 0},
        {"renamed figure", [&] { hero->name = "alex"; }, 3},
        {"the player's name", [&] {
             hero->name = "PLAYER";
             w.setPlayerName("HERO");
         }, 0},
        {"the player renamed", [&] { w.setPlayerName("ALEX"); }, 3},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(w.hitPoints(*hero), step.hitPoints) << step.what;
        EXPECT_EQ(w.hitPoints(*hero), step.hitPoints) << step.what << ", read again";
    }
}

}  // namespace
}  // namespace quorvane
