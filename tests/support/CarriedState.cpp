// What a save in the DOS format carries of the world's state text, in one place; see
// CarriedState.h.
#include "support/CarriedState.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

namespace quorvane::test {

// The lines of two state texts that only one of them has (shortened), for a failure a
// person can read.
std::string differences(const std::string& expected, const std::string& actual) {
    const auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.insert(line);
        return out;
    };
    const std::multiset<std::string> left = lines(expected), right = lines(actual);
    std::string out;
    const auto only = [&](const std::multiset<std::string>& a, const std::multiset<std::string>& b, const char* mark) {
        std::vector<std::string> rest;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(rest));
        for (const std::string& line : rest) out += mark + line.substr(0, 160) + (line.size() > 160 ? "...\n" : "\n");
    };
    only(left, right, "- ");
    only(right, left, "+ ");
    return out;
}

// The state text with the clocks taken out: a save keeps how long each process still
// waits, not the tick it wakes at, and a loaded game counts its ticks from 0 again.
// The world line loses its frame and tick counts and every process's wake becomes the
// ticks it still waits.
std::string withoutTheClock(const World& world) {
    const std::string text = world.replay.stateText();
    std::istringstream in(text);
    std::string out, line;
    std::getline(in, line);
    int64_t tick = 0;
    {
        std::istringstream first(line);
        std::string word, frames;
        first >> word >> frames >> word >> tick;
        std::string rest;
        std::getline(first, rest);
        out += "world" + rest + "\n";
    }
    while (std::getline(in, line)) {
        if (line.rfind("P ", 0) == 0) {
            std::istringstream process(line);
            std::string mark, handle, block, pc;
            int64_t wake = 0;
            process >> mark >> handle >> block >> pc >> wake;
            std::string rest;
            std::getline(process, rest);
            line = "P " + handle + " " + block + " " + pc + " waits " + std::to_string(std::max<int64_t>(wake - tick, 0)) + rest;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace quorvane::test
