// FLC movies (Autodesk Animator Pro's 8-bit format): a 128-byte header, then frame
// chunks whose sub-chunks change the palette or the picture relative to the previous
// frame. The decoder checks the header and indexes the frames when it is made, then
// decodes one frame per advance() or nextFrame() call; picture and palette carry over
// between frames. Playback timing and looping belong to the movie show, which makes a new
// decoder to play a movie again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

// One decoded frame: copies of the decoder's picture and palette.
struct FlicFrame {
    Bytes pixels;   // width x height palette indices, row by row
    Bytes palette;  // 768 bytes of 8-bit RGB

    bool operator==(const FlicFrame&) const = default;
};

class FlicDecoder final {
public:
    // Refuses pictures larger than this many pixels: no game movie comes near it.
    static constexpr int64_t maxPixels = int64_t(1) << 24;

    // Checks the header and indexes the frames; throws FormatError. The movie's bytes
    // are kept: moved in, or shared with their owner without a copy (each playing of
    // a movie makes a new decoder over the same bytes).
    explicit FlicDecoder(Bytes data);
    explicit FlicDecoder(std::shared_ptr<const Bytes> data);

    // Decodes the frame at index() into pixels() and palette() and advances: false,
    // changing nothing, once every frame was decoded. A malformed frame throws
    // FormatError and leaves index() unchanged.
    bool advance();
    // advance(), then copies of the picture and palette; none once every frame was
    // decoded. For a caller that keeps frames; one that shows each frame as it comes
    // reads pixels() and palette() after advance() instead.
    std::optional<FlicFrame> nextFrame();

    int width() const { return width_; }
    int height() const { return height_; }
    int frameCount() const { return frameCount_; }
    uint32_t speed() const { return speed_; }  // the header's frame delay, as read
    const Bytes& data() const { return *data_; }
    // Each frame chunk's (offset, size) in the file, in file order.
    const std::vector<std::pair<int64_t, int64_t>>& frames() const { return frames_; }
    int index() const { return index_; }
    const Bytes& pixels() const { return pixels_; }
    const Bytes& palette() const { return palette_; }

private:
    // A reader over one sub-chunk's content [pos, end).
    struct Chunk;
    void decodeChunk(int type, int64_t from, int64_t end);
    void palettePackets(Chunk& chunk, bool sixBit);
    void deltaFLC(Chunk& chunk);
    void deltaFLI(Chunk& chunk);
    void byteRun(Chunk& chunk);
    void copy(int64_t from, int64_t end);

    int width_ = 0;
    int height_ = 0;
    int frameCount_ = 0;
    uint32_t speed_ = 0;
    std::shared_ptr<const Bytes> data_;  // never null
    std::vector<std::pair<int64_t, int64_t>> frames_;
    int index_ = 0;
    Bytes pixels_;
    Bytes palette_;
};

}  // namespace quorvane
