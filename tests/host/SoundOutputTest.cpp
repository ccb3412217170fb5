// The sound output's state machine on a fake device and when it starts its taps, MIDI
// messages placed at their frames and decoded to synthesizer calls, the WAV tap
// (checked with sox), and the controller poll on a fake controller.
#include "host/SoundOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/world/GameSession.h"
#include "host/AudioTap.h"
#include "host/GamepadInput.h"
#include "host/MIDIOutput.h"
#include "support/SyntheticGame.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

// The device's state is kept outside the device. The output owns the device through a unique_ptr,
// so a test presets answers and reads results here, and the fake only holds a reference to it.
struct DeviceLog {
    std::vector<std::string> calls;
    bool running = false;
    bool failStart = false;
    // Neither of the volumes the tests expect (0 and 1), so a volume that was never set shows up.
    float volume = -1;
    bool tapsFinished = true;
    double rate = 48000;
};

class FakeDevice final : public AudioDevice {
public:
    explicit FakeDevice(DeviceLog& log) : log_(log) {}
    // The call is recorded before the failure is decided, so a refused start still counts as an
    // attempt. A refusal fills in the error text and leaves the running flag untouched.
    bool start(std::string& error) override {
        log_.calls.push_back("start");
        if (log_.failStart) {
            error = "no device";
            return false;
        }
        log_.running = true;
        return true;
    }
    // Pause and stop have the same effect on the running flag, so only the recorded name tells a
    // test which of the two the output chose.
    void pause() override {
        log_.calls.push_back("pause");
        log_.running = false;
    }
    void stop() override {
        log_.calls.push_back("stop");
        log_.running = false;
    }
    bool running() const override { return log_.running; }
    double outputRate() const override { return log_.rate; }
    // Volume changes stay out of the call list. Tests compare that list exactly, so it holds only
    // starts, pauses, stops and tap starts.
    void setVolume(float v) override { log_.volume = v; }
    void startTaps() override { log_.calls.push_back("startTaps"); }
    bool tapsFinished() const override { return log_.tapsFinished; }

private:
    DeviceLog& log_;
};

// Flattens each message into one string and drops the first argument. Info lines carry no prefix
// while debug and error lines do, so comparing the text also checks the level.
class LinesLog final : public HostLog {
public:
    std::vector<std::string> lines;
    void debug(const std::string&, const std::string& m) override { lines.push_back("debug " + m); }
    void info(const std::string&, const std::string& m) override { lines.push_back(m); }
    void error(const std::string&, const std::string& m) override { lines.push_back("error " + m); }
};

class NoSynth final : public MIDISynth {
public:
    void send(const std::vector<uint8_t>&, double) override {}
};

// A sound output wired to the fakes. The member order matters: the device record and the log are
// built before the output that uses them and destroyed after it. The factory captures this, so an
// Output has to stay where it was built.
struct Output {
    DeviceLog device;
    std::shared_ptr<LinesLog> log = std::make_shared<LinesLog>();
    SoundOutput output{std::make_shared<NoSynth>(), log,
                       [this](AudioScheduler&) { return std::make_unique<FakeDevice>(device); }};
    // Hands over the calls made since the last take and leaves the list empty, so each check sees
    // only what happened after the previous one.
    std::vector<std::string> take() { return std::exchange(device.calls, {}); }
};

TEST(SoundOutput, StateMachine) {
    using Calls = std::vector<std::string>;
    // Each step from a fresh output: the steps before it, then the step, with the device
    // calls and the wanted state it leaves.
    struct Step {
        const char* name;
        // Brings the output into the state that the step's name gives before its colon; the calls
        // this makes are not part of the check.
        std::function<void(Output&)> before;
        std::function<void(Output&)> act;
        Calls calls;
        bool wanted;
        bool running;
    };
    auto start = [](Output& o) { o.output.setPaused(false); };
    auto pause = [](Output& o) { o.output.setPaused(true); };
    auto stop = [](Output& o) { o.output.stop(); };
    auto none = [](Output&) {};
    const std::vector<Step> steps = {
        {"idle: pausing does nothing", none, pause, {}, false, false},
        {"idle: un-pausing starts", none, start, {"start"}, true, true},
        {"running: un-pausing again does nothing", start, start, {}, true, true},
        {"running: pause", start, pause, {"pause"}, false, false},
        {"paused: un-pause starts again", [&](Output& o) { start(o); pause(o); }, start, {"start"}, true, true},
        {"running: stop", start, stop, {"stop"}, false, false},
        {"stopped: un-pause starts again", [&](Output& o) { start(o); stop(o); }, start, {"start"}, true, true},
        {"paused: a device change does not start", [&](Output& o) { start(o); pause(o); },
         [](Output& o) { o.output.deviceChanged(); }, {}, false, false},
        {"lost while wanted: a device change starts", [](Output& o) {
             o.output.setPaused(false);
             // The device goes down without a pause or stop from the output, so the output still
             // wants sound while nothing runs. That mismatch is what makes a device change start
             // it again; in the paused case above nothing is wanted and nothing starts.
             o.device.running = false;
         },
         [](Output& o) { o.output.deviceChanged(); }, {"start"}, true, true},
    };
    for (const Step& s : steps) {
        Output o;
        s.before(o);
        // Throws away the calls of the preparation, otherwise a step from the running state would
        // also show the start that led there.
        o.take();
        s.act(o);
        EXPECT_EQ(o.take(), s.calls) << s.name;
        EXPECT_EQ(o.output.wanted(), s.wanted) << s.name;
        EXPECT_EQ(o.device.running, s.running) << s.name;
    }
}

TEST(SoundOutput, FailedStartIsLoggedAndRetriedOnlyByResume) {
    Output o;
    o.device.failStart = true;
    o.output.setPaused(false);
    EXPECT_EQ(o.log->lines.back(), "error engine start failed: no device");
    // The wish for sound outlives the failed start: wanted is true while the device is not
    // running. The next un-pause therefore changes nothing, and it takes a resume to try again.
    EXPECT_TRUE(o.output.wanted());
    o.take();
    // An un-pause while already wanted makes no second attempt.
    o.output.setPaused(false);
    EXPECT_TRUE(o.take().empty());
    o.device.failStart = false;
    o.output.resume();
    EXPECT_EQ(o.take(), std::vector<std::string>{"start"});
    // The first successful start is logged as info, without a prefix, even though a failed attempt
    // came before it.
    EXPECT_EQ(o.log->lines.back(), "engine running 1 output 48000.000000 Hz");
    o.output.setPaused(true);
    EXPECT_EQ(o.log->lines.back(), "debug engine paused");
    // Resuming after a pause is routine; a start at another rate is news again.
    o.output.setPaused(false);
    EXPECT_EQ(o.log->lines.back(), "debug engine running 1 output 48000.000000 Hz");
    o.output.stop();
    EXPECT_EQ(o.log->lines.back(), "debug engine stopped");
    // Only the rate changes here. The start after a stop would otherwise be as routine as the one
    // after the pause, and logged as debug.
    o.device.rate = 44100;
    o.output.setPaused(false);
    EXPECT_EQ(o.log->lines.back(), "engine running 1 output 44100.000000 Hz");
}

// The taps record from the game's first tick, not from the device's start (a window
// slow to draw its first picture would push the game's sound out of a short
// recording): the device is told once, at the hand-over after the first tick. Whether
// they are written is the device's word.
TEST(SoundOutput, TheTapsStartOnceWithTheFirstTicksHandOver) {
    using Calls = std::vector<std::string>;
    test::SyntheticGame game;
    const auto session = GameSession::newGame(game.resources());
    Output o;
    o.output.newGame(game.folder(), 100, std::nullopt, *session->world);
    // A new game starts the device by itself, without an un-pause, and the exact comparison shows
    // that the taps have not been started yet.
    EXPECT_EQ(o.take(), Calls{"start"});
    for (int i = 0; i < 3; ++i) {
        session->tick();
        o.output.sync(*session->world);
    }
    // Three ticks and three hand-overs leave a single call, so the later hand-overs do not start
    // the taps again.
    EXPECT_EQ(o.take(), Calls{"startTaps"});
    EXPECT_TRUE(o.output.tapsFinished());
    // Flipping the device's answer flips the output's, which shows that the output asks each time
    // instead of remembering the first answer.
    o.device.tapsFinished = false;
    EXPECT_FALSE(o.output.tapsFinished());
}

TEST(SoundOutput, MuteSetsTheVolumeOnly) {
    Output o;
    // The record began at -1, so the output has set full volume while being built, before anything
    // was muted or started.
    EXPECT_EQ(o.device.volume, 1.0f);
    o.output.setMuted(true);
    EXPECT_TRUE(o.output.muted());
    EXPECT_EQ(o.device.volume, 0.0f);
    o.output.setMuted(false);
    EXPECT_EQ(o.device.volume, 1.0f);
    // Muting is independent of the state machine: it neither starts an idle device nor pauses one,
    // so the call list stays empty.
    EXPECT_TRUE(o.take().empty());
    EXPECT_FALSE(o.device.running);
}

TEST(MIDIOutput, DelayFramesRoundHalvesAwayFromZero) {
    struct Case {
        double after;
        double rate;
        int64_t frames;
    };
    // The delay is seconds times rate, rounded. The half cases go up: 2.5 frames give 3, where
    // rounding to even would give 2. Negative delays and a rate of 0 give 0, and so does 1e300
    // seconds, whose frame count would not fit in an int64_t.
    const std::vector<Case> cases = {
        {4096.0 / 44100.0, 44100, 4096}, {0.5 / 48000, 48000, 1},   {1.5 / 48000, 48000, 2},
        {2.5 / 48000, 48000, 3},         {0.4 / 48000, 48000, 0},   {-1.0, 48000, 0},
        {-0.0, 48000, 0},                {0.1, 0, 0},               {1e300, 48000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIDIOutput::delayFrames(c.after, c.rate), c.frames) << c.after << " at " << c.rate;
}

// Turns each synthesizer call into a line of text, such as "on 0 60 100" for channel 0, key 60,
// velocity 100, so that the order and the arguments are compared together.
class CallLog final : public MIDIReceiver {
public:
    std::vector<std::string> calls;
    void noteOn(int c, int k, int v) override { add("on", c, k, v); }
    void noteOff(int c, int k) override { add("off", c, k); }
    void keyPressure(int c, int k, int v) override { add("keyPressure", c, k, v); }
    void controlChange(int c, int n, int v) override { add("cc", c, n, v); }
    void programChange(int c, int p) override { add("program", c, p); }
    void channelPressure(int c, int v) override { add("pressure", c, v); }
    void pitchBend(int c, int v) override { add("bend", c, v); }

private:
    // The default of -1 marks a call with only two numbers. A third number of 0 is still printed,
    // because the test is for negative values and not for zero.
    void add(const char* what, int a, int b, int c = -1) {
        std::ostringstream s;
        s << what << " " << a << " " << b;
        if (c >= 0) s << " " << c;
        calls.push_back(s.str());
    }
};

TEST(MIDIDecoder, MessagesBecomeSynthesizerCalls) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<std::string> calls;
    };
    // The high half of the first byte selects the message and the low half the channel: 0x93 is a
    // note-on for channel 3. A note-on with velocity 0 counts as a note-off. Pitch bend joins two
    // 7-bit values, low part first: 0x00, 0x40 gives 0 + 64 * 128 = 8192, and 0x7F, 0x7F gives 127
    // + 127 * 128 = 16383.
    const std::vector<Case> cases = {
        {{0x90, 60, 100}, {"on 0 60 100"}},
        {{0x93, 60, 0}, {"off 3 60"}},
        {{0x8F, 61, 64}, {"off 15 61"}},
        {{0xA1, 62, 33}, {"keyPressure 1 62 33"}},
        {{0xB2, 7, 127}, {"cc 2 7 127"}},
        {{0xC9, 25}, {"program 9 25"}},
        {{0xD4, 90}, {"pressure 4 90"}},
        {{0xE0, 0x00, 0x40}, {"bend 0 8192"}},
        {{0xE5, 0x7F, 0x7F}, {"bend 5 16383"}},
        {{0xE5, 0x01, 0x00}, {"bend 5 1"}},
        // Cut short, no status, system messages: nothing.
        {{0x90, 60}, {}},
        {{0xC0}, {}},
        {{60, 100}, {}},
        {{0xF0, 1, 2}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CallLog log;
        MIDIDecoder::apply(c.bytes, log);
        // An empty message has no first byte to read, so a failure there is labelled -1.
        EXPECT_EQ(log.calls, c.calls) << int(c.bytes.empty() ? -1 : c.bytes[0]);
    }
}

TEST(MIDIOutput, MessagesApplyAtTheirFrameWhateverTheBlockSize) {
    for (int64_t block : {64, 100, 512}) {
        MIDIOutput out;
        // At 1000 frames a second a delay in seconds times 1000 is its frame, which keeps the
        // expected positions easy to read.
        out.setRate(1000);
        out.send({0x90, 60, 100}, 0.150);  // frame 150
        out.send({0x80, 60, 0}, 0.1504);   // 150 too, after the first
        out.send({0xC0, 5}, -3);           // now
        out.send({0x90, 62, 1}, 0.2996);   // 300
        CallLog log;
        std::vector<std::string> seen;
        int64_t rendered = 0;
        while (rendered < 400) {
            // Read before rendering, because the callback's offsets count from the start of this
            // block. With blocks of 64, frame 150 is offset 22 of the block that starts at 128.
            const int64_t start = out.clock();
            out.render(block,
                       [&](int64_t offset, int64_t count) {
                           for (const auto& c : log.calls)
                               seen.push_back(c + " @" + std::to_string(start + offset));
                           // Messages are applied before the stretch of sound they affect is
                           // rendered. Clearing here ties each call to the first stretch after it,
                           // so it is listed once, at its own frame.
                           log.calls.clear();
                           rendered += count;
                       },
                       log);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"program 0 5 @0", "on 0 60 100 @150", "off 0 60 @150",
                                                  "on 0 62 1 @300"}))
            << "block " << block;
        // Rendering went past frame 300, the last message's, so nothing may be left waiting.
        EXPECT_EQ(out.queued(), 0u);
    }
}

// A synthesizer whose sound font is still loading joins late: the render thread holds
// for a while, and every message sent before and during the hold still reaches it, in
// order and with the distances between them; an overdue first note sounds as the
// synthesizer joins and the rest follow it by the same lag, which ends once the music
// has fallen silent.
TEST(MIDIOutput, MessagesSentBeforeTheSynthesizerIsReadyPlayWhenItJoins) {
    struct Case {
        const char* name;
        int64_t held;  // frames held before the synthesizer is ready
        int64_t lag;
        std::vector<std::string> heard;
    };
    // With 64 frames held, the note at frame 100 is still ahead and keeps its place. With 384 held
    // it is 384 - 100 = 284 late, and what follows shifts by that: 300 becomes 584, 350 becomes
    // 634, 364 becomes 648 and 384 becomes 668. The lag comes from the first note, not from the
    // earlier controller and program messages; those would give 384.
    const std::vector<Case> cases = {
        {"ready before the first note is due", 64, 0,
         {"cc 0 123 0 @64", "program 0 73 @64", "cc 0 7 100 @64", "on 0 60 100 @100", "off 0 60 @300",
          "on 0 62 90 @350", "off 0 62 @364", "on 0 64 80 @384"}},
        {"ready after the first two notes were due", 384, 284,
         {"cc 0 123 0 @384", "program 0 73 @384", "cc 0 7 100 @384", "on 0 60 100 @384", "off 0 60 @584",
          "on 0 62 90 @634", "off 0 62 @648", "on 0 64 80 @668"}},
    };
    for (const Case& c : cases) {
        MIDIOutput out;
        out.setRate(1000);
        int loads = 0;
        // Counts the requests for a synthesizer. Several messages that need one follow, yet the
        // count has to stay at 1 to the end.
        out.onNeeded([&loads] { ++loads; });
        out.send({0xB0, 123, 0}, 0);  // silencing needs no instrument
        EXPECT_FALSE(out.needed()) << c.name;
        out.send({0xC0, 73}, 0);
        out.send({0xB0, 7, 100}, 0);
        out.send({0x90, 60, 100}, 0.1);
        out.send({0x80, 60, 0}, 0.3);
        out.send({0x90, 62, 90}, 0.35);
        EXPECT_EQ(loads, 1) << c.name;
        CallLog log;
        std::vector<std::string> heard;
        // Renders one block and notes each call at its absolute frame, taking the clock before the
        // block moves it.
        const auto render = [&](int64_t frames) {
            const int64_t start = out.clock();
            out.render(frames,
                       [&](int64_t offset, int64_t) {
                           for (const auto& call : log.calls) heard.push_back(call + " @" + std::to_string(start + offset));
                           log.calls.clear();
                       },
                       log);
        };
        // The font loads: blocks pass with nothing heard, and the game sends on.
        for (int64_t held = 0; held < c.held; held += 64) {
            out.hold(64);
            // Sent once, after the first hold has moved the clock to 64, so these delays count
            // from there and not from frame 0.
            if (held == 0) {
                out.send({0x80, 62, 0}, 0.3);  // 64 + 300 on the device's clock
                out.send({0x90, 64, 80}, 0.32);
            }
        }
        EXPECT_TRUE(heard.empty()) << c.name;
        // Six messages from before the hold and two from during it: holding moves the clock but
        // applies and drops nothing.
        EXPECT_EQ(out.queued(), 8u) << c.name;
        while (out.queued() > 0) render(64);
        EXPECT_EQ(heard, c.heard) << c.name;
        // The queue is empty, but the note on key 64 has had no note-off and still sounds, so the
        // lag must still be in force.
        EXPECT_EQ(out.lag(), c.lag) << c.name;
        EXPECT_EQ(loads, 1) << c.name;
        // Silent again (the last note ends): the next note takes the device's time.
        out.send({0x80, 64, 0}, 0);
        while (out.queued() > 0) render(64);
        heard.clear();
        out.send({0x90, 65, 70}, 0.01);
        // 0.01 seconds at 1000 frames a second is 10 frames. A lag of 284 left over from the
        // second case would push the note beyond this block of 64, and nothing would be heard.
        const int64_t due = out.clock() + 10;
        render(64);
        EXPECT_EQ(heard, (std::vector<std::string>{"on 0 65 70 @" + std::to_string(due)})) << c.name;
        EXPECT_EQ(out.lag(), 0) << c.name;
        // A synthesizer made after the music began is told at once.
        bool told = false;
        out.onNeeded([&told] { told = true; });
        EXPECT_TRUE(told) << c.name;
    }
}

// Runs sox on the file and returns the text after the colon on the first report line that begins
// with the field name, without leading spaces. The name has to match sox's own spelling, padding
// included. The redirection is needed because stat reports on standard error. The result is empty
// if the command cannot be launched or no line matches.
std::string soxStat(const std::filesystem::path& wav, const std::string& field) {
    // The first channel: sox's rough frequency counts crossings of one channel.
    const std::string command = "sox '" + wav.string() + "' -n remix 1 stat 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(field, 0) == 0) {
            const auto colon = line.find(':');
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    return "";
}

TEST(AudioTap, SecondsAndBudget) {
    EXPECT_EQ(AudioTap::seconds(std::nullopt), 45);
    EXPECT_EQ(AudioTap::seconds("2.5"), 2.5);
    EXPECT_EQ(AudioTap::seconds("soon"), 45);
    // This text does parse as a number, unlike "soon", but still falls back to the default; a
    // negative time becomes 0 instead.
    EXPECT_EQ(AudioTap::seconds("nan"), 45);
    EXPECT_EQ(AudioTap::seconds("-3"), 0);
    // The budget counts frames, not samples: 2.5 * 48000 = 120000, not doubled for the two
    // channels.
    EXPECT_EQ(AudioTap::budget(2.5, 48000, 2), 120000);
    EXPECT_EQ(AudioTap::budget(0, 48000, 2), 0);
    // Infinite or huge: what one WAV file holds.
    EXPECT_EQ(AudioTap::budget(AudioTap::seconds("inf"), 48000, 2), (0xFFFFFFFFll - 58) / 8);
    // The division rounds down to 536870904 frames, a little over three hours at this rate.
    EXPECT_EQ(AudioTap::budget(1e300, 48000, 2), (0xFFFFFFFFll - 58) / 8);
}

TEST(AudioTap, WritesWholeBlocksUntilTheBudgetAndSoxReadsIt) {
    test::TempDir dir;
    struct Case {
        int64_t budget;
        int64_t frames;  // what the file holds after blocks of 4096
    };
    // The budget is checked between blocks, never inside one. A budget of 10000 is not reached
    // after 8192 frames, so a third block goes in whole and makes 12288; 8192 is met exactly by
    // two blocks; and a budget of 0 still lets the first block through.
    for (const Case& c : {Case{10000, 12288}, Case{8192, 8192}, Case{0, 4096}}) {
        const auto path = dir.path() / ("tap" + std::to_string(c.budget) + ".wav");
        auto tap = AudioTap::open(path, 8000, 2, c.budget);
        ASSERT_TRUE(tap);
        std::vector<float> block(4096 * 2);
        int64_t written = 0;
        for (int b = 0; b < 5; ++b) {
            for (size_t i = 0; i < 4096; ++i) {
                // The phase runs on from the frames already offered, so the sine has no jump where
                // two blocks meet that could disturb the frequency measured below.
                const float v = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(written + int64_t(i)) / 8000));
                block[2 * i] = block[2 * i + 1] = v;
            }
            // Five blocks are offered in each case, more than the largest budget takes, so the
            // later writes reach a tap that is already closed and must leave the file alone.
            tap->write(block.data(), 4096);
            written += 4096;
        }
        // Nothing here closes the tap: it has to finish by itself once the budget is met, leaving
        // the file under its final name.
        EXPECT_FALSE(tap->isOpen());
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
        EXPECT_EQ(std::stoll(soxStat(path, "Samples read")), c.frames) << c.budget;
        EXPECT_NEAR(std::stod(soxStat(path, "Maximum amplitude")), 0.5, 0.01);
        EXPECT_NEAR(std::stod(soxStat(path, "Rough   frequency")), 440, 10);
    }
    // A folder that is not there: no tap.
    EXPECT_FALSE(AudioTap::open(dir.path() / "missing" / "x.wav", 8000, 2, 10));
}

// A controller whose state the test sets directly; an empty state means that none is connected.
class FakeController final : public ControllerSource {
public:
    std::optional<PadState> state;
    std::optional<PadState> read() override { return state; }
    // Only button a has a name of its own, and only while a controller is present. Every other
    // button returns nothing, which exercises the fallback in label.
    std::optional<std::string> buttonName(PadButton b) override {
        if (!state || b == PadButton::options) return std::nullopt;
        return b == PadButton::a ? std::optional<std::string>("Cross") : std::nullopt;
    }
};

TEST(GamepadInput, PollMapping) {
    FakeController pad;
    GamepadInput input(pad);
    std::vector<PadTracker::Event> events;
    std::vector<std::pair<double, double>> sticks;
    input.onEvent = [&](const PadTracker::Event& e) { events.push_back(e); };
    input.onStick = [&](double x, double y) { sticks.emplace_back(x, y); };

    struct Case {
        const char* name;
        std::optional<PadState> state;
        std::pair<double, double> stick;
    };
    PadState both;
    // The d-pad replaces the stick on both axes: the expected result is {-1, 0}, so the stick's
    // 0.2 is not mixed into the vertical axis.
    both.dpadX = -1;
    both.stickX = 0.7;
    both.stickY = 0.2;
    PadState stickOnly;
    stickOnly.stickX = 0.31;
    stickOnly.stickY = -0.77;
    const std::vector<Case> cases = {
        {"no controller", std::nullopt, {0, 0}},
        {"d-pad over stick", both, {-1, 0}},
        {"stick passes through unchanged", stickOnly, {0.31, -0.77}},
        {"at rest", PadState{}, {0, 0}},
    };
    for (const Case& c : cases) {
        pad.state = c.state;
        sticks.clear();
        input.poll();
        // Each poll reports the stick exactly once, even at rest or with no controller, where it
        // reports the centre.
        ASSERT_EQ(sticks.size(), 1u) << c.name;
        EXPECT_EQ(sticks[0], c.stick) << c.name;
    }

    // Two buttons in one poll: declaration order; then gone with the controller.
    PadState ab;
    ab.pressed[size_t(PadButton::b)] = true;
    ab.pressed[size_t(PadButton::a)] = true;
    pad.state = ab;
    events.clear();
    input.poll();
    EXPECT_EQ(events, (std::vector<PadTracker::Event>{PadTracker::Event::press(PadButton::a, true),
                                                      PadTracker::Event::press(PadButton::b, true)}));
    events.clear();
    // The controller vanishes with both buttons down. The poll has to report their releases, or
    // they would stay held with nothing left to let them go.
    pad.state.reset();
    input.poll();
    EXPECT_EQ(events, (std::vector<PadTracker::Event>{PadTracker::Event::press(PadButton::a, false),
                                                      PadTracker::Event::press(PadButton::b, false)}));
    EXPECT_TRUE(input.tracker().held().empty());

    // Labels: the controller's name, else the button's own title.
    pad.state = PadState{};
    EXPECT_EQ(input.label(PadButton::a), "Cross");
    EXPECT_EQ(input.label(PadButton::options), "Options");
    pad.state.reset();
    EXPECT_EQ(input.label(PadButton::leftStick), "Left Stick Press");
}

}  // namespace
}  // namespace quorvane
