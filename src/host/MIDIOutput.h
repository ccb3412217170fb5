// MIDIOutput: General MIDI messages placed at exact sample frames of the output. The
// scheduler hands each message with a delay in seconds (`send`); the delay becomes a
// whole number of output frames, and the render thread, rendering a block of the
// synthesizer, stops at each due message's frame, applies it and renders on, so a
// note starts on its frame whatever the device's block size.
//
// The synthesizer may join late: its sound font is loaded only once the music first
// needs an instrument (`onNeeded`), and while it loads the render thread `hold`s: the
// clock runs on and every message waits. When it joins, an overdue note would be lost
// or crowded against the next; instead the music's timeline starts behind the device's
// by a lag that makes the earliest waiting note sound at once and keeps every message
// at its distance from the others (the song plays whole, only later). The lag ends
// when the music falls silent (nothing queued, no note held): the next message is
// placed on the device's own timeline again.
//
// Lifecycle: the sound output makes one for the run and shares it with the scheduler
// (as its `MIDISynth`) and with its device's render callback. `send` runs on the main
// thread, `render` and `hold` on the render thread; one lock guards the queue, the
// clock and the lag.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "host/AudioScheduler.h"

namespace quorvane {

// A General MIDI synthesizer's channel-voice operations.
class MIDIReceiver {
public:
    virtual ~MIDIReceiver() = default;
    virtual void noteOn(int channel, int key, int velocity) = 0;
    virtual void noteOff(int channel, int key) = 0;
    virtual void keyPressure(int channel, int key, int value) = 0;
    virtual void controlChange(int channel, int control, int value) = 0;
    virtual void programChange(int channel, int program) = 0;
    virtual void channelPressure(int channel, int value) = 0;
    // 0...16383, 8192 the centre.
    virtual void pitchBend(int channel, int value) = 0;
};

struct MIDIDecoder {
    // Applies one channel-voice message (status byte first). A note-on with velocity 0
    // is a note-off; messages cut short, without a status byte, or of the system
    // class are ignored.
    static void apply(std::span<const uint8_t> message, MIDIReceiver& receiver);
};

class MIDIOutput final : public MIDISynth {
public:
    // Frames after now for a delay in seconds at an output rate: negative delays are
    // now; halves round away from zero.
    static int64_t delayFrames(double after, double rate);

    MIDIOutput() = default;
    MIDIOutput(const MIDIOutput&) = delete;
    MIDIOutput& operator=(const MIDIOutput&) = delete;

    // MIDISynth: queued at the rendered frame count plus the delay (and the lag).
    void send(const std::vector<uint8_t>& bytes, double after) override;

    // Runs once, on the thread of `send`, when the first message arrives that needs the
    // synthesizer's instruments (any but the silencing controllers 120, 121 and 123);
    // at once when one already has.
    void onNeeded(std::function<void()> needed);
    bool needed() const;

    // The synthesizer's output rate (the device's); delays before it is known are 0.
    void setRate(double rate);
    double rate() const;

    // Renders `frames` frames: `renderSpan(offset, count)` for the stretches between
    // due messages, each message applied to `receiver` at its frame.
    void render(int64_t frames, const std::function<void(int64_t offset, int64_t count)>& renderSpan,
                MIDIReceiver& receiver);
    // The synthesizer is not ready: `frames` pass with no message applied or dropped.
    void hold(int64_t frames);
    // Frames rendered (or held) so far.
    int64_t clock() const;
    size_t queued() const;
    // Frames by which the music's timeline runs behind the device's.
    int64_t lag() const;

private:
    struct Event {
        int64_t frame = 0;
        std::vector<uint8_t> bytes;
    };

    // A note-on or note-off (or a silencing controller) changes which notes sound.
    void track(const std::vector<uint8_t>& bytes);
    bool silent() const;

    mutable std::mutex lock_;
    std::vector<Event> events_;  // by frame, in the order sent within a frame
    int64_t clock_ = 0;
    double rate_ = 0;
    int64_t lag_ = 0;
    bool held_ = false;  // the last block was held: the next render joins
    std::array<std::bitset<128>, 16> sounding_{};
    std::function<void()> needed_;
    bool wasNeeded_ = false;
};

}  // namespace quorvane
