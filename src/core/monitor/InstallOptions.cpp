// Reading INSTALL.OPT and the lenient UTF-8 decoding it needs.
#include "core/monitor/InstallOptions.h"

#include <exception>

#include "core/text/Text.h"

namespace quorvane {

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
