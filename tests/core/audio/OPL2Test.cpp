/*
 * Tests an emulated YM3812 through register writes, its public state and the samples it generates.
 * Early tests write single registers and read the decoded fields; later ones program whole
 * channels, then measure pitch, level and envelope times against formulas worked out from the
 * register values. The last tests are about equivalence: output must not depend on how a render is
 * split into calls, and must match a plain model that works through one sample at a time. State
 * carries over between generate calls, so tests make a new chip for each case, and writes take
 * effect at the sample where the previous call ended.
 */
#include "core/audio/OPL2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "support/OPLVoice.h"
#include "support/Signal.h"

namespace quorvane {
namespace {

using test::channelWrites;
using test::OPLOperator;
using test::quietOperator;

// Applies the writes in list order with no samples made in between, so a whole channel setup lands
// on one instant of the chip's time.
void program(OPL2& chip, const test::RegisterWrites& writes) {
    for (const auto& [reg, value] : writes) chip.write(reg, value);
}

std::vector<int16_t> render(OPL2& chip, int64_t count) {
    std::vector<int16_t> out;
    chip.generate(count, out);
    return out;
}

// The first table is an attenuation over a quarter sine, so it falls to 0 at the peak; the second
// turns attenuation back into amplitude and rises. At no attenuation they give 2 x 1018 + 2048 =
// 4084, the operator peak that other tests rely on.
TEST(OPL2, TablesHoldTheChipsRomValues) {
    EXPECT_EQ(OPL2::logsin()[0], 2137);
    EXPECT_EQ(OPL2::logsin()[255], 0);
    EXPECT_EQ(OPL2::exp()[0], 0);
    EXPECT_EQ(OPL2::exp()[255], 1018);
    for (size_t i = 1; i < 256; ++i) {
        EXPECT_LE(OPL2::logsin()[i], OPL2::logsin()[i - 1]);
        EXPECT_GE(OPL2::exp()[i], OPL2::exp()[i - 1]);
    }
}

// Operator register offsets and the operator each one reaches: modulators of channels
// 0-8, then their carriers.
TEST(OPL2, OperatorRegistersReachTheirOperators) {
    // In the chip's operator array channel c has its modulator at 2c and its carrier at 2c + 1,
    // while the register offsets run in groups of three. Offset 8, for instance, is the modulator
    // of channel 3, operator 6.
    const std::pair<int, int> offsets[] = {{0, 0},   {1, 2},   {2, 4},   {8, 6},   {9, 8},   {10, 10},
                                           {16, 12}, {17, 14}, {18, 16}, {3, 1},   {4, 3},   {5, 5},
                                           {11, 7},  {12, 9},  {13, 11}, {19, 13}, {20, 15}, {21, 17}};
    for (const auto& [offset, op] : offsets) {
        OPL2 chip;
        // The value packs two fields: the top two bits give ksl = 2 and the low six give tl = 37.
        // Checking all 18 operators also proves that a write does not spill into a neighbour.
        chip.write(uint8_t(0x40 + offset), 0x80 | 37);
        for (size_t i = 0; i < 18; ++i) {
            EXPECT_EQ(chip.ops[i].tl, int(i) == op ? 37 : 0) << "offset " << offset << " operator " << i;
            EXPECT_EQ(chip.ops[i].ksl, int(i) == op ? 2 : 0) << "offset " << offset << " operator " << i;
        }
    }
}

TEST(OPL2, RegistersDecodeIntoFields) {
    struct Case {
        uint8_t reg, value;
        bool (*holds)(const OPL2&);
    };
    // Values set neighbouring bits as well, to show that each field is masked. 0xB8 with 0x1F
    // splits into F-number bits 0x300, block 7 and a clear key bit; 0x01 with 0xDF sets every bit
    // except the one that enables waveform select.
    const Case cases[] = {
        {0x20, 0xF5, [](const OPL2& c) { const auto& o = c.ops[0]; return o.am && o.vib && o.egt && o.ksr && o.mult == 5; }},
        {0x20, 0x0F, [](const OPL2& c) { const auto& o = c.ops[0]; return !o.am && !o.vib && !o.egt && !o.ksr && o.mult == 15; }},
        {0x43, 0xC1, [](const OPL2& c) { return c.ops[1].ksl == 3 && c.ops[1].tl == 1; }},
        {0x75, 0x9C, [](const OPL2& c) { return c.ops[17].ar == 9 && c.ops[17].dr == 12; }},
        {0x88, 0x3E, [](const OPL2& c) { return c.ops[6].sl == 3 && c.ops[6].rr == 14; }},
        {0xE9, 0xFF, [](const OPL2& c) { return c.ops[8].ws == 3; }},
        {0xA4, 0xAB, [](const OPL2& c) { return c.fnum[4] == 0xAB; }},
        {0xB8, 0x1F, [](const OPL2& c) { return c.fnum[8] == 0x300 && c.block[8] == 7 && !c.kon[8]; }},
        {0xC2, 0x0F, [](const OPL2& c) { return c.fb[2] == 7 && c.con[2] == 1; }},
        {0xC8, 0x0A, [](const OPL2& c) { return c.fb[8] == 5 && c.con[8] == 0; }},
        {0xBD, 0xFF, [](const OPL2& c) { return c.amDeep && c.vibDeep; }},
        {0xBD, 0x3F, [](const OPL2& c) { return !c.amDeep && !c.vibDeep; }},
        {0x01, 0x20, [](const OPL2& c) { return c.wse; }},
        {0x01, 0xDF, [](const OPL2& c) { return !c.wse; }},
    };
    for (const Case& c : cases) {
        OPL2 chip;
        chip.write(c.reg, c.value);
        EXPECT_TRUE(c.holds(chip)) << std::hex << "register " << int(c.reg) << " value " << int(c.value);
    }
}

// Registers the chip does not model, and operator offsets no operator answers to.
TEST(OPL2, UnmodelledRegistersChangeNothing) {
    std::vector<int> ignored{0x00, 0x02, 0x03, 0x04, 0x08, 0xA9, 0xAF, 0xB9, 0xC9, 0xF6, 0xFF};
    for (int group : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
        for (int offset : {6, 7, 14, 15, 22, 23, 30, 31}) ignored.push_back(group + offset);
    }
    for (int reg : ignored) {
        OPL2 chip;
        // Writing all ones makes any accidental decoding visible, since the fields of a fresh chip
        // are compared one by one.
        chip.write(uint8_t(reg), 0xFF);
        const OPL2 fresh;
        EXPECT_EQ(chip.ops, fresh.ops) << std::hex << reg;
        EXPECT_EQ(chip.fnum, fresh.fnum) << std::hex << reg;
        EXPECT_EQ(chip.block, fresh.block) << std::hex << reg;
        EXPECT_EQ(chip.kon, fresh.kon) << std::hex << reg;
        EXPECT_EQ(chip.fb, fresh.fb) << std::hex << reg;
        EXPECT_EQ(chip.con, fresh.con) << std::hex << reg;
        EXPECT_FALSE(chip.wse || chip.amDeep || chip.vibDeep) << std::hex << reg;
    }
}

// One sine on a carrier sounds at F-number x 49716 x 2^(block - 20) x multiple (in block 0
// the F-number's lowest bit is dropped, so the table uses even ones there).
TEST(OPL2, SinePitchFollowsFNumberBlockAndMultiple) {
    struct Case {
        int fnum, block, mult;
    };
    // The first case works out as 580 x 49716 / 65536, about 440 Hz. Multiple 0 stands for one
    // half and multiple 11 sounds as 10, so those cases catch code that uses the register value
    // directly as the factor.
    const Case cases[] = {{0x244, 4, 1}, {346, 0, 1}, {1023, 2, 1}, {580, 3, 0}, {690, 1, 2},
                          {512, 3, 11}, {400, 2, 15}, {800, 5, 1}, {700, 7, 1}};
    for (const Case& c : cases) {
        OPL2 chip;
        OPLOperator car;
        car.mult = c.mult;
        program(chip, channelWrites(3, quietOperator(), car, 0, c.fnum, c.block));
        const std::vector<int16_t> out = render(chip, OPL2::rate);
        const double expected = test::oplFrequency(c.fnum, c.block, c.mult);
        EXPECT_NEAR(test::zeroCrossingFrequency(out, double(OPL2::rate)), expected, expected * 0.001)
            << c.fnum << " block " << c.block << " mult " << c.mult;
        // A pitch can be right at any loudness, so this also requires nearly the full peak of
        // 4084.
        EXPECT_GE(*std::max_element(out.begin(), out.end()), 4000);
    }
}

// Samples until a carrier's envelope moves from one level to another in a given state.
int64_t samplesUntil(OPL2& chip, int op, auto&& done, int64_t limit) {
    std::vector<int16_t> scratch;
    for (int64_t i = 0; i < limit; ++i) {
        if (done(chip.ops[size_t(op)])) return i;
        scratch.clear();
        chip.generate(1, scratch);
    }
    return -1;
}

// Release and decay move the attenuation linearly: 511 steps at rate r take
// 511 x 2^(13 - r) samples for the slow rates (one step of 1 every 2^(12 - r) samples on
// average), 2 x 511 / 2^(r - 12) for rates 12-14 and 128 for rate 15; the key-scale rate
// raises the effective rate by the block.
TEST(OPL2, ReleaseTimeFollowsTheRate) {
    struct Case {
        int rr;
        bool ksr;
        int block;
        double samples;
    };
    // For rate 3 the effective rate is 12: the envelope counter, which ticks every second sample,
    // is acted on once in 2^8 ticks, or 512 samples, and half of those turns add 1. That makes
    // 1,024 samples a step and 511 x 1,024 in all.
    const Case cases[] = {
        {3, false, 0, 511.0 * (1 << 10)}, {6, false, 0, 511.0 * (1 << 7)}, {11, false, 0, 511.0 * 4},
        {12, false, 0, 1022}, {13, false, 0, 512}, {14, false, 0, 256}, {15, false, 0, 128},
        // Block 4 without the key-scale rate adds 2 to the effective rate 8: rate 10 of
        // row 2 (six steps in eight).
        {2, false, 4, 511.0 * 8 / 6 * (1 << 9) * 2},
        // Block 6 with it adds 12: rate 16, three whole rate steps up.
        {1, true, 6, 511.0 * (1 << 9)},
    };
    for (const Case& c : cases) {
        OPL2 chip;
        OPLOperator car;
        car.rr = c.rr;
        car.ksr = c.ksr;
        program(chip, channelWrites(0, quietOperator(), car, 0, 300, c.block));
        // No sample has been made yet, so the key-on write alone must have taken the envelope to
        // full level. The release time below is counted from there.
        ASSERT_EQ(chip.ops[1].env, 0);
        // Clears only the key bit. The block and the F-number's high bits (300 >> 8 = 1) share
        // this register and must be written again unchanged, because the block feeds the effective
        // release rate.
        chip.write(0xB0, uint8_t(c.block << 2 | 1));
        EXPECT_EQ(chip.ops[0].state, OPL2::State::release);
        EXPECT_EQ(chip.ops[1].state, OPL2::State::release);
        const int64_t took = samplesUntil(chip, 1, [](const OPL2::Op& o) { return o.env == 511; }, 4'000'000);
        // The 1% covers long releases; the fixed 8 samples leave room for step alignment where the
        // whole release takes only 128.
        EXPECT_NEAR(double(took), c.samples, c.samples * 0.01 + 8) << "rate " << c.rr << " block " << c.block;
    }
}

TEST(OPL2, DecayStopsAtTheSustainLevelAndHoldsOrReleases) {
    OPL2 chip;
    OPLOperator car;
    car.dr = 11;
    car.sl = 8;
    car.rr = 9;
    program(chip, channelWrites(0, quietOperator(), car, 0, 300, 0));
    const int64_t decay = samplesUntil(chip, 1, [](const OPL2::Op& o) { return o.state == OPL2::State::sustain; }, 100'000);
    // Sustain level 8 is an attenuation of 8 x 16 = 128, and decay rate 11 takes 4 samples a step,
    // so sustain begins after about 512 samples.
    EXPECT_NEAR(double(decay), 128.0 * 4, 8);
    EXPECT_EQ(chip.ops[1].env, 128);
    std::vector<int16_t> out;
    chip.generate(20'000, out);
    EXPECT_EQ(chip.ops[1].env, 128) << "a sustaining envelope holds";

    // Without the sustaining bit the release rate runs on in the sustain state.
    car.egt = false;
    OPL2 fading;
    program(fading, channelWrites(0, quietOperator(), car, 0, 300, 0));
    const int64_t gone = samplesUntil(fading, 1, [](const OPL2::Op& o) { return o.env == 511; }, 1'000'000);
    // After the same 512 samples of decay, the remaining 511 - 128 = 383 steps run at release rate
    // 9, 16 samples each: about 6,640 in total. The state stays sustain to the end because the key
    // was never released.
    EXPECT_NEAR(double(gone), 128.0 * 4 + 383.0 * 16, 40);
    EXPECT_EQ(fading.ops[1].state, OPL2::State::sustain);
}

// The attack is exponential: each rate step halves its time; rate 15 is immediate and
// rate 0 never leaves the current level.
TEST(OPL2, AttackTimeHalvesWithEachRate) {
    const auto attack = [](int ar) {
        OPL2 chip;
        OPLOperator car;
        car.ar = ar;
        program(chip, channelWrites(0, quietOperator(), car, 0, 300, 0));
        return samplesUntil(chip, 1, [](const OPL2::Op& o) { return o.state != OPL2::State::attack; }, 2'000'000);
    };
    // Ratios of neighbouring rates are compared instead of absolute times, so the test fixes the
    // doubling of speed and not the exact length of the curve.
    std::vector<int64_t> times;
    for (int ar = 3; ar <= 12; ++ar) times.push_back(attack(ar));
    for (size_t i = 0; i + 1 < times.size(); ++i) {
        EXPECT_NEAR(double(times[i]) / double(times[i + 1]), 2.0, 0.25) << "rate " << i + 3;
    }
    // Zero samples means the key-on write itself finished the attack, before any call to generate.
    EXPECT_EQ(attack(15), 0);

    OPL2 still;
    OPLOperator car;
    car.ar = 0;
    program(still, channelWrites(0, quietOperator(), car, 0, 300, 0));
    std::vector<int16_t> out;
    still.generate(50'000, out);
    EXPECT_EQ(still.ops[1].env, 511);
    EXPECT_EQ(still.ops[1].state, OPL2::State::attack);
}

TEST(OPL2, KeyOnStartsTheAttackFromTheCurrentLevel) {
    OPL2 chip;
    OPLOperator car;
    car.rr = 8;
    car.ar = 0;
    // Attack rate 0 keeps the envelope at 511 here, so the later jump to 0 can only come from the
    // new key-on.
    program(chip, channelWrites(0, quietOperator(), car, 0, 300, 0));
    chip.write(0x63, 0xF0);  // attack 15 once keyed: to full level at once
    // The key has to go off and on again, as the attack starts on that change. These writes also
    // clear the block and the high F-number bits, which does not matter because only the envelope
    // is checked.
    chip.write(0xB0, 0x00);
    chip.write(0xB0, 0x20);
    EXPECT_EQ(chip.ops[1].env, 0);
    std::vector<int16_t> out;
    chip.write(0xB0, 0x00);
    // Release rate 8 takes 32 samples a step, so 3,000 samples bring the envelope to roughly 93,
    // well inside the range that the two assertions demand.
    chip.generate(3000, out);
    const int level = chip.ops[1].env;
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 511);
    chip.write(0x63, 0x00);  // attack 0: a key-on keeps the level reached
    chip.write(0xB0, 0x20);
    EXPECT_EQ(chip.ops[1].env, level);
    EXPECT_EQ(chip.ops[1].state, OPL2::State::attack);
    EXPECT_EQ(chip.ops[1].phase, 0);
}

TEST(OPL2, KeyOffFadesToExactSilence) {
    OPL2 chip;
    OPLOperator car;
    car.rr = 10;
    program(chip, channelWrites(5, quietOperator(), car, 0, 600, 4));
    std::vector<int16_t> out;
    chip.generate(2000, out);
    ASSERT_GT(*std::max_element(out.begin(), out.end()), 4000);
    chip.write(0xB5, 4 << 2 | 2);
    out.clear();
    chip.generate(10'000, out);
    const int64_t expected = 511 * 8;  // rate 10: one step every 8 samples
    // From sample 4,104 on the output must be exactly 0, not merely small. The negative half of a
    // sine is a ones' complement, so a fully attenuated operator that was still being summed would
    // give -1 there.
    for (size_t i = size_t(expected + 16); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_GT(test::peaks(std::span(out).first(500), 500)[0], 1000) << "the release fades, it does not cut";
}

// Tremolo lowers the level by a triangle of 13,440 samples: about 4.9 dB deep, 1.1 dB
// shallow. Vibrato moves the F-number by up to 7 (deep) or 3 (shallow) at F-numbers of
// 896 and more, in eight phases of 1024 samples.
TEST(OPL2, TremoloAndVibratoDepths) {
    for (const bool deep : {true, false}) {
        OPL2 chip;
        chip.write(0xBD, deep ? 0xC0 : 0x00);
        OPLOperator car;
        car.am = true;
        program(chip, channelWrites(0, quietOperator(), car, 0, 600, 5));
        std::vector<int16_t> out;
        // One full tremolo cycle is 210 steps of 64 samples. The 200-sample windows hold about
        // three periods of this 910 Hz tone, so each window's peak follows the tremolo and not the
        // wave itself.
        chip.generate(13'440, out);
        const std::vector<int> p = test::peaks(out, 200);
        const auto [low, high] = std::minmax_element(p.begin(), p.end());
        // The triangle peaks at 105, shifted down to 26 when deep and 6 when shallow, in
        // attenuation units of 0.1875 dB.
        EXPECT_NEAR(20 * std::log10(double(*high) / double(*low)), deep ? 26 * 0.1875 : 6 * 0.1875, 0.3) << deep;
    }
    for (const bool deep : {true, false}) {
        OPL2 chip;
        chip.write(0xBD, deep ? 0xC0 : 0x00);
        OPLOperator car;
        car.vib = true;
        const int fnum = 1000;
        program(chip, channelWrites(0, quietOperator(), car, 0, fnum, 4));
        std::vector<int16_t> out;
        chip.generate(8192, out);
        const auto pitchOf = [&](size_t phase) {
            return test::zeroCrossingFrequency(std::span(out).subspan(phase * 1024, 1024), double(OPL2::rate));
        };
        const double d = deep ? 7 : 3;
        const double base = test::oplFrequency(fnum, 4, 1);
        // One F-number step at 1000 moves the pitch by 0.1%, so a tolerance of 0.05% can tell
        // neighbouring depths apart.
        EXPECT_NEAR(pitchOf(0), base, base * 0.0005);
        EXPECT_NEAR(pitchOf(2), base * (fnum + d) / fnum, base * 0.0005) << deep;
        EXPECT_NEAR(pitchOf(6), base * (fnum - d) / fnum, base * 0.0005) << deep;
        // Odd phases use half the depth, and integer division matters: 7 / 2 gives 3 when deep,
        // and halving again gives 1 when shallow.
        EXPECT_NEAR(pitchOf(1), base * (fnum + std::floor(7 / 2 / (deep ? 1 : 2))) / fnum, base * 0.0005) << deep;
    }
}

// Waveforms 1-3 never go negative, but only while waveform select is on.
TEST(OPL2, WaveformsNeedWaveformSelect) {
    for (const bool select : {false, true}) {
        for (int ws = 0; ws < 4; ++ws) {
            OPL2 chip;
            chip.write(0x01, select ? 0x20 : 0x00);
            OPLOperator car;
            car.ws = ws;
            program(chip, channelWrites(0, quietOperator(), car, 0, 600, 4));
            std::vector<int16_t> out;
            chip.generate(4000, out);
            const int16_t lowest = *std::min_element(out.begin(), out.end());
            const int64_t zeros = std::count(out.begin(), out.end(), int16_t(0));
            // The waveform bits are stored even while waveform select is off; the switch affects
            // only the output.
            EXPECT_EQ(chip.ops[1].ws, ws);
            if (!select || ws == 0) {
                EXPECT_LT(lowest, -4000) << select << ws;
            } else {
                EXPECT_GE(lowest, 0) << ws;
                // Waveforms 1 and 3 are zero for half of each period, about 2,000 of the 4,000
                // samples. Waveform 2 repeats the positive half instead, so it has no such gaps.
                if (ws != 2) {
                    EXPECT_GT(zeros, 1500) << ws;
                }
            }
        }
    }
}

TEST(OPL2, SilentChipGivesZerosAndKeepsCounting) {
    OPL2 chip;
    // The value already in the vector shows that generate appends, and that a count of 0 adds
    // nothing.
    std::vector<int16_t> out{7};
    chip.generate(0, out);
    EXPECT_EQ(out.size(), 1u);
    chip.generate(1001, out);
    EXPECT_EQ(out.size(), 1002u);
    EXPECT_TRUE(std::all_of(out.begin() + 1, out.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(chip.n, 1001);
    // The envelope counter advances on odd samples only, and samples 0 to 1,000 contain 500 of
    // them.
    EXPECT_EQ(chip.egCounter, 500);
}

// Nine additive channels at full level reach 18 x 4084 and are clamped.
TEST(OPL2, FullChipIsClamped) {
    OPL2 chip;
    // All channels share one pitch and are keyed before the first sample, so their peaks coincide.
    // The sum would reach 73,512, far outside 16 bits, where wrapping instead of clamping would
    // flip the sign.
    for (int c = 0; c < 9; ++c) program(chip, channelWrites(c, OPLOperator{}, OPLOperator{}, 1, 600, 4));
    std::vector<int16_t> out;
    chip.generate(2000, out);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

// Feedback and frequency modulation change the waveform but not its pitch.
TEST(OPL2, ModulationKeepsThePitch) {
    // Both values connect the modulator to the carrier's phase; 0x0E adds the strongest feedback,
    // 7, and 0x00 has none.
    for (const int feedbackConnection : {0x0E, 0x00}) {
        OPL2 chip;
        OPLOperator mod;
        mod.tl = 20;
        program(chip, channelWrites(0, mod, OPLOperator{}, feedbackConnection, 580, 4));
        std::vector<int16_t> out;
        chip.generate(OPL2::rate, out);
        OPL2 plain;
        program(plain, channelWrites(0, quietOperator(), OPLOperator{}, 0, 580, 4));
        std::vector<int16_t> sine;
        plain.generate(OPL2::rate, sine);
        EXPECT_NE(out, sine);
        const auto spectrumAt = [&](double hz) {  // one bin of a Fourier sum
            double re = 0, im = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const double w = 2 * 3.141592653589793 * hz * double(i) / double(OPL2::rate);
                re += out[i] * std::cos(w);
                im += out[i] * std::sin(w);
            }
            return std::hypot(re, im);
        };
        const double f = test::oplFrequency(580, 4, 1);
        // A wave that repeats at f has its energy at multiples of f, so 1.5 f should hold almost
        // nothing. Summing three harmonics allows modulation to move energy away from the
        // fundamental.
        EXPECT_GT(spectrumAt(f) + spectrumAt(2 * f) + spectrumAt(3 * f), 20 * spectrumAt(1.5 * f)) << feedbackConnection;
    }
}

// The stream asks for however many samples the device wants, so a chip must sound the
// same whether its samples come in one call or in pieces of any length: pieces that
// start on odd samples, end inside the 64-sample tremolo steps or cross the 1,024-sample
// vibrato steps, with keys released between calls. Nine channels with every feature on.
TEST(OPL2, PiecesOfAnyLengthSoundAsOneCall) {
    const auto busy = [] {
        OPL2 chip;
        program(chip, {{0x01, 0x20}, {0xBD, 0xC0}});
        for (int c = 0; c < 9; ++c) {
            OPLOperator mod;
            mod.tl = 16 + 2 * c;
            mod.vib = c % 2 == 0;
            mod.am = c % 3 == 0;
            mod.mult = 1 + c % 4;
            mod.ws = (c + 1) % 4;
            mod.ksl = c % 4;
            mod.egt = c % 2 == 1;
            mod.dr = 5;
            mod.sl = 4;
            OPLOperator car;
            car.am = c % 2 == 1;
            car.vib = true;
            car.ws = c % 4;
            car.ksr = c % 3 == 1;
            car.ar = 4 + c;
            car.dr = 3 + c % 5;
            car.sl = 2;
            car.rr = 6 + c % 6;
            car.egt = c % 3 != 2;
            // The feedback and connection byte varies with the channel: channel 3 gets 7, which is
            // feedback 3 with additive connection, at F-number 531 and block 5.
            program(chip, channelWrites(c, mod, car, (c % 8) << 1 | c % 2, 300 + 77 * c, 2 + c % 5));
        }
        return chip;
    };
    constexpr int64_t total = 6000;
    constexpr int64_t release = 2500;  // half the channels are released here
    // Repeats the list of piece lengths until the total is reached. A list needs at least one
    // non-zero length, or the loop would never end.
    const auto renderInPieces = [&](const std::vector<int64_t>& pieces) {
        OPL2 chip = busy();
        std::vector<int16_t> out;
        size_t next = 0;
        while (int64_t(out.size()) < total) {
            const int64_t done = int64_t(out.size());
            // Cuts the piece that would cross the release point, so the keys go off at sample
            // 2,500 in every run. In the mixed list, 1,197 samples are done when 2,048 comes up,
            // and it is shortened to 1,303.
            const int64_t bound = done < release ? release : total;
            chip.generate(std::min(pieces[next++ % pieces.size()], bound - done), out);
            // The test on the earlier length makes the key-offs happen once, even if a zero-length
            // piece follows right at the release point.
            if (int64_t(out.size()) == release && done < release) {
                for (int c = 0; c < 9; c += 2) {
                    const auto [reg, value] = test::keyOff(c, 300 + 77 * c, 2 + c % 5);
                    chip.write(reg, value);
                }
            }
        }
        return std::pair{chip, out};
    };
    const auto [wholeChip, whole] = renderInPieces({total});
    ASSERT_EQ(whole.size(), size_t(total));
    ASSERT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t s) { return s != 0; }));
    const std::vector<std::vector<int64_t>> cases{{1}, {2}, {7}, {63}, {64}, {65}, {1023}, {1025}, {1, 64, 3, 1000, 129, 0, 2048}};
    for (const auto& pieces : cases) {
        SCOPED_TRACE(::testing::PrintToString(pieces));
        const auto [chip, out] = renderInPieces(pieces);
        EXPECT_EQ(out, whole);
        // Equal samples could still hide a drift in phase, envelope or feedback that would be
        // heard only later, so the state is compared too.
        EXPECT_EQ(chip.ops, wholeChip.ops);
        EXPECT_EQ(chip.fbuf, wholeChip.fbuf);
        EXPECT_EQ(chip.n, wholeChip.n);
        EXPECT_EQ(chip.egCounter, wholeChip.egCounter);
    }
}

// The chip a sample at a time, every step worked out from the registers at each sample,
// as the chip is described: the model `generate` must match, whatever order it makes its
// samples in.
class ChipBySample {
public:
    // Keeps no state of its own: it reads and advances the fields of the chip it refers to, which
    // must outlive it and must not be advanced by its own generate as well. The sine and
    // exponential tables, silent and keyScaleOffset are taken from the chip, so a comparison
    // against this model does not test those independently.
    explicit ChipBySample(OPL2& chip) : c_(chip) {}

    void generate(int64_t count, std::vector<int16_t>& out) {
        for (int64_t i = 0; i < count; ++i) out.push_back(sample());
    }

private:
    static constexpr std::array<int, 16> kslROM{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    // Twice the frequency multiple, so that multiple 0, one half, stays an integer.
    static constexpr std::array<int, 16> mt2{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
    // Each row spreads its increments over eight turns. The rows add up to 4, 5, 6 and 7 here and
    // to twice that in the fast table, which gives the quarter steps between whole rates.
    static constexpr int egStep[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    static constexpr int egFast[4][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

    // An operator's output for its waveform, a 10-bit phase and an attenuation.
    static int output(int ws, int x, int a) {
        int q = x & 0xFF;
        const bool secondQuarter = (x & 0x100) != 0;
        const bool secondHalf = (x & 0x200) != 0;
        // The table holds one quarter of the sine, so the second and fourth quarters read it
        // backwards. Waveform 3 repeats the rising quarter and is silent in between.
        if (secondQuarter && ws != 3) q = 255 - q;
        if ((ws == 1 && secondHalf) || (ws == 3 && secondQuarter)) return 0;
        // Attenuation is added in the logarithmic domain: 32 units add 256, which is one more
        // right shift and halves the peak from 4084 to 2042. The ceiling keeps the shift below 32.
        const int t = std::min(8191, OPL2::logsin()[size_t(q)] + 8 * a);
        const int v = (2 * OPL2::exp()[size_t(255 - (t & 0xFF))] + 2048) >> (t >> 8);
        return ws == 0 && secondHalf ? ~v : v;
    }

    int rate(int ch, const OPL2::Op& op) const {
        int reg = 0;
        switch (op.state) {
        case OPL2::State::attack: reg = op.ar; break;
        case OPL2::State::decay: reg = op.dr; break;
        case OPL2::State::sustain: reg = op.egt ? 0 : op.rr; break;
        case OPL2::State::release: reg = op.rr; break;
        }
        // A register rate of 0 means no movement at all, whatever the key scaling, so it gets its
        // own value of -1. Otherwise the sum stops at 63: rate 15 with an offset of 12 would be
        // 72.
        return reg == 0 ? -1 : std::min(63, 4 * reg + c_.keyScaleOffset(ch, op));
    }

    void step(int ch, OPL2::Op& op) const {
        if (op.silent()) return;
        const int g = rate(ch, op);
        if (g < 0) return;
        const int64_t eg = c_.egCounter;
        int increment = 0;
        if (g <= 47) {
            const int s = 11 - (g >> 2);
            // Slow rates act only when the counter is a multiple of 2^s, and the bits above s pick
            // the column. Rate 42 gives s = 1, so it acts on every second count and adds 1 in six
            // turns of eight.
            if (eg % (int64_t(1) << s) != 0) return;
            increment = egStep[g & 3][(eg >> s) & 7];
        } else if (g <= 59) {
            increment = egFast[g & 3][eg & 7] << ((g >> 2) - 12);
        } else if (op.state == OPL2::State::attack) {
            op.env = 0;
            op.state = OPL2::State::decay;
            return;
        } else {
            increment = 8;
        }
        if (increment == 0) return;
        if (op.state == OPL2::State::attack) {
            // The step is proportional to the remaining attenuation, which makes the curve
            // exponential: with increment 1, 511 drops by 64 to 447, then by 56 to 391. Shifting a
            // negative number rounds down, so the last units still move; with increment 8 the
            // result is -1, hence the clamp below.
            op.env += (-(op.env + 1) * increment) >> 3;
            if (op.env <= 0) {
                op.env = 0;
                op.state = OPL2::State::decay;
            }
            return;
        }
        op.env = std::min(511, op.env + increment);
        if (op.state == OPL2::State::decay && op.env >= op.sl * 16) op.state = OPL2::State::sustain;
    }

    // The operator's attenuation at this sample, and its phase step.
    int attenuation(int ch, const OPL2::Op& op, int tremolo) const {
        // High notes are attenuated more, with a floor of 0. F-number 1000 in block 4 gives 4 x 64
        // + 128 - 256 = 128.
        const int ksl = std::max(0, 4 * kslROM[size_t(c_.fnum[size_t(ch)] >> 6)] + 32 * c_.block[size_t(ch)] - 256);
        // The field is not in order of strength: 1 halves the value, 2 quarters it and 3 applies
        // it in full.
        const int kslShift = op.ksl == 1 ? 1 : op.ksl == 2 ? 2 : 0;
        return std::min(511, op.env + 4 * op.tl + (op.ksl != 0 ? ksl >> kslShift : 0) + (op.am ? tremolo : 0));
    }
    int increment(int ch, const OPL2::Op& op) const {
        const int f = c_.fnum[size_t(ch)];
        int freq = f;
        if (op.vib) {
            int d = (f >> 7) & 7;
            // Bits 10 and 11 of the sample count make the depth run 0, half, full, half, and bit
            // 12 turns the second round negative.
            if ((c_.n >> 10) & 1) d >>= 1;
            else if (((c_.n >> 11) & 1) == 0) d = 0;
            if (!c_.vibDeep) d >>= 1;
            freq = (c_.n >> 12) & 1 ? freq - d : freq + d;
        }
        // The order of the shifts matters, as each drops a bit: in block 0 the first one loses the
        // F-number's lowest bit. F-number 580, block 4 and multiple 1 give 4,640 of the 524,288
        // units in a period.
        return (((freq << c_.block[size_t(ch)]) >> 1) * mt2[size_t(op.mult)]) >> 1;
    }

    int16_t sample() {
        const bool odd = (c_.n & 1) != 0;
        const int p = int((c_.n >> 6) % 210);
        const int tremolo = (p < 105 ? p : 210 - p) >> (c_.amDeep ? 2 : 4);
        int sum = 0;
        for (int ch = 0; ch < 9; ++ch) {
            OPL2::Op& mod = c_.ops[size_t(2 * ch)];
            OPL2::Op& car = c_.ops[size_t(2 * ch + 1)];
            int& older = c_.fbuf[size_t(2 * ch)];
            int& newer = c_.fbuf[size_t(2 * ch + 1)];
            int modOut = 0;
            if (!mod.silent()) {
                const int fb = c_.fb[size_t(ch)];
                // Feedback is the sum of the modulator's last two outputs, shifted by 2 at
                // strength 7 and by 8 at strength 1. It must be read before the pair is moved
                // along below.
                const int feedback = fb == 0 ? 0 : (older + newer) >> (9 - fb);
                modOut = output(c_.wse ? mod.ws : 0, (feedback + (mod.phase >> 9)) & 0x3FF, attenuation(ch, mod, tremolo));
                older = newer;
                newer = modOut;
                mod.phase = (mod.phase + increment(ch, mod)) & 0x7FFFF;
                // The envelope moves after the output is taken, so a new level is first heard in
                // the next sample.
                if (odd) step(ch, mod);
            }
            const bool additive = c_.con[size_t(ch)] == 1;
            int channelOut = additive ? modOut : 0;
            if (!car.silent()) {
                // The modulator's output for this same sample shifts the carrier's phase, which is
                // why the modulator is worked out first. A negative sum is wrapped into the period
                // by the mask.
                const int input = (car.phase >> 9) + (additive ? 0 : modOut);
                channelOut += output(c_.wse ? car.ws : 0, input & 0x3FF, attenuation(ch, car, tremolo));
                car.phase = (car.phase + increment(ch, car)) & 0x7FFFF;
                if (odd) step(ch, car);
            }
            sum += channelOut;
        }
        // Advanced after all channels, so that every operator's step sees the same counter value.
        if (odd) ++c_.egCounter;
        ++c_.n;
        return int16_t(std::clamp(sum, -32768, 32767));
    }

    OPL2& c_;
};

// Random writes to every register the chip models between calls of random lengths, keys
// pressed and released, operators falling silent inside a call: after every call, the
// samples and every operator's phase and envelope are the sample-at-a-time chip's.
TEST(OPL2, CallsSoundAsTheChipMadeASampleAtATime) {
    constexpr std::array<int, 10> groups{0x20, 0x40, 0x60, 0x80, 0xE0, 0xA0, 0xB0, 0xC0, 0xBD, 0x01};
    for (uint32_t seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        // The raw output of this generator is fixed by the C++ standard and no library
        // distribution is used, so a failing seed gives the same sequence on any platform.
        std::mt19937 rng(seed);
        OPL2 chip;
        OPL2 reference;
        ChipBySample bySample(reference);
        std::vector<int16_t> out;
        std::vector<int16_t> expected;
        for (int call = 0; call < 60; ++call) {
            for (int w = int(rng() % 12); w > 0; --w) {
                const int g = groups[rng() % groups.size()];
                const int spread = g == 0xA0 || g == 0xB0 || g == 0xC0 ? 9 : g < 0xA0 || g == 0xE0 ? 0x20 : 1;
                const auto reg = uint8_t(g + int(rng() % uint32_t(spread)));
                const auto value = uint8_t(rng());
                chip.write(reg, value);
                reference.write(reg, value);
            }
            // One call in four may run to 2,999 samples, enough to cross vibrato phases; the
            // others stay under 200, and a length of 0 can occur.
            const int64_t length = rng() % 4 == 0 ? rng() % 3000 : rng() % 200;
            out.clear();
            expected.clear();
            chip.generate(length, out);
            bySample.generate(length, expected);
            ASSERT_EQ(out, expected) << "call " << call;
            // Comparing state after every call, and stopping at the first difference, points to
            // the call where the two parted and not to a later one where it became audible.
            ASSERT_EQ(chip.ops, reference.ops) << "call " << call;
            ASSERT_EQ(chip.fbuf, reference.fbuf) << "call " << call;
            ASSERT_EQ(chip.egCounter, reference.egCounter);
            ASSERT_EQ(chip.n, reference.n);
        }
    }
}

}  // namespace
}  // namespace quorvane
