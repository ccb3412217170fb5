// PyRandom: the game's one random generator. It is the Mersenne Twister MT19937 seeded
// and drawn exactly as Python 3's random module does it, so a game is reproducible
// from its seed and every draw equals what random.Random(seed) gives for the same
// calls. Its state is a plain value that session recordings store and restore.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvane {

class PyRandom {
public:
    static constexpr int64_t wordCount = 624;

    // The whole generator as a plain value. A valid state has exactly 624 words and an
    // index in 0...624; the generator only ever produces valid ones.
    struct State {
        std::vector<uint32_t> mt;
        int64_t index = 0;

        bool operator==(const State&) const = default;
    };

    // Seeded as Python's random.seed(n) for an integer n: the key is the magnitude of
    // the seed split into 32-bit words, so -5 and 5 give the same sequence.
    explicit PyRandom(int64_t seed);

    // The next tempered 32-bit output (one state word).
    uint32_t next32();
    // k random bits as Python's getrandbits(k): ceil(k / 32) words, the first word the
    // least significant; beyond 64 bits only the low 64 bits of Python's value are
    // returned. k <= 0 still draws one word and gives 0.
    uint64_t getrandbits(int64_t k);
    // A value in 0..<n as Python's random._randbelow(n). Throws std::domain_error,
    // without drawing, when n < 1.
    int64_t randbelow(int64_t n);
    // A value in a...b as Python's random.randint(a, b), for any a <= b of 64 bits (the
    // span is taken in unsigned arithmetic; the full range of 2^64 values draws 65 bits
    // as Python does). Throws std::domain_error, without drawing, when b < a.
    int64_t randint(int64_t a, int64_t b);

    State state() const;
    // Replaces the words and index. A state that breaks the invariant (not 624 words,
    // index outside 0...624) is refused with a FormatError, leaving the generator as it was.
    void setState(const State& state);
    // The same test on its own: throws FormatError naming what is wrong.
    static void validate(const State& state);

    const std::array<uint32_t, wordCount>& mt() const { return mt_; }
    int64_t index() const { return index_; }

private:
    void regenerate();
    // A value in 0..<n for an unsigned bound; n == 0 stands for 2^64.
    uint64_t randbelowUnsigned(uint64_t n);

    std::array<uint32_t, wordCount> mt_{};
    int64_t index_ = wordCount;
};

// JSON form of a state: an object with exactly the members "index" (a number) and "mt"
// (624 numbers). Decoding throws FormatError for any other shape or for a state that
// breaks the invariant.
void to_json(nlohmann::json& json, const PyRandom::State& state);
void from_json(const nlohmann::json& json, PyRandom::State& state);

}  // namespace quorvane
