// The move of an older high-resolution pack layout: packs once kept their "rooms" and
// "tex" folders directly in the art folder; the scale-2 pack now lives in "2x" below it.
#pragma once

#include <filesystem>

namespace quorvane {

// When `hiResBase`/"2x" does not exist, moves `hiResBase`/"rooms" and then
// `hiResBase`/"tex", each that exists, into "2x" (made with its parents) under its own
// name. Nothing is created when neither exists; every failure is ignored. The shell
// calls it for the default art folder only: a folder named by the user is never
// rearranged.
void migrateHiResPack(const std::filesystem::path& hiResBase);

}  // namespace quorvane
