// Autosave: one save of the DOS game's format each time the player reaches a new
// level, written into the autosave folder under a dated name, the five greatest names
// kept. Called on every game tick; almost always it returns at once because no
// autosave is due. The world decides when one is due and writes the file; this keeps
// the naming, the order of the file operations, the pruning and the log lines.
//
// A failed autosave is not retried until the level changes, is never shown to the user
// as a save error, and leaves the one line "autosave failed: <reason>".
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "host/SavingWorld.h"

namespace quorvane::Autosave {

inline constexpr int kept = 5;

// "<yyyy-MM-dd HH.mm.ss> <level>.IM1" with `now` in the machine's local time zone.
// A "/" in the level name (which would name another folder) is written as "_".
std::string fileName(std::chrono::system_clock::time_point now, const std::string& level);

// Writes an autosave of `world` into `directory` when one is due; reports through
// `log` ("autosave <file name>", "autosave failed: <reason>"). Never throws. The
// world's saves folder is the same afterwards and its file error is empty.
void saveIfDue(SavingWorld& world, const std::filesystem::path& directory,
               const std::function<void(const std::string&)>& log, std::chrono::system_clock::time_point now);

}  // namespace quorvane::Autosave
