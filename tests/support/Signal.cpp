/*
 * Measures rendered samples: pitch from the spacing of upward zero crossings, and decay by
 * scanning the list of window peaks.
 */
#include "support/Signal.h"

#include <algorithm>
#include <cstdlib>

namespace quorvane::test {

double zeroCrossingFrequency(std::span<const int16_t> samples, double rate) {
    double first = -1;
    double last = -1;
    int64_t count = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0 && b >= 0) {
            // For a = -100 and b = 300 the crossing lies a quarter of the way from sample i - 1 to
            // i.
            const double at = double(i - 1) + (-a) / (b - a);
            if (count == 0) first = at;
            last = at;
            ++count;
        }
    }
    if (count < 2) return 0;
    // Five crossings enclose four periods: spread over 400 samples at 44,100 Hz they give 441 Hz.
    return double(count - 1) / (last - first) * rate;
}

std::vector<int> peaks(std::span<const int16_t> samples, size_t window) {
    std::vector<int> out;
    // `window` must be above 0, or the loop never advances.
    for (size_t at = 0; at < samples.size(); at += window) {
        int peak = 0;
        for (size_t i = at; i < std::min(samples.size(), at + window); ++i) peak = std::max(peak, std::abs(int(samples[i])));
        out.push_back(peak);
    }
    return out;
}

int64_t samplesUntilPeakBelow(std::span<const int16_t> samples, size_t window, int level) {
    const std::vector<int> p = peaks(samples, window);
    for (size_t i = 0; i < p.size(); ++i) {
        // The answer is the start of the quiet window, so it is a multiple of `window`.
        if (p[i] <= level) return int64_t(i * window);
    }
    return -1;
}

}  // namespace quorvane::test
