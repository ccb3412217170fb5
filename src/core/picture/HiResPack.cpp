// Pack images by art key: the decoder of the image file and the cache that reads each
// file once.
#include "core/picture/HiResPack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "core/picture/HDArt.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// The raw DEFLATE stream inflated, when it ends and gives exactly `expected` bytes.
// The output grows as the stream delivers, so a header claiming a huge image costs
// nothing until the stream really inflates that far.
std::optional<Bytes> inflateExactly(ByteView stream, uint64_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    Bytes out(size_t(std::min<uint64_t>(expected + 1, 1 << 16)));
    z.next_in = const_cast<Bytef*>(stream.data());
    uint64_t consumed = 0;
    int status = Z_OK;
    while (true) {
        // zlib counts in 32-bit units: feed and take at most 1 GiB at a time.
        const uint64_t inLeft = stream.size() - consumed;
        z.avail_in = uInt(std::min<uint64_t>(inLeft, 1u << 30));
        const uint64_t produced = z.total_out;
        if (produced == out.size()) {
            if (out.size() > expected) break;  // one byte more than the image holds
            out.resize(size_t(std::min<uint64_t>(expected + 1, uint64_t(out.size()) * 2)));
        }
        z.next_out = out.data() + produced;
        z.avail_out = uInt(std::min<uint64_t>(out.size() - produced, 1u << 30));
        const uInt before = z.avail_in;
        status = inflate(&z, Z_NO_FLUSH);
        consumed += before - z.avail_in;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        // No progress with input left and room to write: the stream is cut short.
        if (status == Z_BUF_ERROR && z.avail_out > 0) break;
    }
    const uint64_t total = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END || total != expected) return std::nullopt;
    out.resize(size_t(expected));
    return out;
}

}  // namespace

std::optional<Bytes> readPackFile(const std::filesystem::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    Bytes data;
    uint8_t chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);  // a read-only file: nothing to lose on a failed close
    if (failed) return std::nullopt;
    return data;
}

HiResPack::HiResPack(std::filesystem::path root, int scale) : root_(std::move(root)), scale_(scale) {
    if (scale < 1 || scale > 8) throw std::invalid_argument("high-resolution scale must be 1 to 8");
}

std::optional<CAMFrame> HiResPack::decode(ByteView file) {
    if (file.size() < 9) return std::nullopt;
    const std::string_view magic(reinterpret_cast<const char*>(file.data()), 4);
    if (magic != "QVX3" && magic != "QVX2") return std::nullopt;
    const int width = file[4] | file[5] << 8;
    const int height = file[6] | file[7] << 8;
    const uint64_t count = uint64_t(width) * uint64_t(height);
    std::optional<Bytes> inflated = inflateExactly(file.subspan(8), 2 * count);
    if (!inflated) return std::nullopt;
    CAMFrame frame;
    frame.width = width;
    frame.height = height;
    frame.mask.assign(inflated->begin() + ptrdiff_t(count), inflated->end());
    inflated->resize(size_t(count));
    frame.pixels = std::move(*inflated);
    return frame;
}

std::shared_ptr<const CAMFrame> HiResPack::frame(std::string_view key) {
    // Keys are made from names in the game's files: one that would reach outside the
    // pack folder is never read.
    if (!HDArt::isSafeKey(key)) return nullptr;
    const std::lock_guard<std::mutex> hold(lock_);
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    std::shared_ptr<const CAMFrame> image;
    if (const std::optional<Bytes> data = readPackFile(root_ / (std::string(key) + ".frm"))) {
        if (std::optional<CAMFrame> decoded = decode(*data)) {
            image = std::make_shared<const CAMFrame>(std::move(*decoded));
        }
    }
    cache_.emplace(std::string(key), image);
    return image;
}

void HiResPack::forgetPrefix(const std::string& prefix, bool missingTextures) {
    const std::lock_guard<std::mutex> hold(lock_);
    for (auto it = cache_.lower_bound(prefix); it != cache_.end() && it->first.starts_with(prefix);) {
        it = cache_.erase(it);
    }
    if (!missingTextures) return;
    for (auto it = cache_.lower_bound(std::string_view("tex/")); it != cache_.end() && it->first.starts_with("tex/");) {
        it = it->second ? std::next(it) : cache_.erase(it);
    }
}

void HiResPack::forgetRoom(std::string_view room) { forgetPrefix("rooms/" + pyUpper(room) + "/", true); }

void HiResPack::forgetMonitor(std::string_view monitor) {
    forgetPrefix("monitors/" + pyUpper(monitor) + "/", false);
}

}  // namespace quorvane
