// The records the world appends to its sound and subtitle logs, its model of a live
// sound, the link between an ambient sound and a script variable, and the one rule by
// which a sound's pitch becomes its playback rate (shared by the world's model of a
// sound's position and by the mixer, so that both agree on when a sound ends).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// The playback rate, in samples per second, of a sample of `sampleRate` played with
// `pitch` subtracted: at least 1 (a pitch at or above the rate crawls rather than
// stopping or running backwards) and at most 65,535, the largest rate the world keeps.
constexpr int64_t playRate(int64_t sampleRate, int64_t pitch) {
    const int64_t wanted = pitch < 0 && sampleRate > INT64_MAX + pitch ? INT64_MAX : sampleRate - pitch;
    return std::clamp<int64_t>(wanted, 1, 65535);
}

// One started sound.
struct SoundEvent {
    int64_t tick = 0;
    int64_t index = 0;   // sample index in the bank
    std::string name;    // the sample's name, for logs only
    int64_t volume = 0;  // at most 255
    int64_t pitch = 0;   // subtracted from the sample's rate
    int64_t handle = 0;  // 0 without a script machine
    // Ticks the sound had already played when it was logged: 0 for a sound that starts.
    // A sound that was playing when the game was saved is logged again by the load at
    // the load's tick with the ticks it had played, so that the mixer takes it up where
    // it was (its rate changes and release logged again at the ticks they had).
    int64_t age = 0;

    bool operator==(const SoundEvent&) const = default;
};

// One subtitle line.
struct SubtitleEvent {
    int64_t tick = 0;
    int64_t handle = 0;
    int64_t colour = 0;
    std::string text;
    int64_t end = 0;  // first tick it no longer shows

    bool operator==(const SubtitleEvent&) const = default;
};

// The world's own model of a live sound.
struct VoiceState {
    int64_t index = 0;
    int64_t level = 0;               // 0...255
    int64_t rate = 0;                // samples per second, 16-bit
    std::optional<int64_t> length;   // none while the sound loops
    int64_t t0 = 0;                  // tick at which `rate` took effect
    int64_t pos30 = 0;               // position at t0, samples x 30

    bool operator==(const VoiceState&) const = default;
};

// An ambient sound's volume bound to a script variable.
class AmbientBinding final {
public:
    std::optional<std::string> variable;
    int64_t cache = 0;
    bool dirty = false;
};

}  // namespace quorvane
