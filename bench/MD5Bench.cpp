// MD5 over one 200 MB buffer, with md5sum timed on the same bytes in the same run.
// md5sum reads them from a file that was just written (so from the page cache); its
// start-up is a few milliseconds of the total. Compare the bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "core/formats/MD5.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

constexpr size_t bufferSize = size_t(200) << 20;

const Bytes& buffer() {
    static const Bytes data = [] {
        Bytes bytes(bufferSize);
        std::mt19937_64 random(5);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t r = random();
            for (size_t k = 0; k < 8; ++k) bytes[i + k] = uint8_t(r >> (8 * k));
        }
        return bytes;
    }();
    return data;
}

void BM_MD5(benchmark::State& state) {
    const Bytes& data = buffer();
    for (auto _ : state) benchmark::DoNotOptimize(MD5::digest(data));
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same buffer given in 64 KB pieces, as a file read in chunks would be.
void BM_MD5Streaming(benchmark::State& state) {
    const Bytes& data = buffer();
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

void BM_Md5sum(benchmark::State& state) {
    const Bytes& data = buffer();
    const test::TempDir temp;
    const auto file = temp.write("buffer.bin", data);
    const std::string command = "md5sum '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("md5sum failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
