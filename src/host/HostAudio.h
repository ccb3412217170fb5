// HostAudio: the platform's sound output as the host layer drives it.
#pragma once

#include <optional>
#include <string>

#include "core/audio/MusicArrangement.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

class World;

class HostAudio {
public:
    virtual ~HostAudio() = default;
    // Muting silences the whole output without stopping it.
    virtual bool muted() const = 0;
    virtual void setMuted(bool muted) = 0;
    // Prepare for a new session: the game folder, the starting music volume level, the
    // music device (none: music off) and the session's world, whose clock carries on
    // from the saved game's when the session is a loaded save.
    virtual void newGame(const GameFolder& game, int musicLevel, std::optional<MusicArrangement> device,
                         World& world) = 0;
    // Switch the music device during a session.
    virtual void setMusicDevice(std::optional<MusicArrangement> device, World* world) = 0;
    // Hand what the world logged during the last tick (sounds, subtitles, music) to the
    // renderers; called once after every tick.
    virtual void sync(World& world) = 0;
    virtual void setPaused(bool paused) = 0;
    // Stop all sound output (the application is ending).
    virtual void stop() = 0;
    // Whether the diagnostic recordings of the output (QUORVANE_AUDIO_TAP and
    // QUORVANE_MUSIC_TAP) have all recorded their length; true when there are none.
    virtual bool tapsFinished() const { return true; }
    // Why the sound device could not be started when sound was last wanted; none while
    // it runs, or when nothing was tried.
    virtual std::optional<std::string> startFailure() const { return std::nullopt; }
};

}  // namespace quorvane
