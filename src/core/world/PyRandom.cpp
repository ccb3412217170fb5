// Mersenne Twister MT19937 with Python's seeding (init_by_array on the seed's magnitude)
// and Python's ways of turning words into bits and bounded integers.
#include "core/world/PyRandom.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/formats/FormatError.h"

namespace quorvane {

namespace {

// The word count and the recurrence offset as plain int, so that the loops below can compare and
// subtract them without mixing signed and unsigned indexes.
constexpr int N = int(PyRandom::wordCount);
constexpr int M = 397;
constexpr uint32_t matrixA = 0x9908B0DFu;
constexpr uint32_t upperMask = 0x80000000u;
constexpr uint32_t lowerMask = 0x7FFFFFFFu;

}  // namespace

PyRandom::PyRandom(int64_t seed) {
    // Magnitude as unsigned: the most negative seed is 2^63, not an overflow.
    const uint64_t magnitude = seed < 0 ? 0 - uint64_t(seed) : uint64_t(seed);
    // Low word first, with a high word only when it is non-zero: seed 0 gives the key {0}, and a
    // magnitude of 2^32 gives {0, 1}.
    std::vector<uint32_t> key{uint32_t(magnitude)};
    if (magnitude >> 32) key.push_back(uint32_t(magnitude >> 32));
    const int keyLength = int(key.size());

    uint32_t* mt = mt_.data();
    mt[0] = 19650218u;
    for (int i = 1; i < N; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + uint32_t(i);

    int i = 1;
    int j = 0;
    // The key has at most two words, so this runs 624 times: i goes from 1 to 623, wraps to 1 and
    // mixes mt[1] a second time. It leaves i at 2, where the next loop carries on, so i must not
    // be reset between them.
    for (int k = std::max(N, keyLength); k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + key[size_t(j)] + uint32_t(j);
        ++i;
        ++j;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
        if (j >= keyLength) j = 0;
    }
    for (int k = N - 1; k > 0; --k) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
        ++i;
        if (i >= N) {
            mt[0] = mt[N - 1];
            i = 1;
        }
    }
    // Only the top bit of word 0 enters the recurrence. Setting it keeps the state from being all
    // zeros, which would reproduce itself forever.
    mt[0] = 0x80000000u;
    // Marks every word as used, so the first draw regenerates before it reads anything.
    index_ = N;
}

void PyRandom::regenerate() {
    // mt[i] from mt[i], mt[i + 1] and mt[i + 397], all indexes modulo 624, in place;
    // split in three runs so that no index needs the modulo.
    uint32_t* mt = mt_.data();
    const auto twist = [](uint32_t current, uint32_t next, uint32_t far) {
        // Joins the top bit of one word to the low 31 bits of the next.
        const uint32_t y = (current & upperMask) | (next & lowerMask);
        return far ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
    };
    int i = 0;
    // Ascending order matters. Up to i = 226 the far word is still an old one; from 227 on it is
    // mt[i - 227], already renewed in this pass, and the last word takes the new mt[0] and
    // mt[396].
    for (; i < N - M; ++i) mt[i] = twist(mt[i], mt[i + 1], mt[i + M]);
    for (; i < N - 1; ++i) mt[i] = twist(mt[i], mt[i + 1], mt[i + M - N]);
    mt[N - 1] = twist(mt[N - 1], mt[0], mt[M - 1]);
    index_ = 0;
}

uint32_t PyRandom::next32() {
    if (index_ >= N) regenerate();
    // Tempering works on a copy, so the stored word stays as the recurrence needs it.
    uint32_t y = mt_[size_t(index_++)];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint64_t PyRandom::getrandbits(int64_t k) {
    // Drawn before k is tested, because even k <= 0 must use up one word.
    const uint32_t w0 = next32();
    if (k <= 0) return 0;
    // The high bits of the word are kept: k = 3 gives w0 >> 29.
    if (k <= 32) return w0 >> (32 - k);
    const uint32_t w1 = next32();
    // For k = 40 the top 8 bits of w1 become bits 32 to 39 of the result.
    if (k <= 64) return uint64_t(w0) | (uint64_t(w1 >> (64 - k)) << 32);
    // Python's value has further words above bit 64; they are drawn and dropped.
    for (int64_t rest = k - 64; rest > 0; rest -= 32) next32();
    return uint64_t(w0) | (uint64_t(w1) << 32);
}

uint64_t PyRandom::randbelowUnsigned(uint64_t n) {
    if (n == 0) {
        // 2^64 has 65 bits: Python draws three words and retries while bit 64 is set.
        for (;;) {
            // Separate statements fix the order of the draws, low word first.
            const uint64_t low = uint64_t(next32());
            const uint64_t high = uint64_t(next32()) << 32;
            if ((next32() >> 31) == 0) return low | high;
        }
    }
    // The width is that of n, not n - 1: n = 8 takes 4 bits and redraws 8 to 15. Narrowing it
    // would change how many words are used and so every later draw.
    const int k = std::bit_width(n);
    uint64_t r = getrandbits(k);
    while (r >= n) r = getrandbits(k);
    return r;
}

int64_t PyRandom::randbelow(int64_t n) {
    if (n < 1) throw std::domain_error("randbelow needs a bound of at least 1, not " + std::to_string(n));
    return int64_t(randbelowUnsigned(uint64_t(n)));
}

int64_t PyRandom::randint(int64_t a, int64_t b) {
    if (b < a) {
        throw std::domain_error("randint needs a <= b, not " + std::to_string(a) + " and " + std::to_string(b));
    }
    // b - a fits in 64 unsigned bits; adding one wraps to 0 only for the full range,
    // which randbelowUnsigned takes as 2^64.
    const uint64_t count = uint64_t(b) - uint64_t(a) + 1;
    // The sum wraps back into signed range: for a = -3 and b = 2 the count is 6, and a draw of 4
    // gives 1.
    return int64_t(uint64_t(a) + randbelowUnsigned(count));
}

PyRandom::State PyRandom::state() const { return State{std::vector<uint32_t>(mt_.begin(), mt_.end()), index_}; }

void PyRandom::validate(const State& state) {
    if (int64_t(state.mt.size()) != N) {
        throw FormatError("random generator state has " + std::to_string(state.mt.size()) + " words, not 624");
    }
    // 624 is allowed and means that all words are used.
    if (state.index < 0 || state.index > N) {
        throw FormatError("random generator index " + std::to_string(state.index) + " outside 0...624");
    }
}

void PyRandom::setState(const State& state) {
    // Must come before the copy, which would otherwise overrun the fixed array on a longer list or
    // leave the generator half replaced.
    validate(state);
    std::copy(state.mt.begin(), state.mt.end(), mt_.begin());
    index_ = state.index;
}

void to_json(nlohmann::json& json, const PyRandom::State& state) {
    json = nlohmann::json{{"index", state.index}, {"mt", state.mt}};
}

void from_json(const nlohmann::json& json, PyRandom::State& state) {
    if (!json.is_object()) throw FormatError("random generator state is not an object");
    for (const auto& member : json.items()) {
        if (member.key() != "index" && member.key() != "mt") {
            throw FormatError("random generator state has an unknown member \"" + member.key() + "\"");
        }
    }
    const auto mt = json.find("mt");
    if (mt == json.end() || !mt->is_array()) throw FormatError("random generator state has no \"mt\" list");
    const auto index = json.find("index");
    if (index == json.end() || !index->is_number_integer()) {
        throw FormatError("random generator state has no integer \"index\"");
    }
    // Built aside and moved into the result last, so a throw leaves the caller's state untouched.
    PyRandom::State decoded;
    // Capped, so that an overlong list reserves no more than a valid one needs; its length is
    // refused by validate.
    decoded.mt.reserve(std::min<size_t>(mt->size(), PyRandom::wordCount));
    for (size_t i = 0; i < mt->size(); ++i) {
        const nlohmann::json& word = (*mt)[i];
        // Non-negative integers decode as unsigned from text, but may be signed when the
        // value was built in code.
        const bool fits = word.is_number_unsigned()  ? word.get<uint64_t>() <= 0xFFFFFFFFu
                          : word.is_number_integer() ? word.get<int64_t>() >= 0 && word.get<int64_t>() <= 0xFFFFFFFF
                                                     : false;
        if (!fits) {
            throw FormatError("random generator word " + std::to_string(i) + " is not an unsigned 32-bit integer");
        }
        decoded.mt.push_back(uint32_t(word.get<uint64_t>()));
    }
    // Tested while unsigned, since a value of 2^63 or more would turn negative as int64_t and be
    // reported as a different number. Negative indexes are left to validate.
    if (index->is_number_unsigned() && index->get<uint64_t>() > uint64_t(N)) {
        throw FormatError("random generator index " + std::to_string(index->get<uint64_t>()) + " outside 0...624");
    }
    decoded.index = index->get<int64_t>();
    PyRandom::validate(decoded);
    state = std::move(decoded);
}

}  // namespace quorvane
