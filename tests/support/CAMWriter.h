// Writes CAM files for tests: image entries of frames, frames from raw span bytes or
// through the engine's encoder, and whole files with a 6-bit palette in entry 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/Bytes.h"
#include "core/formats/CAMImage.h"

namespace quorvane::test {

namespace CAMWriter {

// An image entry: 4 unread bytes, the frame count, 6-byte frame records, the frames.
Bytes image(const std::vector<Bytes>& frames);

// A frame from each row's raw item bytes (skip, count, data ...); the row offsets are
// computed so that the rows follow the table back to back.
Bytes rawFrame(bool runLength, int width, int height, int hotX, int hotY, const std::vector<Bytes>& rows);

// A frame written by CAMImage::encodeFrame from a frame value (its mask included).
Bytes encoded(const CAMFrame& frame, bool runLength = true, int minRun = 4);

// A side x side frame without a pixel whose rows all share one row of skips: about
// 3 x side bytes for side x side pixels.
Bytes transparentSquare(int side);

// An image entry of `count` frame records that all point at the one frame given.
Bytes imageRepeating(const Bytes& frame, int count);

// A room file (21-byte records) whose image records all point into the one entry's
// bytes: one record per size, at the entry's offset; equal sizes name the same bytes,
// different ones overlap. Images are named "IMG0", "IMG1", ...
Bytes overlappingImages(const Bytes& entry, const std::vector<uint32_t>& sizes);

}  // namespace CAMWriter

// A whole CAM file: entry 0 the palette (6-bit levels), then one entry per image.
// Room files use 21-byte records with names and depths.
struct CAMFileWriter {
    struct Image {
        std::string name;
        int32_t depth = 0;
        Bytes entry;  // an image entry's bytes (CAMWriter::image), or anything
    };

    Bytes palette;  // 6-bit levels; empty writes an empty entry 0
    std::vector<Image> images;
    uint32_t recordSize = 21;

    CAMFileWriter& add(std::string name, Bytes entry, int32_t depth = 0);
    Bytes build() const;
};

// A small monitor or dialog file: palette levels of 30 and one image per name, each of
// two 2 x 2 frames of colour 7.
Bytes monitorFile(const std::vector<std::string>& entries);

}  // namespace quorvane::test
