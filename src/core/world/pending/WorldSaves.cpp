// Waiting for saved games: loading one. Until the save files can be read, a load fails
// the way a failed load in play does: the failure is left in the world's file-error
// field and nothing is loaded.
#include "core/world/World.h"

namespace quorvane {

std::shared_ptr<GameSession> World::loadNative(int64_t slot) {
    fileError = FileError{true, slot, "Loading saved games is not available yet."};
    return nullptr;
}

}  // namespace quorvane
