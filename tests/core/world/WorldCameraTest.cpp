// The camera that follows the player: whether a camera accepts a position, the choice
// with its one-tick confirmation and its reasons, cameras forced by trigger boxes, and
// the LOAD and UNLOAD events of cameras and rooms.
#include <gtest/gtest.h>

#include <cmath>

#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/LevelWriter.h"
#include "support/ScriptWriter.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;
using Names = std::vector<std::string>;

test::LevelRecords::Camera camera(std::string name, test::LevelPoint pos, std::array<int32_t, 6> extra) {
    test::LevelRecords::Camera c;
    c.name = std::move(name);
    c.pos = pos;
    c.extra = extra;
    return c;
}

// Three cameras that accept any bearing within 3000 units: HALL1 and HALL2 in room
// "HAL", YARD1 in room "YAR".
test::LevelWriter threeCameras() {
    constexpr std::array<int32_t, 6> anyBearing{200, 0, 3000, 0, 0, 0};
    test::LevelWriter level;
    level.version()
        .camera(camera("HALL1", {0, 0, 0}, anyBearing))
        .camera(camera("HALL2", {4000, 0, 0}, anyBearing))
        .camera(camera("yard1", {0, 4000, 0}, anyBearing));
    return level;
}

constexpr std::string_view cameraBlocks =
    "{ HAL_LOAD\n  ~0 = 1\n}\n"
    "{ HAL_UNLOAD\n  ~0 = 1\n}\n"
    "{ YAR_LOAD\n  ~0 = 1\n}\n"
    "{ YAR_UNLOAD\n  ~0 = 1\n}\n"
    "{ HALL1_LOAD\n  ~0 = 1\n}\n"
    "{ HALL1_UNLOAD\n  ~0 = 1\n}\n"
    "{ HALL2_LOAD\n  ~0 = 1\n}\n"
    "{ HALL2_UNLOAD\n  ~0 = 1\n}\n"
    "{ YARD1_LOAD\n  ~0 = 1\n}\n"
    "{ LINKED\n  WAIT 1000\n}\n";

// A game whose level "TEST" has the three cameras and a player "P".
struct Rig {
    SyntheticGame game;
    std::shared_ptr<GameSession> session;
    std::shared_ptr<World> world;
    std::shared_ptr<Figure> player;

    explicit Rig(std::optional<std::string> defaultCamera = std::nullopt, test::LevelWriter level = threeCameras()) {
        game.level("TEST", level);
        game.script("TEST.SCP", cameraBlocks);
        game.builder.file("SCRIPT/TEST.LVL", test::levelList({"TEST.scr"}));
        session = std::make_shared<GameSession>(game.resources(), "TEST", std::move(defaultCamera), std::nullopt);
        world = session->world;
        player = std::make_shared<Figure>("P", "VOD", world->resources->asset("VOD"), Vec3{1000, 0, 0}, 0.0, 512,
                                          200, std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
        world->figures.set("P", player);
        world->setPlayerName("P");
    }

    void moveTo(double x, double y) {
        player->pos = Vec3{x, y, 0};
        world->updateCamera();
    }

    Names events() const {
        Names blocks;
        for (const World::FiredEvent& e : world->events) blocks.push_back(e.block);
        return blocks;
    }
};

TEST(WorldCamera, AcceptsByDistanceBandAndBearing) {
    // Facing +y (bearing 90): a half range of 45 degrees, seen from 100 to 10000 units.
    struct Case {
        Vec3 p;
        std::array<int32_t, 6> extra;
        bool accepted;
        double distance;
    };
    constexpr std::array<int32_t, 6> plain{45, 0, 10000, 100, 0, 0};
    for (const Case& c : {Case{{0, 5000, 0}, plain, true, 5000}, Case{{0, 50, 0}, plain, false, 50},
                          Case{{0, 20000, 0}, plain, false, 20000}, Case{{5000, 0, 0}, plain, false, 5000},
                          Case{{-1000, 1192, 0}, plain, true, 1536}, Case{{1000, 1192, 0}, plain, true, 1536},
                          Case{{1000, 839, 0}, plain, false, 1287},
                          // Widening the range on one side narrows what the other accepts.
                          Case{{1000, 1192, 0}, {45, 0, 10000, 100, 10, 0}, false, 1536},
                          Case{{-1000, 1192, 0}, {45, 0, 10000, 100, 0, 10}, false, 1536},
                          // Integer parts of the difference, then the approximate length.
                          Case{{3.9, 4.9, 0.5}, {180, 0, 10, 0, 0, 0}, true, 4},
                          Case{{0, -10, 0}, {180, 0, 10, 0, 0, 0}, false, 10}}) {
        Camera cam;
        cam.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        cam.extra.assign(c.extra.begin(), c.extra.end());
        EXPECT_EQ(World::accepts(cam, c.p), (World::Acceptance{c.accepted, c.distance}))
            << c.p[0] << " " << c.p[1] << " " << c.extra[0] << " " << c.extra[4] << " " << c.extra[5];
    }
    // A camera record without its six acceptance values accepts nothing.
    Camera shortRecord;
    shortRecord.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    shortRecord.extra = {180, 0, 10000, 0, 0};
    EXPECT_EQ(World::accepts(shortRecord, {0, 10, 0}), (World::Acceptance{false, 10}));
}

TEST(WorldCamera, SwitchesAtOnceTheFirstTimeThenAfterATicksConfirmation) {
    Rig rig;
    World& w = *rig.world;
    rig.moveTo(1000, 0);
    EXPECT_EQ(w.camera, "HALL1");
    EXPECT_TRUE(w.selected);
    ASSERT_EQ(w.cameraChanges.size(), 1u);
    EXPECT_EQ(w.cameraChanges[0], (World::CameraChange{0, std::nullopt, "HALL1",
                                                       "None rejects PLAYER; HALL1 nearest accepting (d=1000)"}));

    // Kept while it accepts, even with HALL2 nearer.
    rig.moveTo(2500, 0);
    EXPECT_EQ(w.camera, "HALL1");
    EXPECT_FALSE(w.candidate);

    // Rejected: HALL2 must be the best choice on two ticks running.
    rig.moveTo(3500, 0);
    EXPECT_EQ(w.camera, "HALL1");
    EXPECT_EQ(w.candidate, "HALL2");
    w.updateCamera();
    EXPECT_EQ(w.camera, "HALL2");
    EXPECT_FALSE(w.candidate);
    ASSERT_EQ(w.cameraChanges.size(), 2u);
    EXPECT_EQ(w.cameraChanges[1].reason, "HALL1 rejects PLAYER; HALL2 nearest accepting (d=500)");

    // Another best camera on the second tick starts the wait again.
    rig.moveTo(500, 0);
    EXPECT_EQ(w.candidate, "HALL1");
    rig.moveTo(0, 3500);
    EXPECT_EQ(w.candidate, "YARD1");
    EXPECT_EQ(w.camera, "HALL2");
    w.updateCamera();
    EXPECT_EQ(w.camera, "YARD1");

    // No camera accepts: nothing changes and the candidate goes.
    rig.moveTo(500, 0);
    EXPECT_EQ(w.candidate, "HALL1");
    rig.moveTo(20000, 20000);
    EXPECT_FALSE(w.candidate);
    EXPECT_EQ(w.camera, "YARD1");
    EXPECT_EQ(w.cameraChanges.size(), 3u);
}

TEST(WorldCamera, FollowsTheNamedFigureAndSkipsDisabledCameras) {
    Rig rig;
    World& w = *rig.world;
    auto other = std::make_shared<Figure>("Q", "VOD", w.resources->asset("VOD"), Vec3{2900, 0, 0}, 0.0, 512, 200,
                                          std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    w.figures.set("Q", other);
    w.follow = "q";
    w.disabled = {"HALL2"};
    rig.moveTo(0, 0);  // the player's move does not matter
    EXPECT_EQ(w.camera, "HALL1");
    ASSERT_EQ(w.cameraChanges.size(), 1u);
    EXPECT_EQ(w.cameraChanges[0].reason, "None rejects q; HALL1 nearest accepting (d=2900)");

    // Without a followed figure nothing is chosen.
    w.follow = "NOBODY";
    w.camera.reset();
    w.selected = false;
    w.updateCamera();
    EXPECT_FALSE(w.camera);
}

TEST(WorldCamera, AForcedCameraGoesFirstAndIsConsumed) {
    struct Case {
        std::string what;
        bool autoCamera, scriptAuto;
        std::optional<std::string> shown;
        std::optional<std::string> after;
    };
    for (const Case& c : {Case{"switches", true, true, "HALL1", "HALL2"},
                          Case{"automatic choice off", false, true, "HALL1", "HALL1"},
                          Case{"locked by a script", true, false, "HALL1", "HALL1"},
                          Case{"already shown", true, true, "HALL2", "HALL2"}}) {
        Rig rig;
        World& w = *rig.world;
        w.camera = c.shown;
        w.autoCamera = c.autoCamera;
        w.scriptAuto = c.scriptAuto;
        w.forcedCamera = "HALL2";
        w.candidate = "YARD1";
        rig.moveTo(100, 0);  // HALL1 accepts
        EXPECT_FALSE(w.forcedCamera) << c.what;
        EXPECT_FALSE(w.candidate) << c.what;
        EXPECT_EQ(w.camera, c.after) << c.what;
        const bool switched = c.after != c.shown;
        EXPECT_EQ(w.cameraChanges.size(), switched ? 1u : 0u) << c.what;
        if (switched) {
            EXPECT_EQ(w.cameraChanges[0].reason, "trigger forces HALL2");
        }
        EXPECT_EQ(w.selected, switched) << c.what;
    }
    // It waits while there is no followed figure.
    Rig rig;
    rig.world->forcedCamera = "HALL2";
    rig.world->figures.remove("P");
    rig.world->updateCamera();
    EXPECT_EQ(rig.world->forcedCamera, "HALL2");
}

TEST(WorldCamera, ASwitchRunsTheRoomAndCameraEventsOnce) {
    Rig rig;
    World& w = *rig.world;
    w.setCamera("HALL1", "test");
    EXPECT_EQ(rig.events(), (Names{"HAL_LOAD", "HALL1_LOAD"}));
    // Same room: only the cameras' own blocks.
    w.setCamera("HALL2", "test");
    EXPECT_EQ(rig.events(), (Names{"HAL_LOAD", "HALL1_LOAD", "HALL2_LOAD", "HALL1_UNLOAD"}));
    // Another room: room LOAD, room UNLOAD, camera LOAD, camera UNLOAD.
    w.setCamera("YARD1", "test");
    EXPECT_EQ(rig.events(), (Names{"HAL_LOAD", "HALL1_LOAD", "HALL2_LOAD", "HALL1_UNLOAD", "YAR_LOAD", "HAL_UNLOAD",
                                   "YARD1_LOAD", "HALL2_UNLOAD"}));
    w.setCamera("YARD1", "again");
    w.cameraEvents("YARD1");
    EXPECT_EQ(w.events.size(), 8u);
    EXPECT_EQ(w.cameraChanges.size(), 3u);
    EXPECT_EQ(w.loadedCam, "YARD1");
    EXPECT_EQ(w.loadedRoom, "YAR");
    EXPECT_FALSE(w.switchingTo);
    EXPECT_TRUE(w.audio.ambientPending);

}

TEST(WorldCamera, TheShownCameraRunsItsOutstandingEvents) {
    Rig rig(std::string("hall1"));
    World& w = *rig.world;
    EXPECT_EQ(w.defaultCamera, "HALL1");
    rig.moveTo(100, 0);
    EXPECT_EQ(rig.events(), (Names{"HAL_LOAD", "HALL1_LOAD"}));
    EXPECT_TRUE(w.cameraChanges.empty());
    EXPECT_FALSE(w.camera);
    rig.moveTo(200, 0);
    EXPECT_EQ(w.events.size(), 2u);

    // While a monitor screen is up the ambient sounds are left alone.
    w.audio.ambientPending = false;
    w.setMonitor(std::make_shared<MonitorScreen>("LAB", w.resources->game()));
    w.setCamera("HALL2", "test");
    EXPECT_FALSE(w.audio.ambientPending);
}

TEST(WorldCamera, SettingACameraLogsOnlyChangesAndAppliesCameraLinks) {
    Rig rig(std::string("HALL1"));
    World& w = *rig.world;
    const ScriptProcessPtr linked = rig.session->vm->spawn(std::string_view("LINKED"));
    linked->cameras = {"HALL2"};
    w.shownPicture = "MAP";

    // The first switch to the default camera logs nothing but is still a switch: the
    // links are applied and the still picture dropped.
    w.setCamera("HALL1", "same as the default");
    EXPECT_TRUE(w.cameraChanges.empty());
    EXPECT_FALSE(w.shownPicture);
    EXPECT_TRUE(linked->suspended);
    EXPECT_EQ(w.camera, "HALL1");
    // Again to the shown camera: nothing changes.
    w.shownPicture = "MAP";
    linked->suspended = false;
    w.setCamera("HALL1", "again");
    EXPECT_EQ(w.shownPicture, "MAP");
    EXPECT_FALSE(linked->suspended);

    w.setCamera("YARD1", "script");
    EXPECT_EQ(w.cameraChanges, (std::vector<World::CameraChange>{{0, "HALL1", "YARD1", "script"}}));
    EXPECT_FALSE(w.shownPicture);
    EXPECT_TRUE(linked->suspended);
    w.setCamera("HALL2", "script");
    EXPECT_FALSE(linked->suspended);
}

TEST(WorldCamera, TheCurrentCameraFallsBackToTheDefaultThenTheFirst) {
    Rig rig;
    World& w = *rig.world;
    EXPECT_EQ(w.currentCamera(), "HALL1");
    w.defaultCamera = "YARD1";
    EXPECT_EQ(w.currentCamera(), "YARD1");
    w.camera = "HALL2";
    EXPECT_EQ(w.currentCamera(), "HALL2");

    Rig bare(std::nullopt, test::LevelWriter().version());
    EXPECT_FALSE(bare.world->currentCamera());
    bare.world->updateCamera();
    EXPECT_FALSE(bare.world->camera);
}

}  // namespace
}  // namespace quorvane
