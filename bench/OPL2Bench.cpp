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

using test::busyChip;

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
