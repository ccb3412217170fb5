// Art keys: the texture hash and the checks that keep a key inside its pack folder.
#include "core/picture/HDArt.h"

#include <cstdio>

namespace quorvane {

uint32_t HDArt::key(ByteView bytes) {
    uint32_t hash = 0x811C9DC5u;
    for (const uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x01000193u;
    }
    return hash;
}

std::string HDArt::textureKey(ByteView pixels) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", unsigned(key(pixels)));
    return std::string("tex/") + digits;
}

namespace {

// A path component that names an entry inside its folder: not empty, not "." or "..",
// no "\" (a separator elsewhere) and no control character.
bool isInsideComponent(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (const char c : part) {
        const auto b = uint8_t(c);
        if (b < 0x20 || b == 0x7F || c == '\\') return false;
    }
    return true;
}

}  // namespace

bool HDArt::isSafeName(std::string_view name) {
    return isInsideComponent(name) && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool HDArt::isSafeKey(std::string_view key) {
    size_t start = 0;
    while (true) {
        const size_t slash = key.find('/', start);
        const size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - start;
        if (!isInsideComponent(key.substr(start, length))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<std::string> HDArt::roomKey(std::string_view room, std::string_view entry, int64_t frame) {
    if (!isSafeName(room) || !isSafeName(entry)) return std::nullopt;
    std::string out = "rooms/";
    out.append(room).append("/").append(entry).append(".").append(std::to_string(frame));
    return out;
}

}  // namespace quorvane
