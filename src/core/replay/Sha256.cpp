// SHA-256 as FIPS 180-4 defines it. The portable block loop keeps the message schedule
// in a rolling window of sixteen words; on x86-64 processors with the SHA extensions
// the blocks run on sha256rnds2/msg1/msg2, chosen once at first use.
#include "core/replay/Sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Decides only whether the hardware code is compiled. Whether it runs is settled by
// hardwareAvailable on the machine itself.
#define QV_SHA256_X86 1
#endif

namespace quorvane::Sha256 {

namespace {

// The alignment is required: blocksHardware loads four constants at a time with _mm_load_si128,
// which takes only addresses that are multiples of 16.
alignas(16) constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be from 1 to 31, since a shift by 32 is undefined for a 32-bit value. The calls here use
// constants from 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Big-endian 32-bit word at p, whatever the host's byte order and alignment.
inline uint32_t word(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would
    // run into the sign bit. The bytes 01 02 03 04 give 0x01020304.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

using BlockFunction = void (*)(uint32_t*, const uint8_t*, size_t);

BlockFunction chosenBlocks() {
    // A local static is initialised once even when threads meet here, so the processor is asked a
    // single time.
    static const BlockFunction chosen = detail::hardwareAvailable() ? detail::blocksHardware : detail::blocksPortable;
    return chosen;
}

}  // namespace

namespace detail {

// `count` is a number of 64-byte blocks, not of bytes; with 0 the state is left as it is.
void blocksPortable(uint32_t state[8], const uint8_t* p, size_t count) {
    for (; count > 0; --count, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = word(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            if (i >= 16) {
                const uint32_t w15 = w[(i - 15) & 15], w2 = w[(i - 2) & 15];
                const uint32_t s0 = rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10);
                // The slot still holds the word from sixteen rounds ago, so += supplies that term
                // of the schedule. In round 16, slot 0 holds word 0 and gains s0 of word 1, word 9
                // and s1 of word 14.
                w[i & 15] += s0 + w[(i - 7) & 15] + s1;
            }
            // g ^ (e & (f ^ g)) picks the bit of f where e has a 1 and the bit of g where it has a
            // 0.
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + K[i] + w[i & 15];
            // The last term is the majority of a, b and c, bit by bit.
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
            // The order matters: each variable is handed on before it is overwritten, with e
            // taking the old d and a set last.
            h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        // The state from before the block is added back in, modulo 2^32, and becomes the start for
        // the next block.
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#if QV_SHA256_X86

// The SHA extensions (leaf 7, EBX bit 29) with SSSE3 and SSE4.1 (leaf 1, ECX bits 9
// and 19), asked of the processor directly, as both compilers' headers allow.
bool hardwareAvailable() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Kept in a variable because the next query overwrites c. Both queries return 0 when the
    // processor lacks the leaf, which counts as no support.
    const bool sse = (c & (1u << 9)) && (c & (1u << 19));
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & (1u << 29));
}

// Four rounds on the message words `w` (already scheduled); the state is kept as the
// two halves ABEF and CDGH the instructions take.
#define QV_SHA_ROUNDS(w, i)                                                             \
    msg = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * (i)))); \
    s1 = _mm_sha256rnds2_epu32(s1, s0, msg)
// Completes a group of four rounds. One instruction does two rounds from the low two words of msg,
// so the shuffle brings down the upper two and the halves swap roles. Each QV_SHA_ROUNDS needs
// this after it, or s0 and s1 are left exchanged.
#define QV_SHA_ROUNDS_END()              \
    msg = _mm_shuffle_epi32(msg, 0x0E); \
    s0 = _mm_sha256rnds2_epu32(s0, s1, msg)
// The schedule: `next` += the words 4 behind, then finished from `cur`.
#define QV_SHA_SCHEDULE(next, cur, prev)                     \
    next = _mm_add_epi32(next, _mm_alignr_epi8(cur, prev, 4)); \
    next = _mm_sha256msg2_epu32(next, cur)

// The target attribute allows these instructions in this one function while the rest of the build
// keeps its own settings. It may therefore be called only where hardwareAvailable() is true.
__attribute__((target("sha,sse4.1,ssse3"))) void blocksHardware(uint32_t state[8], const uint8_t* p, size_t count) {
    // Reverses the bytes within each 32-bit lane, as the message words are big-endian and the
    // processor is little-endian: 00 01 02 03 becomes 03 02 01 00.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The state is an array of 32-bit words with no promise of 16-byte alignment, hence the
    // unaligned loads here and the unaligned stores at the end.
    __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);  // CDAB
    __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);  // EFGH
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);     // ABEF
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);          // CDGH
    for (; count > 0; --count, p += 64) {
        // Kept for the addition after the last round.
        const __m128i abef = s0, cdgh = s1;
        __m128i msg;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);

        // Group i covers rounds 4i to 4i + 3. The first four groups take their words straight from
        // the message.
        QV_SHA_ROUNDS(m0, 0); QV_SHA_ROUNDS_END();
        QV_SHA_ROUNDS(m1, 1); QV_SHA_ROUNDS_END(); m0 = _mm_sha256msg1_epu32(m0, m1);
        QV_SHA_ROUNDS(m2, 2); QV_SHA_ROUNDS_END(); m1 = _mm_sha256msg1_epu32(m1, m2);
        // From here each group also finishes four new words. m0 becomes words 16 to 19: the alignr
        // of m3 and m2 supplies words 9 to 12, and msg2 adds the part that depends on the two
        // words before. msg1 on m2 must come after this, because the schedule still reads m2
        // unchanged.
        QV_SHA_ROUNDS(m3, 3); QV_SHA_SCHEDULE(m0, m3, m2); QV_SHA_ROUNDS_END(); m2 = _mm_sha256msg1_epu32(m2, m3);
        QV_SHA_ROUNDS(m0, 4); QV_SHA_SCHEDULE(m1, m0, m3); QV_SHA_ROUNDS_END(); m3 = _mm_sha256msg1_epu32(m3, m0);
        QV_SHA_ROUNDS(m1, 5); QV_SHA_SCHEDULE(m2, m1, m0); QV_SHA_ROUNDS_END(); m0 = _mm_sha256msg1_epu32(m0, m1);
        QV_SHA_ROUNDS(m2, 6); QV_SHA_SCHEDULE(m3, m2, m1); QV_SHA_ROUNDS_END(); m1 = _mm_sha256msg1_epu32(m1, m2);
        QV_SHA_ROUNDS(m3, 7); QV_SHA_SCHEDULE(m0, m3, m2); QV_SHA_ROUNDS_END(); m2 = _mm_sha256msg1_epu32(m2, m3);
        QV_SHA_ROUNDS(m0, 8); QV_SHA_SCHEDULE(m1, m0, m3); QV_SHA_ROUNDS_END(); m3 = _mm_sha256msg1_epu32(m3, m0);
        QV_SHA_ROUNDS(m1, 9); QV_SHA_SCHEDULE(m2, m1, m0); QV_SHA_ROUNDS_END(); m0 = _mm_sha256msg1_epu32(m0, m1);
        QV_SHA_ROUNDS(m2, 10); QV_SHA_SCHEDULE(m3, m2, m1); QV_SHA_ROUNDS_END(); m1 = _mm_sha256msg1_epu32(m1, m2);
        QV_SHA_ROUNDS(m3, 11); QV_SHA_SCHEDULE(m0, m3, m2); QV_SHA_ROUNDS_END(); m2 = _mm_sha256msg1_epu32(m2, m3);
        QV_SHA_ROUNDS(m0, 12); QV_SHA_SCHEDULE(m1, m0, m3); QV_SHA_ROUNDS_END(); m3 = _mm_sha256msg1_epu32(m3, m0);
        // No msg1 from here on: words 56 to 63 are already begun, and there are no words after 63
        // to prepare.
        QV_SHA_ROUNDS(m1, 13); QV_SHA_SCHEDULE(m2, m1, m0); QV_SHA_ROUNDS_END();
        QV_SHA_ROUNDS(m2, 14); QV_SHA_SCHEDULE(m3, m2, m1); QV_SHA_ROUNDS_END();
        QV_SHA_ROUNDS(m3, 15); QV_SHA_ROUNDS_END();

        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    // Puts the halves back into the plain order a to h, so the state has the same layout as after
    // blocksPortable.
    tmp = _mm_shuffle_epi32(s0, 0x1B);        // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);         // DCHG
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);      // DCBA
    s1 = _mm_alignr_epi8(s1, tmp, 8);         // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}

#undef QV_SHA_ROUNDS
#undef QV_SHA_ROUNDS_END
#undef QV_SHA_SCHEDULE

#else

bool hardwareAvailable() { return false; }
// Not chosen on this platform, as hardwareAvailable() is false, but a direct call still gives the
// right result.
void blocksHardware(uint32_t state[8], const uint8_t* p, size_t count) { blocksPortable(state, p, count); }

#endif

}  // namespace detail

void Hasher::update(std::span<const uint8_t> data) {
    // state_ carries over from call to call, so a message can be given in pieces. The n passed on
    // to the block function counts blocks.
    const BlockFunction blocks = chosenBlocks();
    feed_.update(data, [&](const uint8_t* p, size_t n) { blocks(state_, p, n); });
}

// Finishing runs the last blocks into state_, and nothing here sets it back, so a new message
// needs a new Hasher.
std::array<uint8_t, 32> Hasher::digest() {
    const BlockFunction blocks = chosenBlocks();
    feed_.finish(true, [&](const uint8_t* p, size_t n) { blocks(state_, p, n); });

    std::array<uint8_t, 32> out{};
    // Writes each word with its high byte first: byte 5 is state_[1] shifted right by 16.
    for (int i = 0; i < 32; ++i) out[size_t(i)] = uint8_t(state_[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::string Hasher::hex() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    // Goes through digest() and so finishes the hash as well. Each byte gives two digits, high
    // half first: 0x0A becomes "0a", and the 32 bytes make 64 characters.
    for (const uint8_t b : digest()) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::array<uint8_t, 32> digest(std::span<const uint8_t> data) {
    Hasher hasher;
    hasher.update(data);
    return hasher.digest();
}

std::string hex(std::span<const uint8_t> data) {
    Hasher hasher;
    hasher.update(data);
    return hasher.hex();
}

std::string hex(std::string_view text) {
    // Hashes exactly size() bytes, without a terminator. The span of bytes selects the overload
    // above, so this does not call itself.
    return hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace quorvane::Sha256
