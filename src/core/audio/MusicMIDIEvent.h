// MusicMIDIEvent: one timed MIDI message of the music path, as the music sequencer
// produces it and the General MIDI synthesizer or the AdLib sequencer consumes it.
#pragma once

#include "core/formats/Bytes.h"

namespace quorvane {

struct MusicMIDIEvent {
    double time = 0;  // seconds on the game clock
    Bytes bytes;      // a complete message: status byte and its data bytes

    bool operator==(const MusicMIDIEvent&) const = default;
};

}  // namespace quorvane
