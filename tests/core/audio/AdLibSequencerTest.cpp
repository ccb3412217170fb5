/*
 * Tests the timing layer above the driver, then the stream that renders its writes. The sequencer
 * takes timed MIDI events and serving changes, runs fixed steps up to a given time and returns
 * register writes stamped with a sample number. The stream queues such writes and applies each
 * when its clock reaches the stamp plus a lead. Both carry state between calls, so successive
 * calls pass increasing times, and reset precedes rendering.
 */
#include "core/audio/AdLibSequencer.h"

#include <gtest/gtest.h>

#include "core/audio/OPL2Stream.h"
#include "support/MusicWriter.h"
#include "support/OPLVoice.h"

namespace quorvane {
namespace {

using Write = AdLibSequencer::Write;
using Change = MusicSequencer::ServingChange;

AdLibBank bank() {
    AdLibBank b;
    b.timbres[68] = test::AdLibTimbreWriter{}.bytes();
    return b;
}

MusicMIDIEvent noteOn(double time, int key) { return {time, Bytes{0x91, uint8_t(key), 100}}; }

TEST(AdLibSequencer, StartUpWritesComeFirstAtSampleZero) {
    AdLibSequencer sequencer(bank());
    EXPECT_EQ(sequencer.output.size(), 0xF5u);
    const std::vector<Write> writes = sequencer.advance({}, {}, 0.01);
    ASSERT_EQ(writes.size(), 0xF5u);
    EXPECT_EQ(writes.front(), (Write{0, 0x01, 0x20}));
    EXPECT_EQ(writes.back(), (Write{0, 0xF5, 0x00}));
    EXPECT_TRUE(sequencer.output.empty());
    // The same time again runs no further step, and the start-up writes have already been handed
    // over.
    EXPECT_TRUE(sequencer.advance({}, {}, 0.01).empty());
}

// Steps of 1/60 s run while twice the step is below the tick of the time.
TEST(AdLibSequencer, StepsRunUpToTheTime) {
    // Ticks are 1/120 s, rounded to the nearest. At 0.02 s the tick is 2, so step 0 runs but step
    // 1 does not, as 2 is not below 2; at 0.025 s the tick is 3 and step 1 runs.
    const std::pair<double, int64_t> cases[] = {{0, 0}, {0.004, 0}, {0.01, 1}, {0.02, 1}, {0.025, 2}, {1.0, 60}};
    for (const auto& [time, steps] : cases) {
        AdLibSequencer sequencer(bank());
        sequencer.advance({}, {}, time);
        EXPECT_EQ(sequencer.nextServe, steps) << time;
    }
    EXPECT_EQ(AdLibSequencer::tick(0.0125), 2);
    EXPECT_EQ(AdLibSequencer::tick(1.0 / 240 - 1e-9), 0);
}

TEST(AdLibSequencer, EventsPlayAtTheStepOfTheirTickStampedWithItsSample) {
    AdLibSequencer sequencer(bank());
    sequencer.advance({}, {}, 0.01);
    // 0.0125 s is tick 2: step 1, sample 49716 / 60 = 828.
    std::vector<Write> writes = sequencer.advance({noteOn(0.0125, 60), noteOn(0.04, 62)}, {}, 0.025);
    ASSERT_FALSE(writes.empty());
    for (const Write& w : writes) EXPECT_EQ(w.sample, 828);
    EXPECT_EQ(writes.back().reg, 0xB0);
    EXPECT_EQ(sequencer.pending.size(), 1u) << "the later event waits";
    writes = sequencer.advance({}, {}, 0.05);  // step 2, ticks 4 and 5
    ASSERT_FALSE(writes.empty());
    // The stamp is the start of the step, not the event's own time: 0.04 s would be sample 1988,
    // but step 2 gives 1657.
    for (const Write& w : writes) EXPECT_EQ(w.sample, 2 * 49716 / 60);
    EXPECT_TRUE(sequencer.pending.empty());
}

TEST(AdLibSequencer, OnlyServingStepsCountTowardThePriorityPass) {
    AdLibSequencer sequencer(bank());
    sequencer.advance({}, {}, 0.1);  // steps 0-5, not serving
    EXPECT_EQ(sequencer.driver.serves, 0);
    // Off and on at 0.2 s fall in the same step and apply in list order, so serving ends up on and
    // none of the twelve steps is lost.
    sequencer.advance({}, {Change{0.1, true}, Change{0.2, false}, Change{0.2, true}}, 0.3);  // steps 6-17
    EXPECT_TRUE(sequencer.serving);
    EXPECT_EQ(sequencer.driver.serves, 12);
    sequencer.advance({}, {Change{0.35, false}}, 0.5);  // steps 18-29; off from step 21
    EXPECT_FALSE(sequencer.serving);
    EXPECT_EQ(sequencer.driver.serves, 15);
    sequencer.advance({}, {Change{0.5, true}}, 0.65);  // steps 30-38: nine more make 24
    // The count returns to 0 on reaching 24, when the priority pass is due.
    EXPECT_EQ(sequencer.driver.serves, 0);
    sequencer.advance({}, {}, 0.67);
    EXPECT_EQ(sequencer.driver.serves, 1);
}

// A stream whose chip keys on a loud sine at stamp 100 after a lead of 4617.
struct KeyedStream {
    OPL2Stream stream;
    KeyedStream() {
        stream.reset(4617);
        std::vector<Write> writes;
        for (const auto& [reg, value] : test::channelWrites(0, test::quietOperator(), test::OPLOperator{}, 0, 600, 4)) {
            writes.push_back({100, reg, value});
        }
        stream.push(writes);
    }
};

TEST(OPL2Stream, WritesTakeEffectAtTheirStampPlusTheLead) {
    KeyedStream k;
    // The filler 9.0 exposes samples that render fails to write, including the silent ones.
    std::vector<float> out(10'000, 9.0f);
    k.stream.render(out.data(), int64_t(out.size()));
    // Stamp 100 plus the lead of 4617 makes 4717 the first sample that can sound.
    for (size_t i = 0; i < 4717; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[4717], 0.0f);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 4000.0f / 32768);
    EXPECT_EQ(k.stream.clock(), 10'000);

    // Renders in pieces give the same samples as one render.
    KeyedStream pieces;
    std::vector<float> joined;
    // The first three pieces end exactly at 4717, so the key-on falls on a boundary between
    // renders and the next piece is a single sample.
    for (const int64_t n : {1, 4000, 716, 1, 3, 5279}) {
        std::vector<float> part(static_cast<size_t>(n));
        pieces.stream.render(part.data(), n);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, out);
}

TEST(OPL2Stream, LateWritesMoveTheLeadForward) {
    OPL2Stream stream;
    stream.reset(4617);
    std::vector<float> out(100'000);
    stream.render(out.data(), 100'000);
    stream.keepUp(0);
    // With the clock at 100,000, stamp 0 would have been due at 4617, already past. The pad
    // becomes clock plus lead, 100,000 + 4617, so that stamp again has the full lead ahead of it.
    EXPECT_EQ(stream.pad(), 104'617);
    stream.keepUp(100'000);
    EXPECT_EQ(stream.pad(), 104'617) << "in time: unchanged";
    // A write already behind the clock is applied before the next sample.
    OPL2Stream late;
    // Without a lead, stamp 10 is forty samples behind the clock when pushed.
    late.reset(0);
    late.render(out.data(), 50);
    std::vector<Write> writes;
    for (const auto& [reg, value] : test::channelWrites(0, test::quietOperator(), test::OPLOperator{}, 0, 600, 4)) {
        writes.push_back({10, reg, value});
    }
    late.push(writes);
    std::vector<float> next(4);
    late.render(next.data(), 4);
    EXPECT_NE(next[0], 0.0f);
}

// Nine channels at full level overload the mix, so the output must clip at the 16-bit limits.
// Dividing by 32768 makes the range uneven: -1.0 at the bottom, 32767 / 32768 at the top.
TEST(OPL2Stream, ConvertsFullScaleAndCompactsTheQueue) {
    OPL2Stream stream;
    stream.reset(0);
    std::vector<Write> writes;
    for (int c = 0; c < 9; ++c) {
        for (const auto& [reg, value] : test::channelWrites(c, test::OPLOperator{}, test::OPLOperator{}, 1, 600, 4)) {
            writes.push_back({0, reg, value});
        }
    }
    while (writes.size() <= 4096) writes.push_back({0, 0x08, 0});
    stream.push(writes);
    stream.push({});
    std::vector<float> out(2000);
    // Rendering zero samples must not consume the queue, even though every write is already due.
    stream.render(out.data(), 0);
    EXPECT_EQ(stream.queued(), int64_t(writes.size())) << "nothing applied yet";
    stream.render(out.data(), int64_t(out.size()));
    EXPECT_EQ(stream.queued(), 0);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -1.0f);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767.0f / 32768);

    stream.reset(7);
    EXPECT_EQ(stream.clock(), 0);
    EXPECT_EQ(stream.pad(), 7);
    stream.render(out.data(), int64_t(out.size()));
    // The keyed notes were never released, so silence proves that reset also clears the chip.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; })) << "a fresh chip";
}

}  // namespace
}  // namespace quorvane
