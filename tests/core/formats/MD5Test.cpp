/*
 * Checks the MD5 code against published digests, against the system's md5sum, and against itself
 * when the input arrives in pieces. MD5::hex digests a whole buffer at once, while MD5::Hasher
 * collects data through update and gives the result through hex or digest. The generators have
 * fixed seeds, so a failing input comes back on the next run.
 */
#include "core/formats/MD5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "support/Python.h"

namespace quorvane {
namespace {

TEST(MD5, RFC1321Vectors) {
    struct Case {
        const char* input;
        const char* digest;
    };
    for (const Case& c : {
             Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
             Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
             Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
             Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
             Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
             Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                  "57edf4a22be3c955ac49da2e2107b67a"},
         }) {
        const std::string input = c.input;
        // The length comes from the string rather than from a terminator, so the empty input is a
        // span of zero bytes.
        EXPECT_EQ(MD5::hex(std::span(reinterpret_cast<const uint8_t*>(input.data()), input.size())), c.digest) << input;
    }
}

TEST(MD5, AgreesWithMd5sumOnManyLengths) {
    // Lengths around the block edges (55, 56, 63, 64, ...) and around the 5000-byte head.
    std::vector<size_t> lengths;
    // MD5 pads with one byte and an eight-byte length, so 55 bytes still fit one 64-byte block (55
    // + 1 + 8 = 64) and 56 need a second. Going up to 130 passes the same edges again around 119
    // and 128.
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n : {4999u, 5000u, 5001u, 8191u, 65536u, 100003u}) lengths.push_back(n);
    std::mt19937 random(7);
    for (size_t n : lengths) {
        Bytes data(n);
        for (auto& b : data) b = uint8_t(random());
        // md5sum prints the digest and then a file name, so only the 32 hex digits are kept.
        const std::string reference = test::runCommand("md5sum", data).substr(0, 32);
        EXPECT_EQ(MD5::hex(data), reference) << n << " bytes";
    }
}

// Pieces of every size, including empty ones and ones that cross block edges, give
// the digest of the whole.
TEST(MD5, StreamingEqualsOneShot) {
    std::mt19937 random(11);
    for (const size_t total : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u, 5000u, 70001u}) {
        Bytes data(total);
        for (auto& b : data) b = uint8_t(random());
        const std::string whole = MD5::hex(data);
        for (const size_t most : {1u, 3u, 63u, 64u, 65u, 200u, 100000u}) {
            MD5::Hasher hasher;
            size_t at = 0;
            while (at < total) {
                // The remainder ranges from 0 to most inclusive. A zero hands over an empty piece
                // and leaves the position where it was, so the loop simply draws again; the
                // minimum keeps the last piece inside the data.
                const size_t take = std::min<size_t>(random() % (most + 1), total - at);
                hasher.update(ByteView(data).subspan(at, take));
                at += take;
            }
            // An empty update just before the result must not disturb a partly filled block.
            hasher.update({});
            EXPECT_EQ(hasher.hex(), whole) << total << " bytes in pieces of up to " << most;
        }
    }
    MD5::Hasher empty;
    EXPECT_EQ(MD5::toHex(empty.digest()), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace quorvane
