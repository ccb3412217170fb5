// The settings model: INSTALL.OPT parsing, the store keys and their order.
#include "core/monitor/Settings.h"

#include <algorithm>

#include "core/monitor/InstallOptions.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// Line breaks of INSTALL.OPT text: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// White space trimmed from keys and values: the tab and the Unicode space separators.
bool isBlank(char32_t c) {
    // Line breaks are absent here because `parseInstallOpt` has already split the text at them.
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Text made up only of blanks leaves `from` equal to `to` and gives an empty string.
std::string trimmed(std::u32string_view text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    return fromCodePoints(text.substr(from, to - from));
}

// A number of the map: the whole value a decimal integer, else the default.
int64_t number(const std::map<std::string, std::string>& options, const std::string& key, int64_t fallback) {
    // Keys must be asked for in lower case, as `parseInstallOpt` stores them. A missing key and a
    // value `parseDecimal` rejects both end in the default, so one damaged line costs only its own
    // setting.
    const auto found = options.find(key);
    if (found == options.end()) return fallback;
    return parseDecimal(found->second).value_or(fallback);
}

// The names under which `apply` and `save` meet in the store. Changing one would leave values
// already stored under the old name unread.
const std::string soundKey = "Soundvol";
const std::string musicKey = "Musicvol";
const std::string gammaKey = "Gamma";
const std::string subtitlesKey = "Subtitles";
const std::string musicDeviceKey = "MusicDevice";
const std::string languageKey = "Language";

}  // namespace

// Takes the values as given; unlike `languageOf` and `apply`, it does not check the language
// against `languages`.
Settings::Settings(int64_t sound, int64_t music, int64_t gamma, bool subtitles,
                   std::optional<MusicArrangement> musicDevice, std::string language)
    : sound(sound), music(music), gamma(gamma), subtitles(subtitles), musicDevice(musicDevice),
      language(std::move(language)) {}

Settings::Settings(std::string_view installOpt) {
    const auto options = parseInstallOpt(installOpt);
    sound = number(options, "soundvol", 100);
    music = number(options, "musicvol", 100);
    gamma = number(options, "gamma", 30);
    // Any number but 0 turns subtitles on, and so does text that is no number, through the default
    // of 1.
    subtitles = number(options, "subtitles", 1) != 0;
    musicDevice = musicDeviceOf(options);
    language = languageOf(options);
}

Settings Settings::load(const GameFolder& game) {
    const auto text = readInstallOpt(game);
    return text ? Settings(std::string_view(*text)) : Settings();
}

std::map<std::string, std::string> Settings::parseInstallOpt(std::string_view text) {
    std::map<std::string, std::string> options;
    const std::u32string all = codePoints(text);
    size_t start = 0;
    // Runs one step past the end so that a last line without a line break is handled too. A CR LF
    // pair just yields an empty line between the two, which is skipped.
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i < all.size() && !isNewline(all[i])) continue;
        const std::u32string_view line = std::u32string_view(all).substr(start, i - start);
        start = i + 1;
        // Only the first "=" separates, so "A=B=C" gives key "a" with value "B=C", and "Soundvol =
        // 80" gives "soundvol" with "80".
        const size_t equals = line.find(U'=');
        if (line.empty() || equals == std::u32string_view::npos) continue;
        options[pyLower(trimmed(line.substr(0, equals)))] = trimmed(line.substr(equals + 1));
    }
    return options;
}

std::string Settings::languageOf(const std::map<std::string, std::string>& options) {
    const auto found = options.find("language");
    // The check for an empty value must come first, since the next step reads a character.
    // "german" gives "G"; "Deutsch" gives "D", which is not in the list, and falls back to "E".
    if (found != options.end() && !found->second.empty()) {
        size_t pos = 0;
        const std::string letter = fromCodePoints(upperCodePoint(nextCodePoint(found->second, pos)));
        if (std::find(languages.begin(), languages.end(), letter) != languages.end()) return letter;
    }
    return "E";
}

std::optional<MusicArrangement> Settings::musicDeviceOf(const std::map<std::string, std::string>& options) {
    // Music switched off wins over any card id, in upper or lower case. After that id 0 gives
    // none, 2 gives AdLib, and 7, a negative id, a missing one or one that is no number gives
    // General MIDI.
    const auto music = options.find("music");
    if (music != options.end() && pyUpper(music->second) == "OFF") return std::nullopt;
    const auto card = options.find("musiccardid");
    if (card == options.end()) return MusicArrangement::generalMIDI;
    const auto id = parseDecimal(card->second);
    if (!id) return MusicArrangement::generalMIDI;
    if (*id == 0) return std::nullopt;
    if (*id >= 1 && *id <= 3) return MusicArrangement::adlib;
    return MusicArrangement::generalMIDI;
}

void Settings::persist() const {
    if (onChange) onChange();
}

void Settings::apply(const SettingsStore& defaults) {
    // Presence is asked separately because `integer` and `boolean` yield plain values, which
    // cannot say that a key is missing.
    if (defaults.object(soundKey)) sound = defaults.integer(soundKey);
    if (defaults.object(musicKey)) music = defaults.integer(musicKey);
    if (defaults.object(gammaKey)) gamma = defaults.integer(gammaKey);
    if (defaults.object(subtitlesKey)) subtitles = defaults.boolean(subtitlesKey);
    if (const auto device = defaults.string(musicDeviceKey)) musicDevice = musicArrangement(*device);
    if (const auto stored = defaults.string(languageKey)) {
        // A stored language outside the list is ignored, so the field keeps its earlier value,
        // such as the one from INSTALL.OPT.
        if (std::find(languages.begin(), languages.end(), *stored) != languages.end()) language = *stored;
    }
}

void Settings::save(SettingsStore& to) const {
    to.set(SettingsValue(sound), soundKey);
    to.set(SettingsValue(music), musicKey);
    to.set(SettingsValue(gamma), gammaKey);
    to.set(SettingsValue(subtitles), subtitlesKey);
    // No device is written out as "off" and not left out: `apply` skips missing keys, so leaving
    // it out would let the device from INSTALL.OPT stand the next time.
    to.set(SettingsValue(musicDevice ? std::string(rawValue(*musicDevice)) : std::string("off")), musicDeviceKey);
    to.set(SettingsValue(language), languageKey);
}

}  // namespace quorvane
