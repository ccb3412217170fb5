// Runs python3 as an independent reference: the script's standard output comes back
// as text. python3 is installed by scripts/setup; a failure to run it fails the test.
#pragma once

#include <string>
#include <utility>

#include "core/formats/Bytes.h"

namespace quorvane::test {

std::string runPython(const std::string& script, ByteView input = {});
// Runs a shell command, feeding `input`; returns standard output. Throws on failure.
std::string runCommand(const std::string& command, ByteView input = {});
// Runs a shell command; returns its standard output and whether it exited with 0.
// Never throws: for commands whose failure the test itself judges.
std::pair<std::string, bool> commandOutput(const std::string& command);

}  // namespace quorvane::test
