// OPL2 samples per second with all nine voices busy (FM with feedback, tremolo and
// vibrato, held notes), ours beside two other emulators from libadplug in the same run:
// Nuked OPL3 (CNemuopl) and MAME's YM3812 (CEmuopl), all at the chip's 49,716 Hz.
#include <benchmark/benchmark.h>

#include <adplug/emuopl.h>
#include <adplug/nemuopl.h>

#include <vector>

#include "core/audio/OPL2.h"
#include "support/OPLVoice.h"

namespace {

using namespace quorvane;

constexpr int64_t block = 1024;

test::RegisterWrites busyChip() {
    test::RegisterWrites writes{{0x01, 0x20}, {0xBD, 0xC0}};
    for (int c = 0; c < 9; ++c) {
        test::OPLOperator mod;
        mod.tl = 18 + c;
        mod.vib = true;
        mod.mult = 1 + c % 3;
        mod.ws = c % 4;
        test::OPLOperator car;
        car.am = c % 2 == 0;
        car.vib = true;
        car.ar = 12;
        car.dr = 4;
        car.sl = 3;
        const auto channel = test::channelWrites(c, mod, car, 0x0A | (c % 2), 400 + 60 * c, 3 + c % 3);
        writes.insert(writes.end(), channel.begin(), channel.end());
    }
    return writes;
}

void ours(benchmark::State& state) {
    OPL2 chip;
    for (const auto& [reg, value] : busyChip()) chip.write(reg, value);
    std::vector<int16_t> out;
    out.reserve(block);
    for (auto _ : state) {
        out.clear();
        chip.generate(block, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(ours);

void nuked(benchmark::State& state) {
    CNemuopl chip{int(OPL2::rate)};
    for (const auto& [reg, value] : busyChip()) chip.write(reg, value);
    std::vector<short> out(2 * block);  // stereo
    for (auto _ : state) {
        chip.update(out.data(), int(block));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(nuked);

void mame(benchmark::State& state) {
    CEmuopl chip(int(OPL2::rate), true, false);
    chip.init();
    for (const auto& [reg, value] : busyChip()) chip.write(reg, value);
    std::vector<short> out(block);
    for (auto _ : state) {
        chip.update(out.data(), int(block));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(mame);

}  // namespace
