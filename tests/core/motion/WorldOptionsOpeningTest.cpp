// Opening the options dialog: the flag word of each way in, refusals while saving is
// unsafe or a reload is forced, reopening and remaking the dialog, the song and the
// freeze while the credits show, the functions handed to the dialog; and the save
// safety and level-autosave tests over a table of world states.
#include "core/world/World.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/CAMWriter.h"
#include "support/FLCWriter.h"
#include "support/FNTWriter.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"
#include "support/WorldFixture.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;
using Strings = std::vector<std::string>;

// Supplies the files the dialog is built from. A world prepared without them gets no dialog, only
// a warning, as the missing-dialog test shows with an empty preparation.
void addDialogArt(test::SyntheticGame& game) {
    game.builder.file("MONITORS/OPTS.CAM", test::monitorFile({"opts"}));
    game.builder.file("MONITORS/POINTER.CAM", test::monitorFile({"ARROW"}));
    game.builder.file("SCRIPT/PIMM.SCP", "<OKSTR = \"OK\">");
}

// A world on the dialog's art whose player is GUARD (10 hit points), with the block
// CANNOT_SAVE.
struct DialogWorld : ScriptedWorld {
    // The preparation function runs in the base constructor, before the player is set up here, so
    // a test that passes its own must call addDialogArt itself if it wants a dialog that opens.
    explicit DialogWorld(const std::function<void(test::SyntheticGame&)>& prepare = addDialogArt)
        : ScriptedWorld(prepare) {
        player = world->figure(std::optional<std::string>("GUARD"));
        world->setPlayerName("GUARD");
        // Element 0 of the figure's record is its hit points, kept as an integer. The save safety
        // table below changes this value's number and type to make the same figure count as living
        // or not.
        vm->objects["GUARD"][0] = ScriptValue(int64_t(10));
        // A refusal is seen as a spawn of this block, so the block must exist before a key is
        // pressed.
        test::addBlock(*vm, "CANNOT_SAVE");
    }

    // Counts how often the refusal block was spawned. Other blocks in the list are skipped, so
    // whatever else a world starts does not disturb the count.
    size_t refusals() const {
        size_t n = 0;
        for (const test::Spawned& s : test::spawned(*vm)) n += s.block == "CANNOT_SAVE" ? 1 : 0;
        return n;
    }
    // Gives no value both when there is no dialog and when there is one that is closed, so a
    // refused key compares equal to an empty expectation in either state.
    std::optional<int64_t> flags() const {
        return world->options() && !world->options()->closed ? std::optional(world->options()->flags) : std::nullopt;
    }

    std::shared_ptr<Figure> player;
};

// The grenade is given no figure here, unlike the one in the autosave table, and its presence in
// the world is already enough to make saving unsafe.
void addGrenade(World& w) { w.addItem(std::make_shared<Item>("BOOM", "GRENADE", std::nullopt)); }

// Presses one key in a fresh world for each row and compares the dialog's flag word and the number
// of refusals. When saving is unsafe, save opens nothing and is refused once; options still opens,
// with 2048 added (1 | 2048 = 2049), and is refused once as well; credits and load open with 2048
// added but without a refusal.
TEST(WorldOptionsOpening, EachKeyOpensWithItsFlagsAndUnsafeSavesAreRefused) {
    struct Case {
        const char* name;
        int64_t scan;
        int64_t mods;
        std::function<void(DialogWorld&)> set;
        // The flag word of the open dialog, or empty when the key must open nothing.
        std::optional<int64_t> flags;
        size_t refusals;
    };
    const auto none = [](DialogWorld&) {};
    const auto grenade = [](DialogWorld& s) { addGrenade(*s.world); };
    const auto forced = [](DialogWorld& s) { s.world->forcingReload = true; };
    // The script's global has the same effect as the world's own field: the options key then opens
    // with 2049 and spawns one refusal.
    const auto forcedByScript = [](DialogWorld& s) { s.vm->setGlobal("_forcing_reload", ScriptValue(int64_t(1))); };
    // Keys that open nothing differ in whether they are refused aloud. A captured keyboard gives
    // one refusal for save but none for options, and a running exit monitor gives none. The
    // monitor's global counts as running when it is the number 1; the text "yes" does not, so that
    // row opens with the plain flag 1.
    const Case cases[] = {
        {"options", 24, 0, none, 1, 0},
        {"credits", 19, 0, none, 16, 0},
        {"save", 31, 0, none, 8, 0},
        {"load", 38, 0, none, 4, 0},
        {"exit", 45, 192, none, 1024, 0},
        {"save with a grenade", 31, 0, grenade, std::nullopt, 1},
        {"options with a grenade", 24, 0, grenade, 1 | 2048, 1},
        {"credits with a grenade", 19, 0, grenade, 16 | 2048, 0},
        {"load with a grenade", 38, 0, grenade, 4 | 2048, 0},
        {"save while a reload is forced", 31, 0, forced, std::nullopt, 1},
        {"options while the script forces a reload", 24, 0, forcedByScript, 1 | 2048, 1},
        {"save while a script holds the keyboard", 31, 0, [](DialogWorld& s) { s.world->setKeyboardCaptured(true); },
         std::nullopt, 1},
        {"options while a script holds the keyboard", 24, 0,
         [](DialogWorld& s) { s.world->setKeyboardCaptured(true); }, std::nullopt, 0},
        {"exit monitor running", 24, 0,
         [](DialogWorld& s) { s.vm->setGlobal("_isexitmonrunning", ScriptValue(int64_t(1))); }, std::nullopt, 0},
        {"exit monitor flag as text", 24, 0,
         [](DialogWorld& s) { s.vm->setGlobal("_isexitmonrunning", ScriptValue(std::string("yes"))); }, 1, 0},
        {"unsafe save while one is written", 31, 0,
         [](DialogWorld& s) {
             // The grenade alone would give one refusal, as in the earlier row. With a save being
             // written as well the count stays 0, which shows that the busy state silences the
             // refusal.
             addGrenade(*s.world);
             s.world->saving.saveBusy = true;
         },
         std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld s;
        c.set(s);
        // One key is marked as held beforehand, so that the check for an empty list after an
        // opening cannot pass by default.
        s.world->motion.keysHeld = {72};
        s.world->keyDown(c.scan, c.mods);
        EXPECT_EQ(s.flags(), c.flags);
        EXPECT_EQ(s.refusals(), c.refusals);
        // Releasing the held keys belongs to a successful opening; rows where nothing opens make
        // no claim about them.
        if (c.flags) {
            EXPECT_TRUE(s.world->motion.keysHeld.empty());
        }
    }
}

TEST(WorldOptionsOpening, ReopeningRemakingAndAMissingDialog) {
    DialogWorld s;
    World& w = *s.world;
    w.openOptions(1);
    // Holding this pointer keeps the first dialog alive after the world replaces it, so the later
    // comparison of addresses cannot be fooled by reused memory.
    const std::shared_ptr<Options> first = w.options();
    ASSERT_TRUE(first);
    w.openOptions(8);  // open and not resumed: ignored
    EXPECT_EQ(first->flags, 1);
    w.openOptions(2);  // a reopening asked for by the dialog goes through
    EXPECT_EQ(first->flags, 2);
    first->closed = true;
    w.openOptions(1);
    EXPECT_EQ(w.options(), first);  // reopened in place
    first->closed = true;
    // The changed language is what makes the next opening build a new dialog. With the language
    // unchanged, the closed one was reopened in place just above.
    w.settings->language = "G";
    w.openOptions(1);
    ASSERT_TRUE(w.options());
    EXPECT_NE(w.options(), first);
    EXPECT_EQ(w.options()->language, "G");

    DialogWorld bare([](test::SyntheticGame&) {});
    bare.world->openOptions(1);
    EXPECT_FALSE(bare.world->options());
    ASSERT_EQ(bare.world->warnings.size(), 1u);
    // A search from position 0 that returns 0 is a prefix test, so the rest of the message may
    // vary.
    EXPECT_EQ(bare.world->warnings[0].rfind("options dialog unavailable: MONITORS/OPTS.CAM", 0), 0u)
        << bare.world->warnings[0];
}

TEST(WorldOptionsOpening, TheCaptionsTheCreditsAndEveryScreenShareOneDecodedFont) {
    // The dialog's screen and the screens the scripts start draw their texts in fonts
    // 1 and 3 (1 is the caption font); each is decoded once for the game.
    DialogWorld s([](test::SyntheticGame& game) {
        addDialogArt(game);
        game.builder.file("MONITORS/PANEL.CAM", test::monitorFile({"PANEL"}));
        test::FNTWriter three;
        three.add({{1}});
        game.builder.file("DATA/3.FNT", three.build());
    });
    World& w = *s.world;
    // Addresses are compared, not contents, since two separate decodings of one file would look
    // alike. They are taken before the dialog opens, so the dialog has to pick up fonts that were
    // already decoded.
    const CaptionFont* caption = &w.resources->captionFont();
    const CaptionFont* third = w.resources->font("DATA/3.FNT").get();
    w.openOptions(16);
    ASSERT_TRUE(w.options());
    EXPECT_EQ(w.options()->creditsFont.get(), caption);
    EXPECT_EQ(w.options()->monitor->font(1), caption);
    EXPECT_EQ(w.options()->monitor->font(3), third);
    // PANEL is a screen of its own, while OPTS is the dialog's art started as an ordinary screen;
    // both must share the fonts.
    for (const char* screen : {"PANEL", "OPTS"}) {
        SCOPED_TRACE(screen);
        w.monitors.startMonitor(screen);
        ASSERT_TRUE(w.monitor());
        EXPECT_EQ(w.monitor()->font(1), caption);
        EXPECT_EQ(w.monitor()->font(3), third);
    }
}

// Opening with flag 1 remembers the song then playing, 4. Song 9 starts before the credits
// opening, yet 4 is what the credits page brings back, along with ending the freeze.
TEST(WorldOptionsOpening, TheCreditsPageResumesTheWorldAndItsSong) {
    DialogWorld s;
    World& w = *s.world;
    w.audio.currentMusic = ScriptValue(int64_t(4));
    w.openOptions(1);
    EXPECT_EQ(w.audio.dialogSong, 4);
    w.options()->closed = true;
    w.audio.currentMusic = ScriptValue(int64_t(9));
    w.openOptions(16);
    EXPECT_EQ(w.audio.dialogSong, 4);  // the credits leave the remembered song
    w.picture.show.frozen = true;
    w.picture.show.frozenSince = -3;  // the machine's tick is 0
    // Ending the freeze adds its length to the ticks already counted: 1 + (0 - (-3)) = 4.
    w.picture.show.frozenTicks = 1;
    ASSERT_TRUE(w.options()->onCreditsPage);
    w.options()->onCreditsPage();
    EXPECT_TRUE(w.options()->resumed);
    EXPECT_FALSE(w.picture.show.frozen);
    EXPECT_FALSE(w.picture.show.frozenSince);
    EXPECT_EQ(w.picture.show.frozenTicks, 4);
    EXPECT_EQ(w.audio.currentMusic, std::optional<ScriptValue>(ScriptValue(int64_t(4))));
    // The value -1 requests silence, so the log reads as a stop followed by the remembered song.
    EXPECT_EQ(w.audio.musicLog, (std::vector<World::MusicRequest>{{0, ScriptValue(int64_t(-1))}, {0, ScriptValue(int64_t(4))}}));
    // Playing the remembered song already: nothing more.
    w.audio.restartDialogSong();
    EXPECT_EQ(w.audio.musicLog.size(), 2u);
    // No remembered song: the music stops.
    w.audio.dialogSong = -1;
    w.audio.restartDialogSong();
    EXPECT_EQ(w.audio.currentMusic, std::optional<ScriptValue>(ScriptValue(int64_t(-1))));
    EXPECT_EQ(w.audio.musicLog.size(), 3u);
    // While a reload is forced the credits do not resume the world.
    DialogWorld t;
    // Set before the opening: the dialog still comes up on its credits screen, but neither the
    // opening nor the page function marks it as resumed.
    t.world->forcingReload = true;
    t.world->openOptions(16);
    ASSERT_TRUE(t.world->options());
    EXPECT_EQ(t.world->options()->screen, std::optional<std::string>("credits"));
    EXPECT_FALSE(t.world->options()->resumed);
    t.world->options()->onCreditsPage();
    EXPECT_FALSE(t.world->options()->resumed);
}

TEST(WorldOptionsOpening, TheDialogsFunctionsSetGammaAndFindSaves) {
    test::TempDir saves;
    DialogWorld s;
    World& w = *s.world;
    w.openOptions(1);
    ASSERT_TRUE(w.options());
    EXPECT_FALSE(w.options()->slotUsed(3));  // no saves folder
    // The folder is set after the dialog was opened, so the slot test has to look it up at the
    // time of the call.
    w.saving.savesDir = saves.path();
    // A slot counts as used because its file exists; the single character in it is no valid save.
    std::ofstream(saves.path() / "GAME3.IM1") << "x";
    EXPECT_TRUE(w.options()->slotUsed(3));
    EXPECT_FALSE(w.options()->slotUsed(4));
    // Values other than zero, so that their clearing by the gamma change can be seen. The list
    // keeps its three entries and they become 0.
    w.picture.presentation.cp = {1, 2, 3};
    w.picture.presentation.cpTicks = 5;
    w.picture.presentation.cpAge = 2;
    w.options()->applyGamma(55);
    EXPECT_EQ(w.gamma, 55);
    EXPECT_EQ(w.picture.presentation.cp, (std::vector<int64_t>{0, 0, 0}));
    EXPECT_EQ(w.picture.presentation.cpTicks, 0);
    EXPECT_FALSE(w.picture.presentation.cpAge);
    // The first argument is the volume of the sound effects; the effect of the second is not
    // checked here.
    w.options()->applyAudio(40, 50);
    EXPECT_EQ(w.audio.sfxLog.back().volume, 40);
}

// Checks two answers over the same states. The autosave is the stricter one: no row has it due
// while saving is unsafe, but many states that leave saving safe, such as falling or an open
// dialog, hold it back.
TEST(WorldOptionsOpening, SaveSafetyAndTheLevelAutosaveOverWorldStates) {
    struct Case {
        const char* name;
        std::function<void(DialogWorld&)> set;
        bool safe;
        bool autosave;
    };
    // The first row is the untouched world, where both answers are yes; the others depart from it.
    // An earlier autosave blocks a new one when it was for the current level, not for another.
    const Case cases[] = {
        {"standing player", [](DialogWorld&) {}, true, true},
        {"level already saved", [](DialogWorld& s) { s.world->saving.autosavedLevel = s.world->level; }, true, false},
        {"another level saved", [](DialogWorld& s) { s.world->saving.autosavedLevel = "ELSEWHERE"; }, true, true},
        {"no player name", [](DialogWorld& s) { s.world->setPlayerName(std::nullopt); }, true, false},
        {"no player figure", [](DialogWorld& s) { s.world->setPlayerName("NOBODY"); }, true, false},
        {"falling", [](DialogWorld& s) { s.player->falling = true; }, true, false},
        {"vertical speed", [](DialogWorld& s) { s.player->vz = 2; }, true, false},
        {"held", [](DialogWorld& s) { s.player->hold = 1; }, true, false},
        {"show running", [](DialogWorld& s) { s.world->picture.show.flic = std::make_shared<FlicPlayer>("TEST", test::FLCWriter::everyChunkMovie(4, 2, 2, 1)); }, true, false},
        {"dialog open", [](DialogWorld& s) { s.world->openOptions(1); }, true, false},
        {"dialog resumed", [](DialogWorld& s) {
             // An open dialog holds the autosave back, but once it is marked as resumed it no
             // longer does.
             s.world->openOptions(1);
             s.world->options()->resumed = true;
         }, true, true},
        {"save being written", [](DialogWorld& s) { s.world->saving.saveBusy = true; }, true, false},
        {"reload forced", [](DialogWorld& s) { s.world->forcingReload = true; }, true, false},
        {"exit monitor", [](DialogWorld& s) { s.vm->setGlobal("_isexitmonrunning", ScriptValue(int64_t(2))); }, true,
         false},
        {"monitor screen running", [](DialogWorld& s) { s.run("MON_START \"opts\"\n"); }, true, false},
        {"keyboard captured", [](DialogWorld& s) { s.world->setKeyboardCaptured(true); }, false, false},
        {"grenade held", [](DialogWorld& s) {
             auto g = s.world->addItem(std::make_shared<Item>("G1", "GRENADE", std::optional<std::string>("GUARD")));
             g->slot = "INVENTORY";
         }, false, false},
        {"invulnerable living figure", [](DialogWorld& s) { s.player->invulnerable = true; }, false, false},
        {"invulnerable but hidden", [](DialogWorld& s) {
             // Invulnerability makes saving unsafe for a visible, living figure; hiding the figure
             // lifts that.
             s.player->invulnerable = true;
             s.player->hidden = true;
         }, true, true},
        {"invulnerable and dead", [](DialogWorld& s) {
             s.player->invulnerable = true;
             s.vm->objects["GUARD"][0] = ScriptValue(int64_t(0));
         }, true, true},
        {"invulnerable with text hit points", [](DialogWorld& s) {
             // Hit points held as text do not count as living, even when the text reads as a
             // number above zero.
             s.player->invulnerable = true;
             s.vm->objects["GUARD"][0] = ScriptValue(std::string("9"));
         }, true, true},
        {"invulnerable without a record", [](DialogWorld& s) {
             // This removes the script machine's record while the figure stays in the world, so a
             // figure with no hit points to read must be handled as not living.
             s.player->invulnerable = true;
             s.vm->objects.erase("GUARD");
         }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogWorld s;
        // Runs after the constructor, so a row can override the player name and hit points set
        // there.
        c.set(s);
        EXPECT_EQ(s.world->saveSafe(), c.safe);
        EXPECT_EQ(s.world->levelAutosaveDue(), c.autosave);
    }
}

}  // namespace
}  // namespace quorvane
