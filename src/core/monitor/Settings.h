// Settings: the player's game settings (volumes, gamma, subtitles, music device and
// language), shared by the host, the world and the options dialog. A game folder's
// starting values come from its INSTALL.OPT; the user's stored values override them key
// by key through a SettingsStore; persist() hands a change to the store's callback.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/audio/MusicArrangement.h"
#include "core/formats/GameFolder.h"
#include "core/monitor/SettingsStore.h"

namespace quorvane {

class Settings final {
public:
    // Values pass through unclamped: the ranges are what the options dialog produces.
    int64_t sound = 100;  // sound-effect volume, 0...100
    int64_t music = 100;  // music volume, 0...100
    int64_t gamma = 30;   // gamma level; 30 is neutral
    bool subtitles = true;
    std::optional<MusicArrangement> musicDevice = MusicArrangement::generalMIDI;  // none: music off
    std::string language = "E";                                                   // "E", "G" or "F"
    std::function<void()> onChange;                                                // called by persist()

    // English, German, French: the language variants of the game data.
    static constexpr std::array<std::string_view, 3> languages{"E", "G", "F"};

    // The defaults: sound 100, music 100, gamma 30, subtitles on, General MIDI, "E".
    Settings() = default;
    Settings(int64_t sound, int64_t music, int64_t gamma, bool subtitles, std::optional<MusicArrangement> musicDevice,
             std::string language);
    // From the text of an INSTALL.OPT file; an empty text gives the defaults.
    explicit Settings(std::string_view installOpt);

    // The starting settings of a game folder: its INSTALL.OPT when that can be read,
    // else the defaults. Never fails.
    static Settings load(const GameFolder& game);

    // The key=value lines of INSTALL.OPT: keys trimmed of white space and lower-cased,
    // values trimmed; lines without "=" skipped; a later key replaces an earlier one.
    static std::map<std::string, std::string> parseInstallOpt(std::string_view text);
    // (The two readers below carry "Of" because C++ cannot give a member function the
    // name of a field.)
    // The language letter of an INSTALL.OPT map: the upper-cased first character of
    // "language" when it is one of `languages`, else "E".
    static std::string languageOf(const std::map<std::string, std::string>& options);
    // The music device of an INSTALL.OPT map: off for music=OFF or card id 0, AdLib for
    // card ids 1 to 3, General MIDI otherwise.
    static std::optional<MusicArrangement> musicDeviceOf(const std::map<std::string, std::string>& options);

    // Calls onChange when it is set.
    void persist() const;
    // Lays what the store holds over the fields; keys it lacks leave their fields alone.
    // Does not persist.
    void apply(const SettingsStore& defaults);
    // Writes all six keys, in the order "Soundvol", "Musicvol", "Gamma", "Subtitles",
    // "MusicDevice", "Language".
    void save(SettingsStore& to) const;
};

}  // namespace quorvane
