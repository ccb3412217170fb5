// What a player sees and hears of a game, tick by tick, taken from its world as the
// desktop shell and its sound device take them, without a window or a sound card:
//   - the screen: the world's whole picture of a redraw (renderPresentation into a
//     framebuffer kept from redraw to redraw) with the screen effects applied to a copy
//     (applyPresentation), drawn once after each tick;
//   - the sound effects: the host's audio scheduler on the General MIDI path, started
//     when the session starts and synced after each tick, its mixer pulled a tick's worth
//     of samples (735 at 22,050 Hz) after each sync, as the device pulls them;
//   - the General MIDI music: every message the scheduler sends, with the moment it is
//     due at, on a synthesizer that records;
//   - the AdLib music: a second scheduler on the AdLib path, its OPL2 stream pulled a
//     tick's worth of chip samples (49,716 / 30, the fraction carried) after each sync.
// While the options dialog holds the game the host pauses the sound device, so no
// effects or chip samples are pulled after such a tick.
// A `Senses` belongs to one session: a loaded game gets a new one at the load, as the
// host starts its audio afresh for each session.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/GameFolder.h"
#include "core/picture/Framebuffer.h"
#include "host/AudioScheduler.h"

namespace quorvane {
class World;
}

namespace quorvane::test {

// A General MIDI synthesizer that keeps each message with the moment it sounds: the
// time of play at the sync that sent it plus the delay it was sent with, in samples at
// 44,100 Hz (the synthesizer's clock, to which a real one rounds the delay).
class RecordingSynth final : public MIDISynth {
public:
    struct Message {
        int64_t due = 0;  // samples at 44,100 Hz from the start of play
        std::vector<uint8_t> bytes;
        int64_t sent = 0;  // the time of play of the sync that sent it, same samples

        bool operator==(const Message&) const = default;
    };

    void send(const std::vector<uint8_t>& bytes, double after) override;

    double now = 0;  // the time of play of the sync under way, seconds
    std::vector<Message> messages;
};

// What a General MIDI synthesizer holds at a moment, as far as it is heard: per channel
// the program, the controllers set, the pitch bend and the keys sounding with their
// velocities. All Notes Off and All Sound Off end the channel's notes, Reset All
// Controllers forgets its controllers.
struct SynthState {
    struct Channel {
        int program = 0;
        std::map<int, int> controllers;
        int bend = 8192;
        std::map<int, int> notes;  // key -> velocity

        bool operator==(const Channel&) const = default;
    };
    std::array<Channel, 16> channels{};

    void apply(const std::vector<uint8_t>& message);
    // The first channel that differs from `other` and how, empty when none does.
    std::string difference(const SynthState& other) const;

    bool operator==(const SynthState&) const = default;
};

class Senses {
public:
    // Samples per tick: 22,050 / 30 for the effects; the AdLib chip's 49,716 / 30 is not
    // whole, so tick t pulls the chip samples up to that tick's sample, floor(t * 49716 / 30).
    static constexpr int64_t effectsPerTick = 735;
    static int64_t chipSamplesOfTick(int64_t tick);

    // `hear`: false for a game that is only watched (its sound is not taken).
    Senses(const GameFolder& game, bool hear = true);
    Senses(const Senses&) = delete;
    Senses& operator=(const Senses&) = delete;

    // The session of `world` starts after `played` ticks of play (0 for a new game, the
    // saved game's for a load): both schedulers prepared for it, as the host does at a
    // new game and at a load, with the default music volume.
    void start(World& world, int64_t played);
    // After a tick: the schedulers synced, the devices pulled the tick's samples, the
    // screen drawn. The devices keep time by the ticks of play (the synthesizer's clock
    // included), which run on while the world stands paused.
    void afterTick(World& world);

    // The last screen drawn, as shown.
    const Framebuffer& shown() const { return shown_; }
    // Every sample pulled since the start, in order.
    const std::vector<int16_t>& effects() const { return effects_; }
    const std::vector<float>& adlib() const { return adlib_; }
    // After each tick, what the AdLib chip is set to sound: each channel whose key is on
    // with its frequency and its operators' timbre registers, as text. A chip of a loaded
    // game strikes again the notes it takes up, so its samples cannot equal those of the
    // chip that played on (the envelopes' phases differ); what it is set to play can.
    const std::vector<std::string>& chipNotes() const { return chipNotes_; }
    const RecordingSynth& midi() const { return *synth_; }

private:
    GameFolder game_;
    bool hear_;
    int64_t ticks_ = 0;  // ticks of play
    Framebuffer frame_;  // kept from redraw to redraw, as the shell's
    Framebuffer shown_;
    std::shared_ptr<RecordingSynth> synth_;
    std::unique_ptr<AudioScheduler> generalMIDI_;
    std::unique_ptr<AudioScheduler> chip_;
    std::vector<int16_t> effects_;
    std::vector<float> adlib_;
    std::vector<std::string> chipNotes_;
};

}  // namespace quorvane::test
