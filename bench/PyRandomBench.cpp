// Draws per second of the game's random generator, for the calls the world makes.
#include <benchmark/benchmark.h>

#include "core/world/PyRandom.h"

namespace {

using quorvane::PyRandom;

void next32(benchmark::State& state) {
    PyRandom r(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.next32());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(next32);

void getrandbits64(benchmark::State& state) {
    PyRandom r(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.getrandbits(64));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(getrandbits64);

// RANDOM's typical small ranges, and one that rejects nearly half its draws.
void randbelow(benchmark::State& state) {
    PyRandom r(0);
    const int64_t n = state.range(0);
    for (auto _ : state) benchmark::DoNotOptimize(r.randbelow(n));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(randbelow)->Arg(6)->Arg(100)->Arg(513)->Arg((int64_t(1) << 32) + 1);

void randintFullRange(benchmark::State& state) {
    PyRandom r(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.randint(INT64_MIN, INT64_MAX));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(randintFullRange);

void seed(benchmark::State& state) {
    int64_t s = 0;
    for (auto _ : state) {
        PyRandom r(s++);
        benchmark::DoNotOptimize(r.index());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(seed);

}  // namespace
