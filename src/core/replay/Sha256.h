// SHA-256 (FIPS 180-4), the digest of the world's state text that session recordings
// store and replays compare. Blocks run on the processor's SHA instructions when it has
// them and on a portable loop otherwise; both give the same bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/formats/BlockFeed.h"

namespace quorvane {

namespace Sha256 {

// A digest computed piece by piece: update() with the bytes in order, any number of
// times and in pieces of any size, then digest() once. The result equals the digest
// of all the pieces joined.
class Hasher final {
public:
    void update(std::span<const uint8_t> data);
    // The digest of everything given; the hasher is then spent (start a new one).
    std::array<uint8_t, 32> digest();
    // The digest as 64 lower-case hexadecimal digits.
    std::string hex();

private:
    uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    BlockFeed feed_;
};

std::array<uint8_t, 32> digest(std::span<const uint8_t> data);
// 64 lower-case hexadecimal digits, the digest's bytes in order. Never fails; the
// empty input is valid.
std::string hex(std::span<const uint8_t> data);
// The same digits for the bytes of a text.
std::string hex(std::string_view text);

// The two block functions, exposed so that tests can hold each against the other.
namespace detail {
// Runs `count` whole 64-byte blocks from p into the eight state words.
void blocksPortable(uint32_t state[8], const uint8_t* p, size_t count);
// The same on the SHA instructions; only call when `hardwareAvailable()`.
void blocksHardware(uint32_t state[8], const uint8_t* p, size_t count);
bool hardwareAvailable();
}  // namespace detail

}  // namespace Sha256
}  // namespace quorvane
