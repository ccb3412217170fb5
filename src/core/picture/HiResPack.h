// HiResPack: the reading side of one high-resolution art pack (one scale). It finds the
// enlarged image of an art key (HDArt) in the pack folder, decodes it once and keeps
// it, and remembers keys without an image as well, so that a missing file is looked
// for on disk once.
//
// Lifecycle: the application shell makes one pack per scale (2 and 4) at start-up and
// keeps it for as long as it runs; the picture code looks images up on the main
// thread. While the pack is being built on a background thread, the shell calls
// forgetRoom / forgetMonitor as each room or monitor is finished, so that the new
// images are read. The lock is held for a whole lookup, file read and decoding
// included, so a lookup never races a forget. Copying is deleted.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/Bytes.h"
#include "core/formats/CAMImage.h"

namespace quorvane {

// The whole of a pack file, or nothing when it cannot be opened or read (missing, a
// folder, no permission). Never throws.
std::optional<Bytes> readPackFile(const std::filesystem::path& file);

class HiResPack {
public:
    // An empty cache over the pack folder; `scale` is the enlargement factor, 1 to 8
    // (std::invalid_argument otherwise).
    HiResPack(std::filesystem::path root, int scale);
    HiResPack(const HiResPack&) = delete;
    HiResPack& operator=(const HiResPack&) = delete;

    const std::filesystem::path& root() const { return root_; }
    int scale() const { return scale_; }

    // The pack image of an art key, or null when the file is missing, unreadable or
    // does not decode, or when the key would leave the pack folder. The image stays
    // valid for as long as the caller holds it, even once it is forgotten here.
    std::shared_ptr<const CAMFrame> frame(std::string_view key);

    // Drops every entry under "rooms/" + the room upper-cased + "/", and every texture
    // entry ("tex/...") that found no image, so that those are looked up again.
    void forgetRoom(std::string_view room);
    // Drops every entry under "monitors/" + the monitor upper-cased + "/".
    void forgetMonitor(std::string_view monitor);

    // The image in a pack image file: the header's width and height, hot spot (0, 0),
    // the first width x height inflated bytes as pixels and the rest as mask. Nothing
    // (never an error) for fewer than 9 bytes, a magic other than "QVX3" or "QVX2", a
    // stream that does not inflate to its end, or one that inflates to any length but
    // 2 x width x height.
    static std::optional<CAMFrame> decode(ByteView file);

private:
    void forgetPrefix(const std::string& prefix, bool missingTextures);

    const std::filesystem::path root_;
    const int scale_;
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<const CAMFrame>, std::less<>> cache_;  // null: no image
};

}  // namespace quorvane
