// The shell's SDL devices: the sound output device (one float stereo stream that mixes
// the effects mixer, the OPL2 stream and FluidSynth's General MIDI) and the game
// controllers. No toolkit header leaves this pair of files.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/AudioScheduler.h"
#include "host/GamepadInput.h"
#include "host/HostLog.h"
#include "host/MIDIOutput.h"
#include "host/SoundOutput.h"

namespace quorvane {

struct SDLAudioOptions {
    // The General MIDI sound font (.sf2).
    std::string soundFont;
    // Diagnostic recordings: everything heard, and the General MIDI music alone, each
    // `tapSeconds` long from the device's `startTaps` (the game's first tick) on.
    std::optional<std::string> audioTap;
    std::optional<std::string> musicTap;
    double tapSeconds = 45;
};

// Starts SDL's audio and controller subsystems once; false when neither starts.
bool startSDL();

// The output device over the scheduler's sources and the MIDI queue.
std::unique_ptr<AudioDevice> makeSDLAudioDevice(AudioScheduler& scheduler, std::shared_ptr<MIDIOutput> midi,
                                                const SDLAudioOptions& options, std::shared_ptr<HostLog> log);

// SDL's game controllers: the current one is the one with the latest input, else the
// first opened; triggers count as pressed past half travel. Buttons are named as the
// current controller's kind prints them (SDL knows Xbox, PlayStation and Nintendo
// Switch controllers); other controllers leave the buttons their own titles.
class SDLControllers final : public ControllerSource {
public:
    SDLControllers();
    ~SDLControllers() override;
    SDLControllers(const SDLControllers&) = delete;
    SDLControllers& operator=(const SDLControllers&) = delete;

    // Handles SDL's pending events: controllers added and removed, which controller
    // had input last, and audio devices lost or added (`onAudioDevice` then runs).
    void pump();
    std::optional<PadState> read() override;
    std::optional<std::string> buttonName(PadButton button) override;

    std::function<void(bool lost)> onAudioDevice;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane
