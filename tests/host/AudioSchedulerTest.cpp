// The audio scheduler with a recording synthesizer and log around the real mixer and
// OPL2 stream: the order of a tick's hand-over, the lead kept ahead of playback, the
// voice log, the merge of music requests and volumes, and switching the music device
// mid-song (All Notes Off, key-off on the chip, the history replayed without its notes,
// the chip taking up the song where it is), a song that fails while playing, and a
// loaded game that sounds and plays on as the game that was saved.
#include "host/AudioScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "core/replay/PlayLog.h"
#include "core/world/GameSession.h"
#include "core/world/World.h"
#include "support/MusicWriter.h"
#include "support/ScriptedWorld.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

using test::ScriptedWorld;

struct Sent {
    std::vector<uint8_t> bytes;
    double after = 0;
};

// What the synthesizer and the log received, in one sequence.
struct Recorder {
    std::vector<std::string> order;
    std::vector<Sent> sent;
    std::vector<std::string> lines;
};

class FakeSynth final : public MIDISynth {
public:
    explicit FakeSynth(Recorder& r) : r_(r) {}
    void send(const std::vector<uint8_t>& bytes, double after) override {
        r_.sent.push_back({bytes, after});
        r_.order.push_back("synth");
    }

private:
    Recorder& r_;
};

class FakeLog final : public HostLog {
public:
    explicit FakeLog(Recorder& r) : r_(r) {}
    void debug(const std::string& category, const std::string& message) override {
        r_.lines.push_back(category + " debug: " + message);
        r_.order.push_back("log");
    }
    void info(const std::string& category, const std::string& message) override {
        r_.lines.push_back(category + ": " + message);
        r_.order.push_back("log");
    }
    void error(const std::string& category, const std::string& message) override {
        r_.lines.push_back(category + " error: " + message);
    }

private:
    Recorder& r_;
};

struct Rig {
    Recorder r;
    AudioScheduler scheduler{std::make_shared<FakeSynth>(r), std::make_shared<FakeLog>(r)};
};

bool allNotesOff(const std::vector<Sent>& sent, size_t from) {
    if (sent.size() < from + 16) return false;
    for (uint8_t ch = 0; ch < 16; ++ch) {
        const Sent& s = sent[from + ch];
        if (s.bytes != std::vector<uint8_t>{uint8_t(0xB0 + ch), 123, 0} || s.after != AudioScheduler::midiLead)
            return false;
    }
    return true;
}

// A music request in the world's log (as the MUSIC statement makes it).
void request(World& world, int64_t tick, const ScriptValue& value) {
    World::MusicRequest& added = world.audio.musicLog.emplace_back();
    added.tick = tick;
    added.value = value;
}

bool isNoteOn(const Sent& s) { return (s.bytes[0] & 0xF0) == 0x90 && s.bytes.size() > 2 && s.bytes[2] != 0; }

// A game whose song 0 plays a note every half second on channel 1, in both
// arrangements, with an AdLib timbre for its program.
void withMusic(test::SyntheticGame& g) {
    test::XMIDIWriter song;
    song.program(1, 0).controller(1, 7, 100);
    for (int i = 0; i < 16; ++i) song.note(1, 60 + i, 100, 50).delay(60);
    song.endOfTrack();
    test::MusicFlexWriter flex;
    flex.song(0, song.bytes());
    flex.adlibSongs[0] = test::xmidiFileUsing({{0, 0}}, song.bytes());
    flex.timbres = test::timbreLibrary({{0, 0, test::AdLibTimbreWriter{}.bytes()}});
    g.builder.file("MUSIC/MUSIC.FLX", flex.build());
}

// Runs `ticks` game ticks, syncing after each as the host does.
void play(ScriptedWorld& s, AudioScheduler& scheduler, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        s.ticks(1);
        scheduler.sync(*s.world);
    }
}

TEST(AudioScheduler, ATickHandsOverSoundsBeforeMusicAndKeepsTheMixerAhead) {
    ScriptedWorld s(withMusic);
    Rig rig;
    EXPECT_TRUE(rig.r.sent.empty());  // construction sends nothing
    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::generalMIDI);
    ASSERT_TRUE(allNotesOff(rig.r.sent, 0));
    EXPECT_EQ(rig.scheduler.mixer().origin(), 2048);
    rig.r = Recorder{};

    // The device has played far ahead: tick 3's frame would be late.
    std::vector<int16_t> played(100000);
    rig.scheduler.mixer().render(played);
    s.ticks(3);
    s.run("~0 = SOUND(\"_door\")\n~1 = SOUND(\"_step\", 100, 5)\n");
    request(*s.world, 3, ScriptValue(int64_t(0)));
    rig.scheduler.sync(*s.world);
    EXPECT_EQ(rig.scheduler.mixer().frame(3), 100000 + 2048);
    EXPECT_EQ(rig.scheduler.mixer().fed().log, 2u);
    EXPECT_EQ(rig.scheduler.mixer().voiceCount(), 2u);
    const int64_t h = s.world->audio.soundLog[0].handle;
    EXPECT_EQ(rig.r.lines, (std::vector<std::string>{
                               "audio debug: voice tick 3 #0 DOOR vol 255 pitch 0 handle " + std::to_string(h),
                               "audio debug: voice tick 3 #1 STEP vol 100 pitch 5 handle " + std::to_string(h + 1)}));
    // The voice lines come before the music's messages.
    ASSERT_FALSE(rig.r.sent.empty());
    EXPECT_EQ(rig.r.order.front(), "log");
    EXPECT_EQ(std::find(rig.r.order.begin(), rig.r.order.end(), "synth") - rig.r.order.begin(), 2);
    for (const Sent& sent : rig.r.sent) {
        EXPECT_GE(sent.after, 0.0);
        EXPECT_LE(sent.after, AudioScheduler::midiLead + 1e-12);
    }

    // Without new sounds the reference is the current tick; nothing moves while in time.
    rig.scheduler.sync(*s.world);
    EXPECT_EQ(rig.scheduler.mixer().frame(3), 102048);
    std::vector<int16_t> more(5000);
    rig.scheduler.mixer().render(more);
    rig.scheduler.sync(*s.world);
    EXPECT_EQ(rig.scheduler.mixer().frame(3), 105000 + 2048);
    EXPECT_EQ(rig.r.lines.size(), 2u);
}

TEST(AudioScheduler, MusicRequestsAndVolumesAreMergedByTick) {
    ScriptedWorld s(withMusic);
    Rig rig;
    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::generalMIDI);
    rig.r = Recorder{};
    // A volume change on the request's tick comes after it: the song starts quietly.
    // A string request is skipped and still counts as handed over.
    request(*s.world, 0, ScriptValue("song"));
    request(*s.world, 0, ScriptValue(int64_t(0)));
    s.world->audio.musicVolLog.push_back(World::VolumeAt{0, 50});
    rig.scheduler.sync(*s.world);
    // The song's channel volume reaches the synthesizer scaled to the music volume.
    std::vector<int> volumes;
    for (const Sent& x : rig.r.sent) {
        if (x.bytes[0] == 0xB1 && x.bytes[1] == 7) volumes.push_back(x.bytes[2]);
    }
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.back(), 50);
    EXPECT_TRUE(std::none_of(rig.r.sent.begin(), rig.r.sent.end(), [](const Sent& x) { return x.bytes.size() < 2; }));

    // Music off: All Notes Off, no sequencer, later requests consumed without sound.
    rig.r = Recorder{};
    rig.scheduler.setMusicDevice(std::nullopt, s.world.get());
    EXPECT_TRUE(allNotesOff(rig.r.sent, 0));
    EXPECT_EQ(rig.r.sent.size(), 16u);
    EXPECT_FALSE(rig.scheduler.hasMusic());
    request(*s.world, 1, ScriptValue(int64_t(0)));
    play(s, rig.scheduler, 30);
    EXPECT_EQ(rig.r.sent.size(), 16u);

    // The same device again does nothing at all.
    rig.scheduler.setMusicDevice(std::nullopt, s.world.get());
    EXPECT_EQ(rig.r.sent.size(), 16u);

    // Back on: the history is replayed; the notes of the past are not sounded.
    rig.scheduler.setMusicDevice(MusicArrangement::generalMIDI, s.world.get());
    ASSERT_TRUE(allNotesOff(rig.r.sent, 16));
    const std::vector<Sent> replay(rig.r.sent.begin() + 32, rig.r.sent.end());
    EXPECT_FALSE(replay.empty());
    EXPECT_TRUE(std::none_of(replay.begin(), replay.end(), [](const Sent& x) {
        return isNoteOn(x) && x.after < AudioScheduler::midiLead - 1e-9;
    }));
    EXPECT_TRUE(std::any_of(replay.begin(), replay.end(), [](const Sent& x) { return (x.bytes[0] & 0xF0) == 0xC0; }));
    const size_t before = rig.r.sent.size();
    play(s, rig.scheduler, 30);
    EXPECT_TRUE(std::any_of(rig.r.sent.begin() + long(before), rig.r.sent.end(), isNoteOn));
}

TEST(AudioScheduler, SwitchingBetweenGeneralMIDIAndAdLibMidSongLeavesNoNoteSounding) {
    ScriptedWorld s(withMusic);
    Rig rig;
    // Before a game the choice is only stored.
    rig.scheduler.setMusicDevice(MusicArrangement::adlib, nullptr);
    EXPECT_TRUE(rig.r.sent.empty());
    EXPECT_FALSE(rig.scheduler.hasMusic());

    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::generalMIDI);
    request(*s.world, 0, ScriptValue(int64_t(0)));
    play(s, rig.scheduler, 45);
    ASSERT_TRUE(std::any_of(rig.r.sent.begin(), rig.r.sent.end(), isNoteOn));

    // To AdLib: All Notes Off for every General MIDI note, then only chip writes.
    size_t mark = rig.r.sent.size();
    rig.scheduler.setMusicDevice(MusicArrangement::adlib, s.world.get());
    EXPECT_TRUE(rig.scheduler.hasAdLib());
    EXPECT_TRUE(allNotesOff(rig.r.sent, mark));
    EXPECT_EQ(rig.r.sent.size(), mark + 16);
    const int64_t queued = rig.scheduler.opl().queued();
    EXPECT_GT(queued, 0);
    play(s, rig.scheduler, 45);
    EXPECT_EQ(rig.r.sent.size(), mark + 16);
    EXPECT_GT(rig.scheduler.opl().queued(), queued);

    // Back to General MIDI: key-off on all nine chip channels, All Notes Off again, and
    // the song goes on from the present without replaying its past notes.
    const int64_t beforeOff = rig.scheduler.opl().queued();
    mark = rig.r.sent.size();
    rig.scheduler.setMusicDevice(MusicArrangement::generalMIDI, s.world.get());
    EXPECT_EQ(rig.scheduler.opl().queued(), beforeOff + 9);
    EXPECT_FALSE(rig.scheduler.hasAdLib());
    EXPECT_TRUE(allNotesOff(rig.r.sent, mark));
    // Notes of the past are dropped; a note due at the present moment still sounds.
    EXPECT_TRUE(std::none_of(rig.r.sent.begin() + long(mark), rig.r.sent.end(), [](const Sent& x) {
        return isNoteOn(x) && x.after < AudioScheduler::midiLead - 1e-9;
    }));
    // The chip falls silent once its lead has played out.
    std::vector<float> chip(size_t(49716 * 4));
    rig.scheduler.opl().render(chip.data(), int64_t(chip.size()));
    const float tail = *std::max_element(chip.end() - 4972, chip.end(), [](float a, float b) {
        return std::fabs(a) < std::fabs(b);
    });
    EXPECT_LT(std::fabs(tail), 1e-3f);
    mark = rig.r.sent.size();
    play(s, rig.scheduler, 45);
    EXPECT_TRUE(std::any_of(rig.r.sent.begin() + long(mark), rig.r.sent.end(), isNoteOn));

    // Stop: All Notes Off, no sequencer; the mixer goes on.
    mark = rig.r.sent.size();
    rig.scheduler.stop();
    EXPECT_TRUE(allNotesOff(rig.r.sent, mark));
    EXPECT_FALSE(rig.scheduler.hasMusic());
    EXPECT_EQ(rig.scheduler.opl().queued(), 0);
}

// Runs `ticks` game ticks with the audio device rendering the chip in step with the
// game clock, as a running game does; the loudest chip sample of those ticks.
float playAloud(ScriptedWorld& s, AudioScheduler& scheduler, int ticks) {
    float loudest = 0;
    std::vector<float> chip;
    for (int i = 0; i < ticks; ++i) {
        s.ticks(1);
        scheduler.sync(*s.world);
        chip.resize(size_t(std::max<int64_t>(0, s.world->machineTick() * 49716 / 30 - scheduler.opl().clock())));
        scheduler.opl().render(chip.data(), int64_t(chip.size()));
        for (const float x : chip) loudest = std::max(loudest, std::fabs(x));
    }
    return loudest;
}

TEST(AudioScheduler, SwitchingToAdLibMidSongPlaysOnFromWhereTheSongIs) {
    ScriptedWorld s(withMusic);
    Rig rig;
    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::generalMIDI);
    request(*s.world, 0, ScriptValue(int64_t(0)));
    EXPECT_EQ(playAloud(s, rig.scheduler, 140), 0.0f);  // General MIDI: the chip is quiet
    const int64_t lead = rig.scheduler.opl().pad();

    // At 4.67 s the song is in the note of 4.5 s; its next note comes at 5 s. Switched
    // now, the chip neither plays the song again from its start nor sounds the note
    // begun before the switch...
    rig.scheduler.setMusicDevice(MusicArrangement::adlib, s.world.get());
    EXPECT_LT(playAloud(s, rig.scheduler, 8), 1e-3f);
    // ...and the note of 5 s is heard one lead after its time, in step with the game.
    EXPECT_GT(playAloud(s, rig.scheduler, 15), 0.01f);
    EXPECT_EQ(rig.scheduler.opl().pad(), lead);
    // The last note ends at 7.9 s; the song's release has died away by 9 s.
    playAloud(s, rig.scheduler, 270 - 163);
    EXPECT_LT(playAloud(s, rig.scheduler, 30), 1e-3f);
}

// A game to save while it sounds: song 0 playing, a long sound, and a loop whose pitch
// and level change before the save and whose pitch changes again after it.
void toSave(test::SyntheticGame& g) {
    withMusic(g);
    std::vector<uint8_t> wave(66150);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = uint8_t(int8_t((i * 7 % 97) * 2 - 97));
    test::SampleArchiveWriter samples;
    samples.add(wave, 22050).add(Bytes(wave.begin(), wave.begin() + 3000), 22050, 100, 1337);
    samples.names = {"DOOR", "STEP"};
    g.sounds(samples);
    g.script("START.SCP",
             "{ GAME\n"
             "  MUSIC 0\n"
             "  ~0 = SOUND(\"_door\", 200)\n"
             "  WAIT 10\n"
             "  ~1 = AMBIENT(\"_step\")\n"
             "  WAIT 5\n"
             "  SETPITCH ~1 30000\n"
             "  SETVOLUME ~1 150\n"
             "  WAIT 40\n"
             "  SETPITCH ~1 20000\n"
             "  WAIT 200\n"
             "}\n");
    g.startingSaves();
}

// What a session's audio gave out tick by tick, the host's way: each tick the game steps,
// the scheduler takes the world's logs and the device plays one tick of effects.
struct Heard {
    std::vector<int16_t> effects;          // every frame the mixer rendered
    std::vector<std::vector<Sent>> sends;  // what each tick's hand-over sent the synthesizer
};

void hearTicks(GameSession& session, Rig& rig, int ticks, Heard& into) {
    for (int i = 0; i < ticks; ++i) {
        session.tick();
        const size_t mark = rig.r.sent.size();
        rig.scheduler.sync(*session.world);
        into.sends.emplace_back(rig.r.sent.begin() + long(mark), rig.r.sent.end());
        std::vector<int16_t> frames(735);
        rig.scheduler.mixer().render(frames);
        into.effects.insert(into.effects.end(), frames.begin(), frames.end());
    }
}

// The notes a run of messages leaves sounding, in the order they were struck.
std::vector<std::vector<uint8_t>> sounding(const std::vector<Sent>& sent) {
    std::vector<std::vector<uint8_t>> notes;
    for (const Sent& s : sent) {
        if (s.bytes.size() < 3 || ((s.bytes[0] & 0xF0) != 0x80 && (s.bytes[0] & 0xF0) != 0x90)) continue;
        std::erase_if(notes, [&](const std::vector<uint8_t>& n) { return n[0] % 16 == s.bytes[0] % 16 && n[1] == s.bytes[1]; });
        if (isNoteOn(s)) notes.push_back(s.bytes);
    }
    return notes;
}

TEST(AudioScheduler, ALoadedGameSoundsAndPlaysOnAsTheGameThatWasSaved) {
    test::SyntheticGame game;
    toSave(game);
    const test::TempDir dir;
    constexpr int saveAt = 36, after = 60;

    Rig whole;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    whole.scheduler.newGame(game.folder(), 100, MusicArrangement::generalMIDI, running->world.get());
    Heard unbroken;
    hearTicks(*running, whole, saveAt, unbroken);
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const std::vector<Sent> beforeSave = whole.r.sent;
    hearTicks(*running, whole, after, unbroken);

    // The load, in a program started afresh: its mixer has played nothing yet.
    const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
    ASSERT_TRUE(loaded);
    Rig again;
    again.scheduler.newGame(game.folder(), 100, MusicArrangement::generalMIDI, loaded->world.get());
    ASSERT_TRUE(allNotesOff(again.r.sent, 0));
    const std::vector<Sent> caughtUp(again.r.sent.begin() + 16, again.r.sent.end());
    Heard resumed;
    hearTicks(*loaded, again, after, resumed);

    // The effects: the tick after the load sounds one lead after the load, and from the
    // load's tick on every frame is the unbroken game's, the sound and the loop going on
    // where they were (the loop's second pitch change, after the load, included).
    const size_t lead = size_t(AudioScheduler::pad);
    const size_t frames = resumed.effects.size() - lead;
    const auto from = unbroken.effects.begin() + long(lead + 735 * saveAt);
    const std::vector<int16_t> expected(from, from + long(frames));
    const std::vector<int16_t> heard(resumed.effects.begin() + long(lead), resumed.effects.end());
    ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 1000);
    size_t differ = 0;
    while (differ < frames && heard[differ] == expected[differ]) ++differ;
    EXPECT_EQ(differ, frames) << "the first frame that differs is " << differ << " after the load's tick";

    // The music: the notes held at the save are struck again, with the programs and
    // controllers of the song's past; every tick's hand-over then sends what the game
    // that was saved sent.
    const std::vector<std::vector<uint8_t>> held = sounding(beforeSave);
    ASSERT_FALSE(held.empty());
    std::vector<std::vector<uint8_t>> struck;
    for (const Sent& s : caughtUp) {
        if (isNoteOn(s)) struck.push_back(s.bytes);
    }
    EXPECT_EQ(struck, held);
    EXPECT_TRUE(std::any_of(caughtUp.begin(), caughtUp.end(), [](const Sent& s) { return s.bytes[0] == 0xC1; }));
    ASSERT_EQ(resumed.sends.size(), size_t(after));
    for (size_t i = 0; i < resumed.sends.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(saveAt + 1 + int(i)));
        const std::vector<Sent>& want = unbroken.sends[size_t(saveAt) + i];
        ASSERT_EQ(resumed.sends[i].size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(resumed.sends[i][k].bytes, want[k].bytes);
            EXPECT_DOUBLE_EQ(resumed.sends[i][k].after, want[k].after);
        }
    }
    EXPECT_TRUE(std::any_of(resumed.sends.begin(), resumed.sends.end(), [](const std::vector<Sent>& tick) {
        return std::any_of(tick.begin(), tick.end(), isNoteOn);
    }));
}

// On the AdLib chip, a loaded game's song is heard at once: the note held at the save
// sounds one lead after the load, on the chip's clock started afresh.
TEST(AudioScheduler, ALoadedGamesSongIsHeardAtOnceOnTheAdLibChip) {
    test::SyntheticGame game;
    toSave(game);
    const test::TempDir dir;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    for (int i = 0; i < 36; ++i) running->tick();
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
    ASSERT_TRUE(loaded);

    Rig rig;
    rig.scheduler.newGame(game.folder(), 100, MusicArrangement::adlib, loaded->world.get());
    float loudest = 0;
    std::vector<float> chip(size_t(49716 / 30));
    for (int i = 0; i < 5; ++i) {
        loaded->tick();
        rig.scheduler.sync(*loaded->world);
        rig.scheduler.opl().render(chip.data(), int64_t(chip.size()));
        for (const float x : chip) loudest = std::max(loudest, std::fabs(x));
    }
    EXPECT_GT(loudest, 0.01f);
    // The load's time lies one lead after the chip's clock started afresh.
    EXPECT_EQ(rig.scheduler.opl().pad() + 36 * 49716 / 30, AudioScheduler::oplPad);
}

// After each of `ticks` ticks of a session, the chip's registers as far as the device has
// played them: the scheduler takes the tick and the device pulls its chip samples
// (49,716 / 30 a tick, the fraction carried from the game's start), as a running game does.
std::vector<std::array<uint8_t, 256>> chipAfterTicks(GameSession& session, AudioScheduler& scheduler, int ticks) {
    std::vector<std::array<uint8_t, 256>> out;
    std::vector<float> chip;
    for (int i = 0; i < ticks; ++i) {
        session.tick();
        scheduler.sync(*session.world);
        const int64_t t = session.world->machineTick();
        chip.resize(size_t(t * 49716 / 30 - (t - 1) * 49716 / 30));
        scheduler.opl().render(chip.data(), int64_t(chip.size()));
        out.push_back(scheduler.opl().registers());
    }
    return out;
}

// The notes the chip is set to sound, whatever voices they are on: the frequency and
// block of each channel keyed on.
std::multiset<std::pair<int, int>> keyedOn(const std::array<uint8_t, 256>& registers) {
    std::multiset<std::pair<int, int>> notes;
    for (size_t channel = 0; channel < 9; ++channel) {
        const int b0 = registers[0xB0 + channel];
        if (b0 & 0x20) notes.insert({registers[0xA0 + channel], b0});
    }
    return notes;
}

// A loaded game's chip plays on as the chip of the game that was saved: from the first
// tick whose samples lie past the lead, after every tick it is set to sound the same
// notes at the same moments, on the same voices with the same registers.
TEST(AudioScheduler, ALoadedGamesChipPlaysOnInStepWithTheGameThatWasSaved) {
    test::SyntheticGame game;
    toSave(game);
    const test::TempDir dir;
    constexpr int saveAt = 36, after = 60;

    Rig whole;
    const std::shared_ptr<GameSession> running = GameSession::newGame(game.resources());
    running->world->saving.savesDir = dir.path();
    whole.scheduler.newGame(game.folder(), 100, MusicArrangement::adlib, running->world.get());
    chipAfterTicks(*running, whole.scheduler, saveAt);
    ASSERT_TRUE(running->world->saving.saveNative(1));
    const std::vector<std::array<uint8_t, 256>> unbroken = chipAfterTicks(*running, whole.scheduler, after);

    const std::shared_ptr<GameSession> loaded = running->world->saving.loadNative(1);
    ASSERT_TRUE(loaded);
    Rig again;
    again.scheduler.newGame(game.folder(), 100, MusicArrangement::adlib, loaded->world.get());
    const std::vector<std::array<uint8_t, 256>> resumed = chipAfterTicks(*loaded, again.scheduler, after);

    const int64_t perTick = 49716 / 30;
    const size_t first = size_t((AudioScheduler::oplPad + perTick - 1) / perTick);
    // The first tick at which each view differs, none when it never does.
    const auto departs = [&](const auto& view) -> std::optional<int> {
        for (size_t k = first; k < size_t(after); ++k) {
            if (view(resumed[k]) != view(unbroken[k])) return saveAt + 1 + int(k);
        }
        return std::nullopt;
    };
    EXPECT_EQ(departs(keyedOn), std::nullopt) << "the notes sounding differ";
    EXPECT_EQ(departs([](const auto& registers) { return registers; }), std::nullopt) << "the registers differ";
    // Notes are struck after the load, and so are the notes held at the save.
    EXPECT_FALSE(keyedOn(unbroken[first]).empty());
    EXPECT_NE(keyedOn(unbroken[first]), keyedOn(unbroken[size_t(after) - 1]));
}

TEST(AudioScheduler, ASongThatFailsWhilePlayingIsReportedAsADamagedFileIs) {
    ScriptedWorld s([](test::SyntheticGame& g) {
        test::MusicFlexWriter flex;
        flex.song(0, test::XMIDIWriter().note(1, 60, 100, 240).delay(240).endOfTrack().bytes());
        flex.transitionRows = {"SONG00.xmi SONG01.xmi 3"};  // a piece the archive lacks
        g.builder.file("MUSIC/MUSIC.FLX", flex.build());
    });
    Rig rig;
    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::generalMIDI);
    request(*s.world, 0, ScriptValue(int64_t(0)));
    request(*s.world, 10, ScriptValue(int64_t(1)));
    play(s, rig.scheduler, 30);
    // The change to song 1 needs the missing piece: the music stops, and the failure
    // joins the session's warnings, which the host logs and the play log notes.
    const std::vector<std::string> reported{"music stopped: MUSIC/MUSIC.FLX: MUSIC transition 3 is missing"};
    EXPECT_EQ(s.world->warnings, reported);
    PlayLog playLog(std::nullopt);
    playLog.observe(*s.world);
    EXPECT_TRUE(std::any_of(playLog.lines().begin(), playLog.lines().end(), [](const std::string& line) {
        return line.ends_with(" warning: music stopped: MUSIC/MUSIC.FLX: MUSIC transition 3 is missing");
    }));

    // Music off and on again replays the history into a new sequencer, which meets the
    // same failure: still reported once.
    rig.scheduler.setMusicDevice(std::nullopt, s.world.get());
    rig.scheduler.setMusicDevice(MusicArrangement::generalMIDI, s.world.get());
    play(s, rig.scheduler, 30);
    EXPECT_EQ(s.world->warnings, reported);
}

TEST(AudioScheduler, AMusicLoadFailureIsLoggedAndEffectsGoOn) {
    ScriptedWorld s;  // no MUSIC/MUSIC.FLX
    Rig rig;
    rig.scheduler.newGame(s.game.folder(), 100, MusicArrangement::adlib);
    EXPECT_EQ(rig.r.lines, (std::vector<std::string>{"audio error: music load failed: MUSIC/MUSIC.FLX not found in " +
                                                     s.game.folder().displayPath()}));
    EXPECT_FALSE(rig.scheduler.hasMusic());
    request(*s.world, 0, ScriptValue(int64_t(0)));
    s.run("~0 = SOUND(\"_door\")\n");
    rig.scheduler.sync(*s.world);
    EXPECT_EQ(rig.scheduler.mixer().voiceCount(), 1u);
    EXPECT_EQ(rig.r.sent.size(), 16u);  // only the All Notes Off of the rebuild

    // Without a log sink nothing is logged and the rest is the same.
    AudioScheduler quiet(nullptr, nullptr);
    quiet.newGame(s.game.folder(), 100, MusicArrangement::adlib);
    quiet.sync(*s.world);
    EXPECT_EQ(quiet.mixer().voiceCount(), 1u);
    EXPECT_EQ(AudioScheduler::allOff().size(), 9u);
    EXPECT_EQ(AudioScheduler::allOff()[8], (AdLibSequencer::Write{0, 0xB8, 0}));
}

}  // namespace
}  // namespace quorvane
