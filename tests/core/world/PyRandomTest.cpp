/*
 * Checks PyRandom against python3's own random module, both in the numbers drawn and in the
 * generator state left behind. One text script drives both sides: runOurs interprets it with
 * PyRandom, pythonRunner's program interprets it in python3, and expectSameAsPython compares the
 * outputs line by line. Both must give one output line for each script line, so a new operation
 * has to be added to both interpreters. The other tests need no Python and cover negative seeds,
 * refused arguments, and states that are copied, broken or carried through JSON.
 */
#include "core/world/PyRandom.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/formats/FormatError.h"
#include "support/Python.h"

namespace quorvane {
namespace {

constexpr int64_t minInt = std::numeric_limits<int64_t>::min();
constexpr int64_t maxInt = std::numeric_limits<int64_t>::max();

// A script of draws that both python3 and PyRandom run; each line of the script gives
// one line of output. Operations: "seed S", "n32 COUNT", "bits K", "below N COUNT",
// "int A B COUNT", "state" (index then the 624 words) and "setstate INDEX W0 ... W623".
std::string pythonRunner() {
    // Python's state tuple keeps the index after the 624 words, so it is moved to the front for
    // printing and back to the end for setstate; the 3 is the state version Python expects there.
    // A script has to begin with seed or setstate, because r is None until then.
    return R"(
import random, sys
r = None
out = []
for line in sys.stdin.read().splitlines():
    op, *args = line.split()
    a = [int(x) for x in args]
    if op == 'seed':
        r = random.Random(a[0])
        out.append('seeded')
    elif op == 'n32':
        out.append(' '.join(str(r.getrandbits(32)) for _ in range(a[0])))
    elif op == 'bits':
        out.append(str(r.getrandbits(a[0]) & (2**64 - 1)))
    elif op == 'below':
        out.append(' '.join(str(r._randbelow(a[0])) for _ in range(a[1])))
    elif op == 'int':
        out.append(' '.join(str(r.randint(a[0], a[1])) for _ in range(a[2])))
    elif op == 'state':
        version, words, gauss = r.getstate()
        out.append(' '.join(str(x) for x in (words[624],) + words[:624]))
    elif op == 'setstate':
        r = random.Random()
        r.setstate((3, tuple(a[1:]) + (a[0],), None))
        out.append('set')
print('\n'.join(out))
)";
}

std::vector<std::string> runOurs(const std::string& script) {
    std::vector<std::string> out;
    PyRandom r(0);
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string op;
        words >> op;
        std::vector<int64_t> a;
        // Reading stops at the end of the line or at the first word that is not a signed 64-bit
        // number, so script arguments have to stay between minInt and maxInt.
        for (int64_t x; words >> x;) a.push_back(x);
        std::string result;
        const auto append = [&](auto value) { result += (result.empty() ? "" : " ") + std::to_string(value); };
        if (op == "seed") {
            r = PyRandom(a[0]);
            result = "seeded";
        } else if (op == "n32") {
            for (int64_t i = 0; i < a[0]; ++i) append(r.next32());
        } else if (op == "bits") {
            // Counts above 64 ask for more bits than the result can hold. The Python side masks
            // its number to the low 64 bits, so ours must return those and still use up the words
            // of the full count: 100 bits take four 32-bit words.
            append(r.getrandbits(a[0]));
        } else if (op == "below") {
            for (int64_t i = 0; i < a[1]; ++i) append(r.randbelow(a[0]));
        } else if (op == "int") {
            for (int64_t i = 0; i < a[2]; ++i) append(r.randint(a[0], a[1]));
        } else if (op == "state") {
            const PyRandom::State s = r.state();
            append(s.index);
            for (uint32_t w : s.mt) append(w);
        } else if (op == "setstate") {
            // Starting from an unrelated seed means that anything setState failed to overwrite
            // would show in the later draws.
            PyRandom fresh(12345);
            fresh.setState({std::vector<uint32_t>(a.begin() + 1, a.end()), a[0]});
            r = fresh;
            result = "set";
        }
        out.push_back(result);
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

void expectSameAsPython(const std::string& script) {
    const std::vector<std::string> ours = runOurs(script);
    const std::vector<std::string> python =
        splitLines(test::runPython(pythonRunner(), ByteView(reinterpret_cast<const uint8_t*>(script.data()), script.size())));
    const std::vector<std::string> ops = splitLines(script);
    ASSERT_EQ(ours.size(), ops.size());
    ASSERT_EQ(python.size(), ops.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        ASSERT_EQ(ours[i], python[i]) << "operation " << i << ": " << ops[i];
    }
}

// Besides small seeds there are the first one that needs more than 32 bits and both ends of the
// range. The magnitude of minInt is 2^63, which does not fit int64_t, so plain negation cannot
// give it.
const std::vector<int64_t> seeds{0, 1, -5, int64_t(1) << 32, maxInt, minInt};

TEST(PyRandom, DrawsMatchPythonForEverySeed) {
    std::string script;
    for (int64_t seed : seeds) {
        // Each block seeds again, so a difference in one does not spread to the next. With 624
        // words to a generation, 700 draws leave the index at 700 - 624 = 76, and 2000 draws leave
        // it at 2000 - 3 * 624 = 128.
        const std::string s = "seed " + std::to_string(seed) + "\n";
        // Plain words across the first regeneration and beyond.
        script += s + "n32 700\nstate\nn32 1300\nstate\n";
        // Every bit count from 1 to 100, twice, so the word boundaries move.
        script += s;
        for (int round = 0; round < 2; ++round) {
            for (int k = 1; k <= 100; ++k) script += "bits " + std::to_string(k) + "\n";
        }
        script += "state\n";
        // Bounds around each bit length and word boundary.
        script += s;
        // Python draws as many bits as the bound itself has and tries again while the result is
        // not below it. For 7 that is 3 bits and only a 7 is thrown away; for 8 it is 4 bits and 8
        // to 15 are thrown away. From 4294967296 on, a try takes 33 bits or more and so two words.
        for (const char* n : {"1", "2", "3", "6", "7", "8", "100", "1000000", "2147483648", "2147483649",
                              "4294967295", "4294967296", "4294967297", "1000000000000", "4611686018427387905",
                              "9223372036854775807"}) {
            script += std::string("below ") + n + " 25\n";
        }
        script += "state\n";
        // Ranges, including those whose span does not fit a signed 64-bit integer.
        script += s;
        // The width of a range is b - a + 1. From minInt to maxInt it is 2^64, which does not fit
        // even an unsigned 64-bit integer. The single-value range 5 5 still uses up words, since a
        // bound of 1 draws single bits until a 0 comes.
        for (const char* range : {"1 6", "-3 3", "5 5", "-100 -1", "0 4294967295", "-9223372036854775808 9223372036854775807",
                                  "-9223372036854775808 9223372036854775806", "-1 9223372036854775807",
                                  "-9223372036854775808 0", "9223372036854775806 9223372036854775807"}) {
            script += std::string("int ") + range + " 25\n";
        }
        script += "state\n";
    }
    expectSameAsPython(script);
}

TEST(PyRandom, PythonContinuesFromOurState) {
    // States taken mid-block, at the end of a block and right after regeneration.
    std::string script;
    // 1000 draws leave the index at 376, 624 use up a block exactly, 625 take one word of the
    // next, and 0 hands over a generator that has only been seeded.
    for (int64_t drawn : {int64_t(1000), int64_t(624), int64_t(625), int64_t(0)}) {
        PyRandom r(-5);
        for (int64_t i = 0; i < drawn; ++i) r.next32();
        const PyRandom::State s = r.state();
        std::string set = "setstate " + std::to_string(s.index);
        for (uint32_t w : s.mt) set += " " + std::to_string(w);
        script += set + "\nn32 700\nbits 64\nbelow 6 50\nint -1000 1000 50\nstate\n";
    }
    expectSameAsPython(script);
}

TEST(PyRandom, NegativeSeedIsItsMagnitude) {
    PyRandom a(-5);
    PyRandom b(5);
    EXPECT_EQ(a.state(), b.state());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next32(), b.next32());
}

TEST(PyRandom, StateCopiedIntoAnotherGeneratorContinuesAlike) {
    PyRandom a(7);
    for (int i = 0; i < 1000; ++i) a.next32();
    PyRandom b(99);
    b.setState(a.state());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.randbelow(1000 + i), b.randbelow(1000 + i));
    EXPECT_EQ(a.state(), b.state());
}

TEST(PyRandom, BitCountsOfZeroOrLessDrawOneWordAndGiveZero) {
    for (int64_t k : {int64_t(0), int64_t(-1), minInt}) {
        PyRandom r(3);
        EXPECT_EQ(r.getrandbits(k), 0u);
        EXPECT_EQ(r.index(), 1);
    }
}

TEST(PyRandom, BoundsOutsideTheDomainAreRefusedWithoutDrawing) {
    PyRandom r(3);
    // One draw puts the generator inside a block, so a refused call that drew or regenerated
    // anything would change the state compared at the end.
    r.next32();
    const PyRandom::State before = r.state();
    EXPECT_THROW(r.randbelow(0), std::domain_error);
    EXPECT_THROW(r.randbelow(-1), std::domain_error);
    EXPECT_THROW(r.randbelow(minInt), std::domain_error);
    EXPECT_THROW(r.randint(3, 2), std::domain_error);
    // In wrapping 64-bit arithmetic minInt - maxInt + 1 comes to 2, which looks like a valid
    // width, so the bounds themselves have to be compared.
    EXPECT_THROW(r.randint(maxInt, minInt), std::domain_error);
    EXPECT_EQ(r.state(), before);
}

TEST(PyRandom, BrokenStatesAreRefused) {
    const PyRandom::State good = PyRandom(1).state();
    struct Case {
        size_t words;
        int64_t index;
        const char* message;
    };
    for (const Case& c : {Case{623, 0, "random generator state has 623 words, not 624"},
                          Case{625, 0, "random generator state has 625 words, not 624"},
                          Case{0, 624, "random generator state has 0 words, not 624"},
                          Case{624, -1, "random generator index -1 outside 0...624"},
                          Case{624, 625, "random generator index 625 outside 0...624"},
                          Case{624, minInt, "random generator index -9223372036854775808 outside 0...624"}}) {
        PyRandom r(2);
        const PyRandom::State before = r.state();
        PyRandom::State broken = good;
        broken.mt.resize(c.words, 7);
        broken.index = c.index;
        try {
            r.setState(broken);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refusal must leave the generator as it was, so a bad index may not be noticed only
        // after the words are replaced.
        EXPECT_EQ(r.state(), before) << c.message;
    }
    // Both ends of the index range are valid: 0 draws the first word as it stands, 624
    // regenerates the words first.
    for (int64_t index : {int64_t(0), int64_t(624)}) {
        PyRandom r(2);
        PyRandom::State s = good;
        s.index = index;
        r.setState(s);
        r.next32();
        EXPECT_EQ(r.index(), 1);
        // This checks both directions: index 0 must leave the words untouched, and 624 must change
        // them. The index ends at 1 in both cases, so it cannot tell the two apart.
        EXPECT_EQ(r.state().mt == good.mt, index == 0);
    }
}

TEST(PyRandom, StateJSONHasTheMembersIndexAndMt) {
    PyRandom r(2);
    for (int i = 0; i < 10; ++i) r.next32();
    const nlohmann::json json = r.state();
    const std::string text = json.dump();
    // nlohmann::json keeps object members sorted by name, which puts index ahead of mt. Searching
    // backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("{\"index\":10,\"mt\":[", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(json.size(), 2u);
    EXPECT_EQ(json.at("mt").size(), 624u);
    const PyRandom::State back = nlohmann::json::parse(text).get<PyRandom::State>();
    EXPECT_EQ(back, r.state());
    // A state built in code (signed numbers) decodes as well.
    nlohmann::json signedWords = {{"index", int64_t(3)}, {"mt", std::vector<int64_t>(624, 4294967295)}};
    EXPECT_EQ(signedWords.get<PyRandom::State>().mt.back(), 4294967295u);
}

TEST(PyRandom, BrokenStateJSONIsAFormatError) {
    const std::string words623 = nlohmann::json(std::vector<uint32_t>(623, 1)).dump();
    const std::string words624 = nlohmann::json(std::vector<uint32_t>(624, 1)).dump();
    const auto with = [&](const std::string& mt, const std::string& index) {
        return "{\"mt\":" + mt + ",\"index\":" + index + "}";
    };
    // The list text begins with a bracket and then the first word, so replacing the one character
    // at position 1 gives a list whose only bad entry is word 0.
    std::string bigWord = words624;
    bigWord.replace(1, 1, "4294967296");
    std::string negativeWord = words624;
    negativeWord.replace(1, 1, "-1");
    std::string floatWord = words624;
    floatWord.replace(1, 1, "1.5");
    std::string textWord = words624;
    textWord.replace(1, 1, "\"1\"");
    struct Case {
        std::string json;
        const char* message;
    };
    // Whole messages are compared. The index 18446744073709551615 is 2^64 - 1 and would turn into
    // -1 if it were squeezed into int64_t, so it must be reported as written; 1.0 is refused
    // because JSON reads it as a float.
    for (const Case& c : {Case{"[1,2]", "random generator state is not an object"},
                          Case{"{\"index\":0}", "random generator state has no \"mt\" list"},
                          Case{"{\"index\":0,\"mt\":" + words624 + ",\"seed\":1}",
                               "random generator state has an unknown member \"seed\""},
                          Case{"{\"mt\":{},\"index\":0}", "random generator state has no \"mt\" list"},
                          Case{"{\"mt\":" + words624 + "}", "random generator state has no integer \"index\""},
                          Case{with(words624, "1.0"), "random generator state has no integer \"index\""},
                          Case{with(words623, "0"), "random generator state has 623 words, not 624"},
                          Case{with(words624, "625"), "random generator index 625 outside 0...624"},
                          Case{with(words624, "18446744073709551615"),
                               "random generator index 18446744073709551615 outside 0...624"},
                          Case{with(words624, "-1"), "random generator index -1 outside 0...624"},
                          Case{with(bigWord, "0"), "random generator word 0 is not an unsigned 32-bit integer"},
                          Case{with(negativeWord, "0"), "random generator word 0 is not an unsigned 32-bit integer"},
                          Case{with(floatWord, "0"), "random generator word 0 is not an unsigned 32-bit integer"},
                          Case{with(textWord, "0"), "random generator word 0 is not an unsigned 32-bit integer"}}) {
        try {
            (void)nlohmann::json::parse(c.json).get<PyRandom::State>();
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace quorvane
