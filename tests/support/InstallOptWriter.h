// Writes INSTALL.OPT texts for tests: key=value lines with a chosen line ending (CR LF,
// as the DOS installer wrote them, by default) and any raw lines in between.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::test {

struct InstallOptWriter {
    std::string newline = "\r\n";
    std::vector<std::string> lines;

    // "<key><separator><value>"; the separator may carry blanks around the "=".
    InstallOptWriter& option(std::string_view key, std::string_view value, std::string_view separator = "=");
    InstallOptWriter& line(std::string_view text);
    // Every line followed by `newline`.
    std::string build() const;
};

}  // namespace quorvane::test
