// The fixed-step clock as a table of frame times: ticks per call, the clock kept,
// the eight-tick cap, the picture hold and a batch ended by a tick.
#include "host/TickClock.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

constexpr double tick = 1.0 / 30;

struct Frame {
    double dt;
    double now;                   // host time the clock sees during the call
    TickClock::Outcome expected;
    double clockAfter;
    int holdBeforeTick = -1;      // the tick number (0-based, in this call) before which a hold is due
    int stopAfterTick = -1;       // the tick number whose tick() answers false
};

struct ClockCase {
    const char* name;
    std::vector<Frame> frames;
};

class TickClockFrames : public testing::TestWithParam<ClockCase> {};

TEST_P(TickClockFrames, RunTheTicksTheTimeHolds) {
    TickClock clock;
    int frameNo = 0;
    for (const auto& f : GetParam().frames) {
        int ran = 0, asked = 0;
        const auto outcome = clock.advance(
            f.dt, [&] { return f.now; }, [&] { return asked++ == f.holdBeforeTick; },
            [&] { return ran++ != f.stopAfterTick; });
        EXPECT_EQ(outcome, f.expected) << "frame " << frameNo;
        EXPECT_NEAR(clock.gameClock, f.clockAfter, 1e-12) << "frame " << frameNo;
        if (outcome.kind == TickClock::Outcome::Kind::ran) {
            EXPECT_EQ(ran, outcome.ticks) << "frame " << frameNo;
        }
        ++frameNo;
    }
}

using O = TickClock::Outcome;

INSTANTIATE_TEST_SUITE_P(
    Frames, TickClockFrames,
    testing::Values(
        ClockCase{"ShortFramesAccumulate", {{0.02, 0, O::ran(0), 0.02}, {0.02, 0, O::ran(1), 0.04 - tick}}},
        ClockCase{"ExactTicks", {{tick, 0, O::ran(1), 0}, {0.11, 0, O::ran(3), 0.11 - 3 * tick}}},
        // Long stalls run eight ticks and drop the rest, even a rest under one tick.
        ClockCase{"StallCappedAtEight", {{0.5, 0, O::ran(8), 0}, {0.01, 0, O::ran(0), 0.01}}},
        ClockCase{"EightAndABitDropsTheBit", {{8 * tick + 0.01, 0, O::ran(8), 0}}},
        ClockCase{"SevenKeepTheRemainder", {{7 * tick + 0.01, 0, O::ran(7), 0.01}}},
        // A hold due before the third tick: two ticks, the clock emptied, the hold
        // until now + 2; calls before its end only hold; the first at or after it
        // starts from its own dt.
        ClockCase{"PictureHold",
                  {{0.2, 10.0, O::ran(2), 0, 2},
                   {0.1, 11.0, O::holding(), 0},
                   {0.5, 11.99, O::holding(), 0},
                   {0.05, 12.0, O::ran(1), 0.05 - tick},
                   {0.04, 12.1, O::ran(1), 0.09 - 2 * tick}}},
        ClockCase{"HoldDueBeforeTheFirstTick", {{0.05, 3.0, O::ran(0), 0, 0}, {0.05, 5.5, O::ran(1), 0.05 - tick}}},
        // A tick that ends the batch keeps what remained after it.
        ClockCase{"StoppedKeepsTheRest", {{0.2, 0, O::stopped(), 0.2 - 3 * tick, -1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TickClock, HoldStateAndReset) {
    TickClock clock;
    EXPECT_FALSE(clock.holding());
    clock.advance(0.05, [] { return 1.0; }, [] { return true; }, [] { return true; });
    EXPECT_TRUE(clock.holding());
    EXPECT_EQ(clock.pictureHoldUntil, 3.0);
    clock.gameClock = 0.02;
    clock.reset();
    EXPECT_FALSE(clock.holding());
    EXPECT_EQ(clock.gameClock, 0);
    EXPECT_EQ(TickClock::tick, 0.03333333333333333);
}

}  // namespace
}  // namespace quorvane
