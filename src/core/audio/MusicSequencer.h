// MusicSequencer: the game's interactive music as timed MIDI messages.
//
// The host's audio scheduler makes one sequencer per music library (so whenever a game
// starts or the music device changes) and owns it. Once per game tick it hands over the
// world's music requests and the user's volume changes as timed calls, in tick order,
// and then advances the sequencer to the tick's time and takes the events produced. The
// sequencer plays songs with Player cursors, changes songs at bar boundaries through the
// transition pieces the music table names, loops songs and scales every channel-volume
// controller by the music volume. It knows nothing of the device: the scheduler sends
// the events to a General MIDI synthesizer, or hands them with the serving changes to
// the AdLib sequencer.
//
// Two clocks run on the game time: polls at 30 a second, where song changes, loops and
// transitions are decided, and the players' steps at 120 a second, where items play.
// A failure to read a song or transition piece never reaches the caller: the music
// stops without note-offs, the failure's text is kept in `warnings` (which the audio
// scheduler adds to the world's warnings), and the game goes on. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/audio/MusicLibrary.h"
#include "core/audio/MusicMIDIEvent.h"
#include "core/audio/Sequence.h"

namespace quorvane {

class MusicSequencer {
public:
    // Requests: a song number, or one of these.
    static constexpr int64_t stopRequest = -1;
    static constexpr int64_t pauseRequest = -2;
    static constexpr int64_t resumeRequest = -3;
    static constexpr int64_t stopAllRequest = -4;

    struct Wait {
        int64_t song = 0;
        int64_t transition = 0;  // first value of the transition row

        bool operator==(const Wait&) const = default;
    };
    struct ServingChange {
        double time = 0;
        bool on = false;

        bool operator==(const ServingChange&) const = default;
    };

    std::shared_ptr<MusicLibrary> library;
    std::unique_ptr<Player> main;        // the current song
    std::unique_ptr<Player> transition;  // a transition piece
    std::optional<int64_t> songID;
    std::map<int64_t, int64_t> entries;  // song -> branch marker to start from next time
    std::optional<Wait> wait;            // a song change waiting for the next bar
    int64_t ref = 0;                     // bar reference of the waiting change or the transition
    int64_t tick = 0;                    // polls done; the next is due at tick / 30 s
    bool polling = false;
    std::optional<int64_t> after;     // the song to begin when the transition is over
    std::optional<int64_t> pending;   // a request made during a wait or a transition
    std::optional<double> pausedAt;   // present exactly while paused
    std::optional<int64_t> held;      // a song request made while paused
    std::vector<MusicMIDIEvent> output;
    bool serving = false;  // a song is running
    std::vector<ServingChange> servingChanges;
    double lastTime = 0;
    std::optional<int64_t> volume;  // percent; none: channel volumes pass unchanged
    std::optional<int64_t> lastSong;
    std::map<int, int> cc7;  // channel -> last channel volume of the music data, unscaled
    // Each distinct problem once: dropped failures and loops that could not advance.
    std::vector<std::string> warnings;

    MusicSequencer(std::shared_ptr<MusicLibrary> library, std::optional<int64_t> volume);
    MusicSequencer(const MusicSequencer&) = delete;
    MusicSequencer& operator=(const MusicSequencer&) = delete;

    // A request at a time: runs everything before the time, then takes the request.
    // Ignored when the time is earlier than `lastTime` (or not finite, for all three calls).
    void request(int64_t value, double at);
    // A new music volume (percent) at a time. 0 or below stops the music and makes song
    // requests be ignored; raising it again requests the last song (or song 4).
    void setVolume(int64_t value, double at);
    // Runs everything up to the time, inclusive, and hands over the events produced.
    // An earlier time than `lastTime` gives nothing and changes nothing.
    std::vector<MusicMIDIEvent> advance(double to);
    // Every change of `serving` since the last call, with its time.
    std::vector<ServingChange> takeServingChanges();

    // Runs the players and polls up to `until`. A poll's failure ends it and is passed on.
    void process(double until, bool inclusive);
    // One item of a player, or its due note-offs.
    void step(Player& player);
    // Appends a message, recording a player's channel state and scaling channel volume.
    void put(const Bytes& bytes, Player* player, double at);

private:
    void accept(int64_t value, double at);
    void flush(Player& player, double at);
    void release(Player& player, double at);
    void resume(Player& player, double at);
    // Stops a playing player: its notes off, its sustain released, status 0.
    void silence(Player& player, double at);
    void kill(double at);
    void start(int64_t song, double at, bool restart);
    void begin(int64_t song, double at);
    void poll(double at);
    void carryOut(Wait change, double at);
    void stopAll();
    // Drops the playing song's number and every waiting, pending, paused or held request.
    void forgetRequests();
    void warn(const std::string& text);
    void emit(double at, Bytes bytes) { output.push_back(MusicMIDIEvent{at, std::move(bytes)}); }

    std::set<std::string> warned_;
};

}  // namespace quorvane
