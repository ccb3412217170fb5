// AdLibSequencer: feeds the music sequencer's timed MIDI messages to an AdLib driver in
// service steps of 1/60 s on the game clock and stamps each step's register writes with
// the chip sample (at 49,716 Hz) where they take effect. Events are sent at the step
// that holds their tick (ticks of 1/120 s), so at most 1/120 s early.
//
// The host's audio scheduler makes one whenever it rebuilds the AdLib music path (game
// start, music device change) and calls `advance` once per game tick. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/audio/AdLibDriver.h"
#include "core/audio/MusicMIDIEvent.h"
#include "core/audio/MusicSequencer.h"

namespace quorvane {

class AdLibSequencer {
public:
    // One register write stamped with its chip sample.
    struct Write {
        int64_t sample = 0;  // chip samples from the sequencer's time 0
        uint8_t reg = 0;
        uint8_t value = 0;

        bool operator==(const Write&) const = default;
    };

    AdLibDriver driver;
    int64_t nextServe = 0;  // step s covers game time s / 60 s
    bool serving = false;   // whether the music runs; only such steps count toward priority passes
    std::vector<MusicMIDIEvent> pending;
    std::vector<MusicSequencer::ServingChange> pendingServing;
    std::vector<Write> output;

    // Makes the driver and stamps its start-up writes at step `first` (0 at a game's
    // start), so the first `advance` returns them. A sequencer made in mid-game starts at
    // the step of the present (`stepAt`): steps before it are never run and the events
    // before it all go to the driver in that step, so the chip takes up the music where
    // it is instead of playing it again from the game's time 0.
    explicit AdLibSequencer(AdLibBank bank, int64_t first = 0);

    AdLibSequencer(const AdLibSequencer&) = delete;
    AdLibSequencer& operator=(const AdLibSequencer&) = delete;

    // Takes new events (in time order) and serving changes, runs every step up to
    // `time` seconds, and returns the writes made (in stamp order), emptying `output`.
    std::vector<Write> advance(std::vector<MusicMIDIEvent> events,
                               std::vector<MusicSequencer::ServingChange> changes, double time);
    // Stamps the driver's writes with step s's sample and moves them to `output`.
    void flush(int64_t serve);

    // Seconds to ticks of 1/120 s, rounded half up.
    static int64_t tick(double seconds);
    // The step that holds `seconds`: the last one that `advance` to that time runs.
    static int64_t stepAt(double seconds) { return std::max<int64_t>(0, (tick(seconds) - 1) / 2); }
    // The chip sample of step s.
    static int64_t sampleOf(int64_t step) { return step * 49716 / 60; }
};

}  // namespace quorvane
