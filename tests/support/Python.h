// Runs python3 as an independent reference: the script's standard output comes back
// as text. python3 is installed by scripts/setup; a failure to run it fails the test.
#pragma once

#include <string>

#include "core/formats/Bytes.h"

namespace quorvane::test {

std::string runPython(const std::string& script, ByteView input = {});
// Runs a shell command, feeding `input`; returns standard output. Throws on failure.
std::string runCommand(const std::string& command, ByteView input = {});

}  // namespace quorvane::test
