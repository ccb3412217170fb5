// SoundMixer: turns the world's sound logs into one stream of 16-bit mono samples at
// 22,050 per second; the only place where effect and speech samples become audio.
//
// Two threads share it. The main thread, once per game tick through the host's audio
// scheduler, calls `keepUp` and then `sync` with the world, and `reset` when a session
// starts; the audio device pulls samples with `render` on its own thread. One lock
// guards every field; each game-side operation holds it for one log entry, `render` for
// one buffer. `playhead` alone is read without it.
//
// Time: game tick t sounds at frame(t) = origin + rint(t / 30 * 22050). `playhead` is
// the frame of the next sample the device receives; the host keeps `origin` ahead of it
// so that every placed frame is still to be played.
//
// Lifecycle: one mixer lives as long as the host's audio scheduler and serves every
// session in turn; `reset` forgets the previous session's voices and log positions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/SoundBank.h"

namespace quorvane {

class World;

class SoundMixer {
public:
    static constexpr int64_t rate = 22050;  // samples per second

    // How many entries of each world log have been taken.
    struct Fed {
        size_t log = 0;
        size_t volumes = 0;
        size_t rates = 0;
        size_t stops = 0;
        size_t sfx = 0;
        size_t releases = 0;

        bool operator==(const Fed&) const = default;
    };

    explicit SoundMixer(int64_t origin = 0);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Drops every voice, forgets the log positions and the effects-level history, and
    // places tick `tick` (the session's first: 0 for a new game, the saved game's for a
    // loaded one) `pad` frames after the last rendered one.
    void reset(int64_t pad, int64_t tick = 0);
    // When the frame of `tick` is already behind the playhead, moves `origin` so that the
    // tick sounds `pad` frames after it; otherwise nothing.
    void keepUp(int64_t tick, int64_t pad);
    // Takes the new entries of the world's six sound logs, in the order effects level,
    // started sounds, volumes, rates, releases, stops.
    void sync(const World& world);

    // The single operations `sync` is made of; each takes the lock for itself.
    void setLevel(int64_t tick, int64_t sfx);
    // Starts a voice of the sample with that PCM; a PCM of 0 or 1 samples starts none.
    // A voice `age` ticks old (one taken up again after a load) sounds from the tick on
    // as it would have sounded had it begun `age` ticks before it.
    void play(const SoundSample& sample, std::vector<int8_t> pcm, int64_t tick, int64_t volume, int64_t pitch,
              int64_t handle, bool looped, int64_t age = 0);
    // These act on the newest voice of the handle; nothing when it has none.
    void setVolume(int64_t handle, int64_t tick, int64_t volume);
    void setRate(int64_t handle, int64_t tick, int64_t rate);
    void stop(int64_t handle, int64_t tick);
    void release(int64_t handle, int64_t tick);

    // Fills `into` with the next frames and advances the playhead by its size. Called on
    // the audio thread; allocates only when the mixing buffer must grow.
    void render(std::span<int16_t> into);
    // Frames rendered so far; read without the lock.
    int64_t playhead() const { return playhead_.load(std::memory_order_acquire); }

    // The frame of a game tick with the current origin.
    int64_t frame(int64_t tick) const;
    // For the scheduler's bookkeeping and tests, each under the lock.
    int64_t origin() const;
    Fed fed() const;
    size_t voiceCount() const;

    // A world's whole sound track from tick 0 to `endTick`, rendered offline.
    static std::vector<int16_t> mix(const World& world, int64_t endTick);

    // rint(tick / 30 * 22050): the frames from tick 0 to the tick.
    static int64_t ticksToFrames(int64_t tick);

private:
    struct Segment {
        int64_t frame = 0;  // frames after the voice's start
        double base = 0;
        double step = 0;
    };
    struct Voice {
        int64_t handle = 0;
        std::vector<int8_t> pcm;
        int64_t loopStart = 0;
        int64_t loopEnd = 0;
        bool loops = false;
        int64_t start = 0;  // the frame of the sound's position 0
        int64_t begin = 0;  // the first frame it sounds: `start`, or later for a sound taken up again
        int64_t volume = 0;
        int64_t tick0 = 0;
        double step = 0;
        int64_t end = 0;
        int64_t release = 0;
        std::optional<std::pair<double, double>> released;  // (base, raw)
        std::vector<Segment> segs;
        int64_t seg = -1;
        std::vector<double> xs;
        std::vector<double> ys;
        size_t cursor = 0;
        double turns = 1;  // whole loops in the last position wrapped, a guess at the next
        int64_t lastTick = -1;
        bool finished = false;  // noted by a render, removed at its end
    };

    int64_t frameLocked(int64_t tick) const;
    int64_t master(int64_t tick, int64_t volume);
    Voice* newest(int64_t handle);
    // Source position d frames after the voice's start, found from the first segment.
    static double rawFresh(const Voice& voice, int64_t d);
    // The envelope's level at a frame; `held` tells whether it stays so for every later
    // frame until the voice's envelope gains a point.
    double levelAt(Voice& voice, int64_t frame, bool& held) const;
    // Adds the voice to the window; true when it is finished.
    bool mixVoice(Voice& voice, int64_t from, int64_t count);

    mutable std::mutex lock;
    std::vector<Voice> voices;
    std::vector<double> scratch;
    int64_t origin_ = 0;
    Fed fed_;
    std::vector<std::pair<int64_t, int64_t>> levels{{0, 100}};  // (tick, sfx)
    std::map<int64_t, std::vector<int32_t>> tables;
    std::atomic<int64_t> playhead_{0};
};

}  // namespace quorvane
