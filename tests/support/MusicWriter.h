// Writes the game's music for tests: XMIDI event streams (EVNT data) built call by
// call, XMIDI IFF files holding one or more streams, and a whole MUSIC/MUSIC.FLX with
// its 49 songs in two arrangements, transition pieces, timbre library and music table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

// An EVNT stream. Delays are written as runs of bytes of at most 127 ticks.
class XMIDIWriter {
public:
    XMIDIWriter& delay(int64_t ticks);
    // A note-on with its duration in ticks.
    XMIDIWriter& note(int channel, int key, int velocity, int64_t duration);
    XMIDIWriter& controller(int channel, int number, int value);
    XMIDIWriter& program(int channel, int number);
    XMIDIWriter& bend(int channel, int lsb, int msb);
    // XMIDI's markers: loop start (count 0 = endless), loop end, bar and branch.
    XMIDIWriter& forLoop(int channel, int count) { return controller(channel, 116, count); }
    XMIDIWriter& next(int channel) { return controller(channel, 117, 0); }
    XMIDIWriter& bar(int channel, int number) { return controller(channel, 119, number); }
    XMIDIWriter& branch(int channel, int number) { return controller(channel, 120, number); }
    XMIDIWriter& sysex(ByteView data);
    XMIDIWriter& meta(int type, ByteView data);
    XMIDIWriter& endOfTrack() { return meta(0x2F, {}); }
    XMIDIWriter& raw(ByteView bytes);

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// An XMIDI file: "FORM XDIR" with an INFO chunk, then "CAT XMID" with one "FORM XMID"
// per stream, each holding a TIMB chunk and the EVNT chunk.
Bytes xmidiFile(const std::vector<Bytes>& streams);

// An XMIDI file of one stream whose TIMB chunk names these (patch, bank) pairs.
Bytes xmidiFileUsing(const std::vector<std::pair<int, int>>& timbres, const Bytes& evnt);

// One AdLib timbre as the timbre library stores it: length (14 + extra bytes), transpose
// (or the fixed note of a percussion timbre), the modulator's five register values
// (0x20, 0x40, 0x60, 0x80, 0xE0), feedback and connection, the carrier's five.
struct AdLibTimbreWriter {
    int transpose = 0;
    std::array<uint8_t, 5> modulator{0x01, 0x10, 0xF0, 0x07, 0x00};
    uint8_t feedback = 0x00;
    std::array<uint8_t, 5> carrier{0x01, 0x00, 0xF0, 0x07, 0x00};
    Bytes extra;

    Bytes bytes() const;
};

// A timbre library (entry 259): one 6-byte record (patch, bank, offset) per timbre, the
// 0xFF 0xFF end record, then the timbres in record order.
struct TimbreRecord {
    int patch = 0;
    int bank = 0;
    Bytes timbre;
};
Bytes timbreLibrary(const std::vector<TimbreRecord>& records);

// A MUSIC.FLX. Every song starts as a short General MIDI stream playing one note; every
// table row as "SONGnn.xmi GM 8 0". Empty AdLib entries fall back to General MIDI.
struct MusicFlexWriter {
    std::array<Bytes, 49> songs;                // entry s: an IFF file
    std::array<Bytes, 49> adlibSongs;           // entry s + 128; empty: size 0
    std::vector<Bytes> transitions;             // EVNT streams of entry 258
    std::vector<Bytes> adlibTransitions;        // EVNT streams of entry 260
    std::optional<Bytes> adlibTransitionFile;   // entry 260 as given, in place of adlibTransitions
    Bytes timbres;                              // entry 259 as given
    std::vector<std::string> rows;              // the song rows, 49 of them
    std::vector<std::string> transitionRows;    // lines from 49 on
    std::optional<std::string> tableText;       // replaces rows and transitionRows when set
    size_t entryCount = 262;

    MusicFlexWriter();
    // Song s as a single stream.
    MusicFlexWriter& song(int s, const Bytes& evnt);
    MusicFlexWriter& adlibSong(int s, const Bytes& evnt);
    std::string table() const;
    Bytes build() const;
};

}  // namespace quorvane::test
