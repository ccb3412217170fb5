// What the hash benchmarks share: one 200 MB buffer of pseudo-random bytes, and the
// system's own hashing tool timed over the same bytes, read from a file just written (so
// from the page cache; the tool's start-up is a few milliseconds of the total).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>

#include "core/formats/Bytes.h"
#include "support/TempDir.h"

namespace quorvane::bench {

inline const Bytes& hashBuffer() {
    static const Bytes data = [] {
        Bytes bytes(size_t(200) << 20);
        std::mt19937_64 random(5);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t r = random();
            for (size_t k = 0; k < 8; ++k) bytes[i + k] = uint8_t(r >> (8 * k));
        }
        return bytes;
    }();
    return data;
}

// Runs `tool` (such as "md5sum") over the buffer once per iteration.
inline void runHashTool(benchmark::State& state, const std::string& tool) {
    const Bytes& data = hashBuffer();
    const test::TempDir temp;
    const auto file = temp.write("buffer.bin", data);
    const std::string command = tool + " '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((tool + " failed").c_str());
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

}  // namespace quorvane::bench
