// Latin-1 and UTF-8 conversion and Python-exact case mapping.
#include "core/text/Text.h"

#include <algorithm>

namespace quorvane {

std::string latin1String(std::span<const uint8_t> bytes) {
    std::string out;
    // A guess with a quarter to spare for bytes from 0x80 up, which take two bytes each; more of
    // them only make the string grow.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(char(b));
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // C3 A9.
            out.push_back(char(0xC0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::vector<uint8_t> latin1Bytes(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextCodePoint(text, pos);
        if (c <= 0xFF) {
            out.push_back(uint8_t(c));
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // The escape U+DC00 + byte is undone, so an invalid byte 0x81, read as U+DC81, is
            // written as 0x81 again.
            out.push_back(uint8_t(c - 0xDC00));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

// The caller must make sure that pos is inside the text, as the first byte is read unchecked. Each
// call advances pos by at least one byte, which is what ends the loops built on it.
char32_t nextCodePoint(std::string_view text, size_t& pos) {
    const auto byteAt = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t b0 = byteAt(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // The lead byte gives the sequence's length, its own payload bits and the smallest value that
    // needs this length. A stray continuation byte matches none of the forms and keeps length 0,
    // which makes it invalid.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    }
    // The length is checked against the text before any further byte is read, so a sequence cut
    // off at the end is invalid and not read past.
    bool valid = length > 0 && pos + size_t(length) <= text.size();
    for (int i = 1; valid && i < length; ++i) {
        const uint8_t b = byteAt(pos + size_t(i));
        if ((b & 0xC0) != 0x80) valid = false;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // U+20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
        // Only the lead byte is used up, and the bytes after it are decoded afresh. A cut-off E2
        // 82 therefore gives two escapes, U+DCE2 and U+DC82, and no byte is lost.
        ++pos;
        return char32_t(0xDC00 + b0);
    }
    pos += size_t(length);
    return c;
}

// Inverse of nextCodePoint for everything that function returns. The escape range must be tested
// first, because those values would otherwise be written as three-byte sequences.
void appendUtf8(std::string& out, char32_t c) {
    if (c >= 0xDC80 && c <= 0xDCFF) {  // an escaped invalid byte goes back as itself
        out.push_back(char(c - 0xDC00));
    } else if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out.push_back(nextCodePoint(text, pos));
    return out;
}

std::string fromCodePoints(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) appendUtf8(out, c);
    return out;
}

// An invalid byte counts as one code point, as nextCodePoint returns it alone.
size_t codePointLength(std::string_view text) {
    size_t n = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        nextCodePoint(text, pos);
        ++n;
    }
    return n;
}

std::u32string upperCodePoint(char32_t c) {
    if (c >= U'a' && c <= U'z') return std::u32string(1, c - 32);
    // In this range the capital lies 32 below the small letter, as with U+00E9 and U+00C9. U+00F7
    // is the division sign and has no case.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return std::u32string(1, c - 32);
    switch (c) {
        case 0xB5: return U"\u039C";   // micro sign -> Greek capital mu
        case 0xDF: return U"SS";       // sharp s
        case 0xFF: return U"\u0178";   // y with diaeresis
        case 0x3BC: return U"\u039C";  // Greek small mu
        default: return std::u32string(1, c);
    }
}

// Always gives a single character, so it does not undo upperCodePoint everywhere: sharp s becomes
// SS, which lowers to ss, and the micro sign comes back as Greek small mu.
char32_t lowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // U+00D7 is the multiplication sign and stays as it is; U+00DF is itself a small letter and
    // lies outside the range.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c == 0x39C) return 0x3BC;
    return c;
}

std::string pyUpper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Names are almost always plain ASCII: those are upper-cased byte by byte.
    if (std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; })) {
        out.assign(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        }
        return out;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextCodePoint(text, pos);
        // ASCII characters other than small letters are copied directly, which spares the string
        // that upperCodePoint builds for each character.
        if (c < 0x80 && !(c >= U'a' && c <= U'z')) {
            out.push_back(char(c));
            continue;
        }
        for (char32_t u : upperCodePoint(c)) appendUtf8(out, u);
    }
    return out;
}

std::string pyLower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) appendUtf8(out, lowerCodePoint(nextCodePoint(text, pos)));
    return out;
}

// Gives exactly -1, 0 or 1. The comparison runs on decoded code points after upper-casing, so
// sharp s equals SS and an escaped invalid byte is ordered by its U+DC80 to U+DCFF value.
int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    const std::u32string ua = codePoints(pyUpper(a));
    const std::u32string ub = codePoints(pyUpper(b));
    const int r = ua.compare(ub);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool caseInsensitiveEqual(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        // Fast path for plain ASCII names, the common case on a DOS game folder.
        bool ascii = true;
        bool equal = true;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto ca = uint8_t(a[i]), cb = uint8_t(b[i]);
            // One byte outside ASCII on either side gives up the byte comparison, because case
            // mapping there works on whole characters and can change their number.
            if (ca >= 0x80 || cb >= 0x80) {
                ascii = false;
                break;
            }
            const auto fa = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
            const auto fb = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
            if (fa != fb) equal = false;
        }
        // The byte result counts only if the loop saw nothing but ASCII on both sides; otherwise
        // the full comparison below decides.
        if (ascii) return equal;
    }
    return caseInsensitiveCompare(a, b) == 0;
}

}  // namespace quorvane
