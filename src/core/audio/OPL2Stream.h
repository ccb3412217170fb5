// OPL2Stream: the bridge from the main thread's stamped register writes to the audio
// thread's samples. The main thread pushes writes; the render callback generates chip
// samples and applies each write when the rendered sample count reaches its stamp plus
// `pad`, the lead between the sequencer's clock and the render clock.
//
// The host's audio scheduler owns one for the life of the program: it resets it with a
// lead of 4617 samples when a game starts and with 0 when the music stops for good,
// calls `keepUp` before each push so that late writes move the lead forward (never
// back), and the audio device calls `render`. Every operation holds the one lock for
// its whole body, so the chip, the queue and the clocks are never seen half changed.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/audio/AdLibSequencer.h"
#include "core/audio/OPL2.h"

namespace quorvane {

class OPL2Stream {
public:
    // Applied writes are removed from the queue's front once more than this many piled up.
    static constexpr int64_t compactAfter = 4096;

    OPL2Stream() = default;
    OPL2Stream(const OPL2Stream&) = delete;
    OPL2Stream& operator=(const OPL2Stream&) = delete;

    // A fresh chip, an empty queue, the clock at 0, and `lead` at the given lead, with
    // `pad` such that writes stamped `from` (a loaded game's first step) land `lead`
    // samples after the clock.
    void reset(int64_t pad, int64_t from = 0);
    // When writes stamped `sample` would already be late, moves `pad` so that they land
    // `lead` samples after the clock.
    void keepUp(int64_t sample);
    // Queues writes; an empty list does nothing.
    void push(const std::vector<AdLibSequencer::Write>& writes);
    // Fills `count` mono samples at 49,716 Hz in -1...1, applying due writes on the way.
    void render(float* into, int64_t count);

    // For tests and the scheduler's bookkeeping, each under the lock.
    int64_t clock() const;
    int64_t pad() const;
    int64_t queued() const;  // writes in the queue, applied or not
    // The value last written to each of the chip's registers (0 since the reset): what
    // the chip is set to play, whatever its envelopes' phases.
    std::array<uint8_t, 256> registers() const;

private:
    mutable std::mutex lock;
    OPL2 chip;
    std::vector<AdLibSequencer::Write> queue;
    int64_t head = 0;
    int64_t clock_ = 0;
    int64_t pad_ = 0;
    int64_t lead = 0;
    std::vector<int16_t> scratch;
    std::array<uint8_t, 256> registers_{};
};

}  // namespace quorvane
