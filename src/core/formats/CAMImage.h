// CAM images: the game's picture format. A CAM file is a Flex archive whose entry 0 is
// a 6-bit VGA palette and whose other entries are images of one or more frames of
// palette indices with a transparency mask. Rooms and their layers, monitor screens,
// pointer frames, flat sprites and item pictures are CAM files; save thumbnails are
// CAM frames written by encodeFrame.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/Flex.h"

namespace quorvane {

// The engine's one decoded-image type.
struct CAMFrame {
    int width = 0;   // pixels per row, 0 to 65535
    int height = 0;  // rows, 0 to 65535
    int hotX = 0;    // hot spot, signed 16-bit: drawing at a point puts the hot spot there
    int hotY = 0;
    Bytes pixels;  // width x height palette indices, row by row; 0 where there is no pixel
    Bytes mask;    // width x height: 1 where the frame has a pixel, 0 where transparent

    bool operator==(const CAMFrame&) const = default;
};

struct CAMFile {
    Flex flex;
    Bytes palette;                   // entry 0 widened to 8-bit RGB (normally 768 bytes)
    std::vector<FlexEntry> images;   // entries from index 1 on whose size is above 0

    // Throws the Flex reader's FormatError, or "CAM without palette entry".
    explicit CAMFile(Bytes data);

    // Every frame of one of the file's image entries, in record order.
    std::vector<CAMFrame> frames(const FlexEntry& of) const;

    // Every image's frames, in `images` order, for a caller that keeps a whole file (a
    // room's compositor). Entries may overlap, so a small file can list one large image
    // many times: images whose entries name the same bytes (offset and size) share one
    // decoded list, and the distinct images together may claim at most
    // CAMImage::maxFilePixels pixels, counted from their frame headers before anything
    // is decoded. Throws what frames(of) throws, or "CAM file has more than <n> pixels".
    std::vector<std::shared_ptr<const std::vector<CAMFrame>>> allFrames() const;

    // The image of that name (any letter case), else the largest image (the first of
    // equal ones), else none.
    std::optional<FlexEntry> background(std::string_view named) const;
};

// The frames of one decoded image, shared by everything that shows them and never
// changed: a monitor's elements hold the lists the file decoded to, and every screen's
// pointer holds the one list its file decoded to, not copies.
class SharedFrames {
public:
    SharedFrames() = default;
    SharedFrames(std::vector<CAMFrame> frames)  // NOLINT: a list of its own, implicitly
        : frames_(std::make_shared<const std::vector<CAMFrame>>(std::move(frames))) {}
    SharedFrames(std::shared_ptr<const std::vector<CAMFrame>> frames) : frames_(std::move(frames)) {}
    SharedFrames(std::initializer_list<CAMFrame> frames) : SharedFrames(std::vector<CAMFrame>(frames)) {}

    size_t size() const { return frames_ ? frames_->size() : 0; }
    bool empty() const { return size() == 0; }
    const CAMFrame& operator[](size_t i) const { return (*frames_)[i]; }
    const CAMFrame& front() const { return frames_->front(); }
    std::vector<CAMFrame>::const_iterator begin() const { return frames_ ? frames_->begin() : none().begin(); }
    std::vector<CAMFrame>::const_iterator end() const { return frames_ ? frames_->end() : none().end(); }
    void clear() { frames_.reset(); }
    // The shared list itself (null when empty and never set).
    const std::shared_ptr<const std::vector<CAMFrame>>& list() const { return frames_; }

private:
    static const std::vector<CAMFrame>& none() {
        static const std::vector<CAMFrame> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<CAMFrame>> frames_;
};

namespace CAMImage {

// Decoding refuses frames that no game picture can have, before allocating them: one
// frame at most maxFramePixels pixels, all frames of one image at most maxImagePixels,
// and all images of a file that are kept together (CAMFile::allFrames) at most
// maxFilePixels. The game draws on a 320 x 200 screen (64,000 pixels): a room's layers,
// a monitor's elements and the pointer's frames are at most that large, and a room or
// screen has a few tens of them. The limits stay far above that, a frame of 16 screens
// and a file of 65 screens' worth of frames, while a decoded pixel takes 2 bytes (index
// and mask), so that one file can make the engine hold at most 8 MB of picture.
inline constexpr int64_t maxFramePixels = int64_t(1) << 20;
inline constexpr int64_t maxImagePixels = int64_t(1) << 22;
inline constexpr int64_t maxFilePixels = int64_t(1) << 22;

// The bytes decoded frames hold (their indices and masks).
int64_t decodedBytes(const std::vector<CAMFrame>& frames);

// The pixels the frame headers of an image entry claim, every record counted (records
// naming the same frame too). Never fails: records and headers that cannot be read
// claim nothing; decoding reports them.
int64_t claimedPixels(ByteView bytes);

// 6-bit VGA levels to 8-bit: min(255, v * 255 / 63) for each of the first 768 bytes.
Bytes palette(ByteView bytes);

// The frame offsets of an image entry: a 16-bit count at 4, 6-byte records from 6.
std::vector<uint32_t> frameOffsets(ByteView bytes);

// One frame at `at` inside an image entry's bytes. Throws the bounds message, "span
// past end of frame", or a size refusal.
CAMFrame decodeFrame(ByteView bytes, int64_t at);

// Every frame of an image entry, in record order; records naming the same offset are
// decoded once. Throws decodeFrame's failures or "CAM image has more than <n> pixels".
std::vector<CAMFrame> frames(ByteView bytes);

// A frame's bytes in the layout decodeFrame reads. `pixels` (and `mask`, when given:
// non-zero = pixel present) hold at least width x height values. With `rle`, runs of
// at least `minRun` equal indices are written as runs. Throws FormatError
// "row offset <n> does not fit a u16" when the frame is too large for its row table.
Bytes encodeFrame(int width, int height, ByteView pixels, int hotX, int hotY, bool rle,
                  std::optional<ByteView> mask, int minRun);

}  // namespace CAMImage
}  // namespace quorvane
