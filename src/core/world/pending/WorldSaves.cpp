// Waiting for saved games: saving into a slot and loading one. Until the save files can
// be written and read, both fail the way a failed save or load in play does: the
// failure is left in the world's file-error field and nothing is written or loaded.
#include "core/world/World.h"

namespace quorvane {

std::optional<std::filesystem::path> World::saveNative(int64_t slot) {
    fileError = FileError{false, slot, "Saving games is not available yet."};
    return std::nullopt;
}

}  // namespace quorvane
