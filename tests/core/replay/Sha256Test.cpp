/*
 * Checks the SHA-256 code from three sides: fixed digests, the sha256sum program, and its own
 * parts against each other. The one-shot hex function is tied to outside results first. The
 * streaming test then uses it as the reference for a Hasher fed in pieces, and the block test
 * compares the two block functions directly on raw state words. Random input comes from generators
 * with fixed seeds, so a failing length or piece size fails again on the next run.
 */
#include "core/replay/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/Python.h"

namespace quorvane {
namespace {

// Keeps the low 8 bits of each draw. The generator is taken by reference, so successive buffers
// differ.
Bytes randomBytes(size_t n, std::mt19937& random) {
    Bytes data(n);
    for (auto& b : data) b = uint8_t(random());
    return data;
}

TEST(Sha256, StandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    for (const Case& c : {
             Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
             Case{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
         }) {
        EXPECT_EQ(Sha256::hex(c.input), c.digest) << c.input.size() << " bytes";
    }
}

// Lengths around the block edges (55 fills one block with its padding, 56 needs two)
// and larger random buffers, against sha256sum.
TEST(Sha256, AgreesWithSha256sum) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 65536u, 100003u, 1000001u}) lengths.push_back(n);
    std::mt19937 random(17);
    for (size_t n : lengths) {
        const Bytes data = randomBytes(n, random);
        // sha256sum prints 64 hex digits and then a file name, so only the digits are kept.
        const std::string reference = test::runCommand("sha256sum", data).substr(0, 64);
        EXPECT_EQ(Sha256::hex(data), reference) << n << " bytes";
    }
}

// The processor's SHA instructions and the portable loop give the same state words.
TEST(Sha256, HardwareBlocksEqualPortableBlocks) {
    if (!Sha256::detail::hardwareAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
    std::mt19937 random(23);
    for (const size_t blocks : {1u, 2u, 7u, 100u}) {
        const Bytes data = randomBytes(64 * blocks, random);
        uint32_t a[8], b[8];
        // Both copies start from the same random words, since the block functions work on the
        // state in place.
        for (int i = 0; i < 8; ++i) a[i] = b[i] = uint32_t(random());
        Sha256::detail::blocksPortable(a, data.data(), blocks);
        Sha256::detail::blocksHardware(b, data.data(), blocks);
        EXPECT_TRUE(std::equal(a, a + 8, b)) << blocks << " blocks";
    }
}

// Pieces of every size, including empty ones and ones that cross block edges, give
// the digest of the whole.
TEST(Sha256, StreamingEqualsOneShot) {
    std::mt19937 random(11);
    for (const size_t total : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u, 70001u}) {
        const Bytes data = randomBytes(total, random);
        const std::string whole = Sha256::hex(data);
        for (const size_t most : {1u, 3u, 63u, 64u, 65u, 200u, 100000u}) {
            Sha256::Hasher hasher;
            size_t at = 0;
            while (at < total) {
                // A piece has 0 to `most` bytes, capped by what is left. A draw of 0 feeds an
                // empty piece and the loop goes round again.
                const size_t take = std::min<size_t>(random() % (most + 1), total - at);
                hasher.update(ByteView(data).subspan(at, take));
                at += take;
            }
            // For a total of 0 this empty update is the only one.
            hasher.update({});
            EXPECT_EQ(hasher.hex(), whole) << total << " bytes in pieces of up to " << most;
        }
    }
}

}  // namespace
}  // namespace quorvane
