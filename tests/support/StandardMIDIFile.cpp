/*
 * Builds the whole track in memory before the file header, because the track's length has to stand
 * ahead of its bytes.
 */
#include "support/StandardMIDIFile.h"

#include "core/audio/Sequence.h"
#include "core/audio/XMIDI.h"
#include "support/ByteWriter.h"

namespace quorvane::test {

Bytes standardMIDIFile(const std::vector<MusicMIDIEvent>& events) {
    Bytes track{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // tempo: 1,000,000 us a quarter note
    int64_t last = 0;
    for (const auto& event : events) {
        const int64_t tick = stepOf(event.time);
        // Deltas count from the previous event: ticks 120 and 150 are written as 120 and 30.
        const Bytes delta = XMIDI::putVarlen(tick - last);
        track.insert(track.end(), delta.begin(), delta.end());
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
        last = tick;
    }
    // The End of Track event, which the format requires, is counted in the track length below.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    Bytes file{'M', 'T', 'h', 'd'};
    appendBE32(file, 6);
    file.insert(file.end(), {0x00, 0x00, 0x00, 0x01, 0x00, 120});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBE32(file, uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace quorvane::test
