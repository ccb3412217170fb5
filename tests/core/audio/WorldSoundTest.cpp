// The world's sound statements on the real script machine: play times and handles,
// voice slots, volumes, rates and their effect on a handle's life, loop releases, ramps
// over ticks, sound-name replacements, composed names, subtitles with speech and the
// ambient loops of the shown camera; and what the mixer makes of the world's logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/audio/AudioState.h"
#include "core/audio/SoundMixer.h"
#include "core/world/World.h"
#include "support/Python.h"
#include "support/SampleArchiveWriter.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"
#include "support/WAVWriter.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

// Sample indices of the bank below.
constexpr int64_t door = 0, step = 1, hum = 2, speech = 3, longOne = 4, hallAmbient = 5, yardRoom = 6, longName = 7;
const std::string name24 = "_abcdefghijklmnopqrstuvw";

// The synthetic game's bank with more samples: a loop, a speech line, a long sample,
// the ambients of camera "HALL" and of room "Yar" (camera "Yard"), and a name of 24
// characters; the global "_yar_volume" binds the Yard's ambient level.
void soundBank(test::SyntheticGame& g) {
    test::SampleArchiveWriter samples;
    std::vector<uint8_t> wave(22050);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(int8_t((i % 50) * 4 - 100));
    samples.add(Bytes(64, 10), 11025)
        .add(Bytes(32, 20), 22050)
        .add(wave, 22050, 100, 100)
        .add(Bytes(33075, 30), 11025)
        .add(Bytes(44100, 40), 22050)
        .add(wave, 22050, 0, 1000)
        .add(wave, 22050, 0, 1000)
        .add(Bytes(10, 50), 22050);
    samples.names = {"DOOR", "STEP", "HUM", "SPEECH", "LONG", "HALLAMB", "YARD", "LONGNAME"};
    g.builder.file("SOUND/ESAMPLES.FLX", samples.build());
    g.scripts.sounds = {"_door", "_step", "_hum", "_speech", "_long", "_hall_ambient", "_yar", name24};
    g.scripts.variable("_yar_volume", "200");
    g.writeLists();
}

bool warned(const ScriptedWorld& s, const std::string& text) {
    return std::find(s.world->warnings.begin(), s.world->warnings.end(), text) != s.world->warnings.end();
}

int64_t value(const ScriptProcessPtr& p, size_t local) { return p->locals[local].asInt(); }

// The tick at which the handle's process ends.
int64_t wakeOf(const ScriptedWorld& s, int64_t handle) {
    const ScriptProcessPtr p = s.vm->process(handle);
    return p ? p->wake : -1;
}

TEST(WorldSound, SoundsLiveForTheirPlayTimeAtTheOneRate) {
    ScriptedWorld s(soundBank);
    struct Case {
        const char* what;
        std::string call;
        int64_t ticks;  // play time
        int64_t rate;   // the world's rate
        bool loops;
    };
    const Case cases[] = {
        {"speech at its rate", "SOUND(\"_speech\")", 90, 11025, false},
        {"a pitch subtracted", "SOUND(\"_speech\", 255, 1025)", 100, 10000, false},
        {"a pitch at the rate", "SOUND(\"_step\", 255, 22050)", 960, 1, false},
        {"a pitch above the rate", "SOUND(\"_door\", 255, 20000)", 1920, 1, false},
        {"a negative pitch past 16 bits", "SOUND(\"_step\", 255, -60000)", 1, 65535, false},
        {"a loop", "AMBIENT(\"_hum\")", 1'000'000'000, 22050, true},
        {"a loop request without a loop", "AMBIENT(\"_step\")", 1, 22050, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t now = s.vm->tick;
        const int64_t handle = value(s.run("~0 = " + c.call + "\n"), 0);
        ASSERT_GT(handle, 0);
        EXPECT_EQ(wakeOf(s, handle), now + c.ticks);
        const VoiceState& voice = s.world->audio.voiceState.at(handle);
        EXPECT_EQ(voice.rate, c.rate);
        EXPECT_EQ(voice.length.has_value(), !c.loops);
        EXPECT_EQ(s.world->audio.soundLoops.count(handle), c.loops ? 1u : 0u);
        s.run("STOPALLSOUNDS\n");
    }
    // The mixer plays a pitch at or above the rate at the same one sample per second.
    const int64_t slow = value(s.run("~0 = SOUND(\"_step\", 255, 22050)\n"), 0);
    SoundMixer mixer(0);
    mixer.sync(*s.world);
    std::vector<int16_t> out(size_t(SoundMixer::ticksToFrames(40)));
    mixer.render(out);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    EXPECT_TRUE(s.vm->process(slow) != nullptr);
}

TEST(WorldSound, UnknownSoundsAndFiguresAnswerAsTheScriptsExpect) {
    ScriptedWorld s(soundBank);
    const ScriptProcessPtr p = s.run(
        "~0 = SOUND(\"nosuch\")\n"
        "~1 = SOUND(\"_door\", 300)\n");
    EXPECT_EQ(wakeOf(s, value(p, 0)), 90);  // a 90-tick handle, no sound
    EXPECT_EQ(s.world->audio.soundLog.size(), 1u);
    EXPECT_EQ(s.world->audio.soundLog[0].volume, 255);
    EXPECT_EQ(s.world->audio.soundLog[0].name, "DOOR");

    const ScriptProcessPtr q = s.run("~0 = SOUND(\"_door\")\n", ScriptedWorld::as("NOBODY"));
    EXPECT_EQ(value(q, 0), -1);
    EXPECT_TRUE(warned(s, "SOUND _door: current figure NOBODY not found"));
}

// A statement that asks for a sound no list names, or a list numbers past the archive,
// plays nothing and names the file that should have given it; once for each name.
TEST(WorldSound, AMissingSoundIsNamedWithTheFileThatShouldHaveGivenIt) {
    ScriptedWorld s([](test::SyntheticGame& g) {
        soundBank(g);
        g.scripts.sounds.push_back("_beyond");
        g.writeLists();
    });
    struct Case {
        const char* statement;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"~0 = SOUND(\"_nosuch\")", {"SOUND _nosuch: not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF"}},
        {"~0 = AMBIENT(\"_Gone\", 100)", {"AMBIENT _Gone: not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF"}},
        {"~0 = SOUND(\"_beyond\")", {"SOUND _beyond: its sample 8 is not in SOUND/ESAMPLES.FLX"}},
        {"~0 = SUBTITLE(\"_none\", 14, \"/Etext\")", {"SUBTITLE _none: not in SCRIPT/SOUNDS.DEF or SCRIPT/SOUNDS2.DEF"}},
        {"~0 = MINORSUBTITLE(\"_beyond\", 14, \"/Etext\")",
         {"MINORSUBTITLE _beyond: its sample 8 is not in SOUND/ESAMPLES.FLX"}},
        // Sounds that are there, numbers and no speech at all are no names to miss.
        {"~0 = SOUND(\"_door\")\n~1 = AMBIENT(\"_HUM\")\n~2 = SOUND(99)\n~3 = SUBTITLE(-1, 14, \"/Etext\")\n"
         "~4 = SUBTITLE(\"\", 14, \"/Etext\")\n~5 = SUBTITLE(\"_speech\", 14, \"/Etext\")",
         {}},
    };
    for (const Case& c : cases) {
        s.world->warnings.clear();
        s.run(std::string(c.statement) + "\n");
        EXPECT_EQ(s.world->warnings, c.warnings) << c.statement;
    }
    s.world->warnings.clear();
    s.run("~0 = SOUND(\"_nosuch\")\n~1 = SOUND(\"_nosuch\")\n");
    EXPECT_EQ(s.world->warnings.size(), 1u);
}

TEST(WorldSound, PositionalSoundsFollowTheirFigureFromTheShownCamera) {
    ScriptedWorld s(soundBank);
    World& w = *s.world;
    w.camera = "HALL";  // at (0, -4000, 1500)
    w.figure(std::optional<std::string>("GUARD"))->pos = Vec3{2000, 1000, 0};
    // 5,590 units away: e = 43, 65,536 / 1,849 = 35, whatever the script's volume.
    const int64_t handle = value(s.run("~0 = SOUND(\"_long\", 10)\n", ScriptedWorld::as("GUARD")), 0);
    EXPECT_EQ(w.audio.soundLog.back().volume, 35);
    EXPECT_EQ(w.audio.soundPos.at(handle), (World::SoundPlace{"GUARD", 35}));
    EXPECT_EQ(w.audio.soundVolumes(), (std::vector<World::HandleValue>{{0, handle, 35}}));

    // Standing still logs nothing; coming within 2,176 units gives full level.
    w.audio.refreshSoundVolumes();
    EXPECT_EQ(w.audio.soundVolumes().size(), 1u);
    w.figure(std::optional<std::string>("GUARD"))->pos = Vec3{100, -3000, 1500};
    w.audio.refreshSoundVolumes();
    EXPECT_EQ(w.audio.soundVolumes().back(), (World::HandleValue{0, handle, 255}));
    EXPECT_EQ(w.audio.positionalVolume(Vec3{0, -4000 + 20 * 128, 1500}, 9), 163);
    EXPECT_EQ(w.audio.positionalVolume(std::nullopt, 300), 150);

    // A figure that is gone takes its sound out of the positional ones, silently.
    w.figures.remove("GUARD");
    w.audio.refreshSoundVolumes();
    EXPECT_TRUE(w.audio.soundPos.empty());
    EXPECT_EQ(w.audio.soundVolumes().size(), 2u);
}

TEST(WorldSound, EightVoiceSlotsGoByPriority) {
    ScriptedWorld s(soundBank);
    std::vector<int64_t> loops;
    for (int i = 0; i < 8; ++i) loops.push_back(value(s.run("~0 = AMBIENT(\"_hum\")\n"), 0));
    const size_t logged = s.world->audio.soundLog.size();
    EXPECT_EQ(s.world->audio.playSound(door, 255, 0, false, 0, nullptr, nullptr), 0);
    EXPECT_EQ(s.world->audio.soundDrops(), (std::vector<World::SoundDrop>{{0, door, "DOOR"}}));
    EXPECT_EQ(s.world->audio.soundLog.size(), logged);

    // An equal priority takes the first slot of the lowest priority.
    const int64_t taken = s.world->audio.playSound(door, 255, 0, false, 1, nullptr, nullptr);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(s.world->audio.soundStops, (std::vector<World::HandleAt>{{0, loops[0]}}));
    EXPECT_EQ(s.world->audio.voices[0], (World::Voice{taken, 1}));

    // A slot whose sound ended is free again.
    s.ticks(2);
    EXPECT_GT(s.world->audio.playSound(door, 255, 0, false, 0, nullptr, nullptr), 0);
    EXPECT_EQ(s.world->audio.soundDrops().size(), 1u);
}

TEST(WorldSound, VolumeAndPitchStatementsKeepSixteenBitValues) {
    ScriptedWorld s(soundBank);
    struct Case {
        const char* statement;
        int64_t level;  // the stored level, or the rate for the pitch statements
    };
    const Case volumes[] = {{"SETVOLUME ~0 300", 255}, {"SETVOLUME ~0 -1", 255}, {"SETVOLUME ~0 65536", 0},
                            {"SETVOLUME ~0 77", 77}};
    for (const Case& c : volumes) {
        SCOPED_TRACE(c.statement);
        const ScriptProcessPtr p = s.run("~0 = SOUND(\"_speech\")\n" + std::string(c.statement) + "\n");
        EXPECT_EQ(s.world->audio.voiceState.at(value(p, 0)).level, c.level);
        EXPECT_EQ(s.world->audio.soundVolumes().back(), (World::HandleValue{0, value(p, 0), c.level}));
    }
    const Case rates[] = {{"SETPITCH ~0 70000", 4464}, {"ADDTOPITCH ~0 -100", 10925}, {"ADDTOPITCH ~0 60000", 5489}};
    for (const Case& c : rates) {
        SCOPED_TRACE(c.statement);
        const ScriptProcessPtr p = s.run("~0 = SOUND(\"_speech\")\n" + std::string(c.statement) + "\n");
        EXPECT_EQ(s.world->audio.voiceState.at(value(p, 0)).rate, c.level);
        EXPECT_EQ(s.world->audio.soundRates().back(), (World::HandleValue{0, value(p, 0), c.level}));
    }
    // Handles 0 and -1, and a handle that ended, change nothing.
    const size_t volumesBefore = s.world->audio.soundVolumes().size();
    s.run("SETVOLUME 0 10\nSETVOLUME -1 10\nSETPITCH 0 10\n");
    EXPECT_EQ(s.world->audio.soundVolumes().size(), volumesBefore);
}

TEST(WorldSound, ARateChangeMovesTheEndOfTheHandle) {
    ScriptedWorld s(soundBank);
    s.load("{ STARTLONG\n~0 = SOUND(\"_long\")\nWAIT 30\nSETPITCH ~0 11025\nWAIT 1\nSETPITCH ~0 0\n}\n");
    const std::optional<int64_t> runner = s.vm->fire("STARTLONG");
    ASSERT_TRUE(runner);
    const int64_t handle = s.world->audio.soundHandles.back().handle;
    EXPECT_EQ(wakeOf(s, handle), 60);  // 44,100 samples at 22,050 a second
    s.ticks(31);  // the walks of ticks 0 to 30
    // At tick 30 half the sample has played; at 11,025 a second the rest takes 60 ticks.
    EXPECT_EQ(s.world->audio.voiceState.at(handle).pos30, 661500);
    EXPECT_EQ(wakeOf(s, handle), 90);
    s.ticks(1);
    // Held still: the handle lives until it is stopped.
    EXPECT_EQ(wakeOf(s, handle), 1'000'000'000);
    EXPECT_EQ(s.world->audio.voiceState.at(handle).pos30, 661500 + 11025);
}

TEST(WorldSound, AReleasedLoopPlaysOutFromItsWrappedPosition) {
    ScriptedWorld s(soundBank);
    const int64_t handle = value(s.run("~0 = AMBIENT(\"_hum\")\n"), 0);
    s.ticks(30);
    s.run("STOPAMBIENT " + std::to_string(handle) + "\n");
    // Position 661,500 (x 30) wraps into the loop 3,000...6,000 at 4,500; the rest of
    // the 22,050 samples takes ceil(657,000 / 22,050) = 30 ticks.
    const VoiceState& voice = s.world->audio.voiceState.at(handle);
    EXPECT_EQ(voice.pos30, 4500);
    EXPECT_EQ(voice.length, 22050);
    EXPECT_EQ(s.world->audio.soundReleases(), (std::vector<World::HandleAt>{{30, handle}}));
    EXPECT_EQ(wakeOf(s, handle), 60);
    // A second release, or a release of a sound that is no loop, does nothing.
    s.run("STOPAMBIENT " + std::to_string(handle) + "\n");
    EXPECT_EQ(s.world->audio.soundReleases().size(), 1u);
}

TEST(WorldSound, RampsStepOverTicksAsTheGameDid) {
    struct Case {
        const char* what;
        std::string args;               // after the handle
        int64_t start;                  // level right after the statement
        std::vector<int64_t> levels;    // at T0 + 1, T0 + 2, ... to the end
    };
    const auto repeat = [](std::vector<int64_t> tail, int64_t from, int64_t by, int64_t n, int64_t every = 1) {
        int64_t level = from;
        for (int64_t k = 1; k <= n; ++k) {
            if (k % every == 0) level += by;
            tail.push_back(level);
        }
        return tail;
    };
    std::vector<int64_t> fourArgs = repeat({}, 200, -3, 29);
    fourArgs.push_back(100);  // the last step of -3 and the remainder -10
    const Case cases[] = {
        {"three arguments", "50, 10", 100, repeat({}, 100, 5, 10)},
        {"four arguments", "200, 100, 30", 200, fourArgs},
        {"fewer steps than ticks", "6, 60", 100, repeat({}, 100, 1, 60, 10)},
        {"fewer steps than ticks, down", "-6, 60", 100, repeat({}, 100, -1, 60, 10)},
        // 40 over 60 ticks steps every tick: the level rises by 60, not 40.
        {"the overshoot", "40, 60", 100, repeat({}, 100, 1, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedWorld s(soundBank);
        const ScriptProcessPtr p = s.run("~0 = AMBIENT(\"_hum\", 100)\n~1 = MODIFYVOLUMEOVERTIME(~0, " + c.args + ")\n");
        const int64_t handle = value(p, 0);
        const int64_t ramp = value(p, 1);
        EXPECT_EQ(s.world->audio.voiceState.at(handle).level, c.start);
        // The machine walks tick T0 first; the ramp's steps fall in the walks after it.
        s.ticks(1);
        std::vector<int64_t> seen;
        for (size_t k = 0; k < c.levels.size(); ++k) {
            EXPECT_TRUE(s.vm->process(ramp) != nullptr);
            s.ticks(1);
            seen.push_back(s.world->audio.voiceState.at(handle).level);
        }
        EXPECT_EQ(seen, c.levels);
        EXPECT_TRUE(s.vm->process(ramp) == nullptr);  // the ramp ended at T0 + T
        // The remainder is logged at the end even when it is 0.
        const auto& last = s.world->audio.soundVolumes();
        ASSERT_GE(last.size(), 2u);
        EXPECT_EQ(last[last.size() - 1].tick, int64_t(c.levels.size()));
        EXPECT_EQ(last[last.size() - 2].tick, int64_t(c.levels.size()));
    }

    // A rate ramp, and ramps with nothing to do.
    ScriptedWorld s(soundBank);
    const ScriptProcessPtr p = s.run(
        "~0 = AMBIENT(\"_hum\")\n"
        "~1 = MODIFYPITCHOVERTIME(~0, 11025, 11035, 10)\n"
        "~2 = MODIFYPITCHOVERTIME(~0, 0, 30)\n"
        "~3 = MODIFYVOLUMEOVERTIME(~0, 10, 0)\n");
    EXPECT_EQ(s.world->audio.voiceState.at(value(p, 0)).rate, 11025);
    s.ticks(11);
    EXPECT_EQ(s.world->audio.voiceState.at(value(p, 0)).rate, 11035);
    EXPECT_EQ(value(p, 2), 0);
    EXPECT_EQ(value(p, 3), 0);
    EXPECT_TRUE(warned(s, "MODIFYPITCHOVERTIME: nothing to ramp (error 0x3a)"));
    EXPECT_TRUE(warned(s, "MODIFYVOLUMEOVERTIME: nothing to ramp (error 0x3a)"));
}

TEST(WorldSound, ReplacementsAndTheirWarnings) {
    struct Case {
        const char* statements;
        std::optional<int64_t> door;  // what "_door" then resolves to
        const char* warning;          // empty: none
    };
    const Case cases[] = {
        {"REPLACESOUND \"_door\" \"_step\"", step, ""},
        {"REPLACESOUND \"_door\" 4", longOne, ""},
        {"REPLACESOUND \"_door\"", 0, ""},
        {"REPLACESOUND \"_door\" 99", std::nullopt, ""},
        {"REPLACESOUND \"_step\" \"_hum\"\nREPLACESOUND \"_door\" \"_step\"", hum, ""},
        {"REPLACESOUND \"_door\" \"_step\"\nREVERTSOUND \"_door\"", door, ""},
        {"REPLACESOUND \"nosuch\" \"_step\"", door, "REPLACESOUND: not a sound name (error 0x34)"},
        {"REPLACESOUND \"_door\" \"nosuch\"", door, "REPLACESOUND _door: unknown value 'nosuch'"},
        {"REVERTSOUND \"nosuch\"", door, "REVERTSOUND: not a sound name (error 0x34)"},
        {"SETSOUNDCACHE 1 0 2", door, "SETSOUNDCACHE: needs three non-zero values (error 0x17c)"},
        {"SETSOUNDCACHE 1 2 3\nREVERTSOUNDCACHE\nBANKINSFX 1", door, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        ScriptedWorld s(soundBank);
        s.run(std::string(c.statements) + "\n");
        EXPECT_EQ(s.world->audio.soundIndex(ScriptValue("_DOOR")), c.door);
        if (*c.warning) {
            EXPECT_TRUE(warned(s, c.warning));
        } else {
            EXPECT_TRUE(s.world->warnings.empty()) << s.world->warnings.front();
        }
    }
}

TEST(WorldSound, ComposedNamesTryEverShorterForms) {
    ScriptedWorld s(soundBank);
    const World& w = *s.world;
    EXPECT_EQ(w.audio.ambientId("_hum_a_b"), hum);
    EXPECT_EQ(w.audio.ambientId("_HUM"), hum);
    EXPECT_EQ(w.audio.ambientId("_nothing_here"), std::nullopt);
    EXPECT_EQ(w.audio.ambientId("hum"), std::nullopt);
    // Longer than 25 characters: the first 24 are searched.
    EXPECT_EQ(w.audio.ambientId(name24 + "xyzab_c"), longName);
    // Exactly 25 keep all of them, and no bank name is longer than 24.
    EXPECT_EQ(w.audio.ambientId(name24 + "x"), std::nullopt);
    EXPECT_EQ(w.audio.soundIndex(ScriptValue(name24 + "xyzab")), std::nullopt);
}

TEST(WorldSound, SubtitlesLastAsLongAsTheirSpeech) {
    ScriptedWorld s(soundBank);
    const ScriptProcessPtr p = s.run("~0 = SUBTITLE(\"_speech\", 14, \"/EABCDEFGHIJ/GKLMNOPQRST\")\n");
    // Ten characters and 33,075 samples at 11,025 a second: 10 + 90 ticks.
    const SubtitleEvent& shown = s.world->audio.subtitleLog.back();
    EXPECT_EQ(shown, (SubtitleEvent{0, value(p, 0), 14, "ABCDEFGHIJ", 100}));
    ASSERT_TRUE(s.world->audio.subtitleVoice());
    const int64_t voice = *s.world->audio.subtitleVoice();
    EXPECT_EQ(s.world->audio.soundLog.back(), (SoundEvent{0, speech, "SPEECH", 255, 0, voice}));
    EXPECT_EQ(wakeOf(s, voice), 90);

    // The speech sounds for exactly its 90 ticks.
    const std::vector<int16_t> track = SoundMixer::mix(*s.world, 120);
    const int64_t endFrame = SoundMixer::ticksToFrames(90);
    EXPECT_NE(track[size_t(endFrame - 2)], 0);
    EXPECT_EQ(track[size_t(endFrame)], 0);

    // A minor subtitle does not replace it; a new one stops it and its speech.
    EXPECT_EQ(value(s.run("~0 = MINORSUBTITLE(-1, 0, \"minor\")\n"), 0), 0);
    s.ticks(5);
    s.run("~0 = SUBTITLE(\"_door\", 0, 200, \"/Fbonjour\")\n");
    EXPECT_EQ(s.world->audio.subtitleLog[0].end, 5);
    EXPECT_EQ(s.world->audio.soundStops.back(), (World::HandleAt{5, voice}));
    EXPECT_EQ(s.world->audio.subtitleLog.back().text, "bonjour");  // no E tag: less "/F"
    EXPECT_EQ(s.world->audio.subtitleLog.back().colour, 117);
    EXPECT_EQ(s.world->audio.soundLog.back().volume, 200);
}

TEST(WorldSound, AmbientLoopsFollowTheShownCamera) {
    ScriptedWorld s(soundBank);
    World& w = *s.world;
    w.camera = "HALL";
    w.audio.ambientPending = true;
    w.audio.updateAmbients();
    // HALL has its own ambient; room "HAL" none.
    ASSERT_GT(w.audio.cameraAmbient, 0);
    EXPECT_EQ(w.audio.voiceState.at(w.audio.cameraAmbient).index, hallAmbient);
    EXPECT_EQ(w.audio.voiceState.at(w.audio.cameraAmbient).level, 255);  // no bound variable
    EXPECT_EQ(w.audio.roomAmbient, 0);
    EXPECT_EQ(s.value("GETROOMAMBIENT()"), ScriptValue(int64_t(-1)));
    const int64_t hall = w.audio.cameraAmbient;

    // The Yard: no camera ambient, the room "_Yar" plays, at the bound level 200.
    w.camera = "Yard";
    w.audio.ambientPending = true;
    w.audio.updateAmbients();
    EXPECT_EQ(w.audio.cameraAmbient, 0);
    EXPECT_EQ(w.audio.soundStops.back(), (World::HandleAt{0, hall}));
    ASSERT_GT(w.audio.roomAmbient, 0);
    EXPECT_EQ(w.audio.voiceState.at(w.audio.roomAmbient).index, yardRoom);
    EXPECT_EQ(w.audio.voiceState.at(w.audio.roomAmbient).level, 200);
    EXPECT_TRUE(w.audio.soundLoops.count(w.audio.roomAmbient));

    // Choosing again with the same sample keeps the sound and sets its level.
    const int64_t yard = w.audio.roomAmbient;
    w.audio.ambientPending = true;
    w.audio.updateAmbients();
    EXPECT_EQ(w.audio.roomAmbient, yard);

    // A script setting the bound variable changes the level at the next update.
    s.run("_yar_volume = 90\n");
    w.audio.updateAmbients();
    EXPECT_EQ(w.audio.voiceState.at(yard).level, 90);
    // SETVOLUME on the ambient writes the variable back.
    s.run("SETVOLUME " + std::to_string(yard) + " 50\n");
    EXPECT_EQ(s.vm->globals.at("_yar_volume"), ScriptValue(int64_t(50)));
}

TEST(WorldSound, TenSecondsOfALevelsSoundAsAWAVFile) {
    ScriptedWorld s(soundBank);
    s.load(
        "{ NOISES\n"
        "~0 = AMBIENT(\"_hum\", 180)\n"
        "WAIT 30\n"
        "~1 = SOUND(\"_speech\")\n"
        "~3 = MODIFYVOLUMEOVERTIME(~0, -100, 60)\n"
        "WAIT 90\n"
        "SETPITCH ~0 30000\n"
        "~2 = SOUND(\"_long\", 200, 11025)\n"
        "WAIT 60\n"
        "STOPAMBIENT ~0\n"
        "WAIT 30\n"
        "STOPSOUND ~2\n"
        "}\n");
    s.vm->fire("NOISES");
    s.ticks(300);
    const std::vector<int16_t> track = SoundMixer::mix(*s.world, 300);
    ASSERT_EQ(track.size(), 220500u);

    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "level.wav";
    test::writeWAV(file, track, 22050);
    const std::string info = test::runCommand("sox --i '" + file.string() + "'");
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 22050"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("00:00:10.00 = 220500 samples"), std::string::npos) << info;

    // sox's statistics against the samples' own.
    const std::string stat = test::runCommand("sh -c \"sox '" + file.string() + "' -n stat 2>&1\"");
    const auto field = [&stat](const std::string& name) {
        const size_t at = stat.find(name);
        if (at == std::string::npos) return std::nan("");
        return std::stod(stat.substr(stat.find(':', at) + 1));
    };
    double squares = 0;
    for (const int16_t v : track) squares += (double(v) / 32768.0) * (double(v) / 32768.0);
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    EXPECT_NEAR(field("Maximum amplitude"), double(*high) / 32768.0, 1e-4);
    EXPECT_NEAR(field("Minimum amplitude"), double(*low) / 32768.0, 1e-4);
    EXPECT_NEAR(field("RMS     amplitude"), std::sqrt(squares / double(track.size())), 1e-4);
    EXPECT_NEAR(field("Length (seconds)"), 10.0, 1e-6);
    EXPECT_GT(*high, 6000);  // the loop, the speech and the long sample all sound
}

}  // namespace
}  // namespace quorvane
