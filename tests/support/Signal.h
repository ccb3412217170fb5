// Measurements on rendered sound for tests: frequency from zero crossings and the peak
// level of windows, computed independently of the code that made the samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvane::test {

// The frequency in Hz of a periodic signal from its upward zero crossings, each placed
// between its two samples by linear interpolation; 0 with fewer than two crossings.
double zeroCrossingFrequency(std::span<const int16_t> samples, double rate);

// The largest magnitude of each run of `window` samples (a last short run included).
std::vector<int> peaks(std::span<const int16_t> samples, size_t window);

// Number of samples from the start until the peak of a `window`-sample run first falls
// to `level` or below; -1 when it never does.
int64_t samplesUntilPeakBelow(std::span<const int16_t> samples, size_t window, int level);

}  // namespace quorvane::test
