// Robustness checks for readers: every truncation of a valid file and a batch of
// random buffers must give a result or a FormatError, never another failure. Crashes,
// hangs and memory faults are caught by the sanitizer build running the same tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "core/formats/Bytes.h"

namespace quorvane::test {

template <typename Reader>
void expectOnlyFormatErrors(ByteView bytes, Reader&& reader, const char* what = "") {
    try {
        reader(bytes);
    } catch (const FormatError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << bytes.size() << " bytes gave a non-format error: " << e.what();
    }
}

// Every prefix of `valid` (0 to size - 1 bytes).
template <typename Reader>
void checkTruncations(ByteView valid, Reader&& reader) {
    for (size_t n = 0; n < valid.size(); ++n) {
        const Bytes prefix(valid.begin(), valid.begin() + long(n));
        expectOnlyFormatErrors(prefix, reader, "truncation");
    }
}

// `count` random buffers up to `maxSize` bytes, and `count` copies of `valid` with a
// few random bytes changed, from a fixed seed so that failures repeat.
template <typename Reader>
void checkRandomBytes(ByteView valid, Reader&& reader, int count = 200, size_t maxSize = 512, uint32_t seed = 1) {
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        Bytes noise(random() % (maxSize + 1));
        for (auto& b : noise) b = uint8_t(random());
        expectOnlyFormatErrors(noise, reader, "random");
        if (!valid.empty()) {
            Bytes changed(valid.begin(), valid.end());
            for (int k = 0; k < 4; ++k) changed[random() % changed.size()] = uint8_t(random());
            expectOnlyFormatErrors(changed, reader, "mutation");
        }
    }
}

}  // namespace quorvane::test
