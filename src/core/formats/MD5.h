// MD5 message digest (RFC 1321), used to tell a known release's files apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

namespace MD5 {

std::array<uint8_t, 16> digest(std::span<const uint8_t> data);
// 32 lower-case hexadecimal digits, the digest's bytes in order.
std::string hex(std::span<const uint8_t> data);

}  // namespace MD5
}  // namespace quorvane
