// General MIDI messages at exact output frames, and their decoding to synthesizer calls.
#include "host/MIDIOutput.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

void MIDIDecoder::apply(std::span<const uint8_t> m, MIDIReceiver& r) {
    // A message must begin with its own channel status byte: running status isn't supported, and
    // system messages (0xF0 and up) are ignored.
    if (m.empty() || m[0] < 0x80 || m[0] >= 0xF0) return;
    const int channel = m[0] & 0x0F;
    const int kind = m[0] & 0xF0;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    // Shorter input is dropped; extra bytes are ignored.
    const size_t length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    if (m.size() < length) return;
    const int a = m[1] & 0x7F;
    const int b = length == 3 ? (m[2] & 0x7F) : 0;
    switch (kind) {
    case 0x80: r.noteOff(channel, a); break;
    // By MIDI convention a note-on with velocity 0 is a note-off.
    case 0x90: b == 0 ? r.noteOff(channel, a) : r.noteOn(channel, a, b); break;
    case 0xA0: r.keyPressure(channel, a, b); break;
    case 0xB0: r.controlChange(channel, a, b); break;
    case 0xC0: r.programChange(channel, a); break;
    case 0xD0: r.channelPressure(channel, a); break;
    // The low seven bits come first: E0 00 40 gives 0 | (64 << 7) = 8192, the centre of 0 to
    // 16383.
    case 0xE0: r.pitchBend(channel, a | (b << 7)); break;
    default: break;
    }
}

int64_t MIDIOutput::delayFrames(double after, double rate) {
    const double frames = std::max(after, 0.0) * rate;
    // Catches NaN, which std::max lets through, and values that won't fit in int64_t; both mean no
    // delay. Ordinarily 0.01 s at 44100 gives 441 frames.
    if (!std::isfinite(frames) || frames > 9.0e18) return 0;
    return int64_t(std::llround(frames));
}

namespace {

// All Sound Off, Reset All Controllers, All Notes Off: they need no instrument.
bool silencing(const std::vector<uint8_t>& m) {
    return m.size() >= 2 && (m[0] & 0xF0) == 0xB0 && (m[1] == 120 || m[1] == 121 || m[1] == 123);
}

// Masks the velocity as the decoder does, so both agree on what starts a note.
bool noteOn(const std::vector<uint8_t>& m) { return m.size() >= 3 && (m[0] & 0xF0) == 0x90 && (m[2] & 0x7F) != 0; }

}  // namespace

void MIDIOutput::send(const std::vector<uint8_t>& bytes, double after) {
    std::function<void()> needed;
    {
        std::lock_guard guard(lock_);
        // The music fell silent since the lag began: it may take up its own time again.
        if (lag_ != 0 && !held_ && events_.empty() && silent()) lag_ = 0;
        // An absolute frame: with clock_ 1000, lag_ 200 and a delay of 441 the message is due at
        // 1641.
        const int64_t frame = clock_ + lag_ + delayFrames(after, rate_);
        // upper_bound places a message after those due at the same frame, so a program change sent
        // before its note still precedes it.
        const auto at = std::upper_bound(events_.begin(), events_.end(), frame,
                                         [](int64_t f, const Event& e) { return f < e.frame; });
        events_.insert(at, Event{frame, bytes});
        // Fires once, on the first message that isn't silencing. The callback is moved out and run
        // after the lock is released.
        if (!wasNeeded_ && !silencing(bytes)) {
            wasNeeded_ = true;
            needed = std::move(needed_);
        }
    }
    if (needed) needed();
}

void MIDIOutput::onNeeded(std::function<void()> needed) {
    {
        std::lock_guard guard(lock_);
        // An empty function is stored even when the need has already arisen, so the call below
        // never meets one.
        if (!wasNeeded_ || !needed) {
            needed_ = std::move(needed);
            return;
        }
    }
    // Already needed (a synthesizer made after the music began): at once.
    needed();
}

bool MIDIOutput::needed() const {
    std::lock_guard guard(lock_);
    return wasNeeded_;
}

void MIDIOutput::track(const std::vector<uint8_t>& m) {
    if (m.size() < 2 || m[0] < 0x80 || m[0] >= 0xF0) return;
    std::bitset<128>& channel = sounding_[m[0] & 0x0F];
    const int kind = m[0] & 0xF0;
    // Reset All Controllers (121) leaves notes sounding, so it doesn't clear the channel.
    if (kind == 0xB0 && silencing(m) && m[1] != 121) channel.reset();
    if (m.size() < 3) return;
    if (kind == 0x80 || (kind == 0x90 && (m[2] & 0x7F) == 0)) channel.reset(m[1] & 0x7F);
    else if (kind == 0x90) channel.set(m[1] & 0x7F);
}

// Knows only messages already rendered, which is why send also requires an empty queue.
bool MIDIOutput::silent() const {
    return std::all_of(sounding_.begin(), sounding_.end(), [](const std::bitset<128>& c) { return c.none(); });
}

void MIDIOutput::hold(int64_t frames) {
    std::lock_guard guard(lock_);
    // Time passes without consuming the queue, so queued messages can become overdue; render makes
    // up for that on the next block.
    clock_ += frames;
    held_ = true;
}

int64_t MIDIOutput::lag() const {
    std::lock_guard guard(lock_);
    return lag_;
}

void MIDIOutput::setRate(double rate) {
    std::lock_guard guard(lock_);
    rate_ = rate;
}

double MIDIOutput::rate() const {
    std::lock_guard guard(lock_);
    return rate_;
}

// Holds lock_ for the whole block, including the calls to renderSpan and the receiver, so senders
// wait until it ends.
void MIDIOutput::render(int64_t frames, const std::function<void(int64_t, int64_t)>& renderSpan,
                        MIDIReceiver& receiver) {
    std::lock_guard guard(lock_);
    if (held_) {
        // Joining after a hold: an overdue first note sounds now, the rest keep their
        // distance from it; messages before it (programs, controllers) apply at once.
        held_ = false;
        const auto first = std::find_if(events_.begin(), events_.end(), [](const Event& e) { return noteOn(e.bytes); });
        if (first != events_.end() && first->frame < clock_) {
            // With clock_ 5000, a first note due at 3000 and another at 3441, late is 2000 and
            // they move to 5000 and 5441. The equal shift keeps the queue sorted, and lag_ carries
            // it to later sends.
            const int64_t late = clock_ - first->frame;
            for (Event& e : events_) e.frame += late;
            lag_ += late;
        }
    }
    int64_t done = 0;
    size_t next = 0;
    while (done < frames) {
        // Messages due at or before this frame (late ones included) go first.
        while (next < events_.size() && events_[next].frame <= clock_ + done) {
            MIDIDecoder::apply(events_[next].bytes, receiver);
            track(events_[next].bytes);
            ++next;
        }
        int64_t end = frames;
        // Ends the span at the next message. In a 512-frame block with a message at offset 100,
        // the spans are (0, 100) and (100, 412). That message lies beyond done, so no span is
        // empty.
        if (next < events_.size()) end = std::min(end, events_[next].frame - clock_);
        renderSpan(done, end - done);
        done = end;
    }
    // Removes only what was applied; a message due exactly at the block's end waits for the next
    // block.
    events_.erase(events_.begin(), events_.begin() + std::ptrdiff_t(next));
    clock_ += frames;
}

int64_t MIDIOutput::clock() const {
    std::lock_guard guard(lock_);
    return clock_;
}

size_t MIDIOutput::queued() const {
    std::lock_guard guard(lock_);
    return events_.size();
}

}  // namespace quorvane
