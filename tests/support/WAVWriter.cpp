// WAV files for tests: the 44-byte canonical header, then the samples.
#include "support/WAVWriter.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace quorvane::test {

namespace {

// Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void tag(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

Bytes wavBytes(std::span<const int16_t> samples, uint32_t rate) {
    const auto data = uint32_t(samples.size() * 2);
    Bytes out;
    tag(out, "RIFF");
    // Counts everything after this field: "WAVE" (4), the format chunk (24), the data chunk's
    // header (8) and the samples. Three samples give 36 + 6 = 42.
    put32(out, 36 + data);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    put32(out, rate * 2);  // bytes per second
    put16(out, 2);         // bytes per frame
    put16(out, 16);        // bits per sample
    tag(out, "data");
    put32(out, data);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written FE FF.
    for (const int16_t s : samples) put16(out, uint16_t(s));
    return out;
}

// Replaces an existing file. The folder must already exist, otherwise the stream fails to open and
// the check below throws.
void writeWAV(const std::filesystem::path& file, std::span<const int16_t> samples, uint32_t rate) {
    const Bytes bytes = wavBytes(samples, rate);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace quorvane::test
