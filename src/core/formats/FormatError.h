// FormatError: the one failure of every game-data reader. Its what() is the message
// alone, naming the file or field and the number that was wrong.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
    // The whole message; the same text as what().
    std::string description() const { return what(); }
};

}  // namespace quorvane
