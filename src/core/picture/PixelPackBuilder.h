// The high-resolution art pack builder, and the writing side of a pack's files.
//
// A build (run) makes one pack for one factor (2 or 4) from the user's game folder: every
// mesh texture, every frame of every room picture and the monitor pictures that the pack
// does not hold yet, each enlarged by the upscaler and held to the game's palette by the
// palette filter. It runs on one background thread, reports its progress, can be
// cancelled before any image, stops itself when the process uses too much memory, and
// resumes: every finished image is a file of its own, a later run skips the images that
// exist, and only a run that reaches its end writes the completion marker. Names taken
// from the game's files become art keys only when they are safe file-name components,
// so nothing is ever written outside the pack folder.
//
// One pack is one folder per
// scale; every image of it is the file key + ".frm" (HDArt), made of
//
//   "QVX3" (or the previous version's "QVX2", same layout), width and height as
//   unsigned 16-bit little-endian numbers, then one raw DEFLATE stream (no zlib or
//   gzip wrapper) of width x height palette indices followed by width x height mask
//   bytes (0 transparent, anything else opaque);
//
// and the file "complete" holding the pack's format number ("3" and a line feed) once
// a build has finished. Images are written whole (a temporary file renamed over the
// target); the marker is written last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CAMImage.h"
#include "core/formats/GameFolder.h"

namespace quorvane {

class Upscaler;

class PixelPackBuilder {
public:
    // What a build makes, besides the game folder, the pack folder and the upscaler.
    struct Options {
        int factor = 2;                              // 2 or 4
        int pad = 24;                                // screen context around a room frame, in pixels
        std::optional<std::string> firstLevel;       // its rooms are built before all others
        std::optional<std::vector<std::string>> rooms;     // only these rooms (any case); absent: all
        std::optional<std::vector<std::string>> monitors;  // only these monitors; absent: all
        std::optional<int64_t> textureLimit;         // at most this many textures; absent: all
        uint64_t memoryLimit = 0xC0000000;           // resident bytes above which the build stops
    };

    // A room's or a monitor's pictures in drawing order: (upper-cased name, frames).
    // Entries that name the same bytes of their file share one decoded list.
    using Entries = std::vector<std::pair<std::string, SharedFrames>>;

    // The pack folder of one scale; nothing is touched until something is written.
    explicit PixelPackBuilder(std::filesystem::path root) : root_(std::move(root)) {}

    // A builder that can run: reads `game`, writes into `root`, enlarges with `upscaler`
    // (held, not owned; it must outlive the builder). std::invalid_argument for a factor
    // other than 2 or 4 or a negative pad.
    PixelPackBuilder(GameFolder game, std::filesystem::path root, Upscaler& upscaler, Options options);

    // Builds everything missing, then writes the completion marker. The callbacks run on
    // the calling thread: `isCancelled` before every image (true ends the run at once,
    // without error or marker); `progress` after every image with the fraction built of
    // this run's images (1 after the last); `roomDone` with a room's name after its
    // images, and once with the empty text after the textures when there were any;
    // `monitorDone` with a monitor's name after its images. Throws the first error met:
    // FormatError for missing or damaged game files and for the memory stop ("stopped
    // building art: Quorvane was using <n> MB of memory"), the upscaler's errors, and the
    // file system's when an image or the marker cannot be written.
    void run(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
             const std::function<void(const std::string&)>& roomDone,
             const std::function<void(const std::string&)>& monitorDone) const;

    // The process's resident memory in bytes (0 when it cannot be read). Replaceable, so
    // that the memory stop can be shown without using that much memory.
    void setFootprint(std::function<uint64_t()> footprint) { footprint_ = std::move(footprint); }
    static uint64_t residentBytes();

    // A room's palette and pictures, as a run reads them.
    struct Room {
        Bytes palette;
        Entries entries;

        // The bytes the decoded pictures hold, each shared list once.
        int64_t heldBytes() const;
    };
    // The pictures of "ROOMS/<room>.CAM" in drawing order, decoded as a compositor
    // decodes them (CAMFile::allFrames: each image once, shared by the entries that
    // name it, and the distinct images within the file's limit). Throws FormatError
    // naming the file.
    Room roomEntries(const std::string& room) const;

    // --- The image steps, each exact and deterministic. ---

    // The (factor x width) x (factor x height) nearest-neighbour enlargement.
    static Bytes enlarge(ByteView values, int width, int height, int factor);
    // The 2w x 2h Scale2x (EPX) enlargement; outside neighbours are the edge pixels.
    static Bytes scale2x(ByteView values, int width, int height);
    // Enlarged pixels and the frame's own mask in; the pixels with the colours of the
    // smoothed mask's new edge pixels taken from the nearest opaque ones, and the
    // smoothed mask (Scale2x once at factor 2, twice at 4; bytes 0 or 1).
    static std::pair<Bytes, Bytes> smoothed(ByteView big, ByteView mask, int width, int height, int factor);
    // Every transparent pixel of an RGB image coloured from solid ones spreading outwards,
    // wrapping around the edges; unchanged when no pixel or every pixel is solid.
    static Bytes dilate(ByteView rgb, const std::vector<bool>& solid, int width, int height);
    // [a, b) widened to a multiple of 32 (or to `limit`), first towards the end.
    static std::pair<int, int> grow(int a, int b, int limit);
    // The guide of an RGB image at `factor`: the upscaler's 4x colours, padded to the
    // sizes it is made for and cut back, halved by 2 x 2 means for factor 2.
    static std::vector<int32_t> guide(Upscaler& upscaler, int factor, ByteView rgb, int width, int height);

    // A room frame guided together with the screen around it: writes prefix "/" entry
    // name "." frame. `screen` is the room's composed 320 x 200 picture.
    void buildRoomFrame(const std::string& prefix, ByteView palette, const Entries& entries, ByteView screen,
                        size_t entry, size_t frame) const;
    // A picture on its own (texture, monitor element): writes `key`.
    void buildStandalone(const std::string& key, int width, int height, ByteView pixels, const std::vector<bool>& solid,
                         ByteView palette) const;

    const std::filesystem::path& root() const { return root_; }

    // The bytes of an image file. `pixels` and `mask` must each hold width x height
    // bytes and width and height lie in 0 to 65535 (std::invalid_argument otherwise);
    // throws std::runtime_error when compression fails.
    static Bytes encode(int width, int height, ByteView pixels, ByteView mask);

    // True when the pack folder's "complete" file can be read, is UTF-8 and, trimmed
    // of white space at both ends, is a decimal integer (optional sign, 64-bit range)
    // of at least 3. A missing or malformed marker means incomplete.
    static bool isComplete(const std::filesystem::path& root);

    // True when the key's image file is built in the current format: it can be read and
    // holds "QVX3", the size and at least one byte of stream. Only the header is read
    // (images are written whole, so a resumed build need not inflate what it has
    // made); a file in the previous format, one of a header or less, and a key that
    // would leave the pack folder count as missing, so that the build makes them
    // (again). A body damaged later reads as a missing image (HiResPack::decode).
    bool exists(std::string_view key) const;

    // Writes an image file for the key, making the folders on its way; the file is
    // replaced whole. Throws std::invalid_argument for a key that would leave the pack
    // folder and std::filesystem::filesystem_error when a folder or the file cannot be
    // written.
    void write(std::string_view key, ByteView file) const;

    // Writes the completion marker, "3" and a line feed, making the pack folder first.
    // Throws std::filesystem::filesystem_error when that fails.
    void markComplete() const;

    // The file of a key: root / key + ".frm".
    std::filesystem::path fileOf(std::string_view key) const;

private:
    // run's work once the upscaler's stop is set up.
    void buildAll(const std::function<bool()>& isCancelled, const std::function<void(double)>& progress,
                  const std::function<void(const std::string&)>& roomDone,
                  const std::function<void(const std::string&)>& monitorDone) const;
    struct Texture {
        std::string key;
        int width = 0, height = 0;
        Bytes pixels;
    };
    // A room with images to build: found while counting, its pictures kept when they fit.
    struct RoomPlan {
        std::string name;
        std::vector<std::pair<size_t, size_t>> todo;  // (entry, frame)
        std::optional<Room> room;
    };
    struct MonitorImage {
        std::string key;
        bool background = false;  // a full screen built like a room frame, else an element
        CAMFrame frame;
    };
    struct Monitor {
        std::string name;
        Bytes palette;
        std::vector<MonitorImage> todo;
    };

    Bytes basePalette() const;
    std::vector<Texture> textureFrames() const;
    std::pair<std::vector<std::string>, std::vector<std::string>> roomNames() const;
    std::vector<std::string> monitorNames() const;

    std::vector<std::pair<size_t, size_t>> roomTodo(const std::string& room, const Entries& entries) const;
    std::vector<MonitorImage> monitorTodo(const std::string& name, const CAMFile& cam) const;
    // The memory stop: throws its FormatError when the process holds more than the
    // limit. Checked before every image and wherever a run's memory grows (a file
    // decoded, an image's guide made).
    void checkMemory() const;

    std::filesystem::path root_;
    GameFolder game_;
    Upscaler* upscaler_ = nullptr;
    Options options_;
    std::optional<std::set<std::string>> rooms_, monitors_;
    std::function<uint64_t()> footprint_ = residentBytes;
};

}  // namespace quorvane
