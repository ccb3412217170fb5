// MusicArrangement: the music device, General MIDI or AdLib. Where a device is
// optional, its absence means music off. The raw values are the stored names.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvane {

enum class MusicArrangement { generalMIDI, adlib };

inline constexpr std::array<MusicArrangement, 2> allMusicArrangements{MusicArrangement::generalMIDI,
                                                                      MusicArrangement::adlib};

// "generalMIDI" or "adlib".
constexpr std::string_view rawValue(MusicArrangement arrangement) {
    return arrangement == MusicArrangement::adlib ? "adlib" : "generalMIDI";
}

// The arrangement whose raw value is exactly `raw`; none for any other text.
constexpr std::optional<MusicArrangement> musicArrangement(std::string_view raw) {
    for (MusicArrangement a : allMusicArrangements) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

}  // namespace quorvane
