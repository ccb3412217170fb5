// SHA-256 over one 200 MB buffer, with sha256sum timed on the same bytes in the same
// run. sha256sum reads them from a file that was just written (so from the page cache);
// its start-up is a few milliseconds of the total. Compare the bytes per second.
#include <benchmark/benchmark.h>


#include "core/replay/Sha256.h"
#include "HashBench.h"

namespace quorvane {
namespace {

using bench::hashBuffer;

void BM_Sha256(benchmark::State& state) {
    const Bytes& data = hashBuffer();
    for (auto _ : state) benchmark::DoNotOptimize(Sha256::digest(data));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The portable block loop alone, as on a processor without SHA instructions.
void BM_Sha256Portable(benchmark::State& state) {
    const Bytes& data = hashBuffer();
    for (auto _ : state) {
        uint32_t words[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        Sha256::detail::blocksPortable(words, data.data(), data.size() / 64);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_Sha256Portable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sum(benchmark::State& state) { bench::runHashTool(state, "sha256sum"); }
BENCHMARK(BM_Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
