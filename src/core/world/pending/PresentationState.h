// Waiting for the picture code: the art of a full-screen picture and the key queued by
// a script.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/CAMImage.h"

namespace quorvane {

class ScriptProcess;  // see core/script/ScriptProcess.h

// The art of a full-screen picture: the file's palette, its key in a high-resolution
// pack, and its first frame.
struct PictureArt {
    Bytes palette;
    std::string path;
    CAMFrame frame;

    bool operator==(const PictureArt&) const = default;
};

struct QueuedKey {
    int64_t scan = 0;
    int64_t mods = 0;

    bool operator==(const QueuedKey&) const = default;
};

}  // namespace quorvane
