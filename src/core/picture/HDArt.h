// Art keys of a high-resolution art pack: every enlarged image in a pack is named by a
// relative "/"-separated key ("rooms/HALL/DOOR.2", "monitors/MAP/MAP.0",
// "tex/1a47e90b") and lives in the file key + ".frm" inside the pack's folder. Room and
// entry names come from the game's files, so every key is checked to stay inside the
// pack folder before it becomes a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/Bytes.h"

namespace quorvane::HDArt {

// The 32-bit FNV-1a hash of the bytes (offset basis 0x811C9DC5, prime 0x01000193):
// the texture key of a texture frame's palette indices.
uint32_t key(ByteView bytes);

// "tex/" and the texture key as 8 lower-case hexadecimal digits.
std::string textureKey(ByteView pixels);

// True for a name that can be one component of a key: not empty, not ".", no "/", no
// "\", no "..", no NUL or other control character (below 0x20, or 0x7F).
bool isSafeName(std::string_view name);

// True when every "/"-separated component of the key names an entry inside its folder
// (not empty, not "." or "..", no "\", no control character), so that the key's file
// lies inside the pack folder. Every key roomKey makes passes.
bool isSafeKey(std::string_view key);

// "rooms/" room "/" entry "." frame, or nothing when the room or the entry name is
// not a safe name (such an image has no pack art and is enlarged from the game's).
std::optional<std::string> roomKey(std::string_view room, std::string_view entry, int64_t frame);

}  // namespace quorvane::HDArt
