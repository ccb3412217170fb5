// Waiting for the picture code: the art of a full-screen picture.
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

}  // namespace quorvane
