// The pure picture functions of the screen effects and captions (see Presentation.h).
#include "core/picture/Presentation.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/monitor/Gamma.h"
#include "core/text/Text.h"

namespace quorvane::Presentation {

namespace {

// The argument stack the DOS engine's printf read: each of the first ten arguments as
// two 16-bit words, low word first.
std::array<uint32_t, 20> argumentWords(std::span<const int64_t> args) {
    std::array<uint32_t, 20> words{};
    for (size_t i = 0; i < 10 && i < args.size(); ++i) {
        // Going through unsigned types keeps the low 32 bits and wraps negatives in a defined way:
        // -1 becomes the words 0xFFFF and 0xFFFF, while 5 becomes 5 and 0.
        const auto v = uint32_t(uint64_t(args[i]));
        words[2 * i] = v & 0xFFFF;
        words[2 * i + 1] = v >> 16;
    }
    return words;
}

std::string hex(uint32_t value, bool upper) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, upper ? "%X" : "%x", value);
    return buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The fade is applied before the offset, so at scale level 0 a positive offset still lifts the
// channel above zero; the black case returns early and ignores the offset altogether.
std::vector<uint8_t> channelLUT(int64_t offset, const std::optional<PaletteFade>& fade) {
    std::vector<uint8_t> table(256, 0);
    if (fade && fade->kind == PaletteFade::Case::black) return table;
    for (int64_t v = 0; v < 256; ++v) {
        int64_t level = Gamma::level(v);
        // A fade level of 256 changes nothing; at 128 a six-bit level of 63 becomes 8064 >> 8 =
        // 31.
        if (fade) level = (level * fade->level) >> 8;
        table[size_t(v)] = Gamma::shifted(level, offset);
    }
    return table;
}

std::vector<uint8_t> palette(std::span<const uint8_t> palette, int64_t gamma, const std::vector<int64_t>& cp,
                             const std::optional<PaletteFade>& fade) {
    const int64_t g = Gamma::offset(gamma);
    std::array<std::vector<uint8_t>, 3> tables;
    for (size_t c = 0; c < 3; ++c) tables[c] = channelLUT(g + (c < cp.size() ? cp[c] : 0), fade);
    std::vector<uint8_t> out(palette.begin(), palette.end());
    for (size_t i = 0; i < out.size(); ++i) out[i] = tables[i % 3][out[i]];
    return out;
}

std::vector<uint8_t> shiftFrame(std::span<const uint8_t> pixels, int width, int height, int64_t x, int64_t y,
                                int64_t xp, uint8_t fill) {
    // This copy supplies the pixels that uncovered columns keep. The row loop reads from `pixels`
    // instead, so a row already rewritten is never used as a source.
    std::vector<uint8_t> out(pixels.begin(), pixels.end());
    if (width <= 0 || height <= 0 || out.size() < size_t(width) * size_t(height)) return out;
    const auto w = int64_t(width), h = int64_t(height);
    // Rows whose source lies outside the picture.
    if (y > 0) {
        std::fill(out.begin(), out.begin() + std::min(y, h) * w, fill);
    } else if (y < 0) {
        const int64_t rows = std::min(-y, h);
        std::fill(out.end() - rows * w, out.end(), fill);
    }
    // The parity rule: which source rows move by x and which by xp.
    const int64_t f = y >= 0 ? h - 1 - y : -y;
    // C++ gives -1 for -3 % 2, so the remainder is brought back to 0 or 1. Row f is the source of
    // the bottom row when y >= 0 and of the top row when y < 0, so that edge row moves by x. With
    // h = 200 and y = 3, f is 196: even source rows take x, odd ones xp.
    const auto parity = [](int64_t v) { return ((v % 2) + 2) % 2; };
    for (int64_t r = 0; r < h; ++r) {
        const int64_t s = r - y;
        if (s < 0 || s >= h) continue;
        const int64_t d = parity(s) == parity(f) ? x : xp;
        const uint8_t* src = pixels.data() + s * w;
        uint8_t* dst = out.data() + r * w;
        if (d >= 0 && d < w) {
            std::copy(src, src + (w - d), dst + d);
        } else if (d < 0 && -d < w) {
            // Here d is negative, so src - d points further right: with w = 320, d = -5 copies
            // columns 5 to 319 onto 0 to 314.
            std::copy(src - d, src + w, dst);
        }
        // An offset of a full width or more leaves the row as copied.
    }
    return out;
}

// Conversions consume words, not arguments, so their sizes matter: with arguments 5 and 7, "%d %d"
// prints "5 0", since the second %d reads the high word of 5, while "%ld %ld" prints "5 7".
std::string sprintf16(std::string_view format, std::span<const int64_t> args) {
    const std::array<uint32_t, 20> words = argumentWords(args);
    const auto word = [&words](size_t i) { return i < words.size() ? words[i] : 0u; };
    std::string out;
    size_t next = 0;  // the next argument word
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        size_t j = i + 1;
        bool left = false, zeros = false;
        while (j < format.size() && (format[j] == '-' || format[j] == '0')) {
            (format[j] == '-' ? left : zeros) = true;
            ++j;
        }
        uint64_t width = 0;
        bool overflow = false;
        while (j < format.size() && isDigit(format[j])) {
            const auto digit = uint64_t(format[j] - '0');
            // Tested before multiplying so that the width cannot wrap; the remaining digits are
            // still consumed, and the width then counts as 0.
            if (width > (uint64_t(INT64_MAX) - digit) / 10) overflow = true;
            if (!overflow) width = width * 10 + digit;
            ++j;
        }
        if (overflow) width = 0;
        bool isLong = false;
        if (j < format.size() && format[j] == 'l') {
            isLong = true;
            ++j;
        }
        const char conv = j < format.size() ? format[j] : '\0';
        if (conv == '%') {
            out += '%';
            i = j + 1;
            continue;
        }
        if (j >= format.size() || std::string_view("diuxXc").find(conv) == std::string_view::npos) {
            // Not a conversion: the percent sign stands, and the rest reads as text.
            out += '%';
            // Only the percent sign is passed over, so "%5q" comes out unchanged and uses up no
            // argument word.
            i += 1;
            continue;
        }
        uint32_t value = word(next);
        // 100000 is stored as 0x86A0 and 1: %ld joins them to 100000 again, while %d reads 0x86A0
        // alone and prints -31072.
        if (isLong) value |= word(next + 1) << 16;
        next += isLong ? 2 : 1;
        std::string text;
        switch (conv) {
            case 'd':
            case 'i':
                text = std::to_string(isLong ? int64_t(int32_t(value)) : int64_t(int16_t(uint16_t(value))));
                break;
            case 'u':
                text = std::to_string(value);
                break;
            case 'x':
            case 'X':
                text = hex(value, conv == 'X');
                break;
            default:  // 'c'
                appendUtf8(text, char32_t(value & 0xFF));
                break;
        }
        // Counted in characters, since a %c value above 127 takes two bytes in UTF-8.
        const auto length = uint64_t(codePointLength(text));
        const uint64_t padding = std::min<uint64_t>(width > length ? width - length : 0, uint64_t(maxPadding));
        if (left) {
            out += text;
            out.append(size_t(padding), ' ');
        } else {
            out.append(size_t(padding), zeros && conv != 'c' ? '0' : ' ');
            out += text;
        }
        i = j + 1;
    }
    return out;
}

// Tries the language's marker, then "/E", then any leading slash, and cuts the result at the next
// slash. "/EHello/GHallo" gives "Hallo" for "G" and "Hello" for "F"; a text without a slash is
// returned whole.
std::string captionText(std::string_view text, std::string_view language) {
    std::string_view rest = text;
    const std::string marker = "/" + std::string(language);
    // An empty language would make the marker a bare "/", which matches the first slash of any
    // variant.
    if (size_t at = text.find(marker); !language.empty() && at != std::string_view::npos) {
        rest = text.substr(at + marker.size());
    } else if (size_t en = text.find("/E"); en != std::string_view::npos) {
        rest = text.substr(en + 2);
    } else if (!text.empty() && text[0] == '/') {
        // The slash and the character after it, whatever its length in bytes.
        size_t pos = 1;
        if (pos < text.size()) nextCodePoint(text, pos);
        rest = text.substr(pos);
    }
    return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace quorvane::Presentation
