// The sample mixer on hand-made samples: the frame clock, the lead kept ahead of the
// playhead, voices at their rate, at changed rates, looped and released, stopped, at
// several levels, taken up again part-way through, and the same output whatever the
// render buffer sizes.
#include "core/audio/SoundMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvane {
namespace {

// A sample of `pcm` values at `rate`, with an optional loop.
struct Made {
    SoundSample sample;
    std::vector<int8_t> pcm;
};
Made made(std::vector<int8_t> pcm, int64_t rate = 22050, int64_t loopStart = 0, int64_t loopEnd = 0) {
    Made m;
    m.sample.rate = rate;
    m.sample.loopStart = loopStart;
    m.sample.loopEnd = loopEnd;
    m.sample.length = int64_t(pcm.size());
    m.pcm = std::move(pcm);
    return m;
}

// What a sample value contributes at full volume: the volume table's 254 of 255.
int16_t full(double value) { return int16_t(std::nearbyint(value * 256.0 * (254.0 / 255.0))); }

std::vector<int16_t> renderFrames(SoundMixer& mixer, int64_t count) {
    std::vector<int16_t> out(size_t(count), 0);
    mixer.render(out);
    return out;
}

std::vector<int8_t> ramp(int n, int from = 1) {
    std::vector<int8_t> pcm(static_cast<size_t>(n));
    std::iota(pcm.begin(), pcm.end(), int8_t(from));
    return pcm;
}

TEST(SoundMixer, TicksLandOnTheirFramesWithoutDriftOverLongSessions) {
    SoundMixer mixer(100);
    EXPECT_EQ(mixer.frame(1), 835);
    EXPECT_EQ(mixer.frame(30), 100 + 22050);
    // 735 frames a tick, exactly, for a million ticks (over nine hours of play).
    for (int64_t t = 0; t <= 1'000'000; ++t) {
        if (SoundMixer::ticksToFrames(t) != 735 * t) FAIL() << "tick " << t << " drifts";
    }
    EXPECT_EQ(SoundMixer::ticksToFrames(1'000'000), 735'000'000);
}

// A voice handed to the mixer again (after a load) at tick 10, ten ticks old, with the
// rate change it had at tick 4, sounds from tick 10's frame on sample for sample as the
// voice that began at tick 0, released at tick 12 as that one is, and is silent before
// that frame. A session that starts at tick 10 places that tick one pad after the
// playhead.
TEST(SoundMixer, AVoiceTakenUpPartWaySoundsOnAsTheVoiceThatBegan) {
    const Made m = made(ramp(120, -60), 22050, 20, 80);
    std::vector<int8_t> pcm = m.pcm;
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int8_t(pcm[i] * 2 + int8_t(i % 7));
    SoundMixer whole(0);
    whole.play(m.sample, pcm, 0, 255, 0, 1, true);
    whole.setRate(1, 4, 15000);
    whole.release(1, 12);
    SoundMixer again(0);
    again.reset(300, 10);
    EXPECT_EQ(again.frame(10), 300);
    again.play(m.sample, pcm, 10, 255, 0, 1, true, 10);
    again.setRate(1, 4, 15000);
    again.release(1, 12);

    const std::vector<int16_t> expected = renderFrames(whole, 7350 + 3000);
    const std::vector<int16_t> heard = renderFrames(again, 300 + 3000);
    EXPECT_TRUE(std::all_of(heard.begin(), heard.begin() + 300, [](int16_t x) { return x == 0; }));
    EXPECT_EQ(std::vector<int16_t>(heard.begin() + 300, heard.end()),
              std::vector<int16_t>(expected.begin() + 7350, expected.end()));
    EXPECT_NE(std::vector<int16_t>(heard.begin() + 300, heard.end()), std::vector<int16_t>(3000, 0));
}

TEST(SoundMixer, KeepUpMovesOnlyLateTicksAheadOfThePlayhead) {
    SoundMixer early(0);
    renderFrames(early, 900);
    early.keepUp(1, 50);  // frame 735 is already played
    EXPECT_EQ(early.origin(), 215);
    EXPECT_EQ(early.frame(1), 950);

    SoundMixer inTime(200);
    renderFrames(inTime, 900);
    inTime.keepUp(1, 50);  // frame 935 is still ahead
    EXPECT_EQ(inTime.origin(), 200);

    // A reset places tick 0 a pad after what has been rendered and forgets the voices.
    const Made m = made(ramp(10));
    early.play(m.sample, m.pcm, 5, 255, 0, 7, false);
    early.reset(2048);
    EXPECT_EQ(early.origin(), 900 + 2048);
    EXPECT_EQ(early.voiceCount(), 0u);
    EXPECT_EQ(early.fed(), SoundMixer::Fed{});
}

TEST(SoundMixer, PlaysASampleAtItsRateAndPitch) {
    struct Case {
        const char* what;
        int64_t rate;
        int64_t pitch;
        double step;  // source samples per output frame
    };
    const Case cases[] = {
        {"at the output rate", 22050, 0, 1.0},
        {"at half the output rate", 11025, 0, 0.5},
        {"pitched down", 22050, 11025, 0.5},
        {"pitched up (a negative pitch)", 11025, -11025, 1.0},
        {"pitch just below the rate", 11025, 11024, 1.0 / 22050},
        {"pitch at the rate", 11025, 11025, 1.0 / 22050},
        {"pitch above the rate", 11025, 30000, 1.0 / 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Made m = made({0, 40, 80, 120, 100, 60, 20, -20}, c.rate);
        SoundMixer mixer(0);
        mixer.play(m.sample, m.pcm, 0, 255, c.pitch, 1, false);
        const std::vector<int16_t> out = renderFrames(mixer, 40);
        for (size_t i = 0; i < out.size(); ++i) {
            const double p = double(i) * c.step;
            int16_t expected = 0;
            if (p <= 7) {
                const auto k = size_t(p);
                const double a = m.pcm[k];
                const double b = k + 1 < m.pcm.size() ? m.pcm[k + 1] : a;
                expected = full(a + (p - double(k)) * (b - a));
            }
            ASSERT_EQ(out[i], expected) << "frame " << i;
        }
        // A voice that ran past its last sample is gone.
        EXPECT_EQ(mixer.voiceCount(), c.step == 1.0 ? 0u : (c.step == 0.5 ? 0u : 1u));
    }
}

TEST(SoundMixer, RateChangesContinueFromTheReachedPosition) {
    const Made m = made(ramp(100), 22050);
    SoundMixer mixer(0);
    mixer.play(m.sample, m.pcm, 0, 255, 0, 1, false);
    mixer.setRate(1, 1, 44100);  // twice as fast from frame 735 on
    mixer.setRate(1, 2, 0);      // held still from frame 1470 on: never ends by itself
    const std::vector<int16_t> out = renderFrames(mixer, 3000);
    EXPECT_EQ(out[10], full(11));
    // Before frame 735 one source sample a frame; the sample ends at frame 99.
    EXPECT_EQ(out[99], full(100));
    EXPECT_EQ(out[100], 0);
    EXPECT_EQ(mixer.voiceCount(), 0u);

    // A rate change before the end: position 735 by frame 735 of a long sample.
    const Made longer = made(std::vector<int8_t>(5000, 0), 22050);
    std::vector<int8_t> pcm(5000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int8_t(i % 100);
    SoundMixer second(0);
    second.play(longer.sample, pcm, 0, 255, 0, 1, false);
    second.setRate(1, 1, 44100);
    second.setRate(1, 2, 0);
    const std::vector<int16_t> two = renderFrames(second, 3000);
    EXPECT_EQ(two[734], full(734 % 100));
    EXPECT_EQ(two[735], full(735 % 100));
    EXPECT_EQ(two[736], full(737 % 100));
    // Held at 735 + 2 x 735 = 2205 from frame 1470 on.
    EXPECT_EQ(two[1470], full(2205 % 100));
    EXPECT_EQ(two[2999], full(2205 % 100));
    EXPECT_EQ(second.voiceCount(), 1u);
}

// A rate change logged for a tick before its voice's start (the offline mix takes every
// log at once, so a change meant for an earlier sound of the handle finds the newest) puts
// the first frames before the sample's first position: they hold the first sample, and no
// byte before the PCM is read.
TEST(SoundMixer, PositionsBeforeTheSampleHoldItsFirstValue) {
    const Made m = made(ramp(100, 5), 22050);
    SoundMixer mixer(0);
    mixer.play(m.sample, m.pcm, 2, 255, 0, 1, false);  // from frame 1470
    mixer.setRate(1, 0, 11025);  // half speed from frame 0: position 0.5 d - 735
    const std::vector<int16_t> out = renderFrames(mixer, 1470 + 1470 + 200);
    EXPECT_EQ(out[1469], 0);
    for (const int64_t d : {0, 1, 700, 1469, 1470}) EXPECT_EQ(out[size_t(1470 + d)], full(5)) << d;
    EXPECT_EQ(out[1470 + 1472], full(6));
    EXPECT_EQ(out[1470 + 1471], full(5.5));
}

TEST(SoundMixer, LoopsUntilReleasedThenPlaysOutToTheEnd) {
    // Loop 2...5 of eight samples; released at tick 1 (frame 735).
    const Made m = made({10, 20, 30, 40, 50, 60, 70, 80}, 22050, 2, 6);
    SoundMixer mixer(0);
    mixer.play(m.sample, m.pcm, 0, 255, 0, 1, true);
    mixer.release(1, 1);
    const std::vector<int16_t> out = renderFrames(mixer, 800);
    const std::vector<int8_t> expected = {10, 20, 30, 40, 50, 60, 30, 40, 50, 60, 30, 40};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(out[i], full(expected[i])) << i;
    // At frame 735 the raw position 735 wraps to 2 + (733 mod 4) = 3; on from there to
    // the end of the sample, then silence.
    EXPECT_EQ(out[734], full(m.pcm[2 + (734 - 2) % 4]));
    const std::vector<int8_t> tail = {40, 50, 60, 70, 80};
    for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(out[735 + i], full(tail[i])) << i;
    EXPECT_EQ(out[740], 0);
    EXPECT_EQ(mixer.voiceCount(), 0u);

    // Without a loop in the sample a loop request plays once.
    const Made plain = made({10, 20, 30}, 22050);
    SoundMixer once(0);
    once.play(plain.sample, plain.pcm, 0, 255, 0, 1, true);
    EXPECT_EQ(renderFrames(once, 5), (std::vector<int16_t>{full(10), full(20), full(30), 0, 0}));
    EXPECT_EQ(once.voiceCount(), 0u);
}

TEST(SoundMixer, ALoopAtAnyStepWrapsToTheRemainderOverItsLength) {
    // Positions past the loop end are the loop start plus the remainder of what is past
    // it over the loop's length, at every step: under a length a frame, a few lengths a
    // frame, and loops one sample long, over thousands of turns.
    struct Case {
        const char* what;
        int64_t rate;
        int64_t loopStart, loopEnd;
    };
    const Case cases[] = {
        {"a step of 0.73 in a loop of 7", 16001, 3, 10},
        {"a step of 1.36 in a loop of 3", 30011, 2, 5},
        {"a step of 2.97 in a loop of 2", 65535, 1, 3},
        {"a step of 2.27 in a loop of 1", 50000, 4, 5},
        {"a step of 0.5 in a loop of 11", 11025, 0, 11},
    };
    const std::vector<int8_t> pcm = {5, -17, 33, 90, -60, 12, 77, -101, 64, 3, -8, 120};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Made m = made(pcm, c.rate, c.loopStart, c.loopEnd);
        SoundMixer mixer(0);
        mixer.play(m.sample, m.pcm, 0, 255, 0, 1, true);
        const std::vector<int16_t> out = renderFrames(mixer, 30000);
        const double step = double(c.rate) / 22050.0;
        const auto start = double(c.loopStart), end = double(c.loopEnd);
        for (size_t i = 0; i < out.size(); ++i) {
            double p = double(i) * step;
            if (p >= end) p = start + std::fmod(p - start, end - start);
            const auto k = size_t(p);
            const double a = pcm[k];
            const double expected = p >= double(pcm.size() - 1) ? a : a + (p - double(k)) * (double(pcm[k + 1]) - a);
            ASSERT_EQ(out[i], full(expected)) << "frame " << i;
        }
    }
}

TEST(SoundMixer, StopsEndVoicesAtTheirFrame) {
    const Made m = made(std::vector<int8_t>(3000, 50), 22050);
    SoundMixer mixer(0);
    mixer.play(m.sample, m.pcm, 0, 255, 0, 1, false);
    mixer.stop(1, 1);
    const std::vector<int16_t> out = renderFrames(mixer, 1000);
    EXPECT_EQ(out[734], full(50));
    EXPECT_EQ(out[735], 0);
    EXPECT_EQ(mixer.voiceCount(), 0u);

    // A stop before the start: the voice never sounds and goes once the window reaches
    // the stop frame; a render of no frames already removes it when that frame is past.
    SoundMixer late(0);
    late.play(m.sample, m.pcm, 2, 255, 0, 1, false);
    late.stop(1, 1);
    EXPECT_EQ(renderFrames(late, 700), std::vector<int16_t>(700, 0));
    EXPECT_EQ(late.voiceCount(), 1u);
    renderFrames(late, 100);
    EXPECT_EQ(late.voiceCount(), 0u);

    SoundMixer empty(0);
    empty.play(m.sample, m.pcm, 0, 255, 0, 1, false);
    empty.stop(1, 0);
    renderFrames(empty, 0);
    EXPECT_EQ(empty.voiceCount(), 0u);
    EXPECT_EQ(empty.playhead(), 0);

    // Entries for a handle without a voice change nothing; a one-sample PCM is no voice.
    const Made one = made({100}, 22050);
    SoundMixer none(0);
    none.play(one.sample, one.pcm, 0, 255, 0, 1, false);
    none.stop(1, 0);
    none.setVolume(1, 0, 0);
    EXPECT_EQ(none.voiceCount(), 0u);
}

TEST(SoundMixer, LevelsFollowTheTableAndTheEnvelope) {
    const Made m = made(std::vector<int8_t>(3000, 100), 22050);
    struct Case {
        const char* what;
        int64_t sfx;
        int64_t volume;
    };
    const Case cases[] = {{"full", 100, 255}, {"half volume", 100, 128}, {"half sfx", 50, 255},
                          {"sfx 0", 0, 255},   {"volume 0", 100, 0},      {"volume above 255", 100, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundMixer mixer(0);
        mixer.setLevel(0, c.sfx);
        mixer.play(m.sample, m.pcm, 0, c.volume, 0, 1, false);
        const int64_t m255 = c.sfx >= 100 ? 255 : c.sfx * 255 / 100;
        const int64_t level = c.sfx <= 0 ? 0 : ((std::min<int64_t>(c.volume, 255)) * m255) >> 8;
        EXPECT_EQ(renderFrames(mixer, 1)[0], int16_t(std::nearbyint(100.0 * 256.0 * (double(level) / 255.0))));
    }

    // A change at tick 60 to a level of 100: the old level until tick 59, a straight line
    // to the new one at tick 60; a second change at tick 60 only replaces it.
    SoundMixer env(0);
    const Made longer = made(std::vector<int8_t>(60000, 100), 22050);
    env.play(longer.sample, longer.pcm, 0, 255, 0, 1, false);
    env.setVolume(1, 60, 10);
    env.setVolume(1, 60, 101);  // table: 101 x 255 >> 8 = 100
    const std::vector<int16_t> out = renderFrames(env, 44200);
    const auto at = [](double level) { return int16_t(std::nearbyint(100.0 * 256.0 * (level / 255.0))); };
    EXPECT_EQ(out[0], at(254));
    EXPECT_EQ(out[59 * 735], at(254));
    EXPECT_EQ(out[59 * 735 + 367], at(254 + (100.0 - 254) * (367.0 / 735.0)));
    EXPECT_EQ(out[60 * 735], at(100));
    EXPECT_EQ(out[44199], at(100));

    // An effects level of 0 from tick 1 silences later starts; voices already going keep
    // their level.
    SoundMixer muted(0);
    muted.play(longer.sample, longer.pcm, 0, 255, 0, 1, false);
    muted.setLevel(1, 0);
    muted.play(longer.sample, longer.pcm, 1, 255, 0, 2, false);
    const std::vector<int16_t> both = renderFrames(muted, 1000);
    EXPECT_EQ(both[900], at(254));

    // Two full-scale voices clamp.
    const Made loud = made({127, 127, 127}, 22050);
    SoundMixer clamp(0);
    clamp.play(loud.sample, loud.pcm, 0, 255, 0, 1, false);
    clamp.play(loud.sample, loud.pcm, 0, 255, 0, 2, false);
    EXPECT_EQ(renderFrames(clamp, 1)[0], 32767);
}

TEST(SoundMixer, OutputDoesNotDependOnTheRenderBufferSizes) {
    // Voices of every kind: a rate change, a loop released, a stop, a volume ramp.
    const auto build = [](SoundMixer& mixer) {
        const Made a = made(ramp(120, -60), 11025);
        const Made b = made(ramp(100, -50), 22050, 20, 60);
        mixer.play(a.sample, a.pcm, 0, 200, 0, 1, false);
        mixer.setRate(1, 1, 30000);
        mixer.play(b.sample, b.pcm, 0, 255, 0, 2, true);
        mixer.setVolume(2, 2, 100);
        mixer.release(2, 3);
        mixer.play(a.sample, a.pcm, 1, 255, 500, 3, false);
        mixer.stop(3, 2);
    };
    SoundMixer whole(0);
    build(whole);
    const std::vector<int16_t> once = renderFrames(whole, 4000);
    SoundMixer pieces(0);
    build(pieces);
    std::vector<int16_t> joined;
    for (const int64_t n : {1, 7, 0, 256, 735, 1000, 2001}) {
        const std::vector<int16_t> part = renderFrames(pieces, n);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, once);
    EXPECT_EQ(pieces.playhead(), 4000);
}

}  // namespace
}  // namespace quorvane
