/*
 * Checks what a world holds right after construction, where its first level comes from, and a
 * handful of its small operations. Most tests build a world from a synthetic game and then look at
 * its state directly. Construction already loads the level, so a missing or broken level file
 * fails in the constructor, before any world exists. The leap tests compare 32-bit wrapping
 * arithmetic with a Python script that works on unbounded integers and masks the results.
 */
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

#include "core/formats/FormatError.h"
#include "support/Failure.h"
#include "support/Python.h"
#include "support/SyntheticGame.h"

namespace quorvane {
namespace {

using test::SyntheticGame;

// A state directory, when given, replaces the game's own folder as the source of the level;
// without one the level comes from INITGAME.
std::shared_ptr<World> newWorld(const SyntheticGame& game, const std::string& level = "TITLE",
                                std::optional<std::string> camera = std::nullopt,
                                std::optional<std::filesystem::path> stateDirectory = std::nullopt) {
    return std::make_shared<World>(game.resources(), level, std::move(camera), std::move(stateDirectory));
}

TEST(World, ANewWorldHasEveryFieldAtItsFirstValue) {
    const SyntheticGame game;
    const auto resources = game.resources();
    // The name is given in lower case on purpose: the level is checked below as TITLE. The world
    // is const, so nothing but construction can have set the values that follow.
    const World w(resources, "title", std::nullopt, std::nullopt);

    // The engine base.
    EXPECT_TRUE(w.log.empty());
    EXPECT_TRUE(w.returns.empty());
    // The world only refers to its machine weakly, and none has been attached yet.
    EXPECT_TRUE(w.vm.expired());
    EXPECT_FALSE(w.paused());

    EXPECT_EQ(w.resources, resources);
    EXPECT_FALSE(w.stateDirectory);
    EXPECT_FALSE(w.saving.savesDir);
    EXPECT_FALSE(w.pendingLoad);
    EXPECT_FALSE(w.saving.fileError);
    EXPECT_TRUE(w.resumed.empty());
    EXPECT_FALSE(w.motion.boxes);
    EXPECT_FALSE(w.motion.areaCache);
    // The level's one figure is made as the level loads.
    EXPECT_EQ(w.figures.keys(), (std::vector<std::string>{"GUARD"}));
    EXPECT_TRUE(w.killedFigures.empty());
    EXPECT_TRUE(w.items.empty());
    EXPECT_TRUE(w.levelItems.empty());
    // This list stays empty although GUARD is already among the figures, so loading the first
    // level does not count as filling it.
    EXPECT_TRUE(w.levelFigures.empty());
    EXPECT_TRUE(w.combat.fragments.empty());
    EXPECT_TRUE(w.deadFigures.empty());
    EXPECT_TRUE(w.combat.flatObjects.empty());
    EXPECT_TRUE(w.itemState.pickTargets.empty() && w.itemState.events.empty() && w.itemState.eventLists.empty() &&
                w.itemState.cueSeen.empty() && w.itemState.meshes.empty());
    EXPECT_EQ(w.level, "TITLE");
    EXPECT_FALSE(w.playerName());
    EXPECT_FALSE(w.godMode());
    EXPECT_EQ(w.motion.comboTimer, 0);
    EXPECT_FALSE(w.camera);
    EXPECT_FALSE(w.shownPicture);
    EXPECT_FALSE(w.defaultCamera);
    EXPECT_TRUE(w.autoCamera);
    EXPECT_TRUE(w.scriptAuto);
    EXPECT_TRUE(w.disabled.empty());
    EXPECT_EQ(w.follow, "PLAYER");
    EXPECT_FALSE(w.candidate);
    EXPECT_FALSE(w.selected);
    EXPECT_FALSE(w.forcedCamera);
    // Filled for the level's one physics box, which the trigger box touches.
    EXPECT_EQ(w.motion.areaTriggerCache, (std::map<int64_t, std::vector<int64_t>>{{0, {0}}}));
    EXPECT_FALSE(w.loadedCam);
    EXPECT_FALSE(w.loadedRoom);
    EXPECT_FALSE(w.switchingTo);
    EXPECT_TRUE(w.cameraChanges.empty());
    EXPECT_TRUE(w.levelLoads.empty());
    EXPECT_TRUE(w.combat.hits().empty());
    EXPECT_TRUE(w.events.empty());
    EXPECT_FALSE(w.combat.labelProbe);
    EXPECT_FALSE(w.audio.soundNameProbe);
    EXPECT_FALSE(w.audio.motionCueProbe);
    EXPECT_FALSE(w.motion.setPosTrace);
    EXPECT_FALSE(w.combat.blockProbe);
    EXPECT_TRUE(w.propOverrides.empty());
    EXPECT_TRUE(w.warnings.empty());
    EXPECT_TRUE(w.unmodelled.empty());
    EXPECT_TRUE(w.logEntries.empty());
    EXPECT_TRUE(w.logEntryTimes.empty());
    EXPECT_TRUE(w.monitors.monitorCodes().empty());
    EXPECT_FALSE(w.options());
    EXPECT_FALSE(w.monitor());
    EXPECT_FALSE(w.readableText());
    EXPECT_TRUE(w.monitors.optionActions().empty());
    EXPECT_FALSE(w.exitRequested);
    EXPECT_FALSE(w.newGameRequested);
    EXPECT_FALSE(w.forcingReload);
    EXPECT_EQ(w.speedFactor, 0);
    EXPECT_FALSE(w.keyboardCaptured());
    EXPECT_EQ(w.picture.presentation, PresentationState{});
    // Checked by value as well, because comparing with a default PresentationState would pass
    // whatever its defaults were.
    EXPECT_EQ(w.picture.presentation.cp, (std::vector<int64_t>{0, 0, 0}));
    const PresentationState& presentation = w.picture.presentation;
    EXPECT_FALSE(presentation.fade || presentation.installed || presentation.fadeHandle || presentation.cpAge);
    EXPECT_EQ(w.picture.presentation.rumbleSeed, 0);
    EXPECT_FALSE(w.picture.show.flic);
    EXPECT_EQ(w.picture.show.clock, 0);
    EXPECT_FALSE(w.picture.show.frozen);
    EXPECT_TRUE(w.picture.show.freezeMarks.empty());
    EXPECT_EQ(w.picture.show.freezeTick, 0);
    EXPECT_FALSE(w.picture.show.frozenSince);
    EXPECT_EQ(w.picture.show.frozenTicks, 0);
    EXPECT_FALSE(w.picture.show.keyHook);
    EXPECT_FALSE(w.picture.show.keyHookProc);
    EXPECT_EQ(w.picture.show.keyHookOwner, "level");
    EXPECT_TRUE(w.picture.show.keyQueue.empty());
    EXPECT_FALSE(w.picture.show.installOpt);
    EXPECT_FALSE(w.saving.saveBusy);
    EXPECT_FALSE(w.saving.autosavedLevel);
    EXPECT_TRUE(w.recordLog);
    // The whole generator state is compared with one seeded with 0, so every new world draws the
    // same sequence of random numbers.
    EXPECT_EQ(w.rng.state(), PyRandom(0).state());
    EXPECT_FALSE(w.recorder);
    EXPECT_EQ(w.frames, 0);
    EXPECT_TRUE(w.audio.soundLog.empty());
    EXPECT_TRUE(w.audio.soundStops.empty());
    EXPECT_TRUE(w.audio.soundReleases().empty());
    EXPECT_TRUE(w.audio.soundDrops().empty());
    EXPECT_TRUE(w.audio.soundVolumes().empty());
    EXPECT_TRUE(w.audio.subtitleLog.empty());
    EXPECT_TRUE(w.audio.musicLog.empty());
    EXPECT_FALSE(w.audio.currentMusic);
    EXPECT_EQ(w.audio.dialogSong, -1);
    // The test has to stop here if there are no settings, since the lines below dereference them.
    ASSERT_TRUE(w.settings);
    EXPECT_EQ(w.settings->sound, 100);
    EXPECT_EQ(w.settings->music, 100);
    EXPECT_EQ(w.settings->gamma, 30);
    EXPECT_TRUE(w.settings->subtitles);
    EXPECT_EQ(w.settings->musicDevice, MusicArrangement::generalMIDI);
    EXPECT_EQ(w.settings->language, "E");
    EXPECT_FALSE(w.settings->onChange);
    EXPECT_EQ(w.gamma, 30);
    // This log does not start empty: its first entry gives the volume at time 0, equal to the
    // sound setting of 100, so there is a value in force before any change.
    EXPECT_EQ(w.audio.sfxLog, (std::vector<World::VolumeAt>{{0, 100}}));
    EXPECT_EQ(w.audio.musicInitial, 100);
    EXPECT_TRUE(w.audio.musicVolLog.empty());
    EXPECT_TRUE(w.audio.soundHandles.empty());
    EXPECT_TRUE(w.audio.soundLoops.empty());
    EXPECT_TRUE(w.audio.soundPos.empty());
    EXPECT_TRUE(w.audio.soundRates().empty());
    EXPECT_TRUE(w.audio.voiceState.empty());
    EXPECT_TRUE(w.audio.soundOverrides.empty());
    EXPECT_EQ(w.audio.roomAmbient, 0);
    EXPECT_EQ(w.audio.cameraAmbient, 0);
    EXPECT_FALSE(w.audio.ambientPending);
    EXPECT_TRUE(w.audio.ambientBindings.empty());
    EXPECT_FALSE(w.audio.curSubtitle());
    EXPECT_FALSE(w.audio.subtitleVoice());
    EXPECT_TRUE(w.audio.captionHandles.empty());
    // Eight voice slots exist from the start, all of them free.
    EXPECT_EQ(w.audio.voices, std::vector<std::optional<World::Voice>>(8));
    EXPECT_EQ(w.motion.playerInput, (World::PlayerInput{0, 0, false, false}));
    EXPECT_TRUE(w.motion.keysHeld.empty());
    EXPECT_TRUE(w.keysCaptured.empty());
    EXPECT_EQ(w.motion.keyMods, 0);
    EXPECT_TRUE(w.motion.keyPending.empty());
    EXPECT_FALSE(w.motion.inputWasActive);
    EXPECT_TRUE(w.keyLog.empty());

    // GameInput's questions.
    EXPECT_FALSE(w.isOptionsOpen());
    EXPECT_FALSE(w.isMonitorRunning());
    EXPECT_FALSE(w.flicOpen());
}

TEST(World, LoadsItsFirstLevelFromTheGameOrTheSave) {
    SyntheticGame game;
    const auto w = newWorld(game, "title");
    EXPECT_EQ(w->level, "TITLE");
    // Each record of the level file becomes one object, except the version record.
    const size_t records = SyntheticGame::titleLevel().records.size() - 1;  // without VERS
    EXPECT_EQ(w->data.objs.size(), records);
    EXPECT_EQ(w->levelFile("Title"), game.builder.root() / "INITGAME" / "TITLE.IFF");

    // A restored world reads its levels from the save's folder, whatever the case there.
    const auto save = game.builder.temp().path() / "SAVE";
    std::filesystem::create_directories(save);
    test::LevelWriter small;
    small.add("WAYP", test::LevelRecords::wayp("ONLY", {1, 2, 3}));
    // The file is written in lower case and the level is asked for as TITLE, so the search in the
    // save's folder must ignore case.
    game.builder.temp().write("SAVE/title.iff", small.build());
    const World restored(game.resources(), "TITLE", std::nullopt, save);
    EXPECT_EQ(restored.stateDirectory, save);
    // One object means that the save's file replaced the game's level entirely and nothing was
    // merged in from INITGAME. The assertion also guards the index on the next line.
    ASSERT_EQ(restored.data.objs.size(), 1u);
    EXPECT_EQ(restored.data.objs[0].name, "ONLY");
}

TEST(World, ConstructionFailsWithTheFirstLevelLoad) {
    SyntheticGame game;
    // The file holds nothing but its first four bytes, so it is found but cannot be parsed.
    game.builder.file("INITGAME/BROKEN.IFF", std::string_view("FORM"));
    const auto save = game.builder.temp().mkdir("EMPTYSAVE");
    struct Case {
        const char* level;
        std::optional<std::filesystem::path> state;
        std::string message;
    };
    // The messages name the level in upper case whatever case was asked for. A level from INITGAME
    // is reported with its folder, one from a save without it. For the broken file the parser's
    // own message follows the path, and the test obtains it by parsing the same bytes directly.
    const Case cases[] = {
        {"nowhere", std::nullopt, "INITGAME/NOWHERE.IFF not found"},
        // A save folder without the level: no fallback to INITGAME.
        {"TITLE", save, "TITLE.IFF not found"},
        {"broken", std::nullopt, "INITGAME/BROKEN.IFF: " + test::formatFailureOf([] { LevelObjects::load(test::toBytes("FORM")); })},
    };
    for (const Case& c : cases) {
        // The world is built inside the lambda, so the failure caught is the constructor's.
        EXPECT_EQ(test::formatFailureOf([&] { World w(game.resources(), c.level, std::nullopt, c.state); }), c.message)
            << c.level;
    }
}

TEST(World, TheDefaultCameraIsTheCameraArgumentUpperCased) {
    const SyntheticGame game;
    EXPECT_EQ(newWorld(game, "TITLE", "yard")->defaultCamera, "YARD");
    EXPECT_FALSE(newWorld(game, "TITLE")->defaultCamera);
}

TEST(World, ProtectedKeyFollowsGodModeAndThePlayerName) {
    const SyntheticGame game;
    const auto w = newWorld(game);
    struct Case {
        std::optional<std::string> player;
        bool god;
        std::optional<std::string> key;
    };
    // Without god mode there is no key, whatever the player's name. With it the name is
    // upper-cased, hero becoming HERO, except that player stays in lower case. An empty name gives
    // an empty key, which is not the same as having none.
    const Case cases[] = {
        {"hero", true, "HERO"},     {"PLAYER", true, "PLAYER"}, {"player", true, "player"},
        {"", true, ""},             {std::nullopt, true, std::nullopt}, {"hero", false, std::nullopt},
    };
    for (const Case& c : cases) {
        w->setGodMode(c.god);
        w->setPlayerName(c.player);
        EXPECT_EQ(w->protectedKey(), c.key) << c.player.value_or("(none)") << " " << c.god;
    }
}

TEST(World, ReadableTextReachesEveryScreenTheWorldHolds) {
    const SyntheticGame game;
    const auto w = newWorld(game);
    // With no screens only the world's flag changes; a screen set afterwards takes it.
    w->setReadableText(true);
    EXPECT_TRUE(w->readableText());
    // The screen is made after the flag was set and knows nothing of it; setMonitor has to pass it
    // on.
    const auto screen = std::make_shared<MonitorScreen>("pimm", game.folder());
    EXPECT_EQ(screen->name, "PIMM");
    w->setMonitor(screen);
    EXPECT_TRUE(screen->readableText);
    EXPECT_TRUE(w->isMonitorRunning());

    // The dialog draws on a screen of its own, so the flag must travel through the dialog to that
    // screen too.
    const auto dialog = std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTS", game.folder()), w->settings,
                                                  1, [](int64_t) { return false; }, [](int64_t, int64_t) {},
                                                  [](int64_t) {});
    w->setOptions(dialog);
    EXPECT_TRUE(dialog->readableText());
    EXPECT_FALSE(w->isOptionsOpen());  // a new dialog is closed
    dialog->closed = false;
    EXPECT_TRUE(w->isOptionsOpen());

    // Both screens are held at this point, and one call must reach them both.
    w->setReadableText(false);
    EXPECT_FALSE(screen->readableText);
    EXPECT_FALSE(dialog->monitor->readableText);

    // Once released, the screens are out of the world's reach: the test still holds this one, and
    // it must keep its old value when the flag changes again.
    w->setMonitor(nullptr);
    w->setOptions(nullptr);
    w->setReadableText(true);
    EXPECT_FALSE(screen->readableText);
    EXPECT_FALSE(w->isMonitorRunning());
}

TEST(World, TakeFileErrorHandsItOverOnce) {
    const SyntheticGame game;
    const auto w = newWorld(game);
    // Taking with nothing stored gives nothing. After a take the stored error is gone, so the same
    // failure is not reported twice.
    EXPECT_FALSE(w->saving.takeFileError());
    w->saving.fileError = World::FileError{true, 3, "There is no saved game in this slot."};
    EXPECT_EQ(w->saving.takeFileError(), (World::FileError{true, 3, "There is no saved game in this slot."}));
    EXPECT_FALSE(w->saving.fileError);
}

TEST(World, PlayerIsTheFigureUnderThePlayerName) {
    const SyntheticGame game;
    const auto w = newWorld(game);
    const auto hero = std::make_shared<Figure>("HERO", "VOD", w->resources->asset("VOD"), std::nullopt, 0.0, 512, 200,
                                               std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    w->figures.set("HERO", hero);
    // Being in the world's list does not make a figure the player. The player is looked up by name
    // on each call, so setting the name is enough and the figure need not be touched.
    EXPECT_FALSE(w->player());
    w->setPlayerName("HERO");
    EXPECT_EQ(w->player(), hero);
    // The order is that of entry: GUARD came with the level, HERO was added afterwards.
    EXPECT_EQ(w->allFigures(), (std::vector<std::shared_ptr<Figure>>{*w->figures.find("GUARD"), hero}));
}

// The leap kick as Python computes it with unbounded integers, masking where the DOS
// engine's 32-bit registers wrapped.
std::string pythonLeaps(const std::vector<std::pair<int64_t, int64_t>>& strengthAndRow) {
    // All cases go into a single script, which prints one result per line in the order given, so
    // Python is started only once.
    std::ostringstream script;
    script << "def s32(v):\n"
              "    v &= 0xFFFFFFFF\n"
              "    return v - (1 << 32) if v >= 1 << 31 else v\n"
              "for strength, row in [";
    for (const auto& [s, r] : strengthAndRow) script << "(" << s << ", " << r << "),";
    // Python's // rounds down, while the C++ division drops the remainder, so the script divides
    // the absolute value and puts the sign back. For strength 100 and row 256: 100 * 2048 =
    // 204800, divided by 100 is 2048, times 256 and shifted right by 8 is 2048 again.
    script << "]:\n"
              "    p = s32(strength * 2048)\n"
              "    e = abs(p) // 100 * (1 if p >= 0 else -1)\n"
              "    print(s32((e * row) >> 8))\n";
    return test::runPython(script.str());
}

TEST(World, AddLeapWrapsLikeThirtyTwoBitArithmetic) {
    SyntheticGame game;
    // Without the table in the program file there is no cosine table, and the rows are used
    // unturned. The results then depend on strength and row alone.
    game.builder.file("QUORVANE.EXE", std::string_view("no table"));  // no rotation
    const auto w = newWorld(game);
    // A worked case: the largest 64-bit strength times 2048 leaves -2048 in the low 32 bits.
    // Dividing by 100 gives -20, and with row -256 the product 5120 shifted right by 8 is 20.
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {100, 256},
        {-100, 256},
        {int64_t(1) << 20, 256},               // 2^31: wraps to the most negative value
        {int64_t(1) << 21, 256},               // 2^32: wraps to 0
        {(int64_t(1) << 32) + 100, 256},       // only the low 32 bits count
        {std::numeric_limits<int64_t>::min(), 256},
        {std::numeric_limits<int64_t>::max(), -256},
        {100, int64_t(1) << 40},               // the shifted product is cut to 32 bits
        {-1000, std::numeric_limits<int64_t>::min()},
    };
    std::vector<int64_t> ours;
    for (const auto& [strength, row] : cases) {
        // A new item for each case, because addLeap adds to the velocity that is already there.
        Item item("BALL", "BALL", std::nullopt);
        // The leap follows row 1 of the matrix. Its middle entry is 0, so that part of the
        // velocity must stay 0 while the two outer ones come out equal.
        FixedMat rows{{{0, 0, 0}, {row, 0, row}, {0, 0, 0}}};
        w->addLeap(item, rows, 0, strength);
        EXPECT_EQ(item.vel[1], 0);
        ours.push_back(item.vel[0]);
        EXPECT_EQ(item.vel[2], item.vel[0]) << strength << " " << row;
    }
    std::ostringstream joined;
    for (int64_t v : ours) joined << v << "\n";
    EXPECT_EQ(joined.str(), pythonLeaps(cases));
    // Two results are pinned to plain numbers as well, so the test does not rest on the script
    // alone.
    EXPECT_EQ(ours[0], 2048);
    EXPECT_EQ(ours[3], 0);

    // The velocity itself wraps instead of overflowing.
    Item fast("BALL", "BALL", std::nullopt);
    fast.vel[0] = std::numeric_limits<int64_t>::max();
    FixedMat rows{{{0, 0, 0}, {256, 0, 0}, {0, 0, 0}}};
    w->addLeap(fast, rows, 0, 100);
    // 2048 is added to the largest value: the first 1 wraps to the smallest, and the other 2047
    // count up from there.
    EXPECT_EQ(fast.vel[0], std::numeric_limits<int64_t>::min() + 2047);
}

TEST(World, AddLeapTurnsRowsOneAndTwoByTheAngle) {
    const SyntheticGame game;
    const auto w = newWorld(game);
    // Without the table the rows would not be turned and the checks below would have nothing to
    // test.
    ASSERT_TRUE(w->resources->cosTable());
    const auto f = std::make_shared<Figure>("HERO", "VOD", w->resources->asset("VOD"), Vec3{0, 0, 0}, 0.0, 512, 200,
                                            std::nullopt, std::nullopt, std::map<std::string, TextureAnim>{});
    FixedMat rows = fixedIdentity;
    // The matrix is turned in place before the leap is added. 256 stands for one, so row 1 takes
    // over row 2's (0, 0, 256) and row 2 becomes the old row 1 negated. The leap of 2048 for
    // strength 100 then points along z only.
    w->addLeap(*f, rows, 90, 100);  // a quarter turn moves row 2 into row 1
    EXPECT_EQ(rows[1], (std::array<int64_t, 3>{0, 0, 256}));
    EXPECT_EQ(rows[2], (std::array<int64_t, 3>{0, -256, 0}));
    EXPECT_EQ(f->vx, 0);
    EXPECT_EQ(f->vy, 0);
    EXPECT_EQ(f->vz, 2048);

    // Angles far outside a circle are taken without overflow.
    FixedMat far = fixedIdentity;
    // No values are compared here; both calls just have to complete, the second one on the matrix
    // the first has turned.
    w->addLeap(*f, far, std::numeric_limits<int64_t>::max(), 1);
    w->addLeap(*f, far, std::numeric_limits<int64_t>::min(), 1);
}

}  // namespace
}  // namespace quorvane
