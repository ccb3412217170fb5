// Our OPL2 against two independent emulators from Debian's libadplug: Nuked OPL3
// (CNemuopl, an OPL3 in its OPL2-compatible mode) and MAME's YM3812 (CEmuopl). They are
// other chips' models with their own mixing and resampling, so single voices are
// compared by their features (pitch, envelope times), never sample by sample.
#include <gtest/gtest.h>

#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>

#include <cmath>
#include <functional>
#include <memory>

#include "core/audio/OPL2.h"
#include "support/OPLVoice.h"
#include "support/Signal.h"

namespace quorvane {
namespace {

using test::channelWrites;
using test::OPLOperator;
using test::quietOperator;
using test::RegisterWrites;

// Register writes due at a sample.
struct Timed {
    int64_t sample = 0;
    RegisterWrites writes;
};

// One emulator behind a common face: apply a write, append samples.
struct Chip {
    std::string name;
    std::function<void(uint8_t, uint8_t)> write;
    std::function<void(int64_t, std::vector<int16_t>&)> generate;
};

std::vector<Chip> chips() {
    auto ours = std::make_shared<OPL2>();
    auto nuked = std::make_shared<CNemuopl>(int(OPL2::rate));
    auto mame = std::make_shared<CEmuopl>(int(OPL2::rate), true, false);
    mame->init();
    return {
        {"ours", [ours](uint8_t r, uint8_t v) { ours->write(r, v); }, [ours](int64_t n, std::vector<int16_t>& out) { ours->generate(n, out); }},
        {"Nuked", [nuked](uint8_t r, uint8_t v) { nuked->write(r, v); },
         [nuked](int64_t n, std::vector<int16_t>& out) {
             std::vector<short> stereo(size_t(2 * n));
             nuked->update(stereo.data(), int(n));
             for (int64_t i = 0; i < n; ++i) out.push_back(stereo[size_t(2 * i)]);
         }},
        {"MAME", [mame](uint8_t r, uint8_t v) { mame->write(r, v); },
         [mame](int64_t n, std::vector<int16_t>& out) {
             std::vector<short> mono(static_cast<size_t>(n));
             mame->update(mono.data(), int(n));
             out.insert(out.end(), mono.begin(), mono.end());
         }},
    };
}

// Renders `count` samples, applying each group of writes at its sample.
std::vector<int16_t> render(Chip& chip, const std::vector<Timed>& script, int64_t count) {
    std::vector<int16_t> out;
    for (const Timed& t : script) {
        if (t.sample > int64_t(out.size())) chip.generate(t.sample - int64_t(out.size()), out);
        for (const auto& [reg, value] : t.writes) chip.write(reg, value);
    }
    chip.generate(count - int64_t(out.size()), out);
    return out;
}

TEST(OPL2CrossCheck, SinePitchAgreesWithOtherEmulators) {
    struct Case {
        int fnum, block, mult;
    };
    const Case cases[] = {{0x244, 4, 1}, {345, 1, 1}, {1023, 3, 2}, {580, 3, 0}, {700, 5, 4}};
    for (const Case& c : cases) {
        OPLOperator car;
        car.mult = c.mult;
        const std::vector<Timed> script{{0, {{0x01, 0x20}}}, {0, channelWrites(2, quietOperator(), car, 0, c.fnum, c.block)}};
        for (Chip& chip : chips()) {
            const std::vector<int16_t> out = render(chip, script, OPL2::rate);
            const double expected = test::oplFrequency(c.fnum, c.block, c.mult);
            EXPECT_NEAR(test::zeroCrossingFrequency(std::span(out).subspan(1000), double(OPL2::rate)), expected, expected * 0.001)
                << chip.name << " F-number " << c.fnum << " block " << c.block << " mult " << c.mult;
        }
    }
}

// Samples from a key-off until the peak level of 64-sample windows falls 40 dB below
// what it was while held (a 1760 Hz tone, so that every window holds two periods).
int64_t releaseTime(Chip& chip, int rr) {
    OPLOperator car;
    car.rr = rr;
    const int64_t held = 4096;
    const std::vector<Timed> script{{0, channelWrites(0, quietOperator(), car, 0, 580, 6)}, {held, {test::keyOff(0, 580, 6)}}};
    const std::vector<int16_t> out = render(chip, script, held + 600'000);
    const int peak = test::peaks(std::span(out).first(size_t(held)), size_t(held))[0];
    return test::samplesUntilPeakBelow(std::span(out).subspan(size_t(held)), 64, peak / 100);
}

// Samples from a key-on until the peak level of 64-sample windows reaches half the
// full level.
int64_t attackTime(Chip& chip, int ar) {
    OPLOperator car;
    car.ar = ar;
    const std::vector<Timed> script{{0, channelWrites(0, quietOperator(), car, 0, 580, 6)}};
    const std::vector<int16_t> out = render(chip, script, 400'000);
    const int full = test::peaks(std::span(out).last(4096), 4096)[0];
    const std::vector<int> p = test::peaks(out, 64);
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] >= full / 2) return int64_t(i * 64);
    }
    return -1;
}

// How closely each emulator's features are expected to match ours. Nuked OPL3 models
// the chip's envelope and vibrato clocks exactly and agrees closely; MAME's older
// YM3812 model approximates the attack curve with its own table and makes the vibrato
// about two thirds deeper, so it is held to the shape only.
struct Tolerance {
    double release, attack, vibratoLow, vibratoHigh;
};
Tolerance toleranceOf(const std::string& name) {
    return name == "Nuked" ? Tolerance{0.05, 0.10, 0.0055, 0.0085} : Tolerance{0.10, 0.35, 0.0055, 0.0130};
}

// Decay and release are linear in decibels and attacks exponential on every chip; the
// times at each rate agree within the tolerance (the first step of a slow rate can come
// up to one step period late, and window peaks see a level a window late).
TEST(OPL2CrossCheck, EnvelopeTimesAgreeWithOtherEmulators) {
    for (const int rr : {4, 6, 8, 10, 12}) {
        std::vector<Chip> all = chips();
        const double ours = double(releaseTime(all[0], rr));
        ASSERT_GT(ours, 0) << rr;
        for (size_t i = 1; i < all.size(); ++i) {
            const double theirs = double(releaseTime(all[i], rr));
            EXPECT_NEAR(ours / theirs, 1.0, toleranceOf(all[i].name).release)
                << all[i].name << " release rate " << rr << ": " << ours << " vs " << theirs;
        }
    }
    for (const int ar : {4, 6, 8, 10}) {
        std::vector<Chip> all = chips();
        const double ours = double(attackTime(all[0], ar));
        ASSERT_GT(ours, 0) << ar;
        for (size_t i = 1; i < all.size(); ++i) {
            const double theirs = double(attackTime(all[i], ar));
            EXPECT_NEAR(ours / theirs, 1.0, toleranceOf(all[i].name).attack)
                << all[i].name << " attack rate " << ar << ": " << ours << " vs " << theirs;
        }
    }
}

// Tremolo and vibrato depths as the other chips make them.
TEST(OPL2CrossCheck, TremoloAndVibratoAgreeWithOtherEmulators) {
    OPLOperator tremolo;
    tremolo.am = true;
    OPLOperator vibrato;
    vibrato.vib = true;
    for (Chip& chip : chips()) {
        const std::vector<Timed> am{{0, {{0xBD, 0xC0}}}, {0, channelWrites(0, quietOperator(), tremolo, 0, 580, 5)}};
        const std::vector<int16_t> out = render(chip, am, 30'000);
        const std::vector<int> p = test::peaks(std::span(out).subspan(2000), 200);
        const auto [low, high] = std::minmax_element(p.begin(), p.end());
        EXPECT_NEAR(20 * std::log10(double(*high) / double(*low)), 4.8, 0.5) << chip.name;
    }
    for (Chip& chip : chips()) {
        const std::vector<Timed> vib{{0, {{0xBD, 0xC0}}}, {0, channelWrites(0, quietOperator(), vibrato, 0, 1000, 4)}};
        const std::vector<int16_t> wobble = render(chip, vib, 60'000);
        // The highest and lowest pitch of 1024-sample windows: 7/1000 either way on ours.
        double top = 0, bottom = 1e9;
        for (size_t at = 0; at + 1024 <= wobble.size(); at += 512) {
            const double f = test::zeroCrossingFrequency(std::span(wobble).subspan(at, 1024), double(OPL2::rate));
            top = std::max(top, f);
            bottom = std::min(bottom, f);
        }
        const double base = test::oplFrequency(1000, 4, 1);
        const Tolerance t = chip.name == "ours" ? Tolerance{0, 0, 0.0065, 0.0075} : toleranceOf(chip.name);
        EXPECT_GE(top / base - 1, t.vibratoLow) << chip.name;
        EXPECT_LE(top / base - 1, t.vibratoHigh) << chip.name;
        EXPECT_GE(1 - bottom / base, t.vibratoLow) << chip.name;
        EXPECT_LE(1 - bottom / base, t.vibratoHigh) << chip.name;
    }
}

}  // namespace
}  // namespace quorvane
