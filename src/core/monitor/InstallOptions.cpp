// Reading INSTALL.OPT and the lenient UTF-8 decoding it needs.
#include "core/monitor/InstallOptions.h"

#include <algorithm>
#include <array>
#include <exception>

#include "core/monitor/Settings.h"
#include "core/text/Decimal.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// A value as a message shows it: quoted, and cut when long.
std::string quoted(const std::string& value) {
    constexpr size_t longest = 40;
    return "\"" + (value.size() > longest ? value.substr(0, longest) + "..." : value) + "\"";
}

// The first byte that makes `file` no text: a control character other than the line
// breaks and the tab (a DOS end-of-file mark closing the file is allowed), or a byte of
// a sequence that is not UTF-8. Empty when there is none.
std::string notText(ByteView file) {
    size_t end = file.size();
    if (end > 0 && file[end - 1] == 0x1A) --end;
    const std::string text(reinterpret_cast<const char*>(file.data()), end);
    int line = 1;
    for (size_t i = 0; i < end; ++i) {
        const uint8_t b = file[i];
        if (b == '\n' || (b == '\r' && (i + 1 == end || file[i + 1] != '\n'))) ++line;
        const bool control = b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r';
        if (control || b == 0x7F) {
            return "line " + std::to_string(line) + " is not text (byte " + std::to_string(b) + " at " +
                   std::to_string(i) + ")";
        }
    }
    if (decodeUTF8Replacing(file.subspan(0, end)) != text) return "the text is not UTF-8";
    return {};
}

}  // namespace

std::vector<std::string> installOptProblems(ByteView file) {
    const std::string path = "INSTALL.OPT";
    std::vector<std::string> found;
    if (const std::string broken = notText(file); !broken.empty()) found.push_back(path + ": " + broken);
    const auto options = Settings::parseInstallOpt(decodeUTF8Replacing(file));
    // The settings' keys and what each falls back to.
    struct Number {
        const char* key;
        const char* fallback;
    };
    constexpr std::array<Number, 5> numbers{{{"soundvol", "100"},
                                              {"musicvol", "100"},
                                              {"gamma", "30"},
                                              {"subtitles", "1"},
                                              {"musiccardid", "General MIDI"}}};
    const auto music = options.find("music");
    const bool musicOff = music != options.end() && pyUpper(music->second) == "OFF";
    const bool any = musicOff || options.contains("language") ||
                     std::any_of(numbers.begin(), numbers.end(), [&](const Number& n) { return options.contains(n.key); });
    if (!any) {
        found.push_back(path + " sets none of soundvol, musicvol, gamma, subtitles, musiccardid, language: the "
                               "default settings are used");
        return found;
    }
    for (const Number& n : numbers) {
        const std::string key = n.key;
        if (key == "musiccardid" && musicOff) continue;  // music=OFF decides without it
        const auto it = options.find(key);
        if (it == options.end()) {
            found.push_back(path + " has no " + key + ": " + n.fallback + " is used");
        } else if (!parseDecimal(it->second)) {
            found.push_back(path + ": " + key + " " + quoted(it->second) + " is not a number: " + n.fallback +
                            " is used");
        }
    }
    const auto language = options.find("language");
    if (language == options.end()) {
        found.push_back(path + " has no language: E is used");
    } else if (language->second.empty()) {
        found.push_back(path + ": language is empty: E is used");
    } else if (Settings::languageOf(options) == "E" && !pyUpper(language->second).starts_with("E")) {
        // The first letter decides: "english", "German" and "f" read.
        found.push_back(path + ": language " + quoted(language->second) + " is not E, G or F: E is used");
    }
    return found;
}

std::vector<std::string> installOptProblems(const GameFolder& game) {
    const auto file = game.resolve("INSTALL.OPT");
    if (!file) return {};
    try {
        return installOptProblems(readWholeFile(*file));
    } catch (const std::exception& failure) {
        return {std::string("INSTALL.OPT cannot be read: ") + failure.what() + ": the default settings are used"};
    }
}

std::string decodeUTF8Replacing(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte, which excludes
        // overlong forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        }
        size_t j = i + 1;
        if (length > 0) {
            for (; j < i + length && j < n; ++j) {
                const uint8_t c = bytes[j];
                const bool ok = j == i + 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
                if (!ok) break;
            }
        }
        if (length > 0 && j == i + length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
        } else {
            // The valid start of a sequence, cut short, counts as one ill-formed part.
            appendUtf8(out, 0xFFFD);
        }
        i = j;
    }
    return out;
}

std::optional<std::string> readInstallOpt(const GameFolder& game) {
    const auto file = game.resolve("INSTALL.OPT");
    if (!file) return std::nullopt;
    try {
        return decodeUTF8Replacing(readWholeFile(*file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quorvane
