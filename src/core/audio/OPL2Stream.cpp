// OPL2 stream: the render loop generates up to the next due write, applies it, and goes
// on, so that every write takes effect at its exact sample.
#include "core/audio/OPL2Stream.h"

namespace quorvane {

void OPL2Stream::reset(int64_t newPad, int64_t from) {
    const std::lock_guard guard(lock);
    chip = OPL2();
    registers_.fill(0);
    queue.clear();
    head = 0;
    clock_ = 0;
    // A write stamped `from` falls due at `newPad` on the zeroed clock: with 4617 and 1200, pad_
    // is 3417.
    pad_ = newPad - from;
    lead = newPad;
}

void OPL2Stream::keepUp(int64_t sample) {
    const std::lock_guard guard(lock);
    // The pad is added at render time, so raising it also delays writes already queued. With
    // clock_ 10000, lead 4617, pad_ 3417 and sample 6000, 9417 is late, so pad_ becomes 8617.
    if (sample + pad_ < clock_) pad_ = clock_ + lead - sample;
}

void OPL2Stream::push(const std::vector<AdLibSequencer::Write>& writes) {
    if (writes.empty()) return;
    const std::lock_guard guard(lock);
    queue.insert(queue.end(), writes.begin(), writes.end());
}

void OPL2Stream::render(float* into, int64_t count) {
    const std::lock_guard guard(lock);
    scratch.clear();
    const int64_t end = clock_ + count;
    const int64_t size = int64_t(queue.size());
    while (clock_ < end) {
        // Only the front is tested, so a write waits behind those queued before it; overdue ones
        // apply at once.
        while (head < size && queue[size_t(head)].sample + pad_ <= clock_) {
            chip.write(queue[size_t(head)].reg, queue[size_t(head)].value);
            registers_[queue[size_t(head)].reg] = queue[size_t(head)].value;
            ++head;
        }
        int64_t next = end;
        // Due writes are gone by now, so `next` lies past clock_ and the loop advances.
        if (head < size && queue[size_t(head)].sample + pad_ < end) next = queue[size_t(head)].sample + pad_;
        chip.generate(next - clock_, scratch);
        clock_ = next;
    }
    // Erasing shifts the remaining writes, so it waits for a large batch.
    if (head > compactAfter) {
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(head));
        head = 0;
    }
    // The generated stretches add up to `count`, one sample per output; -32768 becomes -1.
    for (int64_t i = 0; i < count; ++i) into[i] = float(scratch[size_t(i)]) * (1.0f / 32768.0f);
}

int64_t OPL2Stream::clock() const {
    const std::lock_guard guard(lock);
    return clock_;
}

int64_t OPL2Stream::pad() const {
    const std::lock_guard guard(lock);
    return pad_;
}

int64_t OPL2Stream::queued() const {
    const std::lock_guard guard(lock);
    return int64_t(queue.size());
}

std::array<uint8_t, 256> OPL2Stream::registers() const {
    const std::lock_guard guard(lock);
    return registers_;
}

}  // namespace quorvane
