/*
 * Produces music data for tests: event streams, the XMIDI files around them, AdLib timbres with
 * their library, and the archive that holds them. XMIDIWriter appends raw event bytes call by
 * call, so the order of the calls is the order in the stream. Finished streams go through
 * xmidiFile(), and MusicFlexWriter places the results at fixed entry numbers. Its constructor
 * fills in default songs, which the setters then replace.
 */
#include "support/MusicWriter.h"

#include <algorithm>

#include "core/audio/XMIDI.h"
#include "core/text/Text.h"
#include "support/ByteWriter.h"
#include "support/FlexWriter.h"
#include "support/IFFWriter.h"

namespace quorvane::test {

namespace {

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

// A delay is a run of bytes below 0x80 that add up: 300 is written as 127, 127, 46. Zero or a
// negative count writes nothing.
XMIDIWriter& XMIDIWriter::delay(int64_t ticks) {
    while (ticks > 0) {
        const int64_t part = std::min<int64_t>(ticks, 127);
        bytes_.push_back(uint8_t(part));
        ticks -= part;
    }
    return *this;
}

// The duration follows the note as a variable-length number, so no note-off event is written. The
// channel is merged into the status byte and must be 0 to 15.
XMIDIWriter& XMIDIWriter::note(int channel, int key, int velocity, int64_t duration) {
    bytes_.insert(bytes_.end(), {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
    append(bytes_, XMIDI::putVarlen(duration));
    return *this;
}

XMIDIWriter& XMIDIWriter::controller(int channel, int number, int value) {
    bytes_.insert(bytes_.end(), {uint8_t(0xB0 | channel), uint8_t(number), uint8_t(value)});
    return *this;
}

XMIDIWriter& XMIDIWriter::program(int channel, int number) {
    bytes_.insert(bytes_.end(), {uint8_t(0xC0 | channel), uint8_t(number)});
    return *this;
}

XMIDIWriter& XMIDIWriter::bend(int channel, int lsb, int msb) {
    bytes_.insert(bytes_.end(), {uint8_t(0xE0 | channel), uint8_t(lsb), uint8_t(msb)});
    return *this;
}

// The length is written before the data and does not count itself.
XMIDIWriter& XMIDIWriter::sysex(ByteView data) {
    bytes_.push_back(0xF0);
    append(bytes_, XMIDI::putVarlen(int64_t(data.size())));
    append(bytes_, data);
    return *this;
}

XMIDIWriter& XMIDIWriter::meta(int type, ByteView data) {
    bytes_.insert(bytes_.end(), {0xFF, uint8_t(type)});
    append(bytes_, XMIDI::putVarlen(int64_t(data.size())));
    append(bytes_, data);
    return *this;
}

XMIDIWriter& XMIDIWriter::raw(ByteView bytes) {
    append(bytes_, bytes);
    return *this;
}

// Each stream becomes its own XMID form with an empty timbre list. The INFO chunk holds the number
// of streams as two bytes, low first; as the high byte is fixed at 0, the count is right up to 255
// streams.
Bytes xmidiFile(const std::vector<Bytes>& streams) {
    using namespace IFFWriter;
    std::vector<Bytes> forms;
    for (const Bytes& evnt : streams) forms.push_back(form("XMID", {chunk("TIMB", Bytes{0, 0}), chunk("EVNT", evnt)}));
    Bytes info;
    info.push_back(uint8_t(streams.size()));
    info.push_back(0);
    return concat({form("XDIR", {chunk("INFO", info)}), container("CAT ", "XMID", forms)});
}

// Holds a single stream whose TIMB chunk lists what it uses: the count, then a patch and a bank
// byte for each. The pairs (5, 0) and (7, 1) give 02 00 05 00 07 01.
Bytes xmidiFileUsing(const std::vector<std::pair<int, int>>& timbres, const Bytes& evnt) {
    using namespace IFFWriter;
    Bytes timb;
    appendLE16(timb, int(timbres.size()));
    for (const auto& [patch, bank] : timbres) {
        timb.push_back(uint8_t(patch));
        timb.push_back(uint8_t(bank));
    }
    return concat({form("XDIR", {chunk("INFO", Bytes{1, 0})}),
                   container("CAT ", "XMID", {form("XMID", {chunk("TIMB", timb), chunk("EVNT", evnt)})})});
}

Bytes AdLibTimbreWriter::bytes() const {
    Bytes out;
    // The leading length is 14 plus the extra bytes, so 3 extra bytes give 17.
    appendLE16(out, int(14 + extra.size()));
    out.push_back(uint8_t(int8_t(transpose)));
    append(out, modulator);
    out.push_back(feedback);
    append(out, carrier);
    append(out, extra);
    return out;
}

Bytes timbreLibrary(const std::vector<TimbreRecord>& records) {
    Bytes out;
    // Offsets count from the start of the library: 6 bytes for each table entry and 2 for the end
    // mark. With two records the first timbre is at 14, and the second at 14 plus the size of the
    // first. The timbres must therefore be appended in table order.
    size_t at = records.size() * 6 + 2;
    for (const TimbreRecord& r : records) {
        out.push_back(uint8_t(r.patch));
        out.push_back(uint8_t(r.bank));
        appendLE32(out, uint32_t(at));
        at += r.timbre.size();
    }
    out.push_back(0xFF);
    out.push_back(0xFF);
    for (const TimbreRecord& r : records) append(out, r.timbre);
    return out;
}

// Each default song plays one note of its own key, from 40 for song 0 to 88 for song 48, so a test
// can tell which one is playing. The table gets a matching row for each.
MusicFlexWriter::MusicFlexWriter() {
    for (int s = 0; s < 49; ++s) {
        songs[size_t(s)] = xmidiFile({XMIDIWriter().note(0, 40 + s, 100, 30).delay(30).endOfTrack().bytes()});
        rows.push_back("SONG" + twoDigits(s) + ".xmi GM 8 0");
    }
}

// Replaces the music only; the song's table row stays as it was.
MusicFlexWriter& MusicFlexWriter::song(int s, const Bytes& evnt) {
    songs[size_t(s)] = xmidiFile({evnt});
    return *this;
}

MusicFlexWriter& MusicFlexWriter::adlibSong(int s, const Bytes& evnt) {
    adlibSongs[size_t(s)] = xmidiFile({evnt});
    return *this;
}

// A given table text wins over the rows entirely; otherwise the song rows come before the
// transition rows.
std::string MusicFlexWriter::table() const {
    if (tableText) return *tableText;
    std::string text;
    for (const auto& row : rows) text += row + "\r\n";
    for (const auto& row : transitionRows) text += row + "\r\n";
    return text;
}

// The entry number decides the content: songs at 0 to 48, AdLib songs at 128 to 176, then
// transitions, timbres, AdLib transitions and the table at 258 to 261. A ready-made AdLib
// transition file takes precedence over the list of streams. Entries at or beyond entryCount are
// left out.
Bytes MusicFlexWriter::build() const {
    FlexWriter flex;
    for (size_t i = 0; i < entryCount; ++i) {
        Bytes data;
        if (i < 49) data = songs[i];
        else if (i >= 128 && i < 128 + 49) data = adlibSongs[i - 128];
        else if (i == 258 && !transitions.empty()) data = xmidiFile(transitions);
        else if (i == 259) data = timbres;
        else if (i == 260 && adlibTransitionFile) data = *adlibTransitionFile;
        else if (i == 260 && !adlibTransitions.empty()) data = xmidiFile(adlibTransitions);
        else if (i == 261) data = latin1Bytes(table());
        // An entry without data is still added, as skipping it would shift the numbers of those
        // after it.
        if (data.empty()) flex.addEmpty();
        else flex.add(std::move(data));
    }
    return flex.build();
}

}  // namespace quorvane::test
