// Renders the music sequencer's timed events as a Standard MIDI File (format 0, one
// track, 120 ticks per quarter note at one quarter note a second, so a tick is one
// player step of 1/120 s), for reading back with independent tools.
#pragma once

#include <vector>

#include "core/audio/MusicMIDIEvent.h"
#include "core/formats/Bytes.h"

namespace quorvane::test {

// Events in time order; each message is written with its full status byte.
Bytes standardMIDIFile(const std::vector<MusicMIDIEvent>& events);

}  // namespace quorvane::test
