// XMIDI: the extended MIDI of the game's music. Songs are IFF files whose "FORM XMID"
// containers hold an "EVNT" chunk: a stream of MIDI channel messages without running
// status, delays written as bytes below 0x80 (ticks of 1/120 s, a run of them adds up),
// and note-ons that carry their own duration as a variable-length number in place of a
// note-off. The decoder trusts nothing: every read is bounds-checked and a stream that
// runs off its end fails with a FormatError naming what was cut.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/IFF.h"

namespace quorvane::XMIDI {

// One decoded event. `order` tells events at one tick apart: 0 note-off of a sounding
// note, 1 any other event, 2 note-on, 3 note-off of a zero-length note.
struct Event {
    int64_t tick = 0;    // absolute, from the start of the stream
    int64_t order = 0;
    int64_t serial = 0;  // running number in decoding order
    Bytes bytes;         // a complete message; system-exclusive and meta events with their length

    bool operator==(const Event&) const = default;
};

// Data bytes of a channel message, by the high nibble of its status byte.
inline constexpr std::array<std::pair<uint8_t, int>, 7> channelLengths{
    {{0x80, 2}, {0x90, 2}, {0xA0, 2}, {0xB0, 2}, {0xC0, 1}, {0xD0, 1}, {0xE0, 2}}};

// The entry of `channelLengths` for a status byte; none for statuses that are no
// channel message (below 0x80 or 0xF0 and above).
std::optional<int> channelLength(uint8_t status);

// Appends the "EVNT" data of every "FORM XMID" in the tree, in file order. Other
// containers ("CAT ", "LIST", other forms) are searched; an XMID form's own children
// below its EVNT chunks are not. Each chunk's data is clamped to `bytes`.
void sequences(const std::vector<IFFNode>& nodes, ByteView bytes, std::vector<Bytes>& into);

// The events of an "EVNT" stream, in stream order, each note-on directly followed by
// its note-off. Decoding stops at the end-of-track meta event (0xFF 0x2F). Throws
// FormatError "bad XMIDI status <status> at <position>" for a status that is no MIDI
// event, and "truncated XMIDI varlen|sysex|meta event|meta payload|note|channel event"
// where the stream ends inside an event.
std::vector<Event> decode(ByteView evnt);

// A count in the standard MIDI variable-length form: 7 bits a byte, most significant
// first, every byte but the last with bit 7 set; 0 gives {0}. Negative counts give {0}.
Bytes putVarlen(int64_t count);

// Variable-length numbers saturate at this value while being read, so that a run of
// continuation bytes in a broken file cannot overflow a tick or a duration. Real data
// never comes near it (four bytes hold at most 2^28 - 1).
inline constexpr int64_t varlenLimit = int64_t(1) << 40;

}  // namespace quorvane::XMIDI
