// The WAV tap: RIFF header with an IEEE float format chunk and the fact chunk that
// non-PCM formats carry, written again with the final sizes when the file closes.
#include "host/AudioTap.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <vector>

namespace quorvane {
namespace {

// Records interleaved float blocks into a temporary WAV file and moves it into place once the
// frame budget runs out. open writes a header with a data size of 0, write appends blocks and
// counts the budget down, and close rewrites the header from the byte count and renames the file.
// The spent budget or the destructor, whichever comes first, does the closing; file_ is null from
// then on, and later calls do nothing.
constexpr uint32_t headerBytes = 58;
// A WAV file's sizes are 32-bit.
constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - headerBytes;

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

// The chunks add up to headerBytes: 12 bytes for RIFF and WAVE, 26 for fmt, 12 for fact and 8 for
// the head of data. Because the size is fixed, close can overwrite the header without touching the
// samples.
std::vector<uint8_t> header(int rate, int channels, uint64_t dataBytes) {
    std::vector<uint8_t> b;
    b.reserve(headerBytes);
    putTag(b, "RIFF");
    put32(b, uint32_t(headerBytes - 8 + dataBytes));
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 18);
    put16(b, 3);  // IEEE float
    put16(b, uint32_t(channels));
    put32(b, uint32_t(rate));
    put32(b, uint32_t(rate) * uint32_t(channels) * 4);
    put16(b, uint32_t(channels) * 4);
    put16(b, 32);
    put16(b, 0);  // no extension
    putTag(b, "fact");
    put32(b, 4);
    put32(b, uint32_t(dataBytes / (uint64_t(channels) * 4)));  // frames
    putTag(b, "data");
    put32(b, uint32_t(dataBytes));
    return b;
}

}  // namespace

double AudioTap::seconds(const std::optional<std::string>& value) {
    if (!value) return 45;
    double s = 0;
    const char* first = value->data();
    const char* last = first + value->size();
    const auto [end, ec] = std::from_chars(first, last, s);
    // Trailing characters count as a failure, so "30s" gives 45 and not 30.
    if (ec != std::errc() || end != last || std::isnan(s)) return 45;
    return std::max(s, 0.0);
}

int64_t AudioTap::budget(double seconds, double rate, int channels) {
    const double most = double(maxDataBytes / (uint64_t(std::max(channels, 1)) * 4));
    const double frames = seconds * rate;
    // The negated test also catches NaN, which must not reach the integer cast. An infinite length
    // passes and is capped below, for stereo at 536870904 frames.
    if (!(frames > 0)) return 0;
    return int64_t(std::min(std::floor(frames), most));
}

std::unique_ptr<AudioTap> AudioTap::open(const std::filesystem::path& path, int rate, int channels, int64_t budget) {
    std::filesystem::path temp = path;
    temp += ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return nullptr;
    const auto h = header(rate, channels, 0);
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) {
        std::fclose(f);
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return nullptr;
    }
    return std::unique_ptr<AudioTap>(new AudioTap(f, path, std::move(temp), rate, channels, budget));
}

AudioTap::AudioTap(std::FILE* file, std::filesystem::path path, std::filesystem::path temp, int rate, int channels,
                   int64_t budget)
    : file_(file), path_(std::move(path)), temp_(std::move(temp)), rate_(rate), channels_(channels), left_(budget) {}

AudioTap::~AudioTap() { close(); }

void AudioTap::write(const float* interleaved, int64_t frames) {
    if (!file_ || frames <= 0) return;
    const uint64_t bytes = uint64_t(frames) * uint64_t(channels_) * 4;
    if (dataBytes_ + bytes <= maxDataBytes) {
        // A write error is ignored: the tap is a diagnostic aid.
        if (std::fwrite(interleaved, 1, bytes, file_) == bytes) dataBytes_ += bytes;
    }
    // Counts down even when the block was not written, so the tap still ends. With a budget of
    // 1000 and blocks of 512 frames, left_ goes to 488, then to -24, and the file closes.
    left_ -= frames;
    if (left_ <= 0) close();
}

void AudioTap::close() {
    if (!file_) return;
    const auto h = header(rate_, channels_, dataBytes_);
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    // fclose stands first so that it runs even after a failed header write. It also flushes
    // buffered data, so its result decides whether the file is kept.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    std::error_code ec;
    if (ok) std::filesystem::rename(temp_, path_, ec);
    if (!ok || ec) std::filesystem::remove(temp_, ec);
}

}  // namespace quorvane
