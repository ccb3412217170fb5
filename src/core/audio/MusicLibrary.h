// MusicLibrary: the game's music archive MUSIC/MUSIC.FLX read for one arrangement.
// Entries 0-48 are the General MIDI songs and 128-176 their AdLib versions (an empty
// AdLib entry falls back to the General MIDI one), 258 and 260 the transition pieces of
// the two arrangements, 259 the AdLib timbre library (read by the AdLib bank) and 261
// the music table: one row per song (file name, a word never read, measures, loop
// measure), then rows naming the transition piece that joins two songs.
//
// The reader checks the table strictly and fails on a malformed song row or transition
// value; transition rows that name no known songs are skipped. Song data stays raw
// EVNT bytes until a song is first asked for; decoded sequences are cached for the life
// of the library. The host's audio scheduler makes a new library whenever a game starts
// or the music device changes; it is used on the main thread only.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/audio/MusicArrangement.h"
#include "core/audio/Sequence.h"
#include "core/formats/Bytes.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

struct Song {
    std::string file;  // the name the transition rows use
    int64_t measures = 0;
    int64_t loopMeasure = 0;  // above 0: the song starts again from its loop marker when it ends

    bool operator==(const Song&) const = default;
};

struct TransitionKey {
    int64_t from = 0;  // song number being left
    int64_t to = 0;    // song number being entered

    auto operator<=>(const TransitionKey&) const = default;
};

class MusicLibrary {
public:
    static constexpr int64_t songCount = 49;

    std::vector<Song> songs;                                // always 49
    std::map<TransitionKey, std::vector<int64_t>> table;  // values of the transition rows
    std::vector<Bytes> songData;                            // EVNT data of each song
    std::vector<Bytes> transitions;                         // EVNT data of piece n at n - 1

    static constexpr const char* folderPath = "MUSIC/MUSIC.FLX";

    // Reads "MUSIC/MUSIC.FLX" of the game folder. Throws FormatError "MUSIC/MUSIC.FLX not
    // found in <folder>", std::system_error when the file cannot be read, and whatever
    // the archive reader below throws, after "MUSIC/MUSIC.FLX: ".
    MusicLibrary(const GameFolder& game, MusicArrangement arrangement);
    // Reads the archive bytes. Throws FormatError: the Flex or IFF reader's, or
    // "MUSIC.FLX is missing its music table", "MUSIC.FLX song table has <n> rows",
    // "bad MUSIC.FLX song row: <line>", "bad MUSIC transition value: <field>",
    // "MUSIC.FLX song <s> has no XMIDI sequence".
    MusicLibrary(Bytes archive, MusicArrangement arrangement);

    // The file the library was read from ("MUSIC/MUSIC.FLX"), empty for bytes given; the
    // failures of `song` and `transition` that lie in the file name it.
    std::string source;

    MusicLibrary(const MusicLibrary&) = delete;
    MusicLibrary& operator=(const MusicLibrary&) = delete;

    // The decoded song, from the cache or decoded now and cached. Throws FormatError
    // "MUSIC song id <id> is outside 0...48", or the decoder's; a failed song is not
    // cached, so a later call tries again.
    std::shared_ptr<const Sequence> song(int64_t id);
    // Transition piece n, counted from 1, cached like songs. Throws FormatError "MUSIC
    // transition <n> is missing" when there is no such piece, or the decoder's.
    std::shared_ptr<const Sequence> transition(int64_t n);

private:
    // A sequence decoded from its events; the decoder's failure after `source`.
    std::shared_ptr<const Sequence> decoded(const Bytes& events) const;

    std::map<int64_t, std::shared_ptr<const Sequence>> songCache;
    std::map<int64_t, std::shared_ptr<const Sequence>> transitionCache;
};

}  // namespace quorvane
