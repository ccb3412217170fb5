// Waiting for the world's sound code: the records the world appends to its sound and
// subtitle logs, its model of a live sound, and the link between an ambient sound and
// a script variable. The statements that fill them come with that code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// One started sound.
struct SoundEvent {
    int64_t tick = 0;
    int64_t index = 0;   // sample index in the bank
    std::string name;    // the sample's name, for logs only
    int64_t volume = 0;  // at most 255
    int64_t pitch = 0;   // subtracted from the sample's rate
    int64_t handle = 0;  // 0 without a script machine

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
