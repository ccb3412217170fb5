// What every fuzz target shares: running a reader on one input so that its documented
// failure counts as an answer and anything else (another exception, a broken
// invariant) stops the run as a finding, and the small pieces targets use to turn one
// input into several files or parameters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane::fuzz {

// Stops the run with the reason on standard error; libFuzzer keeps the input.
[[noreturn]] inline void finding(const char* what, const char* detail = "") {
    std::fprintf(stderr, "fuzz finding: %s %s\n", what, detail);
    std::abort();
}

// Runs `body`; the reader's `Expected` failure is a normal outcome.
template <typename Expected, typename Body>
void expectOnly(Body&& body) {
    try {
        body();
    } catch (const Expected&) {
    } catch (const std::exception& e) {
        finding(typeid(e).name(), e.what());
    }
}

// Runs `body` of a reader that never fails.
template <typename Body>
void expectNoFailure(Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        finding(typeid(e).name(), e.what());
    }
}

inline void check(bool holds, const char* what) {
    if (!holds) finding("broken invariant:", what);
}

// The separator that cuts one input into the files of a small game folder.
inline constexpr std::string_view fileSeparator = "#@#";

// The input cut at every separator into at most `parts` pieces (the last keeps the rest).
inline std::vector<ByteView> splitFiles(ByteView data, size_t parts) {
    std::vector<ByteView> out;
    size_t start = 0;
    for (size_t i = 0; i + fileSeparator.size() <= data.size() && out.size() + 1 < parts;) {
        if (std::string_view(reinterpret_cast<const char*>(data.data() + i), fileSeparator.size()) == fileSeparator) {
            out.push_back(data.subspan(start, i - start));
            i += fileSeparator.size();
            start = i;
        } else {
            ++i;
        }
    }
    out.push_back(data.subspan(start));
    return out;
}

// Reads leading parameter bytes off an input; past its end every byte reads as 0.
class Params {
public:
    explicit Params(ByteView data) : data_(data) {}
    uint8_t byte() { return at_ < data_.size() ? data_[at_++] : 0; }
    int word() {
        const int low = byte();
        return low | (byte() << 8);
    }
    ByteView rest() const { return data_.subspan(std::min(at_, data_.size())); }

private:
    ByteView data_;
    size_t at_ = 0;
};

}  // namespace quorvane::fuzz

#define QUORVANE_FUZZ_TARGET(data, size) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
