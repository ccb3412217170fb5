// The writing side of a high-resolution art pack's files: the image file encoding, the
// completion marker, and whether an image is already built. One pack is one folder per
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

#include <filesystem>
#include <string_view>

#include "core/formats/Bytes.h"

namespace quorvane {

class PixelPackBuilder {
public:
    // The pack folder of one scale; nothing is touched until something is written.
    explicit PixelPackBuilder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& root() const { return root_; }

    // The bytes of an image file. `pixels` and `mask` must each hold width x height
    // bytes and width and height lie in 0 to 65535 (std::invalid_argument otherwise);
    // throws std::runtime_error when compression fails.
    static Bytes encode(int width, int height, ByteView pixels, ByteView mask);

    // True when the pack folder's "complete" file can be read, is UTF-8 and, trimmed
    // of white space at both ends, is a decimal integer (optional sign, 64-bit range)
    // of at least 3. A missing or malformed marker means incomplete.
    static bool isComplete(const std::filesystem::path& root);

    // True when the key's image file is built in the current format: it can be read,
    // starts with "QVX3" and decodes. A file in the previous format, a short or
    // damaged one, and a key that would leave the pack folder count as missing, so
    // that the build makes them (again).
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
    std::filesystem::path root_;
};

}  // namespace quorvane
