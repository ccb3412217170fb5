// The world's sound and captions over a save and a load (the audio part's piece of the
// engine's own member): a caption saved in its pause is on the screen after the load,
// whatever the subtitle setting, and the pause ends when it would have; a subtitle made
// after the load replaces the restored one as it would have; a song and the sounds
// playing are in the loaded world's logs; a member of the older form still loads its
// loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/save/Im1.h"
#include "core/save/SaveExtras.h"
#include "core/script/ScriptVM.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// What the screen shows of the lines and whether the script got past its pause.
struct Seen {
    std::optional<SubtitleEvent> caption;
    int64_t after = 0;

    bool operator==(const Seen&) const = default;
};

Seen seen(const GameSession& session) {
    return Seen{session.world->picture.captionEvent(), session.vm->globals.at("_after").intOrZero()};
}

std::string describe(const Seen& s) {
    return (s.caption ? "\"" + s.caption->text + "\" until " + std::to_string(s.caption->end) : std::string("none")) +
           ", after " + std::to_string(s.after);
}

// Captions show with subtitles switched off; a SUBTITLE line only with them on.
TEST(AudioSave, ACaptionSavedInItsPauseIsShownAfterTheLoadAndThePauseEndsWhenItWould) {
    test::SyntheticGame game;
    game.scripts.variable("_after", "0");
    game.writeLists();
    game.script("START.SCP",
                "{ GAME\n"
                "  WAIT 3\n"
                "  CAPTION \"Hold on there\" PAUSE\n"
                "  _after = 1\n"
                "  ~0 = SUBTITLE(\"_door\", 14, \"/EThe door\")\n"
                "  WAIT 2\n"
                "  CAPTION \"Who goes\"\n"
                "  WAIT 60\n"
                "}\n");
    game.startingSaves();
    const test::TempDir dir;

    for (const bool subtitles : {false, true}) {
        SCOPED_TRACE(subtitles ? "subtitles on" : "subtitles off");
        const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
        running->world->settings->subtitles = subtitles;
        running->world->saving.savesDir = dir.path();
        for (int i = 0; i < 20; ++i) running->tick();
        ASSERT_TRUE(seen(*running).caption) << "the caption shows when the game is saved";
        ASSERT_EQ(seen(*running).after, 0);
        ASSERT_TRUE(running->world->saving.saveNative(1));
        const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
        ASSERT_TRUE(loaded);
        loaded->world->settings->subtitles = subtitles;

        EXPECT_EQ(describe(seen(*loaded)), describe(seen(*running))) << "at the load";
        int64_t paused = 0;
        for (int i = 0; i < 40; ++i) {
            running->tick();
            loaded->tick();
            if (seen(*running).after == 0) ++paused;
            EXPECT_EQ(describe(seen(*loaded)), describe(seen(*running))) << "tick " << running->vm->tick;
        }
        EXPECT_GT(paused, 0);  // the pause went on past the load
    }
}

// The host's view of a loaded game's audio: the music's whole history and the sounds
// playing at the save, in the loaded world's logs; saved again, the same piece.
TEST(AudioSave, TheSongAndTheSoundsPlayingAreInTheLoadedWorldsLogs) {
    test::SyntheticGame game;
    test::SampleArchiveWriter samples;
    samples.add(Bytes(66150, 10), 22050).add(Bytes(3000, 20), 22050, 100, 2000);
    samples.names = {"DOOR", "STEP"};
    game.sounds(samples);
    game.script("START.SCP",
                "{ GAME\n"
                "  MUSIC 3\n"
                "  ~0 = SOUND(\"_door\", 200)\n"
                "  WAIT 4\n"
                "  ~1 = AMBIENT(\"_step\")\n"
                "  SETPITCH ~1 30000\n"
                "  WAIT 2\n"
                "  MUSIC 5\n"
                "  WAIT 100\n"
                "}\n");
    game.startingSaves();
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 12; ++i) running->tick();
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
    ASSERT_TRUE(loaded);
    const AudioPart& was = running->world->audio;
    const AudioPart& is = loaded->world->audio;
    const int64_t now = running->vm->tick;

    EXPECT_EQ(is.musicLog, was.musicLog);
    EXPECT_EQ(is.currentMusic, was.currentMusic);
    // Each sound is handed to the mixer again at the load's tick, as old as it is, its
    // rate change at the tick it had.
    ASSERT_EQ(was.soundLog.size(), 2u);
    std::vector<SoundEvent> again = was.soundLog;
    for (SoundEvent& e : again) {
        e.age = now - e.tick;
        e.tick = now;
    }
    EXPECT_EQ(is.soundLog, again);
    EXPECT_EQ(is.soundRates(), was.soundRates());
    EXPECT_EQ(is.voiceState, was.voiceState);
    EXPECT_EQ(is.voices, was.voices);

    const nlohmann::json piece = was.savePiece();
    EXPECT_EQ(is.savePiece(), piece);
}

// A member of the older form kept the sounds beside the parts: its loop is handed to
// the mixer again at the load.
TEST(AudioSave, AMemberOfTheOlderFormStillLoadsItsLoop) {
    test::SyntheticGame game;
    game.script("START.SCP", "{ GAME\n  ~1 = AMBIENT(\"_step\")\n  WAIT 100\n}\n");
    game.startingSaves();
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 5; ++i) running->tick();
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const int64_t handle = running->world->audio.soundLog.at(0).handle;

    const std::filesystem::path folder = dir.path() / "older";
    Im1::unpack(readWholeFile(dir.path() / "GAME1.IM1"), folder);
    nlohmann::json member = nlohmann::json::parse(readWholeFile(folder / SaveExtras::member));
    member["format"] = 2;
    member.erase("tick");
    member.erase("parts");
    member["sounds"] = nlohmann::json::array({{{"handle", handle}, {"slot", 0}, {"priority", 1}, {"index", 1},
                                               {"volume", 255}, {"pitch", 0}, {"level", 255}, {"rate", 22050},
                                               {"length", nullptr}, {"t0", -4}, {"pos30", 0}, {"loops", true},
                                               {"key", nullptr}, {"keyVolume", 0}}});
    std::ofstream(folder / SaveExtras::member, std::ios::binary | std::ios::trunc) << member.dump();
    const std::shared_ptr<GameSession> loaded = GameSession::fromNativeState(game.resources(), folder);
    ASSERT_TRUE(loaded);
    const AudioPart& audio = loaded->world->audio;
    ASSERT_EQ(audio.soundLog.size(), 1u);
    EXPECT_EQ(audio.soundLog[0].handle, handle);
    EXPECT_EQ(audio.soundLog[0].age, 0);
    EXPECT_EQ(audio.soundLoops.count(handle), 1u);
    EXPECT_EQ(audio.voiceState.at(handle).t0, loaded->vm->tick - 4);
}

}  // namespace
}  // namespace quorvane
