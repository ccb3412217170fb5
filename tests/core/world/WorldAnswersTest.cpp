// Engine answers and options glue: what the world tells the script machine, warnings,
// settings, the options dialog's action texts, language, volumes, gamma, the version
// line and the argument helpers of the dispatch.
#include <gtest/gtest.h>

#include <limits>

#include "core/text/Text.h"
#include "core/world/World.h"
#include "support/FLCWriter.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::SyntheticGame;

std::optional<std::string> N(const char* name) { return std::string(name); }
ScriptValue I(int64_t v) { return ScriptValue(v); }
ScriptValue S(const char* v) { return ScriptValue(v); }

// Builds a dialog on the world's own settings object, with callbacks that do nothing or answer
// false. It starts closed and is not attached, so a test has to hand it to setOptions before the
// world takes notice of it.
std::shared_ptr<Options> dialogFor(const World& w, const SyntheticGame& game) {
    return std::make_shared<Options>(std::make_shared<MonitorScreen>("OPTS", game.folder()), w.settings, 1,
                                     [](int64_t) { return false; }, [](int64_t, int64_t) {}, [](int64_t) {});
}

TEST(WorldAnswers, PausedWhileTheDialogShowsAndSceneAliveWhileAMovieRuns) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_FALSE(w->paused());
    const auto dialog = dialogFor(*w, game);
    w->setOptions(dialog);
    EXPECT_FALSE(w->paused());  // made closed
    dialog->closed = false;
    EXPECT_TRUE(w->paused());
    dialog->resumed = true;  // opened, then resumed: the scripts run on
    EXPECT_FALSE(w->paused());
    // paused() follows the dialog here, so asking for a pause does not change its answer while the
    // dialog is resumed.
    w->setPaused(true);
    EXPECT_FALSE(w->paused());

    EXPECT_FALSE(w->sceneAlive());
    w->picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1));
    w->picture.show.flic->running = false;
    EXPECT_FALSE(w->sceneAlive());
    w->picture.show.flic->running = true;
    EXPECT_TRUE(w->sceneAlive());
    EXPECT_TRUE(w->isWorld());
}

TEST(WorldAnswers, ObjectKeysAndEnemies) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_EQ(w->objectKey(""), "");
    EXPECT_EQ(w->objectKey("player"), "PLAYER");
    EXPECT_EQ(w->objectKey("guard"), "GUARD");

    const auto guard = w->figure(N("GUARD"));
    const auto hero = w->figure(N("PLAYER"));
    w->figures.set("HERO", hero);
    w->setPlayerName("Hero");
    // The word player gives the player's name exactly as it was set, while other names come back
    // in upper case; hence Hero here and HERO on the next line.
    EXPECT_EQ(w->objectKey("player"), "Hero");
    EXPECT_EQ(w->objectKey("hero"), "HERO");

    guard->enemy = "HERO";
    hero->enemy = "GUARD";
    // The name is not raised to upper case, so it has to match the key letter for letter: with
    // HERO, player leads to the figure whose enemy is GUARD.
    w->setPlayerName("HERO");
    EXPECT_EQ(w->enemy(N("guard")), "HERO");
    EXPECT_EQ(w->enemy(N("player")), "GUARD");
    guard->enemy = "";
    EXPECT_FALSE(w->enemy(N("GUARD")));
    EXPECT_FALSE(w->enemy(N("nobody")));
    EXPECT_FALSE(w->enemy(N("")));
    EXPECT_FALSE(w->enemy(std::nullopt));
}

TEST(WorldAnswers, AProcessRefersToItsFigureElseItsItem) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto guard = w->figure(N("GUARD"));
    const auto key = w->addItem(std::make_shared<Item>("KEY", "KEY", std::nullopt));
    const auto machine = test::attachMachine(w);
    test::addBlock(*machine, "B");

    // The referent is a weak pointer: lock() gives the figure or item, and expired() tells that
    // nothing was found. An empty figure name counts as absent, so the item is used.
    const auto spawn = [&](std::optional<std::string> fig, std::optional<std::string> item) {
        return machine->spawn("B", {}, ScriptContext{std::move(fig), std::move(item), "level"});
    };
    EXPECT_EQ(spawn("GUARD", "KEY")->referent.lock(), guard);
    EXPECT_EQ(spawn(std::nullopt, "KEY")->referent.lock(), key);
    EXPECT_EQ(spawn("", "KEY")->referent.lock(), key);
    // Names as they stand; a figure name that finds nothing does not fall back.
    EXPECT_TRUE(spawn("guard", std::nullopt)->referent.expired());
    EXPECT_TRUE(spawn("NOBODY", "KEY")->referent.expired());
    EXPECT_TRUE(spawn(std::nullopt, std::nullopt)->referent.expired());
}

TEST(WorldAnswers, EachWarningIsKeptOnce) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    // Texts are compared exactly and kept in the order they first came: the third repeats the
    // first and is dropped, but the last differs from the second in case and stays.
    for (const char* text : {"B: two", "A: one", "B: two", "a: one"}) w->warn(text);
    EXPECT_EQ(w->warnings, (std::vector<std::string>{"B: two", "A: one", "a: one"}));
}

TEST(WorldAnswers, SettingsStartTheVolumeAndGammaLogs) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    w->audio.musicVolLog.push_back({4, 10});
    const auto settings = std::make_shared<Settings>(80, 60, 45, false, std::nullopt, "G");
    w->monitors.configureSettings(settings);
    EXPECT_EQ(w->settings, settings);
    EXPECT_EQ(w->gamma, 45);
    // The starting sound volume becomes the first log entry, at 0, while the starting music volume
    // is kept apart in musicInitial and the music log is emptied of its old entry.
    EXPECT_EQ(w->audio.sfxLog, (std::vector<World::VolumeAt>{{0, 80}}));
    EXPECT_EQ(w->audio.musicInitial, 60);
    EXPECT_TRUE(w->audio.musicVolLog.empty());
    EXPECT_EQ(w->asset("DUMMY"), w->resources->asset("DUMMY"));
    EXPECT_FALSE(w->asset("GHOST"));
}

TEST(WorldAnswers, OptionActionsAreLoggedAndCarriedOut) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_FALSE(w->monitors.recordOptionAction(std::nullopt));
    EXPECT_TRUE(w->monitors.optionActions().empty());

    // Without a machine the tick is 0 and a difficulty goes nowhere.
    EXPECT_EQ(w->monitors.recordOptionAction("difficulty:2"), "difficulty:2");
    const auto machine = test::attachMachine(w);
    // The earlier difficulty is not handed over when a machine arrives later; it stays only in the
    // action log.
    EXPECT_FALSE(machine->globals.count("_difficulty_level"));
    machine->tick = 3;

    w->monitors.recordOptionAction("difficulty:0");
    EXPECT_EQ(machine->globals.at("_difficulty_level"), I(0));
    w->monitors.recordOptionAction("return");
    EXPECT_FALSE(w->exitRequested);
    w->monitors.recordOptionAction("exit");
    EXPECT_TRUE(w->exitRequested);

    // The number after the colon is the slot, and text that is no number gives slot 0. The first
    // field of the error is true for a load and false for a save.
    const struct {
        const char* action;
        World::FileError error;
    } slots[] = {
        // This world has no saves folder.
        {"save:4", {false, 4, "There is no saves folder."}},
        {"save:", {false, 0, "There is no saves folder."}},
        {"save:x", {false, 0, "There is no saves folder."}},
        {"load:7", {true, 7, "There is no saved game in this slot."}},
    };
    for (const auto& c : slots) {
        w->monitors.recordOptionAction(c.action);
        EXPECT_EQ(w->saving.takeFileError(), c.error) << c.action;
    }
    // Three failed saves leave one line, because warn keeps a text once; the load warning names
    // its slot, so loads from different slots would be kept separately.
    EXPECT_EQ(w->warnings, (std::vector<std::string>{"save: no saves folder", "load: no save in slot 7"}));
    w->warnings.clear();
    // A failed load reopens the dialog only while a reload is forced.
    w->forcingReload = true;
    w->monitors.recordOptionAction("load:1");
    // The synthetic game has no dialog art, so the reopening says why it cannot show.
    ASSERT_EQ(w->warnings.size(), 2u);
    EXPECT_EQ(w->warnings[0], "load: no save in slot 1");
    EXPECT_EQ(w->warnings[1].rfind("options dialog unavailable: MONITORS/OPTS.CAM not found", 0), 0u) << w->warnings[1];
    w->forcingReload = false;
    w->warnings.clear();

    w->monitors.recordOptionAction("unsupported:new");
    // Of the unsupported actions used here, new is the one that is acted on: it sets the request
    // and adds no warning, as the list below shows.
    EXPECT_TRUE(w->newGameRequested);
    w->monitors.recordOptionAction("unsupported:load:3");
    w->monitors.recordOptionAction("unsupported:load:3");
    EXPECT_EQ(w->warnings, (std::vector<std::string>{"options unsupported load:3: not implemented in preview"}));

    EXPECT_EQ(w->monitors.optionActions().front(), (World::OptionAction{0, "difficulty:2"}));
    EXPECT_EQ(w->monitors.optionActions()[1], (World::OptionAction{3, "difficulty:0"}));
    // Repeats and failures are logged too: two difficulties, return, exit, four slot actions,
    // load:1 and three unsupported ones make 12. The absent action at the top is not counted.
    EXPECT_EQ(w->monitors.optionActions().size(), 12u);
}

TEST(WorldAnswers, CreditsRollWhenTheDialogClosesOnThem) {
    for (const bool forced : {false, true}) {
        const SyntheticGame game;
        const auto w = test::makeWorld(game);
        w->figure(N("PLAYER"));
        const auto machine = test::attachMachine(w);
        test::addBlock(*machine, "CREDITSROLLING");
        const auto dialog = dialogFor(*w, game);
        w->setOptions(dialog);
        dialog->creditsMode = true;
        dialog->closed = false;
        w->monitors.recordOptionAction("return");  // still open: nothing yet
        EXPECT_TRUE(dialog->creditsMode);
        dialog->closed = true;
        // This is the script's global, not the world's forcingReload field. When it is 1 the
        // credits mode is still cleared, but no block is spawned.
        machine->globals["_forcing_reload"] = I(forced ? 1 : 0);
        w->monitors.recordOptionAction("return");
        EXPECT_FALSE(dialog->creditsMode);
        const std::vector<test::Spawned> rolled = {{"CREDITSROLLING", "PLAYER", std::nullopt, "level"}};
        EXPECT_EQ(test::spawned(*machine), (forced ? std::vector<test::Spawned>{} : rolled));
    }
}

TEST(WorldAnswers, TheDifficultyPageAndTheCreditsState) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    const auto machine = test::attachMachine(w);
    const auto dialog = dialogFor(*w, game);
    w->setOptions(dialog);
    dialog->creditsState = 4;
    dialog->screen = "difficulty";
    w->monitors.chooseDefaultDifficulty();  // closed: nothing
    EXPECT_TRUE(w->monitors.optionActions().empty());
    dialog->closed = false;
    // The stored state is 4, but it is reported only while the dialog is open on the credits page;
    // on the difficulty page or when closed the answer is 0.
    EXPECT_EQ(w->monitors.creditsState(), 0);
    w->monitors.chooseDefaultDifficulty();
    EXPECT_EQ(w->monitors.optionActions(), (std::vector<World::OptionAction>{{0, "difficulty:1"}}));
    EXPECT_EQ(machine->globals.at("_difficulty_level"), I(1));
    EXPECT_TRUE(dialog->closed);
    EXPECT_EQ(dialog->difficultyChoice, 1);

    dialog->closed = false;
    dialog->screen = "credits";
    w->monitors.chooseDefaultDifficulty();
    EXPECT_EQ(w->monitors.optionActions().size(), 1u);
    EXPECT_EQ(w->monitors.creditsState(), 4);
    dialog->closed = true;
    EXPECT_EQ(w->monitors.creditsState(), 0);
}

TEST(WorldAnswers, LanguageChangesReachTheScreenAndTheStore) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    int changes = 0;
    w->settings->onChange = [&] { ++changes; };
    const auto screen = std::make_shared<MonitorScreen>("PIMM", game.folder());
    w->setMonitor(screen);
    // None of these may count as a change: D is not accepted, E is already set, g is in lower case
    // and the last is empty.
    for (const char* ignored : {"D", "E", "g", ""}) w->monitors.setLanguage(ignored);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(w->settings->language, "E");
    w->monitors.setLanguage("G");
    EXPECT_EQ(w->settings->language, "G");
    EXPECT_EQ(screen->language(), "G");
    EXPECT_EQ(changes, 1);
}

TEST(WorldAnswers, VolumeChangesAreLoggedOnce) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    w->monitors.applyAudio(100, 100);
    EXPECT_EQ(w->audio.sfxLog.size(), 1u);
    EXPECT_TRUE(w->audio.musicVolLog.empty());
    w->monitors.applyAudio(50, 100);
    w->monitors.applyAudio(50, 70);
    w->monitors.applyAudio(50, 70);
    // Sound changes are stamped one tick later than music changes: with no machine the tick counts
    // as 0, giving 1 for the sound and 0 for the music. The repeated call adds nothing.
    EXPECT_EQ(w->audio.sfxLog, (std::vector<World::VolumeAt>{{0, 100}, {1, 50}}));
    EXPECT_EQ(w->audio.musicVolLog, (std::vector<World::VolumeAt>{{0, 70}}));

    // Sound effects off ends every sound still playing.
    const auto machine = test::attachMachine(w);
    machine->tick = 9;
    const int64_t a = machine->timedHandle(100, "level");
    const int64_t b = machine->timedHandle(100, "level");
    const int64_t ended = machine->timedHandle(100, "level");
    machine->finish(*machine->process(ended));
    // Each pair is a process handle and a sound number. Besides the two live handles there is one
    // whose process has finished and one, 555, that was not handed out above.
    w->audio.soundHandles = {{a, 0}, {ended, 1}, {b, 1}, {555, 2}};
    w->monitors.applyAudio(0, 70);
    EXPECT_FALSE(machine->process(a));
    EXPECT_FALSE(machine->process(b));
    // Only the processes that were still alive are recorded as stopped, in the order of the list
    // and at the current tick 9; the sound log entry gets 9 + 1 = 10.
    EXPECT_EQ(w->audio.soundStops, (std::vector<World::HandleAt>{{9, a}, {9, b}}));
    EXPECT_EQ(w->audio.sfxLog.back(), (World::VolumeAt{10, 0}));
}

TEST(WorldAnswers, GammaStepsWithinItsRange) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    int changes = 0;
    w->settings->onChange = [&] { ++changes; };
    // The gamma ends within 0 to 100. The step from 99 to 100 still counts as a change, a step
    // past either end does not, and a start at 101 comes back to 100.
    const struct {
        int64_t from;
        int64_t step;
        int64_t to;
    } cases[] = {{100, 1, 100}, {99, 1, 100}, {0, -1, 0}, {1, -1, 0}, {30, 5, 35}, {101, -1, 100}};
    for (const auto& c : cases) {
        w->settings->gamma = c.from;
        w->gamma = c.from;
        // These values show whether the picture was reset: a real change must zero cp and clear
        // cpAge, and a step without effect must leave both alone.
        w->picture.presentation.cp = {1, 2, 3};
        w->picture.presentation.cpTicks = 5;
        w->picture.presentation.cpAge = 2;
        changes = 0;
        w->monitors.adjustGamma(c.step);
        const bool changed = c.from != c.to;
        EXPECT_EQ(w->settings->gamma, c.to);
        EXPECT_EQ(w->gamma, c.to);
        EXPECT_EQ(changes, changed ? 1 : 0);
        EXPECT_EQ(w->picture.presentation.cp, (changed ? std::vector<int64_t>{0, 0, 0} : std::vector<int64_t>{1, 2, 3}));
        EXPECT_EQ(w->picture.presentation.cpAge.has_value(), !changed);
    }
}

TEST(WorldAnswers, TheVersionLineIsAMinorSubtitle) {
    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_EQ(codePointLength(MonitorPart::versionLine()), 49u);
    w->monitors.showVersion();  // no machine: nothing shows
    EXPECT_TRUE(w->audio.subtitleLog.empty());

    const auto machine = test::attachMachine(w);
    machine->tick = 2;
    w->monitors.showVersion();
    ASSERT_EQ(w->audio.subtitleLog.size(), 1u);
    const SubtitleEvent& shown = w->audio.subtitleLog[0];
    EXPECT_EQ(shown.tick, 2);
    EXPECT_EQ(shown.colour, 117);
    EXPECT_EQ(shown.text, MonitorPart::versionLine());
    // The subtitle lasts one tick for each code point of the line, so it ends at 2 + 49 = 51.
    EXPECT_EQ(shown.end, 2 + 49);
    EXPECT_TRUE(machine->process(shown.handle));
    // A minor subtitle never replaces one that shows.
    w->monitors.showVersion();
    EXPECT_EQ(w->audio.subtitleLog.size(), 1u);
}

TEST(WorldAnswers, ArgumentHelpers) {
    const std::vector<ScriptValue> args = {I(-5), S("guard"), ScriptValue(ScriptValue::List{I(1), S("a")}), S("Player")};
    EXPECT_EQ(World::argText(args[0]), "-5");
    EXPECT_EQ(World::argText(args[2]), "[1, 'a']");
    // Upper case is applied to the finished text, so the string inside the list changes as well.
    EXPECT_EQ(World::upperArgTexts(args), (std::vector<std::string>{"-5", "GUARD", "[1, 'A']", "PLAYER"}));
    EXPECT_EQ(World::stringArgs(args), (std::vector<std::string>{"GUARD", "PLAYER"}));
    EXPECT_EQ(World::playerIndex(World::upperArgTexts(args)), 3u);
    // The comparison is exact, so arguments have to go through upperArgTexts first; player in
    // lower case is not found.
    EXPECT_FALSE(World::playerIndex({"player", "GUARD"}));

    constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();
    // Each case counts the set bits between two positions, both included. 5 is 101 in binary, so 0
    // to 2 gives 2. Positions below 0 are empty, a reversed range gives 0, and positions from 64
    // up repeat the sign bit: -1 from 60 to 70 gives 11. For -1 from 0 to maxInt the true count is
    // 2^63, one more than fits, so the result stops at maxInt.
    const struct {
        int64_t value;
        int64_t from;
        int64_t to;
        int64_t count;
    } bits[] = {
        {5, 0, 2, 2},       {5, 1, 1, 0},          {-1, 60, 70, 11},   {1, -5, 0, 1},    {1, -10, -1, 0},
        {7, 3, 1, 0},       {int64_t(1) << 63 | 1, 63, 64, 2}, {4, 64, 1000, 0}, {-1, 0, maxInt, maxInt},
        {-1, maxInt, maxInt, 1},
    };
    for (const auto& b : bits) EXPECT_EQ(World::bitCount(b.value, b.from, b.to), b.count) << b.value << " " << b.from;

    const SyntheticGame game;
    const auto w = test::makeWorld(game);
    EXPECT_FALSE(w->audio.soundPlaying(0));
    const auto machine = test::attachMachine(w);
    const int64_t live = machine->timedHandle(10, "level");
    // Handle 99 stands for a sound without a live process, so sound 1 is not playing although it
    // is listed; sound 2 has a live one.
    w->audio.soundHandles = {{99, 1}, {live, 2}};
    EXPECT_FALSE(w->audio.soundPlaying(std::nullopt));
    EXPECT_FALSE(w->audio.soundPlaying(1));
    EXPECT_TRUE(w->audio.soundPlaying(2));
}

}  // namespace
}  // namespace quorvane
