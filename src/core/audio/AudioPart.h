// AudioPart: the world's sounds, music and subtitles. The world never makes audio itself:
// this part starts, changes and ends sounds as TIMED pseudo-processes of the script
// machine and appends every change to its logs (sound starts, stops, releases, drops,
// volume and rate changes, sound-effect and music volumes, music requests, subtitle
// lines), which the mixer, the host's audio scheduler, the subtitle display and saving
// read. It holds the live sounds' voice slots and model, the REPLACESOUND overrides, the
// ambient loops of the shown room and camera with their bound script variables, and the
// subtitle that shows with its speech. One World holds one AudioPart as `world.audio`,
// made with the world and gone with it; it reaches the script machine, the sound bank,
// the settings, the level's cameras and the figures and items through that world. Its
// operations are defined in WorldSound.cpp and WorldAudioStatements.cpp, and
// `restartDialogSong` beside the options dialog's opening (motion/WorldOptionsOpening.cpp),
// which remembers the song it restarts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/audio/AudioState.h"
#include "core/script/ScriptValue.h"
#include "core/world/WorldRecords.h"

namespace quorvane {

class World;
class ScriptProcess;  // see core/script/ScriptProcess.h

class AudioPart {
public:
    explicit AudioPart(World& world) : world(world) {}
    AudioPart(const AudioPart&) = delete;
    AudioPart& operator=(const AudioPart&) = delete;

    World& world;

    // Drops the old level's bindings of ambient sounds to script variables; the world's
    // level load calls it once the new level's data stands.
    void enterLevel();

    using Voice = quorvane::VoiceSlot;

    // The sound and music state, in the world's old declaration order. The logs only grow
    // (the mixer and the host's scheduler keep their own read positions). `soundStops` is
    // written also by a level change and the options dialog's sound level, the volume logs
    // by the options dialog, the live sounds' lists and the ambient handles by a restored
    // save, `ambientPending` by a camera change and a load, `captionHandles` by CAPTION
    // and `dialogSong` by the options dialog's opening.
    std::vector<SoundEvent> soundLog;
    std::vector<HandleAt> soundStops;
    // soundReleases, soundDrops, soundVolumes: private, read through accessors
    std::vector<SubtitleEvent> subtitleLog;
    std::vector<MusicRequest> musicLog;
    std::optional<ScriptValue> currentMusic;
    int64_t dialogSong = -1;
    std::vector<VolumeAt> sfxLog{VolumeAt{0, 100}};
    int64_t musicInitial = 100;
    std::vector<VolumeAt> musicVolLog;
    std::vector<SoundHandle> soundHandles;
    std::set<int64_t> soundLoops;
    std::map<int64_t, SoundPlace> soundPos;
    // soundRates: private, read through its accessor
    std::map<int64_t, VoiceState> voiceState;
    std::map<std::string, int64_t> soundOverrides;
    int64_t roomAmbient = 0;
    int64_t cameraAmbient = 0;
    bool ambientPending = false;
    std::map<std::string, std::shared_ptr<AmbientBinding>> ambientBindings;
    // curSubtitle, subtitleVoice: private, read through accessors
    std::set<int64_t> captionHandles;
    std::vector<std::optional<Voice>> voices = std::vector<std::optional<Voice>>(8);
    std::function<std::optional<int64_t>(const std::string&)> soundNameProbe;
    std::function<void(Figure&, int64_t)> motionCueProbe;

    // The logs and state only this part's operations change.
    const std::vector<HandleAt>& soundReleases() const { return soundReleases_; }
    const std::vector<SoundDrop>& soundDrops() const { return soundDrops_; }
    const std::vector<HandleValue>& soundVolumes() const { return soundVolumes_; }
    const std::vector<HandleValue>& soundRates() const { return soundRates_; }
    const std::optional<SoundHandle>& curSubtitle() const { return curSubtitle_; }
    const std::optional<int64_t>& subtitleVoice() const { return subtitleVoice_; }

    // ---- Sounds, subtitles, audio statements and ambient loops ----

    // Sounds and subtitles (WorldSound).
    // A sound's bank index from an index or a name (after REPLACESOUND's overrides).
    std::optional<int64_t> soundIndex(const ScriptValue& value) const;
    // The bank's index of a name, in lower case and not cut.
    std::optional<int64_t> baseSoundIndex(const std::string& name) const;
    // Starts a sound of a valid bank index; its handle, 0 when none started (no script
    // machine, or dropped for want of a voice slot).
    int64_t playSound(int64_t index, int64_t volume, int64_t pitch, bool loop, int64_t priority,
                      const std::shared_ptr<Figure>& fig, const std::shared_ptr<Item>& item);
    int64_t positionalVolume(const std::optional<Vec3>& at, int64_t scriptVolume) const;
    std::optional<Vec3> listenerPos() const;
    // The shown camera of the level for positional sound, or null.
    const Camera* soundCamera() const;
    void refreshSoundVolumes();
    // Ends a live sound early and logs the stop; nothing for an ended handle.
    void stopSound(int64_t handle);
    int64_t subtitle(const std::vector<ScriptValue>& args, bool minor, std::optional<int64_t> ticks);
    bool soundPlaying(std::optional<int64_t> index) const;

    // Changes to playing sounds, ramps and ambient loops (WorldAudioStatements).
    std::optional<VoiceState> liveVoice(int64_t handle) const;
    void logVolume(int64_t handle, int64_t volume);
    void setLevel(int64_t handle, int64_t level);
    // The handle must have a voice state.
    void changeRate(int64_t handle, int64_t rate);
    void releaseLoop(int64_t handle);
    void cmdAudio(const std::string& name, const std::vector<ScriptValue>& args);
    int64_t cmdOvertime(const std::string& name, const std::vector<ScriptValue>& args);
    std::shared_ptr<AmbientBinding> binding(const std::string& camera);
    void bindingSet(AmbientBinding& bound, int64_t value);
    int64_t bindingGet(AmbientBinding& bound);
    bool bindingChanged(const AmbientBinding& bound) const;
    // The first sound of the key (cut to 24 characters when longer than 25) or of its
    // ever shorter "_" prefixes.
    std::optional<int64_t> ambientId(const std::string& key) const;
    void motionCue(Figure& figure, int64_t cue);
    int64_t startOrKeep(int64_t current, const std::string& name, int64_t level);
    void updateAmbients();

    // The sound and music statements the dispatch's routing hands over
    // (WorldAudioStatements).
    void scriptStopSound(const ScriptValue& handle);
    void scriptStopAllSounds();
    void scriptStopAmbient(const ScriptValue& handle);
    void scriptMusic(const ScriptValue& song);
    // The live process of a handle when it is a sound's ("TIMED"); null otherwise.
    std::shared_ptr<ScriptProcess> soundProcess(const ScriptValue& handle) const;

    // Back to the song that played when the options dialog opened.
    void restartDialogSong();

    // ---- Its piece of a save (AudioSave.cpp) ----

    // What this part holds that the DOS files of a save do not keep, as a JSON object:
    // the engine's own member of a save keeps it under "audio". Ticks in it are the
    // script machine's, which a loaded game carries on from.
    nlohmann::json savePiece() const;
    // Lays a piece that `savePiece` wrote over a game just restored from the DOS files,
    // after its figures, items and processes stand. Throws nlohmann::json::exception for
    // a piece of the wrong form; every value is read before any is laid, so the part is
    // then as it was.
    void restorePiece(const nlohmann::json& piece);

private:
    std::vector<HandleAt> soundReleases_;
    std::vector<SoundDrop> soundDrops_;
    std::vector<HandleValue> soundVolumes_;  // (tick, handle, volume)
    std::vector<HandleValue> soundRates_;    // (tick, handle, rate)
    std::optional<SoundHandle> curSubtitle_;  // (handle, index)
    std::optional<int64_t> subtitleVoice_;
};

}  // namespace quorvane
