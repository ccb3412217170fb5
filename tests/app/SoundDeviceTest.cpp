// Real sound through the program's output device, under SDL's dummy audio driver: an
// effect, an AdLib tone and a General MIDI note each play through the device while the
// taps record a second of them, and sox checks each WAV file: its length, that it is
// not silent, that it does not clip, and its dominant pitch. Then the same through the
// whole program: the windowed program under Xvfb plays a synthetic game whose starting
// level sounds an effect, an AdLib song or a General MIDI song, and the WAV files its
// taps write from the game's first tick on are checked the same way.
//
// Nothing here waits for a number of seconds: the device runs until its taps have
// written their files, and the program's shot waits for its taps, so a busy machine
// only makes the tests slower.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <sstream>
#include <thread>

#include "app/SDLDevices.h"
#include "core/audio/SoundBank.h"
#include "host/SoundOutput.h"
#include "support/MusicWriter.h"
#include "support/OPLVoice.h"
#include "support/SampleArchiveWriter.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"
#include "support/WindowedRun.h"

namespace quorvane {
namespace {

// The device logs from its sound font's loader thread too.
class AudioLines final : public HostLog {
public:
    void debug(const std::string&, const std::string& m) override { add("debug " + m); }
    void info(const std::string&, const std::string& m) override { add(m); }
    void error(const std::string&, const std::string& m) override { add("error " + m); }
    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    void add(const std::string& line) {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// sox's statistics of a WAV file, by the name before the colon; `from` seconds on.
std::map<std::string, std::string> soxStatistics(const std::filesystem::path& wav, double from = 0) {
    std::map<std::string, std::string> fields;
    // The left channel: sox's rough frequency counts the crossings of one channel.
    FILE* p = popen(("sox '" + wav.string() + "' -n remix 1 trim " + std::to_string(from) + " stat 2>&1").c_str(), "r");
    if (!p) return fields;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) {
        std::string line(buffer);
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            fields["note"] += line;
            continue;
        }
        std::string name = line.substr(0, colon);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::istringstream value(line.substr(colon + 1));
        std::string v;
        value >> v;
        fields[name] = v;
    }
    pclose(p);
    return fields;
}

// The frequency of the strongest bin of sox's spectrum of the left channel, `from`
// seconds on.
double dominantFrequency(const std::filesystem::path& wav, double from = 0) {
    FILE* p = popen(("sox '" + wav.string() + "' -n remix 1 trim " + std::to_string(from) + " stat -freq 2>&1").c_str(), "r");
    if (!p) return 0;
    double best = 0, bestPower = -1;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) {
        double f = 0, power = 0;
        char extra = 0;
        if (std::sscanf(buffer, "%lf %lf %c", &f, &power, &extra) == 2 && power > bestPower) {
            best = f;
            bestPower = power;
        }
    }
    pclose(p);
    return best;
}

TEST(SoundDevice, EffectsAdLibAndGeneralMIDIComeOutOfTheDevice) {
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    ASSERT_TRUE(startSDL());
    struct Source {
        const char* name;
        bool musicTap;  // the General MIDI tap, else everything heard
        double pitch;
        std::function<void(AudioScheduler&, MIDIOutput&)> feed;
    };
    const std::vector<Source> sources = {
        {"effect: a looped 441 Hz sine sample", false, 441,
         [](AudioScheduler& s, MIDIOutput&) {
             std::vector<int8_t> pcm(50 * 40);
             for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int8_t(std::lround(100 * std::sin(2 * M_PI * double(i) / 50)));
             SoundSample sample;
             sample.rate = 22050;
             sample.loopStart = 0;
             sample.loopEnd = int64_t(pcm.size());
             sample.length = int64_t(pcm.size());
             s.mixer().play(sample, pcm, 0, 255, 0, 1, true);
         }},
        {"AdLib: one carrier at 440 Hz", false, test::oplFrequency(580, 4, 1),
         [](AudioScheduler& s, MIDIOutput&) {
             test::OPLOperator carrier;
             carrier.tl = 8;
             std::vector<AdLibSequencer::Write> writes;
             for (const auto& [reg, value] : test::channelWrites(0, test::quietOperator(), carrier, 1, 580, 4))
                 writes.push_back({0, reg, value});
             s.opl().push(writes);
         }},
        {"General MIDI: a flute's A4", true, 440,
         [](AudioScheduler&, MIDIOutput& midi) {
             midi.send({0xC0, 73}, 0);
             midi.send({0x90, 69, 110}, 0.01);
         }},
    };
    for (const Source& source : sources) {
        test::TempDir dir;
        SDLAudioOptions options;
        options.soundFont = "/usr/share/sounds/sf2/default-GM.sf2";
        options.audioTap = (dir.path() / "heard.wav").string();
        options.musicTap = (dir.path() / "music.wav").string();
        options.tapSeconds = 1.0;
        auto midi = std::make_shared<MIDIOutput>();
        auto log = std::make_shared<AudioLines>();
        {
            SoundOutput output(midi, log, [&](AudioScheduler& scheduler) {
                return makeSDLAudioDevice(scheduler, midi, options, log);
            });
            source.feed(output.scheduler(), *midi);
            output.device().startTaps();
            output.setPaused(false);
            ASSERT_TRUE(output.device().running()) << source.name << ": " << ::testing::PrintToString(log->lines());
            // Until the taps have recorded their second; the bound only stops a device
            // that never plays.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!output.device().tapsFinished() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_TRUE(output.device().tapsFinished())
                << source.name << ": the taps did not record their second within 60 seconds of the device's start";
            output.stop();
        }
        const auto wav = dir.path() / (source.musicTap ? "music.wav" : "heard.wav");
        ASSERT_TRUE(std::filesystem::exists(wav)) << source.name;
        const auto stats = soxStatistics(wav);
        ASSERT_TRUE(stats.count("Samples read")) << source.name << ": " << (stats.count("note") ? stats.at("note") : "");
        // One second at 48 kHz, up to the end of the block that reached it.
        const double frames = std::stod(stats.at("Samples read"));
        EXPECT_GE(frames, 48000) << source.name;
        EXPECT_LT(frames, 48000 + 8192) << source.name;
        EXPECT_GT(std::stod(stats.at("RMS     amplitude")), 0.02) << source.name;
        EXPECT_LT(std::stod(stats.at("Maximum amplitude")), 1.0) << source.name;
        EXPECT_GT(std::stod(stats.at("Minimum amplitude")), -1.0) << source.name;
        // Within a bin of sox's spectrum (48000 / 4096 Hz).
        EXPECT_NEAR(dominantFrequency(wav), source.pitch, 12.0) << source.name;
    }
}

// A song of one long note (key 69, A4) on channel 1 with the given program, the same
// in both arrangements; the AdLib timbre of program 0 is a lone sine carrier.
test::MusicFlexWriter oneNoteSong(int program) {
    test::XMIDIWriter song;
    song.program(1, program).controller(1, 7, 127).note(1, 69, 110, 120 * 20).delay(120 * 20).endOfTrack();
    test::MusicFlexWriter flex;
    flex.song(0, song.bytes());
    flex.adlibSongs[0] = test::xmidiFileUsing({{program, 0}}, song.bytes());
    test::AdLibTimbreWriter sine;
    sine.modulator = {0x01, 0x3F, 0x00, 0x0F, 0x00};  // never sounds
    sine.feedback = 0x01;                              // the two operators side by side
    sine.carrier = {0x21, 0x00, 0xF0, 0x00, 0x00};     // sustained
    flex.timbres = test::timbreLibrary({{program, 0, sine.bytes()}});
    return flex;
}

TEST(SoundDevice, TheProgramPlaysALevelsEffectAndSongsThroughTheTaps) {
    if (!test::haveVirtualDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    struct Case {
        const char* name;
        std::function<void(test::SyntheticGame&)> game;
        const char* statement;  // in the starting level's script
        bool musicTap;          // the General MIDI tap, else everything heard
        double pitch;
    };
    const std::vector<Case> cases = {
        {"effect: the sound _door, ten seconds of a 441 Hz sine",
         [](test::SyntheticGame& g) {
             std::vector<int8_t> wave(22050 * 10);
             for (size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t(std::lround(90 * std::sin(2 * M_PI * double(i) / 50)));
             test::SampleArchiveWriter samples;
             samples.add(Bytes(wave.begin(), wave.end()), 22050).add(Bytes(32, 20), 22050);
             samples.names = {"DOOR", "STEP"};
             g.sounds(samples);
         },
         "~0 = SOUND(\"_door\")", false, 441},
        {"AdLib: song 0, one A4",
         [](test::SyntheticGame& g) { g.music(oneNoteSong(0)).installOptions("musiccardid=1\r\n"); }, "MUSIC 0",
         false, 440},
        {"General MIDI: song 0, a flute's A4", [](test::SyntheticGame& g) { g.music(oneNoteSong(73)); }, "MUSIC 0",
         true, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SyntheticGame game;
        c.game(game);
        game.script("START.SCP", "{ GAME\n  " + std::string(c.statement) + "\n  WAIT 100000\n}\n");
        test::TempDir home;
        // The shot, due at once, waits for the taps' five seconds and ends the run.
        const test::WindowedRun run = test::runWindowed(home.path(), test::shellQuoted(QUORVANE_BINARY),
                                                        {{"QUORVANE_DATA", game.builder.root().string()},
                                                         {"QUORVANE_SHOT", (home.path() / "shot.png").string()},
                                                         {"QUORVANE_SHOT_AFTER", "0"},
                                                         {"QUORVANE_NO_ART_OFFER", "1"},
                                                         {"QUORVANE_AUDIO_TAP", (home.path() / "heard.wav").string()},
                                                         {"QUORVANE_MUSIC_TAP", (home.path() / "music.wav").string()},
                                                         {"QUORVANE_AUDIO_TAP_SECONDS", "5"}});
        const std::string& output = run.output;
        ASSERT_TRUE(run.exitedWith(0)) << output;

        const auto wav = home.path() / (c.musicTap ? "music.wav" : "heard.wav");
        ASSERT_TRUE(std::filesystem::exists(wav)) << output;
        const auto stats = soxStatistics(wav);
        ASSERT_TRUE(stats.count("Samples read")) << (stats.count("note") ? stats.at("note") : "");
        // Five seconds at 48 kHz, up to the end of the block that reached them.
        const double frames = std::stod(stats.at("Samples read"));
        EXPECT_GE(frames, 5 * 48000);
        EXPECT_LT(frames, 5 * 48000 + 8192);
        EXPECT_LT(std::stod(stats.at("Maximum amplitude")), 1.0);
        EXPECT_GT(std::stod(stats.at("Minimum amplitude")), -1.0);
        // The recording starts with the game's first tick and the level's sound a lead
        // later: the last 1.5 seconds hold the sound alone.
        const auto late = soxStatistics(wav, 3.5);
        ASSERT_TRUE(late.count("RMS     amplitude")) << (late.count("note") ? late.at("note") : "");
        EXPECT_GT(std::stod(late.at("RMS     amplitude")), 0.02);
        EXPECT_NEAR(dominantFrequency(wav, 3.5), c.pitch, 12.0);
    }
}

}  // namespace
}  // namespace quorvane
