// A temporary directory for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/formats/Bytes.h"

namespace quorvane::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file at a "/"-separated relative path, making the folders on the way.
    std::filesystem::path write(std::string_view relative, ByteView bytes) const;
    std::filesystem::path write(std::string_view relative, std::string_view text) const;
    std::filesystem::path mkdir(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

// The whole file's bytes (test side, independent of the engine's readers).
Bytes readFile(const std::filesystem::path& file);
Bytes toBytes(std::string_view text);

}  // namespace quorvane::test
