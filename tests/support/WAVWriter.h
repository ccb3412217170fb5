// Writes 16-bit PCM WAV files for tests, so that independent tools (sox) can check what
// the sound code renders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/formats/Bytes.h"

namespace quorvane::test {

// A RIFF/WAVE file of one channel of signed 16-bit little-endian samples at `rate`.
Bytes wavBytes(std::span<const int16_t> samples, uint32_t rate);
void writeWAV(const std::filesystem::path& file, std::span<const int16_t> samples, uint32_t rate);

}  // namespace quorvane::test
