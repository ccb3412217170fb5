/*
 * Collects lines in call order and joins them in build, which applies the line ending set at that
 * moment, so changing newline also affects lines added earlier.
 */
#include "support/InstallOptWriter.h"

namespace quorvane::test {

InstallOptWriter& InstallOptWriter::option(std::string_view key, std::string_view value, std::string_view separator) {
    lines.push_back(std::string(key) + std::string(separator) + std::string(value));
    return *this;
}

InstallOptWriter& InstallOptWriter::line(std::string_view text) {
    lines.emplace_back(text);
    return *this;
}

std::string InstallOptWriter::build() const {
    std::string out;
    for (const std::string& l : lines) out += l + newline;
    return out;
}

}  // namespace quorvane::test
