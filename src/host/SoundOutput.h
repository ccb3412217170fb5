// SoundOutput: the desktop shell's sound output, the `HostAudio` the host drives. It owns
// the `AudioScheduler` (which turns the world's sound and music logs into mixer
// commands, OPL2 writes and MIDI messages once per tick) and one output device, which
// plays the effects mixer (22,050 Hz), the OPL2 stream (49,716 Hz) and the General MIDI
// synthesizer at once. Here lives only the state machine of the device:
//
//   idle     (not wanted, never started)  -> a session start, newGame, setPaused(false)
//   running  (wanted, device running)     -> setPaused(true), stop(), device loss
//   paused   (not wanted, device paused)  -> setPaused(false)
//   stopped  (not wanted, device stopped) -> newGame, setPaused(false)
//   wanted but not running (a failed start or a lost device) -> the next resume()
//
// The device itself (SDL in the program, a fake in tests) is an `AudioDevice`.
//
// Lifecycle: the program makes one for the whole run; the device is made once by the
// factory given to the constructor, over the scheduler it will render from. Main
// thread only; the device's render thread touches only the scheduler's mixer and OPL2
// stream and the MIDI queue, which guard themselves.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/AudioScheduler.h"
#include "host/HostAudio.h"
#include "host/HostLog.h"

namespace quorvane {

// The platform's audio output device.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device when it is not open and starts playback. False with the reason
    // when that fails; the device is then not running.
    virtual bool start(std::string& error) = 0;
    // Stops pulling samples, keeping the device open and the sources' state.
    virtual void pause() = 0;
    // Stops playback and closes the device.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    // The device's output sample rate in Hz (0 before it was first opened).
    virtual double outputRate() const = 0;
    // The volume of everything heard: 1 or, muted, 0.
    virtual void setVolume(float volume) = 0;
    // The device's diagnostic recordings (taps), where it makes them: they record from
    // `startTaps` on, and `tapsFinished` tells once each has recorded its length (at
    // once when there are none). Called from the main thread.
    virtual void startTaps() {}
    virtual bool tapsFinished() const { return true; }
};

class SoundOutput final : public HostAudio {
public:
    using DeviceFactory = std::function<std::unique_ptr<AudioDevice>(AudioScheduler&)>;

    SoundOutput(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log, const DeviceFactory& makeDevice);
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // HostAudio.
    bool muted() const override { return muted_; }
    void setMuted(bool muted) override;
    void newGame(const GameFolder& game, int musicLevel, std::optional<MusicArrangement> device,
                 World& world) override;
    void setMusicDevice(std::optional<MusicArrangement> device, World* world) override;
    void sync(World& world) override;
    void setPaused(bool paused) override;
    void stop() override;
    bool tapsFinished() const override { return device_->tapsFinished(); }
    std::optional<std::string> startFailure() const override { return startFailure_; }

    // Starts the device when it should run and does not.
    void resume();
    // The device was lost or came back (or its configuration changed): it runs again
    // when it should.
    void deviceChanged();

    bool wanted() const { return wanted_; }
    AudioScheduler& scheduler() { return scheduler_; }
    AudioDevice& device() { return *device_; }

private:
    std::shared_ptr<HostLog> log_;
    AudioScheduler scheduler_;
    std::unique_ptr<AudioDevice> device_;
    bool wanted_ = false;
    bool muted_ = false;
    bool tapsStarted_ = false;
    double loggedRate_ = 0;  // the output rate last written at info level; 0: none yet
    std::optional<std::string> startFailure_;
};

}  // namespace quorvane
