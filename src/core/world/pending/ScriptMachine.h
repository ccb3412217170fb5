// The script machine as the world uses it: the engine interface and recording base
// engine the world derives from, the machine and its processes, and the one helper the
// world calls to protect the god-mode object's first script slot.
#pragma once

#include <optional>
#include <string>

#include "core/script/RecordingEngine.h"
#include "core/script/ScriptVM.h"

namespace quorvane {

// Sets the machine's protected object key (the one object whose first slot a script
// may not lower); none lifts the protection.
inline void setGodKey(ScriptVM& vm, const std::optional<std::string>& key) { vm.godKey = key; }

}  // namespace quorvane
