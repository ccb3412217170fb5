// AudioScheduler: the one bridge from the world's sound and music logs to the audio
// renderers. Once per game tick it hands the new sound records to the sample mixer,
// turns new music requests and music-volume changes into calls on the music
// sequencer, and passes the sequencer's MIDI events either to the General MIDI
// synthesizer (`MIDISynth`) or, for AdLib music, through the AdLib sequencer into the
// OPL2 stream.
//
// Everything is placed one lead (about 92.9 ms) ahead of playback: effects 2048
// samples at 22,050 Hz, AdLib writes 4617 samples at 49,716 Hz, General MIDI events
// 4096 / 44,100 s.
//
// Lifecycle: the platform's sound output (the `HostAudio` adopter) makes exactly one for
// the whole run, forwards `newGame`, `setMusicDevice`, `sync` and `stop` to it on the
// main thread, and lets its render callbacks pull samples from `mixer()` and `opl()`,
// which guard themselves with their own locks. Copying is deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio/AdLibSequencer.h"
#include "core/audio/MusicArrangement.h"
#include "core/audio/MusicSequencer.h"
#include "core/audio/OPL2Stream.h"
#include "core/audio/SoundMixer.h"
#include "core/formats/GameFolder.h"
#include "host/HostLog.h"

namespace quorvane {

class World;

// The system's General MIDI synthesizer.
class MIDISynth {
public:
    virtual ~MIDISynth() = default;
    // Plays one MIDI message (status byte and its data bytes) `after` seconds from now.
    virtual void send(const std::vector<uint8_t>& bytes, double after) = 0;
};

class AudioScheduler {
public:
    static constexpr int64_t pad = 2048;        // effects lead, samples at 22,050 Hz
    static constexpr int64_t oplPad = 4617;     // AdLib lead, samples at 49,716 Hz
    static constexpr double midiLead = 4096.0 / 44100.0;  // General MIDI lead, seconds

    AudioScheduler(std::shared_ptr<MIDISynth> synth, std::shared_ptr<HostLog> log);
    AudioScheduler(const AudioScheduler&) = delete;
    AudioScheduler& operator=(const AudioScheduler&) = delete;

    // Prepares for a session: the streams reset, the music path rebuilt for the device
    // (none: music off) and the world's logs to be read from their start. The session's
    // first tick (its world's, 0 without one) sounds one lead ahead. A loaded game's clock
    // carries on from the saved game's and its logs hold what plays on: it is handed over
    // at once, the music caught up on its whole history as after a device change, save
    // that the notes held at the load sound again (on the chip, the AdLib driver runs
    // through the whole history and the chip is set to the registers it leaves).
    void newGame(const GameFolder& game, int64_t musicLevel, std::optional<MusicArrangement> device,
                 World* world = nullptr);
    // Switches the music device mid-game: key-off on the AdLib chip, All Notes Off on
    // the synthesizer, a new sequencer caught up on the world's whole music log (its
    // past notes not sounded; on the chip, the song taken up at the present's step).
    void setMusicDevice(std::optional<MusicArrangement> device, World* world);
    // The per-tick hand-over, after the world stepped. The music sequencer's new
    // warnings (a song that failed and stopped) are added to the world's.
    void sync(World& world);
    // Silences the music and drops the sequencers; the next `newGame` starts afresh.
    void stop();

    SoundMixer& mixer() { return mixer_; }
    OPL2Stream& opl() { return opl_; }

    // Key-off with block and frequency cleared on the nine melodic channels, stamped 0.
    static std::vector<AdLibSequencer::Write> allOff();

    // For tests: the current music path.
    bool hasMusic() const { return music_ != nullptr; }
    bool hasAdLib() const { return adlib_ != nullptr; }
    std::optional<MusicArrangement> device() const { return device_; }

private:
    // `now`: the world's time, where a new AdLib sequencer starts.
    void buildMusic(double now);
    void silenceMusic();

    SoundMixer mixer_{0};
    OPL2Stream opl_;
    std::shared_ptr<MIDISynth> synth_;
    std::shared_ptr<HostLog> log_;
    size_t logged_ = 0;
    size_t musicLogged_ = 0;
    size_t musicVolLogged_ = 0;
    size_t musicWarned_ = 0;  // warnings of `music_` already handed to the world
    std::unique_ptr<MusicSequencer> music_;
    std::unique_ptr<AdLibSequencer> adlib_;
    std::optional<MusicArrangement> device_ = MusicArrangement::generalMIDI;
    std::optional<GameFolder> game_;
    int64_t musicInitial_ = 100;
    std::optional<double> replayUntil_;
    bool resoundHeld_ = false;  // the catch-up (of a load) sounds again the notes held at its time
};

}  // namespace quorvane
