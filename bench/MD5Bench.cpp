// MD5 over one 200 MB buffer, with md5sum timed on the same bytes in the same run.
// md5sum reads them from a file that was just written (so from the page cache); its
// start-up is a few milliseconds of the total. Compare the bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/formats/MD5.h"
#include "HashBench.h"

namespace quorvane {
namespace {

using bench::hashBuffer;

void BM_MD5(benchmark::State& state) {
    const Bytes& data = hashBuffer();
    for (auto _ : state) benchmark::DoNotOptimize(MD5::digest(data));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same buffer given in 64 KB pieces, as a file read in chunks would be.
void BM_MD5Streaming(benchmark::State& state) {
    const Bytes& data = hashBuffer();
    for (auto _ : state) {
        MD5::Hasher hasher;
        for (size_t at = 0; at < data.size(); at += 65536) {
            hasher.update(ByteView(data).subspan(at, std::min<size_t>(65536, data.size() - at)));
        }
        benchmark::DoNotOptimize(hasher.digest());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_MD5Streaming)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5sum(benchmark::State& state) { bench::runHashTool(state, "md5sum"); }
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
