// The message of the FormatError a call throws, or "no failure": lets a test compare
// messages byte for byte in a table of cases.
#pragma once

#include <string>

#include "core/formats/FormatError.h"

namespace quorvane::test {

template <typename Call>
std::string formatFailureOf(Call&& call) {
    try {
        call();
    } catch (const FormatError& e) {
        return e.what();
    }
    return "no failure";
}

}  // namespace quorvane::test
