/*
 * Runs shell commands and collects their standard output, either through files with an exception
 * on failure or through a pipe with a success flag.
 */
#include "support/Python.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "support/TempDir.h"

namespace quorvane::test {

std::string runCommand(const std::string& command, ByteView input) {
    TempDir temp;
    const auto in = temp.write("input", input);
    const auto out = temp.path() / "output";
    // The redirections bind to the end of the text, so in a pipeline the input reaches only the
    // last command.
    const std::string full = command + " < '" + in.string() + "' > '" + out.string() + "'";
    const int status = std::system(full.c_str());
    if (status != 0) throw std::runtime_error("command failed (" + std::to_string(status) + "): " + command);
    const Bytes bytes = readFile(out);
    return std::string(bytes.begin(), bytes.end());
}

std::pair<std::string, bool> commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {"", false};
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // The pipe is read to its end first, so a long output can't block the command. Death by a
    // signal counts as failure, and the output so far is still returned.
    const int status = ::pclose(pipe);
    return {output, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

std::string runPython(const std::string& script, ByteView input) {
    TempDir temp;
    // The script goes in a file because standard input carries `input`.
    const auto file = temp.write("script.py", script);
    return runCommand("python3 '" + file.string() + "'", input);
}

}  // namespace quorvane::test
