// MD5 as RFC 1321 defines it. The 64 steps of a block are written out one by one so
// that every shift and message word is a constant; the round functions take the forms
// with the fewest operations that give the same bits.
#include "core/formats/MD5.h"

#include <algorithm>
#include <cstring>

namespace quorvane::MD5 {

namespace {

// n must stay between 1 and 31, because shifting a 32-bit value by 32 is undefined; the steps
// below pass 4 to 23. The bits pushed out at the top return at the bottom: rotl(0x80000001, 4) is
// 0x00000018.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Little-endian 32-bit word at p, whatever the host's byte order and alignment.
inline uint32_t word(const uint8_t* p) {
    // Each byte is widened before its shift. Left as an int, a byte of 128 or more shifted by 24
    // would run into the sign bit. The bytes 01 02 03 04 give 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// F(b, c, d) = (b & c) | (~b & d), as d ^ (b & (c ^ d)).
#define QV_MD5_F(a, b, c, d, k, s, t) a = b + rotl(a + (d ^ (b & (c ^ d))) + m[k] + t, s)
// G(b, c, d) = (d & b) | (~d & c); the two terms share no bit, so they may be added.
#define QV_MD5_G(a, b, c, d, k, s, t) a = b + rotl(a + (~d & c) + m[k] + t + (d & b), s)
// Like the other three, this macro assigns its first argument only and reads b, c and d as they
// stand. k picks the message word, s is the rotation and t the step's constant. Arguments are
// pasted in without parentheses, so pass plain names and numbers.
#define QV_MD5_H(a, b, c, d, k, s, t) a = b + rotl(a + (b ^ c ^ d) + m[k] + t, s)
#define QV_MD5_I(a, b, c, d, k, s, t) a = b + rotl(a + (c ^ (b | ~d)) + m[k] + t, s)

// Runs `count` whole 64-byte blocks from p into the state.
void blocks(uint32_t state[4], const uint8_t* p, size_t count) {
    // The state lives in locals for the whole run and is stored back once after the last block, so
    // a count of 0 leaves it unchanged.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, p += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) m[i] = word(p + 4 * i);
        // These are the values from before the block, needed again after step 64.
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Instead of moving values between variables, the names shift one place per step: a, d, c,
        // b are written in turn, and after four steps the order is back at the start. Each step
        // reads the result of the one before, so none may be swapped. This round takes the words
        // in order, 0 to 15.
        QV_MD5_F(a, b, c, d, 0, 7, 0xd76aa478);
        QV_MD5_F(d, a, b, c, 1, 12, 0xe8c7b756);
        QV_MD5_F(c, d, a, b, 2, 17, 0x242070db);
        QV_MD5_F(b, c, d, a, 3, 22, 0xc1bdceee);
        QV_MD5_F(a, b, c, d, 4, 7, 0xf57c0faf);
        QV_MD5_F(d, a, b, c, 5, 12, 0x4787c62a);
        QV_MD5_F(c, d, a, b, 6, 17, 0xa8304613);
        QV_MD5_F(b, c, d, a, 7, 22, 0xfd469501);
        QV_MD5_F(a, b, c, d, 8, 7, 0x698098d8);
        QV_MD5_F(d, a, b, c, 9, 12, 0x8b44f7af);
        QV_MD5_F(c, d, a, b, 10, 17, 0xffff5bb1);
        QV_MD5_F(b, c, d, a, 11, 22, 0x895cd7be);
        QV_MD5_F(a, b, c, d, 12, 7, 0x6b901122);
        QV_MD5_F(d, a, b, c, 13, 12, 0xfd987193);
        QV_MD5_F(c, d, a, b, 14, 17, 0xa679438e);
        QV_MD5_F(b, c, d, a, 15, 22, 0x49b40821);

        // The second round steps through the words by 5 from 1, modulo 16: 1, 6, 11, 0, 5 and so
        // on, so each word is still used once.
        QV_MD5_G(a, b, c, d, 1, 5, 0xf61e2562);
        QV_MD5_G(d, a, b, c, 6, 9, 0xc040b340);
        QV_MD5_G(c, d, a, b, 11, 14, 0x265e5a51);
        QV_MD5_G(b, c, d, a, 0, 20, 0xe9b6c7aa);
        QV_MD5_G(a, b, c, d, 5, 5, 0xd62f105d);
        QV_MD5_G(d, a, b, c, 10, 9, 0x02441453);
        QV_MD5_G(c, d, a, b, 15, 14, 0xd8a1e681);
        QV_MD5_G(b, c, d, a, 4, 20, 0xe7d3fbc8);
        QV_MD5_G(a, b, c, d, 9, 5, 0x21e1cde6);
        QV_MD5_G(d, a, b, c, 14, 9, 0xc33707d6);
        QV_MD5_G(c, d, a, b, 3, 14, 0xf4d50d87);
        QV_MD5_G(b, c, d, a, 8, 20, 0x455a14ed);
        QV_MD5_G(a, b, c, d, 13, 5, 0xa9e3e905);
        QV_MD5_G(d, a, b, c, 2, 9, 0xfcefa3f8);
        QV_MD5_G(c, d, a, b, 7, 14, 0x676f02d9);
        QV_MD5_G(b, c, d, a, 12, 20, 0x8d2a4c8a);

        // Here the word index starts at 5 and grows by 3 modulo 16: 5, 8, 11, 14, 1.
        QV_MD5_H(a, b, c, d, 5, 4, 0xfffa3942);
        QV_MD5_H(d, a, b, c, 8, 11, 0x8771f681);
        QV_MD5_H(c, d, a, b, 11, 16, 0x6d9d6122);
        QV_MD5_H(b, c, d, a, 14, 23, 0xfde5380c);
        QV_MD5_H(a, b, c, d, 1, 4, 0xa4beea44);
        QV_MD5_H(d, a, b, c, 4, 11, 0x4bdecfa9);
        QV_MD5_H(c, d, a, b, 7, 16, 0xf6bb4b60);
        QV_MD5_H(b, c, d, a, 10, 23, 0xbebfbc70);
        QV_MD5_H(a, b, c, d, 13, 4, 0x289b7ec6);
        QV_MD5_H(d, a, b, c, 0, 11, 0xeaa127fa);
        QV_MD5_H(c, d, a, b, 3, 16, 0xd4ef3085);
        QV_MD5_H(b, c, d, a, 6, 23, 0x04881d05);
        QV_MD5_H(a, b, c, d, 9, 4, 0xd9d4d039);
        QV_MD5_H(d, a, b, c, 12, 11, 0xe6db99e5);
        QV_MD5_H(c, d, a, b, 15, 16, 0x1fa27cf8);
        QV_MD5_H(b, c, d, a, 2, 23, 0xc4ac5665);

        // The last round takes word 7i modulo 16 for i from 0: 0, 7, 14, 5, 12.
        QV_MD5_I(a, b, c, d, 0, 6, 0xf4292244);
        QV_MD5_I(d, a, b, c, 7, 10, 0x432aff97);
        QV_MD5_I(c, d, a, b, 14, 15, 0xab9423a7);
        QV_MD5_I(b, c, d, a, 5, 21, 0xfc93a039);
        QV_MD5_I(a, b, c, d, 12, 6, 0x655b59c3);
        QV_MD5_I(d, a, b, c, 3, 10, 0x8f0ccc92);
        QV_MD5_I(c, d, a, b, 10, 15, 0xffeff47d);
        QV_MD5_I(b, c, d, a, 1, 21, 0x85845dd1);
        QV_MD5_I(a, b, c, d, 8, 6, 0x6fa87e4f);
        QV_MD5_I(d, a, b, c, 15, 10, 0xfe2ce6e0);
        QV_MD5_I(c, d, a, b, 6, 15, 0xa3014314);
        QV_MD5_I(b, c, d, a, 13, 21, 0x4e0811a1);
        QV_MD5_I(a, b, c, d, 4, 6, 0xf7537e82);
        QV_MD5_I(d, a, b, c, 11, 10, 0xbd3af235);
        QV_MD5_I(c, d, a, b, 2, 15, 0x2ad7d2bb);
        QV_MD5_I(b, c, d, a, 9, 21, 0xeb86d391);

        // The sums wrap modulo 2^32, as the algorithm needs, and are the starting values for the
        // next block.
        a += a0, b += b0, c += c0, d += d0;
    }
    state[0] = a, state[1] = b, state[2] = c, state[3] = d;
}

#undef QV_MD5_F
#undef QV_MD5_G
#undef QV_MD5_H
#undef QV_MD5_I

}  // namespace

void Hasher::update(std::span<const uint8_t> data) {
    // The callback's n goes to blocks() as a count of 64-byte blocks, not of bytes. state_ changes
    // nowhere but in these callbacks.
    feed_.update(data, [this](const uint8_t* p, size_t n) { blocks(state_, p, n); });
}

std::array<uint8_t, 16> Hasher::digest() {
    // This has to come before state_ is read, since the blocks handed over here still change it.
    feed_.finish(false, [this](const uint8_t* p, size_t n) { blocks(state_, p, n); });

    std::array<uint8_t, 16> out{};
    // Words go out lowest byte first, the same order word() reads them in. For i = 5 this is
    // state_[1] >> 8, the second byte of the second word.
    for (int i = 0; i < 16; ++i) out[size_t(i)] = uint8_t(state_[i / 4] >> (8 * (i % 4)));
    return out;
}

// Goes through digest(), so it spends the hasher too: call one or the other, not both.
std::string Hasher::hex() { return toHex(digest()); }

std::array<uint8_t, 16> digest(std::span<const uint8_t> data) {
    Hasher hasher;
    hasher.update(data);
    return hasher.digest();
}

std::string toHex(const std::array<uint8_t, 16>& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (const uint8_t b : digest) {
        // The high half comes first, so 0x3c becomes "3c" and 0x05 keeps its leading zero.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string hex(std::span<const uint8_t> data) { return toHex(digest(data)); }

}  // namespace quorvane::MD5
