// SDL audio output with FluidSynth for General MIDI, and SDL game controllers.
//
// The audio callback pulls the effects mixer's 22,050 Hz samples and the OPL2 stream's
// 49,716 Hz samples through SDL's own audio streams to the device rate, renders
// FluidSynth at the device rate with every MIDI message applied at its frame, mixes the
// three and applies the volume. The callback touches only those sources (each guards
// itself), its own buffers and the taps.
#include "app/SDLDevices.h"

#include <SDL.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "host/AudioTap.h"

namespace quorvane {
namespace {

constexpr int deviceRate = 48000;
constexpr int sourceChunk = 512;

class FluidReceiver final : public MIDIReceiver {
public:
    explicit FluidReceiver(fluid_synth_t* synth) : synth_(synth) {}
    void noteOn(int c, int k, int v) override { fluid_synth_noteon(synth_, c, k, v); }
    void noteOff(int c, int k) override { fluid_synth_noteoff(synth_, c, k); }
    void keyPressure(int c, int k, int v) override { fluid_synth_key_pressure(synth_, c, k, v); }
    void controlChange(int c, int n, int v) override { fluid_synth_cc(synth_, c, n, v); }
    void programChange(int c, int p) override { fluid_synth_program_change(synth_, c, p); }
    void channelPressure(int c, int v) override { fluid_synth_channel_pressure(synth_, c, v); }
    void pitchBend(int c, int v) override { fluid_synth_pitch_bend(synth_, c, v); }

private:
    fluid_synth_t* synth_;
};

class SDLAudioDevice final : public AudioDevice {
public:
    SDLAudioDevice(AudioScheduler& scheduler, std::shared_ptr<MIDIOutput> midi, const SDLAudioOptions& options,
                   std::shared_ptr<HostLog> log)
        : scheduler_(scheduler), midi_(std::move(midi)), log_(std::move(log)), soundFont_(options.soundFont) {
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", deviceRate);
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        midi_->setRate(deviceRate);
        // The sound font is read only once the music needs an instrument, and off the
        // main thread: FluidSynth reads the whole General MIDI font (150 MB for Debian's)
        // into memory, seconds of work that would otherwise hold the window's first
        // picture, and memory a game played with AdLib music or none never needs.
        midi_->onNeeded([this] { loadSoundFont(); });
        const int64_t budget = AudioTap::budget(options.tapSeconds, deviceRate, 2);
        if (options.musicTap) musicTap_ = AudioTap::open(*options.musicTap, deviceRate, 2, budget);
        if (options.audioTap) tap_ = AudioTap::open(*options.audioTap, deviceRate, 2, budget);
        tapsFinished_.store(!tap_ && !musicTap_);
        effects_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 1, deviceRate);
        opl_ = SDL_NewAudioStream(AUDIO_F32SYS, 1, 49716, AUDIO_F32SYS, 1, deviceRate);
    }
    ~SDLAudioDevice() override {
        midi_->onNeeded(nullptr);
        stop();
        if (loader_.joinable()) loader_.join();
        // The taps finish their files (header and rename) when they go.
        tap_.reset();
        musicTap_.reset();
        if (effects_) SDL_FreeAudioStream(effects_);
        if (opl_) SDL_FreeAudioStream(opl_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool start(std::string& error) override {
        if (!effects_ || !opl_) {
            error = "the audio resamplers could not be made";
            return false;
        }
        if (!device_) {
            SDL_AudioSpec want{};
            want.freq = deviceRate;
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            want.samples = 1024;
            want.callback = [](void* self, Uint8* out, int bytes) {
                static_cast<SDLAudioDevice*>(self)->render(reinterpret_cast<float*>(out), bytes / 8);
            };
            want.userdata = this;
            SDL_AudioSpec have{};
            if (!SDL_WasInit(SDL_INIT_AUDIO)) {
                error = "no audio driver";
                return false;
            }
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!device_) {
                error = SDL_GetError();
                return false;
            }
        }
        SDL_PauseAudioDevice(device_, 0);
        return running();
    }
    void pause() override {
        if (device_) SDL_PauseAudioDevice(device_, 1);
    }
    void stop() override {
        if (device_) SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    bool running() const override { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }
    double outputRate() const override { return device_ ? double(deviceRate) : 0.0; }
    void setVolume(float volume) override { volume_.store(volume); }
    void startTaps() override { tapping_.store(true); }
    bool tapsFinished() const override { return tapsFinished_.load(); }

    // The device went away: closed, so the next start opens a device again.
    void lost() { stop(); }
    SDL_AudioDeviceID id() const { return device_; }

private:
    enum class Font { unneeded, loading, ready, failed };

    // Makes the synthesizer and loads the sound font on a thread of its own; the render
    // thread takes the synthesizer over once `font_` says ready, and until then holds
    // the MIDI queue. Main thread, once.
    void loadSoundFont() {
        font_.store(Font::loading);
        if (log_) log_->info("audio", "music sound bank loading " + soundFont_);
        loader_ = std::thread([this] {
            const auto began = std::chrono::steady_clock::now();
            fluid_synth_t* synth = settings_ ? new_fluid_synth(settings_) : nullptr;
            const int id = synth ? fluid_synth_sfload(synth, soundFont_.c_str(), 1) : FLUID_FAILED;
            if (id == FLUID_FAILED) {
                if (log_) {
                    char line[80];
                    std::snprintf(line, sizeof line, "music sound bank load failed: %d", id);
                    log_->error("audio", line + (": " + soundFont_));
                }
                // The music plays on without its sound; messages are taken and dropped.
                if (synth) delete_fluid_synth(synth);
                font_.store(Font::failed);
                return;
            }
            synth_ = synth;
            receiver_ = std::make_unique<FluidReceiver>(synth_);
            if (log_) {
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
                char line[80];
                std::snprintf(line, sizeof line, "music sound bank loaded in %.2f s", took.count());
                log_->info("audio", line);
            }
            font_.store(Font::ready);
        });
    }

    // `frames` mono floats at the output rate from a stream fed by `produce`.
    template <typename Produce>
    void pull(SDL_AudioStream* stream, float* into, int frames, Produce produce) {
        const int bytes = frames * int(sizeof(float));
        while (SDL_AudioStreamAvailable(stream) < bytes) {
            if (!produce(stream)) break;
        }
        const int got = SDL_AudioStreamGet(stream, into, bytes);
        const int have = got > 0 ? got / int(sizeof(float)) : 0;
        std::fill(into + have, into + frames, 0.0f);
    }

    void render(float* out, int frames) {
        if (size_t(frames) > fx_.size()) {
            fx_.resize(size_t(frames));
            fm_.resize(size_t(frames));
            left_.resize(size_t(frames));
            right_.resize(size_t(frames));
        }
        pull(effects_, fx_.data(), frames, [this](SDL_AudioStream* s) {
            int16_t chunk[sourceChunk];
            scheduler_.mixer().render(std::span<int16_t>(chunk, sourceChunk));
            return SDL_AudioStreamPut(s, chunk, sizeof chunk) == 0;
        });
        pull(opl_, fm_.data(), frames, [this](SDL_AudioStream* s) {
            float chunk[sourceChunk];
            scheduler_.opl().render(chunk, sourceChunk);
            return SDL_AudioStreamPut(s, chunk, sizeof chunk) == 0;
        });
        std::fill(left_.begin(), left_.begin() + frames, 0.0f);
        std::fill(right_.begin(), right_.begin() + frames, 0.0f);
        const Font font = font_.load();
        if (font == Font::ready) {
            midi_->render(
                frames,
                [this](int64_t offset, int64_t count) {
                    fluid_synth_write_float(synth_, int(count), left_.data(), int(offset), 1, right_.data(),
                                            int(offset), 1);
                },
                *receiver_);
        } else if (font == Font::loading) {
            midi_->hold(frames);
        } else {
            midi_->render(frames, [](int64_t, int64_t) {}, nullReceiver_);
        }
        const bool tapping = tapping_.load();
        // The music tap records the synthesizer from when it plays: while its font
        // loads, the music waits and so does the recording of it.
        if (tapping && font != Font::loading && musicTap_ && musicTap_->isOpen()) {
            for (int i = 0; i < frames; ++i) {
                out[2 * i] = left_[size_t(i)];
                out[2 * i + 1] = right_[size_t(i)];
            }
            musicTap_->write(out, frames);
        }
        const float volume = volume_.load();
        for (int i = 0; i < frames; ++i) {
            const float mono = fx_[size_t(i)] + fm_[size_t(i)];
            out[2 * i] = (mono + left_[size_t(i)]) * volume;
            out[2 * i + 1] = (mono + right_[size_t(i)]) * volume;
        }
        if (tapping && tap_ && tap_->isOpen()) tap_->write(out, frames);
        if (tapping && !(tap_ && tap_->isOpen()) && !(musicTap_ && musicTap_->isOpen())) tapsFinished_.store(true);
    }

    struct NullReceiver final : MIDIReceiver {
        void noteOn(int, int, int) override {}
        void noteOff(int, int) override {}
        void keyPressure(int, int, int) override {}
        void controlChange(int, int, int) override {}
        void programChange(int, int) override {}
        void channelPressure(int, int) override {}
        void pitchBend(int, int) override {}
    };

    AudioScheduler& scheduler_;
    std::shared_ptr<MIDIOutput> midi_;
    std::shared_ptr<HostLog> log_;
    std::string soundFont_;
    fluid_settings_t* settings_ = nullptr;
    // Written by the loader thread before it stores `Font::ready`; read by the render
    // thread only after it has seen that.
    fluid_synth_t* synth_ = nullptr;
    std::unique_ptr<FluidReceiver> receiver_;
    std::atomic<Font> font_{Font::unneeded};
    std::thread loader_;
    NullReceiver nullReceiver_;
    std::unique_ptr<AudioTap> tap_;
    std::unique_ptr<AudioTap> musicTap_;
    SDL_AudioStream* effects_ = nullptr;
    SDL_AudioStream* opl_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    std::atomic<float> volume_{1.0f};
    // Set by the main thread when the game's first tick has run; the taps record from
    // the next block on. `tapsFinished_` is set by the render thread once every tap
    // has closed its file (and from the start when there is none).
    std::atomic<bool> tapping_{false};
    std::atomic<bool> tapsFinished_{true};
    std::vector<float> fx_ = std::vector<float>(8192);
    std::vector<float> fm_ = std::vector<float>(8192);
    std::vector<float> left_ = std::vector<float>(8192);
    std::vector<float> right_ = std::vector<float>(8192);
};

SDLAudioDevice* theDevice = nullptr;

}  // namespace

bool startSDL() {
    // Each subsystem on its own: a machine without sound still has its controllers.
    static const bool started = [] {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        const bool controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return controllers || audio;
    }();
    return started;
}

std::unique_ptr<AudioDevice> makeSDLAudioDevice(AudioScheduler& scheduler, std::shared_ptr<MIDIOutput> midi,
                                                const SDLAudioOptions& options, std::shared_ptr<HostLog> log) {
    auto device = std::make_unique<SDLAudioDevice>(scheduler, std::move(midi), options, std::move(log));
    theDevice = device.get();
    return device;
}

struct SDLControllers::Impl {
    // Opened controllers by joystick instance id, in the order opened.
    std::vector<std::pair<SDL_JoystickID, SDL_GameController*>> open;
    std::optional<SDL_JoystickID> latest;

    void add(int index) {
        if (!SDL_IsGameController(index)) return;
        SDL_GameController* c = SDL_GameControllerOpen(index);
        if (!c) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        for (const auto& [known, controller] : open)
            if (known == id) {
                SDL_GameControllerClose(c);
                return;
            }
        open.emplace_back(id, c);
    }
    void remove(SDL_JoystickID id) {
        for (auto it = open.begin(); it != open.end(); ++it)
            if (it->first == id) {
                SDL_GameControllerClose(it->second);
                open.erase(it);
                break;
            }
        if (latest == id) latest.reset();
    }
    SDL_GameController* current() const {
        for (const auto& [id, c] : open)
            if (latest == id) return c;
        return open.empty() ? nullptr : open.front().second;
    }
};

SDLControllers::SDLControllers() : impl_(std::make_unique<Impl>()) {
    if (!startSDL() || !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) impl_->add(i);
}

SDLControllers::~SDLControllers() {
    for (const auto& [id, c] : impl_->open) SDL_GameControllerClose(c);
}

void SDLControllers::pump() {
    if (!startSDL()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: impl_->add(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: impl_->remove(e.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN: impl_->latest = e.cbutton.which; break;
        case SDL_CONTROLLERAXISMOTION:
            if (std::abs(int(e.caxis.value)) > 8000) impl_->latest = e.caxis.which;
            break;
        case SDL_AUDIODEVICEREMOVED:
            if (!e.adevice.iscapture && theDevice && e.adevice.which == theDevice->id()) {
                theDevice->lost();
                if (onAudioDevice) onAudioDevice(true);
            }
            break;
        case SDL_AUDIODEVICEADDED:
            if (!e.adevice.iscapture && onAudioDevice) onAudioDevice(false);
            break;
        default: break;
        }
    }
}

std::optional<std::string> SDLControllers::buttonName(PadButton button) {
    SDL_GameController* c = impl_->current();
    if (!c) return std::nullopt;
    std::optional<PadFamily> family;
    switch (SDL_GameControllerGetType(c)) {
        case SDL_CONTROLLER_TYPE_XBOX360: family = PadFamily::xbox360; break;
        case SDL_CONTROLLER_TYPE_XBOXONE: family = PadFamily::xboxOne; break;
        case SDL_CONTROLLER_TYPE_PS3: family = PadFamily::playStation3; break;
        case SDL_CONTROLLER_TYPE_PS4: family = PadFamily::playStation4; break;
        case SDL_CONTROLLER_TYPE_PS5: family = PadFamily::playStation5; break;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
            family = PadFamily::nintendoSwitch;
            // SDL reports these face buttons by their printed letters unless told to go
            // by position; by position, the bottom button is printed B, the left one Y.
            if (!SDL_GetHintBoolean(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, SDL_TRUE)) {
                if (button == PadButton::a) button = PadButton::b;
                else if (button == PadButton::b) button = PadButton::a;
                else if (button == PadButton::x) button = PadButton::y;
                else if (button == PadButton::y) button = PadButton::x;
            }
            break;
        default: break;
    }
    if (!family) return std::nullopt;
    return std::string(label(*family, button));
}

std::optional<PadState> SDLControllers::read() {
    SDL_GameController* c = impl_->current();
    if (!c) return std::nullopt;
    PadState s;
    auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    // Triggers run 0...32767: pressed past half travel.
    auto trigger = [c](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a) > 16384; };
    s.pressed = {button(SDL_CONTROLLER_BUTTON_A),
                 button(SDL_CONTROLLER_BUTTON_B),
                 button(SDL_CONTROLLER_BUTTON_X),
                 button(SDL_CONTROLLER_BUTTON_Y),
                 button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
                 button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
                 trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                 trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
                 button(SDL_CONTROLLER_BUTTON_LEFTSTICK),
                 button(SDL_CONTROLLER_BUTTON_RIGHTSTICK),
                 button(SDL_CONTROLLER_BUTTON_START),
                 button(SDL_CONTROLLER_BUTTON_BACK)};
    s.dpadX = double(int(button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) - int(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)));
    s.dpadY = double(int(button(SDL_CONTROLLER_BUTTON_DPAD_UP)) - int(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)));
    // SDL's stick y grows downwards; the game's grows upwards.
    auto axis = [c](SDL_GameControllerAxis a) {
        return std::clamp(double(SDL_GameControllerGetAxis(c, a)) / 32767.0, -1.0, 1.0);
    };
    s.stickX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    s.stickY = -axis(SDL_CONTROLLER_AXIS_LEFTY);
    return s;
}

}  // namespace quorvane
