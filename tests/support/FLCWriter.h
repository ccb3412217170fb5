// Writes FLC movies for tests: the 128-byte header, frame chunks, and the content of
// every sub-chunk type, either as raw bytes or encoded from pictures (whole-picture
// BYTE_RUN and FLI_COPY, and the LC and SS2 deltas between two pictures).
#pragma once

#include <cstdint>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::test {

namespace FLCWriter {

namespace Type {
inline constexpr int color256 = 4;
inline constexpr int deltaFLC = 7;  // "SS2"
inline constexpr int color64 = 11;
inline constexpr int deltaFLI = 12;  // "LC"
inline constexpr int black = 13;
inline constexpr int byteRun = 15;  // "BRUN"
inline constexpr int fliCopy = 16;
inline constexpr int postageStamp = 18;
inline constexpr int prefix = 0xF100;
inline constexpr int frame = 0xF1FA;
}  // namespace Type

struct Header {
    int frames = 0;
    int width = 0;
    int height = 0;
    uint32_t speed = 70;
    int magic = 0xAF12;
    int depth = 8;
};

// A chunk: 4-byte size (head included), 2-byte type, content.
Bytes chunk(int type, ByteView content);
// A frame chunk holding these sub-chunks (each already a whole chunk).
Bytes frame(const std::vector<Bytes>& subChunks);
// The header followed by the given top-level chunks; the file size is filled in.
Bytes movie(const Header& header, const std::vector<Bytes>& chunks);

// Palette packets: skip, count (0 written for 256), then 3 bytes per colour.
struct PalettePacket {
    int skip = 0;
    Bytes rgb;  // 3 x count bytes
};
Bytes palette(const std::vector<PalettePacket>& packets);

// Whole-picture and delta encoders; pictures are width x height indices.
Bytes encodeByteRun(ByteView picture, int width, int height);
Bytes encodeDeltaFLI(ByteView previous, ByteView next, int width, int height);
// Needs an even width (pixel pairs).
Bytes encodeDeltaFLC(ByteView previous, ByteView next, int width, int height);

// A movie that uses every chunk type (prefix, COLOR_64, BYTE_RUN, LC, SS2 with line
// skips and last-pixel words, COLOR_256, FLI_COPY, BLACK, postage stamp), its pictures
// changing in runs and noise from a seeded generator. Needs an even width and a height
// of at least 2.
Bytes everyChunkMovie(int width, int height, int frames, uint32_t seed);

}  // namespace FLCWriter
}  // namespace quorvane::test
