// MIDIOutput: General MIDI messages placed at exact sample frames of the output. The
// scheduler hands each message with a delay in seconds (`send`); the delay becomes a
// whole number of output frames, and the render thread, rendering a block of the
// synthesizer, stops at each due message's frame, applies it and renders on, so a
// note starts on its frame whatever the device's block size.
//
// Lifecycle: the sound output makes one for the run and shares it with the scheduler
// (as its `MIDISynth`) and with its device's render callback. `send` runs on the main
// thread, `render` on the render thread; one lock guards the queue and the clock.
#pragma once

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

    // MIDISynth: queued at the rendered frame count plus the delay.
    void send(const std::vector<uint8_t>& bytes, double after) override;

    // The synthesizer's output rate (the device's); delays before it is known are 0.
    void setRate(double rate);
    double rate() const;

    // Renders `frames` frames: `renderSpan(offset, count)` for the stretches between
    // due messages, each message applied to `receiver` at its frame.
    void render(int64_t frames, const std::function<void(int64_t offset, int64_t count)>& renderSpan,
                MIDIReceiver& receiver);
    // Frames rendered so far.
    int64_t clock() const;
    size_t queued() const;

private:
    struct Event {
        int64_t frame = 0;
        std::vector<uint8_t> bytes;
    };

    mutable std::mutex lock_;
    std::vector<Event> events_;  // by frame, in the order sent within a frame
    int64_t clock_ = 0;
    double rate_ = 0;
};

}  // namespace quorvane
