// MD5 message digest (RFC 1321), used to tell a known release's files apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/formats/BlockFeed.h"

namespace quorvane {

namespace MD5 {

// A digest computed piece by piece: update() with the bytes in order, any number of
// times and in pieces of any size, then digest() once. The result equals the digest
// of all the pieces joined.
class Hasher final {
public:
    void update(std::span<const uint8_t> data);
    // The digest of everything given; the hasher is then spent (start a new one).
    std::array<uint8_t, 16> digest();
    // The digest as 32 lower-case hexadecimal digits.
    std::string hex();

private:
    uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    BlockFeed feed_;
};

std::array<uint8_t, 16> digest(std::span<const uint8_t> data);
// 32 lower-case hexadecimal digits, the digest's bytes in order.
std::string hex(std::span<const uint8_t> data);
// The same 32 digits for a digest already computed.
std::string toHex(const std::array<uint8_t, 16>& digest);

}  // namespace MD5
}  // namespace quorvane
