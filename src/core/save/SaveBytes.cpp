// Byte building and whole-file writing of the save writers.
#include "core/save/SaveBytes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quorvane {

Bytes le(int64_t value, int count) {
    Bytes out(size_t(std::max(count, 0)));
    putLE(out, 0, value, count);
    return out;
}

Bytes be32(int64_t value) {
    const auto v = static_cast<uint32_t>(value);
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes padded(ByteView bytes, size_t length) {
    Bytes out(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
    out.resize(length, 0);
    return out;
}

void putLE(Bytes& out, size_t offset, int64_t value, int count) {
    auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < count; ++i) {
        out[offset + size_t(i)] = uint8_t(i < 8 ? v >> (8 * i) : (value < 0 ? 0xFF : 0));
    }
}

namespace {

// A name beside the target that no other writer of this process picks at the same time.
std::filesystem::path temporaryBeside(const std::filesystem::path& file) {
    static std::atomic<uint64_t> counter{0};
    return file.parent_path() /
           ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

[[noreturn]] void fail(int error, const std::string& what, const std::filesystem::path& file) {
    throw std::system_error(error, std::generic_category(), what + " " + file.string());
}

}  // namespace

void writeFileWhole(const std::filesystem::path& file, ByteView bytes) {
    const auto temporary = temporaryBeside(file);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) fail(errno, "cannot create", temporary);
    // On disk before the rename, so that a crash leaves the old file or the whole new one.
    const bool written = (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()) &&
                         std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail(written ? errno : writeError, "cannot write", file);
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::system_error(error, "cannot replace " + file.string());
    }
}

}  // namespace quorvane
